#include "indirici_istemci.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "destek/test_sunucusu.hpp"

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

TEST(IndiriciSinirlari, HostPermitsByExactName) {
  // The product's allow-list names the game maker's hosts.
  EXPECT_EQ(indirici::sunucu_izin_sayisi("resources.download.minecraft.net"), 8u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("piston-data.mojang.com"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("piston-meta.mojang.com"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("libraries.minecraft.net"), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("Libraries.minecraft.net"), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("libraries.minecraft.net."), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("cdn.modrinth.com"), 4u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("?"), 4u);
  const auto izinler = destek::test_adres_izinleri();
  EXPECT_EQ(indirici::sunucu_izin_sayisi("nesne.test", izinler), 8u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("veri.test", izinler), 6u);
  EXPECT_EQ(indirici::sunucu_izin_sayisi("resources.download.minecraft.net", izinler), 4u);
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

TEST(IndiriciBekleme, TheServersDelayElseTheBackOffAndNothingAfterTheLastAttempt) {
  indirici::IndiriciOrtami ortam;
  ortam.rastgele = sabit({0x9E3779B97F4A7C15});
  auto ayarlar = IndiriciAyarlari::varsayilan();  // 6 attempts
  auto motor = indirici::istemci_kur(ayarlar, ortam);
  ASSERT_TRUE(motor);
  ayarlar.deneme_sayisi = 2;
  auto arka = indirici::istemci_kur(ayarlar, ortam);
  ASSERT_TRUE(arka);
  const auto geri_cekilme = [&](std::uint32_t deneme) {
    return std::chrono::nanoseconds{
        indirici::bekleme_suresi(ayarlar, deneme, sabit({0x9E3779B97F4A7C15}))};
  };
  struct Durum {
    const Indirici* motor;
    std::uint32_t deneme;  // the attempt that failed, 0 for the first
    std::optional<std::chrono::nanoseconds> sunucunun;
    std::optional<std::chrono::nanoseconds> bekleme;
  };
  const Durum durumlar[] = {
      {motor->get(), 0, std::nullopt, geri_cekilme(0)},
      {motor->get(), 3, std::nullopt, geri_cekilme(3)},
      {motor->get(), 0, 7s, 7s},
      {motor->get(), 2, 0s, 0s},  // the server asks for no wait at all
      {motor->get(), 4, 7s, 7s},
      {motor->get(), 5, 7s, std::nullopt},  // the sixth of six: no wait follows
      {motor->get(), 5, std::nullopt, std::nullopt},
      {arka->get(), 0, std::nullopt, geri_cekilme(0)},
      {arka->get(), 1, 7s, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message()
                 << "deneme " << d.deneme << " / " << d.motor->ayarlar().deneme_sayisi);
    EXPECT_EQ(indirici::tekrar_beklemesi(*d.motor, d.deneme, d.sunucunun), d.bekleme);
  }
  EXPECT_NE(geri_cekilme(3), geri_cekilme(0));  // the draw is for the failed attempt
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

// Whether `n` waits are queued on the pool within a few seconds.
bool bekleyene_kadar(const indirici::IzinHavuzu& havuz, std::size_t n) {
  const auto son = std::chrono::steady_clock::now() + 5s;
  while (havuz.bekleyen() != n && std::chrono::steady_clock::now() < son) {
    std::this_thread::yield();
  }
  return havuz.bekleyen() == n;
}

// Waits on one pool, each in a thread of its own, queued in the order they are added.
class Bekleyenler {
 public:
  explicit Bekleyenler(indirici::IzinHavuzu& havuz) : havuz_(havuz) {}
  ~Bekleyenler() {
    havuz_.kapat();
    for (auto& t : isler_) {
      t.join();
    }
  }

  // Starts a wait for `grup`; returns once it is queued (the pool must be empty).
  void ekle(const void* grup, std::stop_token durdur = {}) {
    const auto once = havuz_.bekleyen();
    isler_.emplace_back([this, grup, durdur, sira = isler_.size()] {
      const auto alim = havuz_.al(durdur, grup);
      std::lock_guard k{m_};
      bitenler_.emplace_back(sira, alim);
      cv_.notify_all();
    });
    ASSERT_TRUE(bekleyene_kadar(havuz_, once + 1));
  }

  // The next wait to end, by the order it was added, and how it ended.
  std::pair<std::size_t, indirici::IzinHavuzu::Alim> sonraki() {
    std::unique_lock k{m_};
    if (!cv_.wait_for(k, 5s, [&] { return bitenler_.size() > okunan_; })) {
      ADD_FAILURE() << "no wait ended";
      return {~std::size_t{0}, indirici::IzinHavuzu::Alim::Kapali};
    }
    return bitenler_[okunan_++];
  }

 private:
  indirici::IzinHavuzu& havuz_;
  std::vector<std::thread> isler_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::size_t, indirici::IzinHavuzu::Alim>> bitenler_;
  std::size_t okunan_ = 0;
};

TEST(IzinHavuzu, ReturnedPermitGoesToTheSameGroupUnlessAnotherHoldsFewer) {
  // Groups are letters; '.' is a permit taken for no group.
  static const char kGruplar[] = "abcd";
  const auto grup = [](char c) -> const void* { return c == '.' ? nullptr : &kGruplar[c - 'a']; };
  struct Durum {
    const char* ad;
    std::uint32_t kapasite;
    std::string_view tutulan;          // permits out before the waits, by group
    std::string_view bekleyenler;      // waits in the order they queue
    std::string_view birakanlar;       // permits returned one after another, by group
    std::vector<std::size_t> alanlar;  // the wait served by each return
  };
  const Durum durumlar[] = {
      // b waits longer, but a holds no more than b would: a's own waiter reuses it.
      {"same group first", 2, "ab", "ba", "ab", {1, 0}},
      {"another group when none of the same waits", 2, "aa", "bb", "aa", {0, 1}},
      // a gives up permits until b holds as many as a keeps, then keeps its own.
      {"towards an even split, then it stays", 4, "aaaa", "baba", "aaaa", {0, 2, 1, 3}},
      // b holds none and neither would a: b gets the turn, or a could loop for ever.
      {"groups holding none take turns", 1, "a", "baa", "aba", {0, 1, 2}},
      // b holds fewer than c, whose waiter is older; then a keeps its own again.
      {"fewest held before oldest", 4, "aaac", "cba", "aac", {1, 2, 0}},
      {"no group: first come first served", 1, ".", "...", "...", {0, 1, 2}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    indirici::IzinHavuzu havuz{d.kapasite};
    for (const char c : d.tutulan) {
      ASSERT_EQ(havuz.al({}, grup(c)), indirici::IzinHavuzu::Alim::Alindi);
    }
    ASSERT_EQ(havuz.bos(), 0u);
    Bekleyenler b{havuz};
    for (const char c : d.bekleyenler) {
      b.ekle(grup(c));
    }
    ASSERT_EQ(d.birakanlar.size(), d.alanlar.size());
    for (std::size_t i = 0; i < d.birakanlar.size(); ++i) {
      SCOPED_TRACE(i);
      const auto tutan = havuz.tutulan(grup(d.birakanlar[i]));
      havuz.birak(grup(d.birakanlar[i]));
      const auto [alan, alim] = b.sonraki();
      EXPECT_EQ(alan, d.alanlar[i]);
      EXPECT_EQ(alim, indirici::IzinHavuzu::Alim::Alindi);
      // Handed over, never left free while someone waits.
      EXPECT_EQ(havuz.bos(), 0u);
      if (alan < d.bekleyenler.size() && d.bekleyenler[alan] != d.birakanlar[i]) {
        EXPECT_EQ(havuz.tutulan(grup(d.birakanlar[i])), tutan - 1);
      }
    }
    EXPECT_EQ(havuz.bekleyen(), d.bekleyenler.size() - d.alanlar.size());
  }
}

TEST(IzinHavuzu, StoppedWaiterLeavesTheQueueAndCloseWakesEveryGroup) {
  static const char a = 0, b = 0, c = 0;
  indirici::IzinHavuzu havuz{2};
  ASSERT_EQ(havuz.al({}, &a), indirici::IzinHavuzu::Alim::Alindi);
  ASSERT_EQ(havuz.al({}, &a), indirici::IzinHavuzu::Alim::Alindi);
  Bekleyenler bekleyen{havuz};
  std::stop_source durdur;
  bekleyen.ekle(&b, durdur.get_token());
  bekleyen.ekle(&a);
  bekleyen.ekle(&c);
  bekleyen.ekle(&b);

  // The stopped wait is gone from the queue: a's return goes to c (it holds none, fewer
  // than a keeps, and queued before the other b), not to the stopped b.
  durdur.request_stop();
  EXPECT_EQ(bekleyen.sonraki(), std::pair(std::size_t{0}, indirici::IzinHavuzu::Alim::Durduruldu));
  EXPECT_EQ(havuz.bekleyen(), 3u);
  havuz.birak(&a);
  EXPECT_EQ(bekleyen.sonraki().first, 2u);
  EXPECT_EQ(havuz.tutulan(&c), 1u);

  // Closing ends both remaining waits at once, whatever their group.
  havuz.kapat();
  std::set<std::size_t> kapanan;
  for (int i = 0; i < 2; ++i) {
    const auto [sira, alim] = bekleyen.sonraki();
    EXPECT_EQ(alim, indirici::IzinHavuzu::Alim::Kapali);
    kapanan.insert(sira);
  }
  EXPECT_EQ(kapanan, (std::set<std::size_t>{1, 3}));
  EXPECT_EQ(havuz.bekleyen(), 0u);
  // Permits still out come back, but the pool hands none out again.
  havuz.birak(&a);
  havuz.birak(&c);
  EXPECT_EQ(havuz.bos(), 2u);
  EXPECT_EQ(havuz.tutulan(&a), 0u);
  EXPECT_EQ(havuz.al({}, &a), indirici::IzinHavuzu::Alim::Kapali);
}

// ---------------------------------------------------------------------------------------
// The client against the test server.

using destek::Cevap;
using destek::TestSunucusu;
using indirici::Aktarim;
using indirici::AktarimHatasi;

url::Url adres(std::string_view metin) {
  auto u = url::ayristir(metin);
  EXPECT_TRUE(u.has_value()) << metin;
  return *u;
}

struct Getirilen {
  std::expected<indirici::Yanit, AktarimHatasi> yanit =
      std::unexpected(AktarimHatasi{AktarimHatasi::Tur::Durduruldu, ""});
  std::string govde;
  std::optional<AktarimHatasi> govde_hatasi;
};

// One whole GET under the engine's permits, as the download jobs make them.
Getirilen getir(Indirici& motor, std::string_view metin,
                std::optional<std::string> aralik = std::nullopt) {
  Getirilen g;
  const auto a = adres(metin);
  auto izin = indirici::izin_al(motor, a);
  EXPECT_TRUE(izin.has_value());
  Aktarim aktarim{motor.shared_from_this(), {a, std::move(aralik)}};
  g.yanit = aktarim.yanit_bekle();
  if (!g.yanit) {
    return g;
  }
  std::string parca;
  while (true) {
    auto okuma = aktarim.oku(parca);
    if (!okuma) {
      g.govde_hatasi = okuma.error();
      break;
    }
    if (*okuma == Aktarim::Okuma::Bitti) {
      break;
    }
    g.govde += parca;
  }
  return g;
}

TEST(IndiriciIstemci, UserAgentMustBeVisibleAscii) {
  for (std::string ajan : {std::string("Tarvosen-Launcher/0.1.0 (site.test) ç"),
                           std::string("a\nb"), std::string("a\x7f")}) {
    SCOPED_TRACE(ajan);
    auto a = IndiriciAyarlari::varsayilan();
    a.kullanici_ajani = ajan;
    const auto motor = indirici::istemci_kur(a);
    ASSERT_FALSE(motor.has_value());
    ASSERT_TRUE(motor.error().tur_mu<CekirdekHatasi::Ag>());
    EXPECT_TRUE(
        motor.error().al<CekirdekHatasi::Ag>()->metin.starts_with("HTTP istemcisi kurulamadı: "));
  }
  auto a = IndiriciAyarlari::varsayilan();
  a.kullanici_ajani = "sekme\tolur";
  EXPECT_TRUE(indirici::istemci_kur(a).has_value());
}

TEST(IndiriciIstemci, SpeaksHttp11WithIdentityAndNoRefererOverOneConnection) {
  TestSunucusu sunucu;
  sunucu.rota("/ilk", {Cevap::yonlendir(302, "/ikinci")});
  sunucu.rota("/ikinci", {Cevap::dosya("merhaba")});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);
  for (int i = 0; i < 2; ++i) {
    const auto g = getir(*motor, "https://mod.test/ilk");
    ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
    EXPECT_EQ(g.yanit->durum, 200);
    EXPECT_EQ(g.govde, "merhaba");
    EXPECT_EQ(g.yanit->icerik_uzunlugu, 7u);
  }
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), 4u);
  for (const auto& k : kayitlar) {
    SCOPED_TRACE(k.hedef);
    EXPECT_EQ(k.surum, "HTTP/1.1");
    EXPECT_EQ(k.alpn, "http/1.1");
    EXPECT_EQ(k.sunulan_alpn, std::vector<std::string>{"http/1.1"});
    EXPECT_EQ(k.kabul_kodlama, "identity");
    EXPECT_EQ(k.kullanici_ajani,
              fmt::format("Tarvosen-Launcher/0.1.0 ({})", indirici::kSiteAlanAdi));
    EXPECT_FALSE(k.yonlendiren.has_value());
    EXPECT_FALSE(k.aralik.has_value());
    EXPECT_EQ(k.host, "mod.test");
    EXPECT_EQ(k.baglanti_no, 1u);  // the redirect and the second request reuse it
  }
  EXPECT_EQ(sunucu.el_sikisma_sayisi(), 1u);

  // A connection the server closes is replaced, and the TLS session is resumed on it.
  Cevap kapanan = Cevap::dosya("son");
  kapanan.uzunluksuz = true;
  sunucu.rota("/kapanan", {kapanan});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(getir(*motor, "https://mod.test/kapanan").govde, "son");
  }
  // The first still uses the open connection; the second needs a new one.
  EXPECT_EQ(sunucu.el_sikisma_sayisi(), 2u);
  EXPECT_EQ(sunucu.surdurulen_oturum(), 1u);
}

TEST(IndiriciIstemci, PlainHttpFailsWithoutAnyConnection) {
  TestSunucusu sunucu;
  sunucu.rota("/x", {Cevap::dosya("x")});
  auto ortam = sunucu.indirici_ortami();
  ortam.baglanti_yonlendirmeleri.push_back(fmt::format("mod.test:80:127.0.0.1:{}", sunucu.port()));
  ortam.izinler = destek::test_adres_izinleri();
  auto motor = *indirici::istemci_kur(IndiriciAyarlari::varsayilan(), ortam);
  const auto g = getir(*motor, "http://mod.test/x");
  ASSERT_FALSE(g.yanit.has_value());
  EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::Gonderim);
  EXPECT_EQ(g.yanit.error().metin, "yalnızca HTTPS adreslerine izin verilir");
  EXPECT_EQ(sunucu.baglanti_sayisi(), 0u);
}

