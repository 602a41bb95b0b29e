#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/motor.hpp"
#include "destek/test_sunucusu.hpp"
#include "indirici_getir.hpp"

namespace {

using namespace std::chrono_literals;
using destek::Cevap;
using destek::Motor;
using destek::TestSunucusu;

std::string ag_metni(const CekirdekHatasi& h) {
  const auto* ag = h.al<CekirdekHatasi::Ag>();
  return ag ? ag->metin : h.ileti();
}

TEST(KaynakGetir, CapHoldsForAnnouncedAndCountedBodies) {
  TestSunucusu sunucu;
  constexpr std::uint64_t kSinir = 1000;
  Cevap tam = Cevap::dosya(std::string(kSinir, 'a'));
  Cevap fazla_duyurulan = Cevap::dosya(std::string(kSinir + 1, 'b'));
  fazla_duyurulan.takil_sonra = 0;  // the body never comes: reading it would time out
  Cevap fazla_sayilan = Cevap::dosya(std::string(kSinir + 1, 'c'));
  fazla_sayilan.uzunluksuz = true;  // found only while reading
  Cevap tam_sayilan = Cevap::dosya(std::string(kSinir, 'd'));
  tam_sayilan.uzunluksuz = true;
  sunucu.rota("/tam", {tam});
  sunucu.rota("/fazla-duyurulan", {fazla_duyurulan});
  sunucu.rota("/fazla-sayilan", {fazla_sayilan});
  sunucu.rota("/tam-sayilan", {tam_sayilan});
  auto ayarlar = IndiriciAyarlari::varsayilan();
  ayarlar.okuma_zaman_asimi = 2s;
  Motor motor{sunucu, ayarlar};
  ASSERT_TRUE(motor.indirici);

  struct Durum {
    std::string yol;
    bool kabul;
    std::uint64_t alinan;  // bytes the engine's counter rose by
    bool kesik;            // cut at the cap: only the chunks before the one past it count
  };
  const Durum durumlar[] = {
      {"/tam", true, kSinir, false},
      {"/tam-sayilan", true, kSinir, false},
      {"/fazla-duyurulan", false, 0, false},  // refused on its Content-Length, before the body
      {"/fazla-sayilan", false, 0, true},     // the chunk that passes the cap is not kept
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    const auto once = indirici::indirilen_bayt(*motor.indirici);
    const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test" + d.yol, kSinir);
    if (d.kabul) {
      ASSERT_TRUE(g) << g.error().ileti();
      EXPECT_EQ(g->size(), kSinir);
    } else {
      ASSERT_FALSE(g);
      EXPECT_EQ(g.error(),
                CekirdekHatasi{CekirdekHatasi::SinirAsildi{"indirilen kaynağın boyutu"}});
    }
    const auto alinan = indirici::indirilen_bayt(*motor.indirici) - once;
    if (d.kesik) {
      EXPECT_LT(alinan, kSinir + 1);
    } else {
      EXPECT_EQ(alinan, d.alinan);
    }
    EXPECT_EQ(sunucu.istek_sayisi(d.yol), 1u);
  }
  EXPECT_TRUE(motor.beklemeler().empty());
}

TEST(KaynakGetir, RefusalsEndAfterOneRequest) {
  TestSunucusu sunucu;
  sunucu.rota("/yok", {Cevap::durumlu(404)});
  sunucu.rota("/aralik", {Cevap::durumlu(416)});
  sunucu.rota("/yasak", {Cevap::durumlu(403)});
  sunucu.rota("/dis", {Cevap::yonlendir(302, "https://a.test/x")});
  Motor motor{sunucu, IndiriciAyarlari::varsayilan()};
  ASSERT_TRUE(motor.indirici);

  struct Durum {
    std::string yol;
    CekirdekHatasi hata;
  };
  const Durum durumlar[] = {
      {"/yok", CekirdekHatasi::Ag{"mod.test kaynağı vermedi (404)"}},
      {"/aralik", CekirdekHatasi::Ag{"mod.test kaynağı vermedi (416)"}},
      {"/yasak", CekirdekHatasi::Ag{"mod.test kaynağı vermedi (403)"}},
      {"/dis", CekirdekHatasi::IzinsizAdres{"mod.test: yönlendirme reddedildi"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test" + d.yol, 100);
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), d.hata);
    EXPECT_EQ(sunucu.istek_sayisi(d.yol), 1u);
  }
  EXPECT_EQ(sunucu.istek_sayisi("/x"), 0u);
  EXPECT_TRUE(motor.beklemeler().empty());

  // An address off the allow-list, or not strictly written, is refused before any request.
  for (const std::string a : {"https://a.test/x", "http://mod.test/x", "https://mod.test:443/x"}) {
    SCOPED_TRACE(a);
    const auto g = indirici::kaynak_getir(motor.indirici, a, 100);
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), CekirdekHatasi{CekirdekHatasi::IzinsizAdres{a}});
  }
  EXPECT_EQ(sunucu.kayitlar().size(), 4u);
}

