/*
 * Holds the downloader's default settings and its small system services: cancellation pairs,
 * random numbers and an interruptible sleep. The foreground settings start from the defaults and
 * the background ones from the foreground, so a changed default reaches both unless it is
 * overridden on the way.
 */
#include "tarvosen/cekirdek/indirici.hpp"

#include <condition_variable>
#include <mutex>
#include <random>

#include <fmt/format.h>

using namespace std::chrono_literals;

IndiriciAyarlari IndiriciAyarlari::varsayilan() {
  IndiriciAyarlari a;
  a.kullanici_ajani = fmt::format("Tarvosen-Launcher/0.1.0 ({})", indirici::kSiteAlanAdi);
  a.bekleme_tabani = 1s;
  a.bekleme_tavani = 30s;
  a.bekletme_tavani = 120s;
  a.baglanti_zaman_asimi = 10s;
  a.okuma_zaman_asimi = 30s;
  a.hiz_penceresi = 4s;
  a.bolme_esigi = 16ULL * 1024 * 1024;
  a.parca_birimi = 8ULL * 1024 * 1024;
  a.yavaslik_kati = 8;
  a.en_az_hiz = 1024ULL * 1024;
  a.en_az_kalan = 2ULL * 1024 * 1024;
  a.deneme_sayisi = 6;
  a.yavas_yeniden_baslatma = 8;
  return a;
}

std::pair<IptalKaynagi, IptalIsareti> IptalIsareti::olustur() {
  IptalKaynagi kaynak;
  IptalIsareti isaret{kaynak.kaynak_.get_token()};
  return {std::move(kaynak), std::move(isaret)};
}

// The cancelling half of the pair is destroyed on return, so nothing is left that could fire this
// signal.
IptalIsareti IptalIsareti::iptalsiz_olustur() { return olustur().second; }

namespace indirici {

IndiriciAyarlari on_plan_ayarlari() {
  auto a = IndiriciAyarlari::varsayilan();
  a.kullanici_ajani = fmt::format("Tarvosen-Launcher/{} ({})", kLauncherSurumu, kSiteAlanAdi);
  return a;
}

IndiriciAyarlari arka_plan_ayarlari() {
  auto a = on_plan_ayarlari();
  a.deneme_sayisi = 2;
  return a;
}

RastgeleKaynak sistem_rastgele() {
  return [] {
    thread_local std::mt19937_64 uretec{[] {
      std::random_device aygit;
      // Two 32-bit draws fill one 64-bit seed, once per thread: draws 1 and 2 give 0x100000002.
      return (static_cast<std::uint64_t>(aygit()) << 32) ^ aygit();
    }()};
    return uretec();
  };
}

bool IndiriciOrtami::sistem_uykusu(std::chrono::nanoseconds sure, std::stop_token durdur) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock k{m};
  // The predicate is constantly false, so a spurious wake-up does not shorten the sleep. True
  // means the full time passed without a stop request.
  return !cv.wait_for(k, durdur, sure, [] { return false; }) && !durdur.stop_requested();
}

std::uint64_t indirilen_bayt(const Indirici& indirici) { return indirici.alinan.load(); }

}  // namespace indirici