TEST(IndiriciIstemci, FollowsAllowedRedirectsByHand) {
  TestSunucusu sunucu;
  const std::string java = "/adoptium/temurin21-binaries/releases/download/jdk/x.zip";
  // The code host hands over to a release-asset host, which moves within itself.
  sunucu.rota("kod.test", java, {Cevap::yonlendir(302, "https://varlik1.test/a?imza=1")});
  sunucu.rota("varlik1.test", "/a?imza=1", {Cevap::yonlendir(307, "b")});
  sunucu.rota("varlik1.test", "/b", {Cevap::dosya("0123456789")});
  // "/\\host" is a scheme-relative reference to that host for a WHATWG parser.
  sunucu.rota("kod.test", java + "2", {Cevap::yonlendir(301, "/\\varlik2.test/c")});
  sunucu.rota("varlik2.test", "/c", {Cevap::dosya("c")});
  // A relative reference resolves against the address that answered it.
  sunucu.rota("mod.test", "/d/e/f", {Cevap::yonlendir(308, "../g")});
  sunucu.rota("mod.test", "/d/g", {Cevap::dosya("g")});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);

  auto g = getir(*motor, "https://kod.test" + java, "bytes=2-5");
  ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
  EXPECT_EQ(g.yanit->durum, 206);
  EXPECT_EQ(g.govde, "2345");
  ASSERT_EQ(g.yanit->zincir.size(), 3u);
  EXPECT_EQ(g.yanit->zincir[1].href(), "https://varlik1.test/a?imza=1");
  EXPECT_EQ(g.yanit->zincir[2].href(), "https://varlik1.test/b");
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), 3u);
  for (const auto& k : kayitlar) {
    EXPECT_EQ(k.aralik, "bytes=2-5");  // sent again on every hop
    EXPECT_FALSE(k.yonlendiren.has_value());
  }

  g = getir(*motor, "https://kod.test" + java + "2");
  ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
  EXPECT_EQ(g.govde, "c");
  EXPECT_EQ(g.yanit->zincir.back().href(), "https://varlik2.test/c");

  g = getir(*motor, "https://mod.test/d/e/f");
  ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
  EXPECT_EQ(g.govde, "g");
  EXPECT_EQ(g.yanit->zincir.back().href(), "https://mod.test/d/g");
}

