/*
 * Keeps the fake bridge's scripted answers and counters behind one mutex, with one condition
 * variable for two kinds of wait. klasor_sor wakes a test that waits for the picker count, and
 * seciciyi_birak wakes a picker that is being held. A held picker reads the error and the answer
 * queue only after its wait, so a test can still set both while it is open.
 */
#include "destek/sahte_kopru.hpp"

#include <stdexcept>
#include <utility>

namespace destek {

void SahteKopru::klasor_cevabi_ekle(std::optional<std::filesystem::path> cevap) {
  std::lock_guard k(m_);
  cevaplar_.push_back(std::move(cevap));
}

void SahteKopru::seciciyi_tut() {
  std::lock_guard k(m_);
  tutuluyor_ = true;
}

void SahteKopru::seciciyi_birak() {
  {
    std::lock_guard k(m_);
    tutuluyor_ = false;
  }
  // Wakes all waiters, because a test waiting for the count may sleep on the same variable and a
  // single wake could go to it instead of the picker.
  cv_.notify_all();
}

bool SahteKopru::secici_acilana_kadar(int kac, std::chrono::milliseconds sure) {
  std::unique_lock k(m_);
  return cv_.wait_for(k, sure, [&] { return secici_ >= kac; });
}

int SahteKopru::secici_acilma_sayisi() {
  std::lock_guard k(m_);
  return secici_;
}

void SahteKopru::secici_hatasi_kur(std::string aciklama) {
  std::lock_guard k(m_);
  secici_hatasi_ = std::move(aciklama);
}

void SahteKopru::gorunur_yap(bool gorunur) {
  std::lock_guard k(m_);
  gorunur_ = gorunur;
}

void SahteKopru::acma_hatasi_kur(std::optional<hata::GcHatasi> hata) {
  std::lock_guard k(m_);
  acma_hatasi_ = std::move(hata);
}

std::vector<std::string> SahteKopru::acilan_hedefler() {
  std::lock_guard k(m_);
  return hedefler_;
}

int SahteKopru::kapatma_sayisi() {
  std::lock_guard k(m_);
  return kapatma_;
}

int SahteKopru::gecikmeli_kapatma_sayisi() {
  std::lock_guard k(m_);
  return gecikmeli_kapatma_;
}

std::expected<void, hata::GcHatasi> SahteKopru::hedef_ac(const std::string& hedef) {
  std::lock_guard k(m_);
  hedefler_.push_back(hedef);
  if (acma_hatasi_) return std::unexpected(*acma_hatasi_);
  return {};
}

std::optional<std::filesystem::path> SahteKopru::klasor_sor() {
  std::unique_lock k(m_);
  // Counted and announced before the wait; otherwise a test that waits for a held picker to open
  // would time out.
  ++secici_;
  cv_.notify_all();
  cv_.wait(k, [&] { return !tutuluyor_; });
  // Thrown before the queue is touched, so a queued answer stays there.
  if (secici_hatasi_) throw std::runtime_error(*secici_hatasi_);
  if (cevaplar_.empty()) return std::nullopt;
  auto cevap = std::move(cevaplar_.front());
  cevaplar_.pop_front();
  return cevap;
}

bool SahteKopru::pencere_gorunur_mu() {
  std::lock_guard k(m_);
  return gorunur_;
}

void SahteKopru::uygulamayi_kapat() {
  std::lock_guard k(m_);
  ++kapatma_;
}

void SahteKopru::uygulamayi_gecikmeli_kapat() {
  std::lock_guard k(m_);
  ++gecikmeli_kapatma_;
}

}  // namespace destek
