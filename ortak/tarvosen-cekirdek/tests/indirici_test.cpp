// The engine as its callers see it: the settings of the application's engines, the
// surroundings tests replace, and the cancellation signal of a bulk download.

#include "tarvosen/cekirdek/indirici.hpp"

#include <atomic>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "indirici_aktarim.hpp"

namespace {

using namespace std::chrono_literals;

TEST(IndiriciAyarlari, DefaultsAreTheEngineTable) {
  const auto a = IndiriciAyarlari::varsayilan();
  // The domain is taken from the constant while the version is spelled out, so this line pins the
  // version and the shape of the string but not the domain itself.
  EXPECT_EQ(a.kullanici_ajani, fmt::format("Tarvosen-Launcher/0.1.0 ({})", indirici::kSiteAlanAdi));
  EXPECT_EQ(a.bekleme_tabani, 1s);
  EXPECT_EQ(a.bekleme_tavani, 30s);
  EXPECT_EQ(a.bekletme_tavani, 120s);
  EXPECT_EQ(a.baglanti_zaman_asimi, 10s);
  EXPECT_EQ(a.okuma_zaman_asimi, 30s);
  EXPECT_EQ(a.hiz_penceresi, 4s);
  // The threshold is exactly two piece units: 2 x 8'388'608 = 16'777'216.
  EXPECT_EQ(a.bolme_esigi, 16'777'216u);
  EXPECT_EQ(a.parca_birimi, 8'388'608u);
  EXPECT_EQ(a.yavaslik_kati, 8u);
  EXPECT_EQ(a.en_az_hiz, 1'048'576u);
  EXPECT_EQ(a.en_az_kalan, 2'097'152u);
  EXPECT_EQ(a.deneme_sayisi, 6u);
  EXPECT_EQ(a.yavas_yeniden_baslatma, 8u);
  // What tests replace is the product's own unless they replace it.
  const indirici::IndiriciOrtami ortam;
  EXPECT_TRUE(ortam.ek_guvenilen_ca.empty());
  EXPECT_TRUE(ortam.baglanti_yonlendirmeleri.empty());

  // The application's engines differ only in the version and the background attempts.
  auto on = indirici::on_plan_ayarlari();
  auto arka = indirici::arka_plan_ayarlari();
  EXPECT_EQ(on.kullanici_ajani,
            fmt::format("Tarvosen-Launcher/1.0.4 ({})", indirici::kSiteAlanAdi));
  EXPECT_EQ(on.deneme_sayisi, 6u);
  EXPECT_EQ(arka.kullanici_ajani, on.kullanici_ajani);
  EXPECT_EQ(arka.deneme_sayisi, 2u);
  // Once the agents match, comparing the whole structs shows that no other field differs,
  // including fields without a line of their own here.
  on.kullanici_ajani = a.kullanici_ajani;
  EXPECT_EQ(on, a);
  arka.kullanici_ajani = a.kullanici_ajani;
  arka.deneme_sayisi = a.deneme_sayisi;
  EXPECT_EQ(arka, a);
}

TEST(Iptal, ASignalFiresOnceForEveryObserver) {
  auto [kaynak, isaret] = IptalIsareti::olustur();
  const IptalIsareti kopya = isaret;
  EXPECT_FALSE(isaret.iptal_edildi_mi());
  // Waiting on a signal that has not fired runs into the time limit and returns false.
  EXPECT_FALSE(indirici::iptal_bekle(kopya, 1ms));

  std::atomic<bool> uyandi = false;
  // The thread holds its own copy of the signal. The cancel may come before or after the wait
  // begins, and the wait must return true either way; the 60 seconds only bound a lost wake-up.
  std::thread bekleyen([&, k = kopya] { uyandi = indirici::iptal_bekle(k, 60s); });
  kaynak.iptal_et();
  bekleyen.join();
  EXPECT_TRUE(uyandi);
  EXPECT_TRUE(isaret.iptal_edildi_mi());
  EXPECT_TRUE(kopya.iptal_edildi_mi());
  // A second cancel changes nothing, and a fired signal is reported even with no time to wait.
  kaynak.iptal_et();
  EXPECT_TRUE(indirici::iptal_bekle(isaret, 0ns));

  // Cancelling with nobody watching is harmless.
  auto yalniz = IptalIsareti::olustur();
  // Overwriting the pair's signal drops its observer before the source cancels.
  yalniz.second = IptalIsareti::iptalsiz_olustur();
  yalniz.first.iptal_et();
}

TEST(Iptal, ASignalWhoseCancellingSideIsGoneNeverFires) {
  const auto iptalsiz = IptalIsareti::iptalsiz_olustur();
  EXPECT_FALSE(iptalsiz.iptal_edildi_mi());
  EXPECT_FALSE(indirici::iptal_bekle(iptalsiz, 20ms));

  std::optional<IptalIsareti> isaret;
  {
    auto cift = IptalIsareti::olustur();
    // The copy outlives the pair, whose source goes at the end of this block without having
    // cancelled.
    isaret = cift.second;
  }
  EXPECT_FALSE(isaret->iptal_edildi_mi());
  EXPECT_FALSE(indirici::iptal_bekle(*isaret, 20ms));
}

TEST(IndiriciOrtami, SystemSleepEndsEarlyOnAStopRequest) {
  // An empty token can never request a stop, so the sleep runs its full length and returns true.
  EXPECT_TRUE(indirici::IndiriciOrtami::sistem_uykusu(1ms, {}));
  std::stop_source durdur;
  std::thread durduran([&] {
    std::this_thread::sleep_for(20ms);
    durdur.request_stop();
  });
  const auto baslangic = std::chrono::steady_clock::now();
  EXPECT_FALSE(indirici::IndiriciOrtami::sistem_uykusu(std::chrono::hours{1}, durdur.get_token()));
  durduran.join();
  // A minute is generous for a slow machine, yet far below the hour asked for.
  EXPECT_LT(std::chrono::steady_clock::now() - baslangic, std::chrono::minutes{1});
}

}  // namespace