TEST(IndiriciIstemci, RefusedRedirectsEndTheRequestUnfollowed) {
  TestSunucusu sunucu;
  sunucu.rota("mod.test", "/dis", {Cevap::yonlendir(302, "https://a.test/x")});
  sunucu.rota("mod.test", "/ters", {Cevap::yonlendir(302, "/\\nesne.test/x")});
  sunucu.rota("mod.test", "/bozuk", {Cevap::yonlendir(302, "https://[::1")});
  sunucu.rota("mod.test", "/http", {Cevap::yonlendir(302, "http://mod.test/x")});
  sunucu.rota("yapimci.test", "/dosyalar/launcher/a", {Cevap::yonlendir(302, "/dosyalar/baska")});
  sunucu.rota("/x", {Cevap::dosya("x")});
  // Five redirects are followed; the sixth would make a chain of seven addresses.
  for (int i = 0; i < 6; ++i) {
    sunucu.rota(fmt::format("/r{}", i), {Cevap::yonlendir(302, fmt::format("/r{}", i + 1))});
  }
  sunucu.rota("/r6", {Cevap::dosya("son")});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);

  struct Durum {
    std::string adres;
    std::string metin;
    std::size_t istek;  // requests the server saw
  };
  const Durum durumlar[] = {
      {"https://mod.test/dis", "izin verilmeyen yönlendirme → a.test", 1},
      {"https://mod.test/ters", "izin verilmeyen yönlendirme → nesne.test", 1},
      {"https://mod.test/bozuk", "izin verilmeyen yönlendirme → ?", 1},
      {"https://mod.test/http", "izin verilmeyen yönlendirme → mod.test", 1},
      {"https://yapimci.test/dosyalar/launcher/a", "izin verilmeyen yönlendirme → yapimci.test", 1},
      {"https://mod.test/r0", "izin verilmeyen yönlendirme → mod.test", 6},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.adres);
    const auto once = sunucu.kayitlar().size();
    const auto g = getir(*motor, d.adres);
    ASSERT_FALSE(g.yanit.has_value());
    EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::YonlendirmeReddedildi);
    EXPECT_EQ(g.yanit.error().metin, d.metin);
    EXPECT_EQ(sunucu.kayitlar().size() - once, d.istek);
  }
  EXPECT_EQ(sunucu.istek_sayisi("/x"), 0u);
  EXPECT_EQ(sunucu.istek_sayisi("/r5"), 1u);
  EXPECT_EQ(sunucu.istek_sayisi("/r6"), 0u);

  // The policy itself, on the chain it is given.
  std::vector<url::Url> zincir = {adres("https://mod.test/a")};
  EXPECT_TRUE(indirici::yonlendirme_politikasi(zincir, adres("https://mod.test/b"),
                                               destek::test_adres_izinleri()));
  EXPECT_EQ(indirici::yonlendirme_politikasi(zincir, adres("https://b.test/"),
                                             destek::test_adres_izinleri())
                .error(),
            "izin verilmeyen yönlendirme → b.test");
}

