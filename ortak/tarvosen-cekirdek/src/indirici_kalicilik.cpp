/*
 * Gathers files from concurrent callers into numbered groups and flushes each group with one
 * writer call. A caller joins the group being collected, then either waits or becomes the leader,
 * which sleeps for the collecting time, takes the list, flushes it unlocked and wakes the rest.
 * `m_` guards the counters, the list and the failures.
 */
#include "indirici_kalicilik.hpp"

#include <thread>
#include <utility>

#include "tarvosen/cekirdek/platform.hpp"

namespace indirici {

KalicilikAsamasi::KalicilikAsamasi()
    : KalicilikAsamasi([](std::span<const std::filesystem::path> dosyalar) {
        return platform::dosyalari_diske_yaz(dosyalar);
      }) {}

KalicilikAsamasi::KalicilikAsamasi(GrupYazici yazici, std::chrono::nanoseconds toplama)
    : yazici_(std::move(yazici)), toplama_(toplama) {}

std::expected<void, CekirdekHatasi> KalicilikAsamasi::kalici_yap(
    const std::filesystem::path& dosya) {
  std::unique_lock k{m_};
  const std::uint64_t grubum = toplanan_;
  bekleyen_.push_back(dosya);
  while (biten_ <= grubum) {
    if (lider_var_) {
      cv_.wait(k);
      continue;
    }
    // Nobody collects: this caller leads the group it is in (or, when that one is done
    // already, the next), and the others wait for it.
    lider_var_ = true;
    k.unlock();
    if (toplama_ > std::chrono::nanoseconds{0}) {
      std::this_thread::sleep_for(toplama_);
    }
    k.lock();
    // Taking the list and raising the number under one lock puts files that arrive during the
    // flush into the next group.
    auto grup = std::exchange(bekleyen_, {});
    const std::uint64_t numara = toplanan_++;
    k.unlock();
    std::expected<void, hata::GcHatasi> sonuc;
    // An exception escaping here would leave `lider_var_` set and the other callers waiting.
    try {
      sonuc = yazici_(grup);
    } catch (const std::exception& e) {
      sonuc = std::unexpected(hata::GcHatasi::aciklamali(e.what()));
    }
    k.lock();
    if (!sonuc) {
      hatalar_.emplace(numara, std::move(sonuc).error());
    }
    biten_ = numara + 1;
    lider_var_ = false;
    cv_.notify_all();
  }
  if (const auto it = hatalar_.find(grubum); it != hatalar_.end()) {
    return std::unexpected(hata::dosya_hatasi(dosya, it->second));
  }
  return {};
}

std::uint64_t KalicilikAsamasi::grup_sayisi() const {
  std::lock_guard k{m_};
  return biten_;
}

}  // namespace indirici
