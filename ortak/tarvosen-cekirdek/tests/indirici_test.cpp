#include "tarvosen/cekirdek/indirici.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using indirici::Baslik;

// A random source that hands out the values it was given, then repeats the last.
indirici::RastgeleKaynak sabit(std::vector<std::uint64_t> degerler) {
  auto i = std::make_shared<std::size_t>(0);
  return [degerler = std::move(degerler), i] {
    const auto d = degerler[std::min(*i, degerler.size() - 1)];
    ++*i;
    return d;
  };
}

TEST(IndiriciAyarlari, DefaultsAreTheEngineTable) {
  const auto a = IndiriciAyarlari::varsayilan();
  EXPECT_EQ(a.kullanici_ajani, "Tarvosen-Launcher/0.1.0 (tarvosen.net)");
  EXPECT_EQ(a.bekleme_tabani, 1s);
  EXPECT_EQ(a.bekleme_tavani, 30s);
  EXPECT_EQ(a.bekletme_tavani, 120s);
  EXPECT_EQ(a.baglanti_zaman_asimi, 10s);
  EXPECT_EQ(a.okuma_zaman_asimi, 30s);
  EXPECT_EQ(a.hiz_penceresi, 4s);
  EXPECT_EQ(a.bolme_esigi, 16'777'216u);
  EXPECT_EQ(a.parca_birimi, 8'388'608u);
  EXPECT_EQ(a.yavaslik_kati, 8u);
  EXPECT_EQ(a.en_az_hiz, 1'048'576u);
  EXPECT_EQ(a.en_az_kalan, 2'097'152u);
  EXPECT_EQ(a.deneme_sayisi, 6u);
  EXPECT_EQ(a.yavas_yeniden_baslatma, 8u);
  EXPECT_TRUE(a.ek_guvenilen_ca.empty());
  EXPECT_TRUE(a.baglanti_yonlendirmeleri.empty());

  // The application's engines differ only in the version and the background attempts.
  auto on = indirici::on_plan_ayarlari();
  auto arka = indirici::arka_plan_ayarlari();
  EXPECT_EQ(on.kullanici_ajani, "Tarvosen-Launcher/1.0.4 (tarvosen.net)");
  EXPECT_EQ(on.deneme_sayisi, 6u);
  EXPECT_EQ(arka.kullanici_ajani, on.kullanici_ajani);
  EXPECT_EQ(arka.deneme_sayisi, 2u);
  on.kullanici_ajani = a.kullanici_ajani;
  EXPECT_EQ(on, a);
  arka.kullanici_ajani = a.kullanici_ajani;
  arka.deneme_sayisi = a.deneme_sayisi;
  EXPECT_EQ(arka, a);
}