// Runs `is` for every index from 0 to n - 1 on a pool of `isci` threads.
void havuzda_calistir(int n, int isci, const std::function<void(int)>& is) {
  std::atomic<int> sira{0};
  std::vector<std::thread> isciler;
  for (int i = 0; i < isci; ++i) {
    isciler.emplace_back([&] {
      for (int k = sira++; k < n; k = sira++) {
        is(k);
      }
    });
  }
  for (auto& t : isciler) {
    t.join();
  }
}

// Transfers stay within the engine's 12 and each host's permits; the connections kept
// for reuse are each host's up to its permits, so an idle connection of one host is not
// closed when a permit moves to another, and no host is handshaken with more often than
// it has permits.
TEST(IndiriciSinirlari, ConnectionsStayWithinTheEngineAndHostLimits) {
  const std::vector<std::vector<std::string>> durumlar = {
      {"a.test", "b.test", "c.test"},                   // permits add up to 12
      {"nesne.test", "veri.test", "a.test", "b.test"},  // to 22
  };
  for (const auto& hostlar : durumlar) {
    SCOPED_TRACE(hostlar.front());
    TestSunucusu sunucu;
    Cevap yavas = Cevap::dosya(std::string(2000, 'v'));
    yavas.hiz = 100'000;  // about 20 ms per answer, so that transfers overlap
    sunucu.rota("/v", {yavas});
    auto motor = destek::test_motoru(sunucu);
    ASSERT_TRUE(motor);
    std::atomic<int> hatali{0};
    havuzda_calistir(200, 32, [&](int i) {
      const auto& host = hostlar[static_cast<std::size_t>(i) % hostlar.size()];
      const auto g = getir(*motor, fmt::format("https://{}/v", host));
      if (!g.yanit || g.govde.size() != 2000) {
        ++hatali;
      }
    });
    EXPECT_EQ(hatali, 0);
    EXPECT_EQ(sunucu.istek_sayisi("/v"), 200u);
    int izin_toplami = 0;
    for (const auto& host : hostlar) {
      SCOPED_TRACE(host);
      const auto izin =
          static_cast<int>(indirici::sunucu_izin_sayisi(host, destek::test_adres_izinleri()));
      izin_toplami += izin;
      EXPECT_LE(sunucu.en_cok_canli(host), izin);
    }
    EXPECT_LE(sunucu.en_cok_canli(), izin_toplami);
    EXPECT_GE(sunucu.en_cok_canli(), 2);
    EXPECT_LE(sunucu.el_sikisma_sayisi(), static_cast<std::uint64_t>(izin_toplami));
    EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin);
  }
}