TEST(KaynakGetir, BusyServerTwiceOnTheBackgroundEngine) {
  TestSunucusu sunucu;
  Cevap bekle = Cevap::durumlu(503);
  bekle.basliklar = {{"Retry-After", "7"}};
  sunucu.rota("/bekle", {bekle});
  sunucu.rota("/mesgul", {Cevap::durumlu(503)});
  Cevap cok = Cevap::durumlu(429);
  cok.basliklar = {{"Retry-After", "3"}};
  sunucu.rota("/cok", {cok});
  auto arka = indirici::arka_plan_ayarlari();
  Motor motor{sunucu, arka};
  ASSERT_TRUE(motor.indirici);

  struct Durum {
    std::string yol;
    std::chrono::nanoseconds en_az, en_cok;  // bounds of the one wait
    int durum;
  };
  const Durum durumlar[] = {
      {"/bekle", 7s, 8s, 503},   // the server's delay, plus up to a second of spread
      {"/mesgul", 0s, 1s, 503},  // no usable delay: the back-off of attempt 0
      {"/cok", 3s, 4s, 429},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    const auto oncesi = motor.beklemeler().size();
    const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test" + d.yol, 100);
    ASSERT_FALSE(g);
    EXPECT_EQ(ag_metni(g.error()),
              fmt::format("mod.test: indirilemedi (sunucu meşgul ({}))", d.durum));
    EXPECT_EQ(g.error().ileti(),
              fmt::format("ağ hatası: mod.test: indirilemedi (sunucu meşgul ({}))", d.durum));
    EXPECT_EQ(sunucu.istek_sayisi(d.yol), 2u);
    const auto b = motor.beklemeler();
    ASSERT_EQ(b.size() - oncesi, 1u);
    EXPECT_GE(b.back(), d.en_az);
    EXPECT_LE(b.back(), d.en_cok);
  }
  EXPECT_EQ(motor.izinle_beklenen(), 0);  // no permit is held across a wait
}

TEST(KaynakGetir, RetryableAnswersAreRetriedWithTheBackOff) {
  TestSunucusu sunucu;
  Cevap kesik = Cevap::dosya("yarım kalan bir gövde");
  kesik.kes_sonra = 4;
  // A 206 is not what a whole-resource GET asked for; 500, 408 and a broken body are
  // worth another try; the fifth answer is the resource.
  sunucu.rota("/inat", {Cevap::durumlu(206, "x"), Cevap::durumlu(500), Cevap::durumlu(408), kesik,
                        Cevap::dosya("{\"tamam\":true}")});
  // A fixed draw tells the attempt number each back-off was drawn for.
  const indirici::RastgeleKaynak sabit = [] { return std::uint64_t{0x9E3779B97F4A7C15}; };
  Motor motor{sunucu, IndiriciAyarlari::varsayilan(), sabit};
  ASSERT_TRUE(motor.indirici);
  const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test/inat", 100);
  ASSERT_TRUE(g) << g.error().ileti();
  EXPECT_EQ(*g, "{\"tamam\":true}");
  EXPECT_EQ(sunucu.istek_sayisi("/inat"), 5u);
  const auto b = motor.beklemeler();
  ASSERT_EQ(b.size(), 4u);
  const auto ayarlar = IndiriciAyarlari::varsayilan();
  for (std::uint32_t i = 0; i < b.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i], indirici::bekleme_suresi(ayarlar, i, sabit));
  }
  for (const auto& k : sunucu.kayitlar()) {
    EXPECT_FALSE(k.aralik.has_value());
    EXPECT_EQ(k.kabul_kodlama, "identity");
  }

  // When every attempt fails, only the last reason is told, and no wait follows it.
  sunucu.rota("/hep", {Cevap::durumlu(500), Cevap::durumlu(502)});
  const auto h = indirici::kaynak_getir(motor.indirici, "https://mod.test/hep", 100);
  ASSERT_FALSE(h);
  EXPECT_EQ(ag_metni(h.error()), "mod.test: indirilemedi (beklenmeyen yanıt (502))");
  EXPECT_EQ(sunucu.istek_sayisi("/hep"), 6u);
  EXPECT_EQ(motor.beklemeler().size(), 4u + 5u);
  EXPECT_EQ(motor.izinle_beklenen(), 0);
}

TEST(KaynakGetir, SendFailuresAreRetriedAndNameNoAddress) {
  TestSunucusu kapali;
  Motor motor{kapali, indirici::arka_plan_ayarlari()};
  ASSERT_TRUE(motor.indirici);
  kapali.durdur();  // nothing listens on its port any more
  const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test/x", 100);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(),
            CekirdekHatasi{CekirdekHatasi::Ag{
                "mod.test: indirilemedi (bağlantı kurulamadı: sunucuya bağlanılamadı)"}});
  EXPECT_EQ(motor.beklemeler().size(), 1u);
}

TEST(KaynakGetir, NoAttemptsSendNoRequest) {
  TestSunucusu sunucu;
  sunucu.rota("/x", {Cevap::dosya("x")});
  auto ayarlar = IndiriciAyarlari::varsayilan();
  ayarlar.deneme_sayisi = 0;
  Motor motor{sunucu, ayarlar};
  ASSERT_TRUE(motor.indirici);
  const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test/x", 100);
  ASSERT_FALSE(g);
  EXPECT_EQ(ag_metni(g.error()), "mod.test: indirilemedi ()");
  EXPECT_TRUE(sunucu.kayitlar().empty());
}

TEST(KaynakGetir, ClosedEngineIsNotRetried) {
  TestSunucusu sunucu;
  sunucu.rota("/x", {Cevap::dosya("x")});
  Motor motor{sunucu, IndiriciAyarlari::varsayilan()};
  ASSERT_TRUE(motor.indirici);
  motor.indirici->kapat();
  const auto g = indirici::kaynak_getir(motor.indirici, "https://mod.test/x", 100);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), CekirdekHatasi{CekirdekHatasi::Ag{"indirici kapatıldı"}});
  EXPECT_TRUE(sunucu.kayitlar().empty());
  EXPECT_TRUE(motor.beklemeler().empty());
}

}  // namespace
