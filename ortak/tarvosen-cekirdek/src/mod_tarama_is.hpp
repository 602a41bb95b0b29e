#pragma once

// The scan thread of mod_tarama and the channel it reports on: internal to the
// module, apart from its tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/mod_tarama.hpp"

namespace mod_tarama {

// The one-way channel from the scan thread: a queue under a mutex. Each end tells
// the other when it is gone, so a reader that outlives its caller stops at the next
// jar and a caller never waits on a thread that has ended.
struct Kanal {
  struct Mesaj {
    std::size_t sira = 0;  // index of the jar in the list handed to the thread
    JarKimlikleri sonuc;
  };

  std::mutex kilit;
  std::condition_variable degisti;
  std::deque<Mesaj> kuyruk;
  bool gonderen_gitti = false;
  bool alan_gitti = false;
};

// The sending end; dropping it closes the channel for the receiver.
class Gonderici {
 public:
  explicit Gonderici(std::shared_ptr<Kanal> kanal) : kanal_(std::move(kanal)) {}
  ~Gonderici();
  Gonderici(Gonderici&&) noexcept = default;
  Gonderici& operator=(Gonderici&&) = delete;
  Gonderici(const Gonderici&) = delete;
  Gonderici& operator=(const Gonderici&) = delete;

  // Queues the message; false when the receiving end is gone.
  bool gonder(Kanal::Mesaj mesaj);

 private:
  std::shared_ptr<Kanal> kanal_;
};

// The receiving end; dropping it tells the sender to stop.
class Alici {
 public:
  explicit Alici(std::shared_ptr<Kanal> kanal) : kanal_(std::move(kanal)) {}
  ~Alici();
  Alici(Alici&&) noexcept = default;
  Alici& operator=(Alici&&) = delete;
  Alici(const Alici&) = delete;
  Alici& operator=(const Alici&) = delete;

  // The next message, waiting at most `sure` on the steady clock; nothing on a
  // time-out or once the sender is gone with nothing left queued.
  std::optional<Kanal::Mesaj> al(std::chrono::steady_clock::duration sure);

 private:
  std::shared_ptr<Kanal> kanal_;
};

// The inputs of the scan thread, owned jointly by the thread and its starter, so
// the thread may outlive the call that started it.
struct TarayiciGirdisi {
  std::vector<std::filesystem::path> jarlar;  // full paths, in scan order
  std::shared_ptr<std::atomic<bool>> iptal;
  std::shared_ptr<const JarOkuyucu> okuyucu;
};

// The body of the thread "mod-tarama": for each jar in order, stops once the cancel
// flag is set, reads it (an exception from the reader becomes the reason "tarayıcı
// çöktü"), sends (index, outcome), and stops when the receiver is gone.
void tarayici_calistir(const TarayiciGirdisi& girdi, Gonderici& gonderici);

}  // namespace mod_tarama