TEST(IndiriciSinirlari, HostPoolIsMadeOnceAndHostPermitComesFirst) {
  TestSunucusu sunucu;
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);
  const auto a = indirici::sunucu_izni_al(*motor, "a.test");
  EXPECT_EQ(a, indirici::sunucu_izni_al(*motor, "a.test"));
  EXPECT_NE(a, indirici::sunucu_izni_al(*motor, "A.test"));
  EXPECT_EQ(a->kapasite(), 4u);
  EXPECT_EQ(indirici::sunucu_izni_al(*motor, "nesne.test")->kapasite(), 8u);

  // With a's four permits out, a fifth transfer to a waits without a global permit,
  // so a transfer to another host still gets one.
  std::vector<indirici::AktarimIzni> tutulan;
  for (int i = 0; i < 4; ++i) {
    tutulan.push_back(*indirici::izin_al(*motor, adres("https://a.test/")));
  }
  std::stop_source durdur;
  std::thread bekleyen([&] {
    const auto izin = indirici::izin_al(*motor, adres("https://a.test/"), durdur.get_token());
    EXPECT_FALSE(izin.has_value());
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin - 4);
  auto b = indirici::izin_al(*motor, adres("https://b.test/"));
  EXPECT_TRUE(b.has_value());
  durdur.request_stop();
  bekleyen.join();
  tutulan.clear();
  b->birak();
  EXPECT_EQ(a->bos(), 4u);
  EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin);
}

