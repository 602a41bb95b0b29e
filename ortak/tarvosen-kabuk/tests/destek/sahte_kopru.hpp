#pragma once

// A window bridge for tests of the shell: it answers the folder picker from a queue
// the test fills (and can hold the picker open until the test lets it close), says
// whether the window is visible as the test sets it, records every target it was asked
// to open (failing them on request), and counts the exit requests. Safe to use from
// several threads.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tarvosen/kabuk/kabuk.hpp"

namespace destek {

class SahteKopru final : public kabuk::ArayuzKoprusu {
 public:
  // The picker's next answer; none is a cancel. With the queue empty it cancels.
  void klasor_cevabi_ekle(std::optional<std::filesystem::path> cevap);
  // While held, an open picker waits (after it has counted itself) until `birak`.
  void seciciyi_tut();
  void seciciyi_birak();
  // Waits up to `sure` until the picker has been opened `kac` times in all.
  [[nodiscard]] bool secici_acilana_kadar(
      int kac, std::chrono::milliseconds sure = std::chrono::seconds(10));
  [[nodiscard]] int secici_acilma_sayisi();
  // From now on the picker throws std::runtime_error with this text (after it has
  // counted itself), as a dialog that broke would.
  void secici_hatasi_kur(std::string aciklama);

  // Answers of pencere_gorunur_mu.
  void gorunur_yap(bool gorunur);
  // The error hedef_ac answers from now on; none: success.
  void acma_hatasi_kur(std::optional<hata::GcHatasi> hata);
  // Every target hedef_ac was given, in order, failed ones included.
  [[nodiscard]] std::vector<std::string> acilan_hedefler();
  [[nodiscard]] int kapatma_sayisi();
  [[nodiscard]] int gecikmeli_kapatma_sayisi();

  [[nodiscard]] std::expected<void, hata::GcHatasi> hedef_ac(const std::string& hedef) override;
  [[nodiscard]] std::optional<std::filesystem::path> klasor_sor() override;
  [[nodiscard]] bool pencere_gorunur_mu() override;
  void uygulamayi_kapat() override;
  void uygulamayi_gecikmeli_kapat() override;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::optional<std::filesystem::path>> cevaplar_;
  bool tutuluyor_ = false;
  int secici_ = 0;
  std::optional<std::string> secici_hatasi_;
  bool gorunur_ = true;
  std::optional<hata::GcHatasi> acma_hatasi_;
  std::vector<std::string> hedefler_;
  int kapatma_ = 0;
  int gecikmeli_kapatma_ = 0;
};

}  // namespace destek
