#pragma once

// The flush stage of a bulk download. A small file whose bytes are written and checked
// no longer holds a transfer permit while it waits for the disk: it comes here, and the
// files that arrive within a few milliseconds of each other are put on the medium
// together (on Linux one file-system flush for the whole group, where a flush per file
// makes the journal commit once per file and every file of the folder queue behind
// it). Only then is each file renamed onto its target and reported done, so the stage
// moves where the flush happens, not what it promises.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "tarvosen/cekirdek/gc_hatasi.hpp"
#include "tarvosen/cekirdek/hata.hpp"

namespace indirici {

// How long the first file of a group waits for others to join it.
inline constexpr std::chrono::milliseconds kGrupToplamaSuresi{2};

// One flush stage, shared by the jobs of one bulk download.
class KalicilikAsamasi {
 public:
  // Puts a group of closed files on the medium; the platform's by default.
  using GrupYazici =
      std::function<std::expected<void, hata::GcHatasi>(std::span<const std::filesystem::path>)>;

  KalicilikAsamasi();
  explicit KalicilikAsamasi(GrupYazici yazici,
                            std::chrono::nanoseconds toplama = kGrupToplamaSuresi);

  // Blocks until the file (written and closed by the caller) is on the medium, with
  // the files that came in meanwhile. The first caller of a group collects it and
  // flushes it; the others wait for that. A failed flush fails every file of its group
  // with CekirdekHatasi::DosyaIslemi for that file.
  [[nodiscard]] std::expected<void, CekirdekHatasi> kalici_yap(const std::filesystem::path& dosya);

  // Groups flushed so far.
  [[nodiscard]] std::uint64_t grup_sayisi() const;

 private:
  GrupYazici yazici_;
  std::chrono::nanoseconds toplama_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::filesystem::path> bekleyen_;      // the group being collected
  std::uint64_t toplanan_ = 0;                       // number of the group being collected
  std::uint64_t biten_ = 0;                          // groups below this number are done
  bool lider_var_ = false;                           // someone collects or flushes a group
  std::map<std::uint64_t, hata::GcHatasi> hatalar_;  // groups whose flush failed
};

}  // namespace indirici