TEST(IndiriciSinirlari, FreedPermitGoesToTheNextTransferToTheSameHost) {
  TestSunucusu sunucu;
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);
  const auto& genel = *indirici::genel_izinler(*motor);
  std::map<std::string, std::vector<indirici::AktarimIzni>> suren;
  for (const char* host : {"nesne.test", "veri.test", "meta.test"}) {
    for (int i = 0; i < 4; ++i) {
      suren[host].push_back(*indirici::izin_al(*motor, adres(fmt::format("https://{}/", host))));
    }
  }
  ASSERT_EQ(genel.bos(), 0u);
  EXPECT_EQ(genel.tutulan(indirici::sunucu_izni_al(*motor, "nesne.test").get()), 4u);

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> alanlar;
  std::vector<indirici::AktarimIzni> yeniler;
  const auto bekle = [&](std::string host) {
    return std::thread([&, host] {
      auto izin = indirici::izin_al(*motor, adres(fmt::format("https://{}/", host)));
      std::lock_guard k{m};
      alanlar.push_back(izin ? host : izin.error().ileti());
      if (izin) {
        yeniler.push_back(*std::move(izin));
      }
      cv.notify_all();
    });
  };
  const auto alan_oldu = [&](std::size_t n) {
    std::unique_lock k{m};
    return cv.wait_for(k, 5s, [&] { return alanlar.size() >= n; }) && alanlar.size() == n;
  };
  // veri waits longer, but holds as many as nesne keeps: nesne's next transfer reuses
  // the permit of the one that ended.
  std::thread veri = bekle("veri.test");
  ASSERT_TRUE(bekleyene_kadar(genel, 1));
  std::thread nesne = bekle("nesne.test");
  ASSERT_TRUE(bekleyene_kadar(genel, 2));
  suren["nesne.test"].pop_back();
  EXPECT_TRUE(alan_oldu(1));
  EXPECT_EQ(genel.bekleyen(), 1u);
  EXPECT_EQ(genel.tutulan(indirici::sunucu_izni_al(*motor, "nesne.test").get()), 4u);
  // meta has no transfer waiting: veri gets its permit.
  suren["meta.test"].pop_back();
  EXPECT_TRUE(alan_oldu(2));
  suren.clear();
  nesne.join();
  veri.join();
  EXPECT_EQ(alanlar, (std::vector<std::string>{"nesne.test", "veri.test"}));
  yeniler.clear();
  EXPECT_EQ(genel.bos(), indirici::kGenelIzin);
}

TEST(IndiriciIstemci, ReadTimeOutCountsFromTheLastByte) {
  TestSunucusu sunucu;
  Cevap takil = Cevap::dosya(std::string(1000, 't'));
  takil.takil_sonra = 100;
  auto bas_yok = Cevap::dosya("geç");
  bas_yok.mandal = std::make_shared<destek::Mandal>();  // never opened before the stop
  Cevap agir = Cevap::dosya(std::string(2400, 'a'));
  agir.hiz = 2000;  // 100 bytes every 50 ms: 1.2 s in all, never a long gap
  sunucu.rota("/takil", {takil});
  sunucu.rota("/bas", {bas_yok});
  sunucu.rota("/agir", {agir});
  auto ayarlar = IndiriciAyarlari::varsayilan();
  ayarlar.okuma_zaman_asimi = 500ms;
  auto motor = destek::test_motoru(sunucu, ayarlar);
  ASSERT_TRUE(motor);

  auto g = getir(*motor, "https://mod.test/takil");
  ASSERT_TRUE(g.yanit.has_value());
  EXPECT_EQ(g.govde.size(), 100u);
  ASSERT_TRUE(g.govde_hatasi.has_value());
  EXPECT_EQ(g.govde_hatasi->tur, AktarimHatasi::Tur::Govde);
  EXPECT_EQ(g.govde_hatasi->metin, "sunucudan veri gelmedi (okuma zaman aşımı)");

  g = getir(*motor, "https://mod.test/bas");
  ASSERT_FALSE(g.yanit.has_value());
  EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::Gonderim);
  EXPECT_EQ(g.yanit.error().metin, "sunucudan veri gelmedi (okuma zaman aşımı)");

  const auto baslangic = std::chrono::steady_clock::now();
  g = getir(*motor, "https://mod.test/agir");
  ASSERT_TRUE(g.yanit.has_value());
  EXPECT_FALSE(g.govde_hatasi.has_value()) << g.govde_hatasi->metin;
  EXPECT_EQ(g.govde.size(), 2400u);
  EXPECT_GT(std::chrono::steady_clock::now() - baslangic, 500ms);

  // Setting up the connection is the connect time-out's: a handshake slower than the
  // read time-out still gets its answer.
  sunucu.el_sikisma_geciktir(800ms);
  auto yeni = destek::test_motoru(sunucu, ayarlar);  // a new engine needs a new connection
  ASSERT_TRUE(yeni);
  sunucu.rota("/yavas-el", {Cevap::dosya("el sıkışma bitti")});
  g = getir(*yeni, "https://mod.test/yavas-el");
  ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
  EXPECT_FALSE(g.govde_hatasi.has_value()) << g.govde_hatasi->metin;
  EXPECT_EQ(g.govde, "el sıkışma bitti");
}