TEST(IndiriciSinirlari, HostPermitsByExactName) {
  EXPECT_EQ(indirici::sunucu_izin_sayisi("resources.download.minecraft.net"), 8u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("piston-data.mojang.com"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("piston-meta.mojang.com"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("libraries.minecraft.net"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("Libraries.minecraft.net"), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("libraries.minecraft.net."), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("cdn.modrinth.com"), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("?"), 4u);
}

TEST(IndiriciBekleme, CeilingsDoubleUpToTheCap) {
  const auto a = IndiriciAyarlari::varsayilan();
  const std::pair<std::uint32_t, std::chrono::milliseconds> beklenen[] = {
      {0, 1s}, {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 30s}, {16, 30s}, {40, 30s}};
  for (const auto& [deneme, tavan] : beklenen) {
    SCOPED_TRACE(deneme);
    EXPECT_EQ(indirici::bekleme_tavani(a, deneme), tavan);
    const auto ms = static_cast<std::uint64_t>(tavan.count());
    EXPECT_EQ(indirici::bekleme_suresi(a, deneme, sabit({ms})), tavan);
    EXPECT_EQ(indirici::bekleme_suresi(a, deneme, sabit({ms + 1})), 0ms);
    EXPECT_EQ(indirici::bekleme_suresi(a, deneme, sabit({0})), 0ms);
  }
  // Attempt 40 shifts no further than 16: with a tiny base the ceiling is base * 2^16.
  auto kucuk = a;
  kucuk.bekleme_tabani = 1ms;
  kucuk.bekleme_tavani = std::chrono::hours{1000};
  EXPECT_EQ(indirici::bekleme_tavani(kucuk, 40), 65'536ms);
  EXPECT_EQ(indirici::bekleme_tavani(kucuk, 16), 65'536ms);
  // A base too large to double saturates at the cap instead of overflowing.
  kucuk.bekleme_tabani = std::chrono::nanoseconds::max() / 2;
  kucuk.bekleme_tavani = 30s;
  EXPECT_EQ(indirici::bekleme_tavani(kucuk, 16), 30s);
  // The ceiling is truncated to whole milliseconds.
  kucuk.bekleme_tabani = 1'500'999ns;
  EXPECT_EQ(indirici::bekleme_tavani(kucuk, 0), 1ms);
}

TEST(IndiriciBekleme, DrawsStayWithinTheCeilingAndSpreadOverIt) {
  const auto a = IndiriciAyarlari::varsayilan();
  const auto rastgele = indirici::sistem_rastgele();
  for (std::uint32_t deneme : {0u, 3u, 5u, 40u}) {
    SCOPED_TRACE(deneme);
    const auto tavan = indirici::bekleme_tavani(a, deneme);
    auto en_az = tavan;
    auto en_cok = 0ms;
    for (int i = 0; i < 10'000; ++i) {
      const auto d = indirici::bekleme_suresi(a, deneme, rastgele);
      ASSERT_GE(d, 0ms);
      ASSERT_LE(d, tavan);
      en_az = std::min(en_az, d);
      en_cok = std::max(en_cok, d);
    }
    // 10,000 uniform draws leave no tenth of the range at either end untouched.
    EXPECT_LT(en_az, tavan / 10);
    EXPECT_GT(en_cok, tavan - tavan / 10);
  }
}

TEST(IndiriciBekletme, RetryAfterForms) {
  struct Durum {
    std::optional<std::string> deger;  // none: no header at all
    std::chrono::nanoseconds tavan;
    std::optional<std::chrono::nanoseconds> en_az;  // none: no delay
    std::chrono::nanoseconds en_cok;
  };
  const Durum durumlar[] = {
      {"5", 120s, 5s, 6s},
      {" +5\t", 120s, 5s, 6s},
      {"0", 120s, 0s, 1s},
      {"000", 120s, 0s, 1s},
      {"119", 120s, 119s, 120s},
      {"500", 120s, 119s, 120s},
      {"18446744073709551615", 120s, 119s, 120s},
      {"500", 120'500ms, 119'500ms, 120'500ms},
      {"119", 120'500ms, 119s, 120s},
      {"3", 500ms, 0s, 500ms},                           // a cap below 1 s counts as 0
      {"18446744073709551616", 120s, std::nullopt, 0s},  // overflow
      {"Wed, 21 Oct 2026 07:28:00 GMT", 120s, std::nullopt, 0s},
      {"-5", 120s, std::nullopt, 0s},
      {"5.5", 120s, std::nullopt, 0s},
      {"+", 120s, std::nullopt, 0s},
      {"-", 120s, std::nullopt, 0s},
      {"", 120s, std::nullopt, 0s},
      {"  ", 120s, std::nullopt, 0s},
      {"5 5", 120s, std::nullopt, 0s},
      {"++5", 120s, std::nullopt, 0s},
      {"5\x7f", 120s, std::nullopt, 0s},
      {"\xd9\xa5", 120s, std::nullopt, 0s},  // a non-ASCII digit
      {std::nullopt, 120s, std::nullopt, 0s},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.deger.value_or("(başlık yok)"));
    indirici::Basliklar basliklar = {{"Content-Length", "3"}};
    if (d.deger) {
      basliklar.push_back({"retry-after", *d.deger});
    }
    const auto alt = indirici::bekletme_basligi_oku(basliklar, d.tavan, sabit({0}));
    const auto ust = indirici::bekletme_basligi_oku(basliklar, d.tavan, sabit({~0ULL - 1}));
    if (!d.en_az) {
      EXPECT_FALSE(alt.has_value());
      EXPECT_FALSE(ust.has_value());
      continue;
    }
    ASSERT_TRUE(alt && ust);
    EXPECT_EQ(*alt, *d.en_az);
    EXPECT_LE(*ust, d.en_cok);
    // The spread is reduced modulo its range, so any draw lands inside it.
    const auto aralik = std::chrono::duration_cast<std::chrono::milliseconds>(d.en_cok - *d.en_az);
    const auto cekilen = static_cast<std::uint64_t>(aralik.count()) + 1;
    EXPECT_EQ(*ust - *alt, std::chrono::milliseconds{(~0ULL - 1) % cekilen});
  }
  // The first of several headers counts.
  const indirici::Basliklar iki = {{"Retry-After", "2"}, {"Retry-After", "9"}};
  EXPECT_EQ(indirici::bekletme_basligi_oku(iki, 120s, sabit({0})), 2s);
}

TEST(IzinHavuzu, WaitsEndOnReleaseStopOrClose) {
  indirici::IzinHavuzu havuz{1};
  ASSERT_EQ(havuz.al(), indirici::IzinHavuzu::Alim::Alindi);
  EXPECT_EQ(havuz.bos(), 0u);

  std::stop_source durdur;
  std::thread bekleyen(
      [&] { EXPECT_EQ(havuz.al(durdur.get_token()), indirici::IzinHavuzu::Alim::Durduruldu); });
  durdur.request_stop();
  bekleyen.join();

  std::thread alan([&] { EXPECT_EQ(havuz.al(), indirici::IzinHavuzu::Alim::Alindi); });
  havuz.birak();
  alan.join();
  EXPECT_EQ(havuz.bos(), 0u);

  std::thread kapanan([&] { EXPECT_EQ(havuz.al(), indirici::IzinHavuzu::Alim::Kapali); });
  havuz.kapat();
  kapanan.join();
  havuz.birak();
  EXPECT_EQ(havuz.al(), indirici::IzinHavuzu::Alim::Kapali);
}

}  // namespace