TEST(IndiriciIstemci, BodyEndsAreToldApart) {
  TestSunucusu sunucu;
  Cevap kisa = Cevap::dosya("0123456789");
  kisa.kes_sonra = 9;
  Cevap uzunluksuz = Cevap::dosya("0123456789");
  uzunluksuz.uzunluksuz = true;
  sunucu.rota("/kisa", {kisa});
  sunucu.rota("/uzunluksuz", {uzunluksuz});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);

  auto g = getir(*motor, "https://mod.test/kisa");
  ASSERT_TRUE(g.yanit.has_value());
  EXPECT_EQ(g.govde, "012345678");
  ASSERT_TRUE(g.govde_hatasi.has_value());
  EXPECT_EQ(g.govde_hatasi->tur, AktarimHatasi::Tur::ErkenKapandi);
  EXPECT_EQ(g.govde_hatasi->metin, "bağlantı veri bitmeden kapandı");

  // Without a Content-Length the close is the end of the body.
  g = getir(*motor, "https://mod.test/uzunluksuz");
  ASSERT_TRUE(g.yanit.has_value());
  EXPECT_FALSE(g.yanit->icerik_uzunlugu.has_value());
  EXPECT_FALSE(g.govde_hatasi.has_value());
  EXPECT_EQ(g.govde, "0123456789");
}

TEST(IndiriciIstemci, BytesBeyondTheStatedLengthNeverMeetTheNextRequest) {
  // The stated length ends the body; what the server sends beyond it must not be read
  // as the head of the next answer on the same connection.
  for (const std::size_t boyut : {std::size_t{2000}, std::size_t{40'000}}) {
    SCOPED_TRACE(boyut);
    TestSunucusu sunucu;
    Cevap fazla = Cevap::dosya(std::string(boyut, 'f'));
    fazla.uzunluk_farki = -1;
    sunucu.rota("/fazla", {fazla});
    sunucu.rota("/sonra", {Cevap::dosya("sonra")});
    auto motor = destek::test_motoru(sunucu);
    ASSERT_TRUE(motor);
    auto g = getir(*motor, "https://mod.test/fazla");
    ASSERT_TRUE(g.yanit.has_value());
    EXPECT_EQ(g.govde.size(), boyut - 1);
    for (int i = 0; i < 2; ++i) {
      g = getir(*motor, "https://mod.test/sonra");
      ASSERT_TRUE(g.yanit.has_value()) << g.yanit.error().metin;
      EXPECT_EQ(g.yanit->durum, 200);
      EXPECT_EQ(g.govde, "sonra");
    }
    EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin);
  }
}

TEST(IndiriciIstemci, ErrorTextsNameNoAddress) {
  TestSunucusu sunucu;
  sunucu.rota("/x", {Cevap::dosya("x")});
  // A port nothing listens on: bind one, note it, close it.
  int kapali_port = 0;
  {
    TestSunucusu gecici;
    kapali_port = gecici.port();
  }
  auto ortam = sunucu.indirici_ortami();
  ortam.baglanti_yonlendirmeleri.insert(ortam.baglanti_yonlendirmeleri.begin(),
                                        fmt::format("a.test:443:127.0.0.1:{}", kapali_port));
  auto motor = *indirici::istemci_kur(IndiriciAyarlari::varsayilan(), ortam);
  auto g = getir(*motor, "https://a.test/x");
  ASSERT_FALSE(g.yanit.has_value());
  EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::Gonderim);
  EXPECT_EQ(g.yanit.error().metin, "sunucuya bağlanılamadı");

  // Without the test CA the server's certificate is not trusted.
  ortam.ek_guvenilen_ca.clear();
  motor = *indirici::istemci_kur(IndiriciAyarlari::varsayilan(), ortam);
  g = getir(*motor, "https://b.test/x");
  ASSERT_FALSE(g.yanit.has_value());
  EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::Gonderim);
  EXPECT_EQ(g.yanit.error().metin, "sunucu sertifikası doğrulanamadı");
  EXPECT_EQ(sunucu.istek_sayisi("/x"), 0u);
}

TEST(IndiriciIstemci, StopAndCloseEndTransfersAtOnce) {
  TestSunucusu sunucu;
  Cevap takil = Cevap::dosya(std::string(1000, 't'));
  takil.takil_sonra = 10;
  sunucu.rota("/takil", {takil});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);

  // A stop request ends a waiting read without waiting for the server.
  {
    const auto a = adres("https://mod.test/takil");
    auto izin = *indirici::izin_al(*motor, a);
    Aktarim aktarim{motor, {a, std::nullopt}};
    ASSERT_TRUE(aktarim.yanit_bekle().has_value());
    std::stop_source durdur;
    std::thread durduran([&] {
      std::this_thread::sleep_for(50ms);
      durdur.request_stop();
    });
    std::string parca;
    std::string hepsi;
    std::expected<Aktarim::Okuma, AktarimHatasi> okuma;
    while ((okuma = aktarim.oku(parca, std::nullopt, durdur.get_token())) &&
           *okuma == Aktarim::Okuma::Veri) {
      hepsi += parca;
    }
    durduran.join();
    ASSERT_FALSE(okuma.has_value());
    EXPECT_EQ(okuma.error().tur, AktarimHatasi::Tur::Durduruldu);
    EXPECT_EQ(hepsi.size(), 10u);
  }
  // The dropped transfer's connection is closed, not kept for reuse.
  EXPECT_TRUE(sunucu.bosalana_kadar(5s));
  EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin);

  // Closing the engine ends a running transfer and refuses new permits.
  const auto a = adres("https://mod.test/takil");
  Aktarim aktarim{motor, {a, std::nullopt}};
  ASSERT_TRUE(aktarim.yanit_bekle().has_value());
  motor->kapat();
  std::string parca;
  std::expected<Aktarim::Okuma, AktarimHatasi> okuma;
  while ((okuma = aktarim.oku(parca)) && *okuma == Aktarim::Okuma::Veri) {
  }
  ASSERT_FALSE(okuma.has_value());
  EXPECT_EQ(okuma.error().tur, AktarimHatasi::Tur::Kapatildi);
  EXPECT_EQ(okuma.error().metin, "indirici kapatıldı");
  const auto izin = indirici::izin_al(*motor, a);
  ASSERT_FALSE(izin.has_value());
  EXPECT_EQ(izin.error(), CekirdekHatasi{CekirdekHatasi::Ag{"indirici kapatıldı"}});
  Aktarim sonra{motor, {a, std::nullopt}};
  EXPECT_EQ(sonra.yanit_bekle().error().tur, AktarimHatasi::Tur::Kapatildi);
}

TEST(IndiriciIstemci, SlowReaderGetsEveryByteInOrder) {
  TestSunucusu sunucu;
  std::string buyuk(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < buyuk.size(); ++i) {
    buyuk[i] = static_cast<char>((i * 131) >> 7);
  }
  sunucu.rota("/buyuk", {Cevap::dosya(buyuk)});
  auto motor = destek::test_motoru(sunucu);
  ASSERT_TRUE(motor);
  const auto a = adres("https://mod.test/buyuk");
  Aktarim aktarim{motor, {a, std::nullopt}};
  const auto yanit = aktarim.yanit_bekle();
  ASSERT_TRUE(yanit.has_value());
  EXPECT_EQ(yanit->icerik_uzunlugu, buyuk.size());
  // Let the engine's buffer fill so that it holds the connection back, then drain it.
  std::this_thread::sleep_for(100ms);
  std::string hepsi;
  std::string parca;
  std::size_t en_buyuk_parca = 0;
  std::expected<Aktarim::Okuma, AktarimHatasi> okuma;
  while ((okuma = aktarim.oku(parca)) && *okuma == Aktarim::Okuma::Veri) {
    en_buyuk_parca = std::max(en_buyuk_parca, parca.size());
    hepsi += parca;
  }
  ASSERT_TRUE(okuma.has_value()) << okuma.error().metin;
  EXPECT_EQ(hepsi.size(), buyuk.size());
  EXPECT_TRUE(hepsi == buyuk);
  EXPECT_LE(en_buyuk_parca, 1024u * 1024 + 64 * 1024);  // the buffer's bound and one read
}

// A bare TCP listener standing in for a proxy: it records the first request head of
// each connection and refuses it.
class SahteVekil {
 public:
  SahteVekil() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    is_ = std::thread([this] {
      while (true) {
        const int b = ::accept(fd_, nullptr, nullptr);
        if (b < 0) {
          return;
        }
        std::string bas;
        char t[512];
        while (bas.find("\r\n\r\n") == std::string::npos) {
          const auto r = ::read(b, t, sizeof t);
          if (r <= 0) {
            break;
          }
          bas.append(t, static_cast<std::size_t>(r));
        }
        {
          std::lock_guard k{m_};
          basliklar_.push_back(bas.substr(0, bas.find("\r\n")));
        }
        constexpr std::string_view kRet = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] const auto w = ::write(b, kRet.data(), kRet.size());
        ::close(b);
      }
    });
  }
  ~SahteVekil() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    is_.join();
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::vector<std::string> ilk_satirlar() const {
    std::lock_guard k{m_};
    return basliklar_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread is_;
  mutable std::mutex m_;
  std::vector<std::string> basliklar_;
};

TEST(IndiriciIstemci, ProxyComesOnlyFromTheStandardVariables) {
  for (const char* degisken : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    SCOPED_TRACE(degisken);
    SahteVekil vekil;
    const std::string deger = fmt::format("http://127.0.0.1:{}", vekil.port());
    ::setenv(degisken, deger.c_str(), 1);
    auto motor = *indirici::istemci_kur(IndiriciAyarlari::varsayilan());
    const auto g = getir(*motor, "https://a.test/x");
    ::unsetenv(degisken);
    ASSERT_FALSE(g.yanit.has_value());
    EXPECT_EQ(g.yanit.error().tur, AktarimHatasi::Tur::Gonderim);
    EXPECT_EQ(g.yanit.error().metin.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(vekil.ilk_satirlar(), std::vector<std::string>{"CONNECT a.test:443 HTTP/1.1"});
  }
}

}  // namespace
