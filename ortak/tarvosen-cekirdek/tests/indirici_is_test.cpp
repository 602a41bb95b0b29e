#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/motor.hpp"
#include "destek/test_sunucusu.hpp"
#include "indirici_is.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/ozet.hpp"

namespace {

using namespace std::chrono_literals;
using destek::Cevap;
using destek::Motor;
using destek::TestSunucusu;
namespace fs = std::filesystem;

// Deterministic content of the given length.
std::string icerik(std::size_t boyut, unsigned tohum = 1) {
  return destek::belirli_icerik(boyut, tohum);
}

PlanDosyasi plan_yap(const fs::path& kok, std::string_view veri, std::vector<std::string> adresler,
                     std::string ad = "dosya.bin") {
  return PlanDosyasi{.tur = OzetTuru::Sha256,
                     .ozet = destek::ozet_metni(veri),
                     .adresler = std::move(adresler),
                     .hedef = kok / "oyun" / "mods" / ad,
                     .boyut = veri.size()};
}

// Settings under which a file above the small-file bound is split in three.
IndiriciAyarlari bolen_ayarlar() {
  auto a = IndiriciAyarlari::varsayilan();
  a.bolme_esigi = indirici::kAzamiKucukDosya + 1;
  a.parca_birimi = 1024 * 1024;
  return a;
}

std::string ag_metni(const CekirdekHatasi& h) {
  const auto* ag = h.al<CekirdekHatasi::Ag>();
  return ag ? ag->metin : h.ileti();
}

// What most job tests begin with: a test server, a game root, an engine on the server
// made with the test's settings, and plans for files under the root's mods folder.
// Tests that run a table of cases make a server and a root per case instead.
class DosyaIndir : public ::testing::Test {
 protected:
  TestSunucusu sunucu;
  destek::GeciciKlasor kok;

  Motor& motor_kur(IndiriciAyarlari ayarlar = IndiriciAyarlari::varsayilan()) {
    return motor_.emplace(sunucu, std::move(ayarlar));
  }
  [[nodiscard]] PlanDosyasi plan_kur(
      std::string_view veri, std::vector<std::string> adresler = {"https://mod.test/dosya.bin"},
      std::string ad = "dosya.bin") const {
    return plan_yap(kok.yol(), veri, std::move(adresler), std::move(ad));
  }

 private:
  std::optional<Motor> motor_;
};

TEST_F(DosyaIndir, PreparationRefusesBeforeAnyRequest) {
  sunucu.rota("/x", {Cevap::dosya("x")});
  Motor& motor = motor_kur();
  ASSERT_TRUE(motor.indirici);
  const std::string uzun = "https://a.test/" + std::string(100, 'u');
  // 15 + 100 characters, 215 bytes: the error keeps 80 characters, not 80 bytes.
  std::string turkce = "https://a.test/";
  for (int i = 0; i < 100; ++i) {
    turkce += "ç";
  }
  std::string turkce_80 = "https://a.test/";
  for (int i = 0; i < 65; ++i) {
    turkce_80 += "ç";
  }
  const auto temel = plan_kur("x", {"https://mod.test/x"});

  struct Durum {
    const char* ad;
    PlanDosyasi plan;
    std::optional<CekirdekHatasi> hata;  // none: any error of the safe-path rule
  };
  auto boyutlu = [&](std::uint64_t boyut, std::string ozet) {
    auto p = temel;
    p.boyut = boyut;
    p.ozet = std::move(ozet);
    return p;
  };
  auto adresli = [&](std::vector<std::string> adresler) {
    auto p = temel;
    p.adresler = std::move(adresler);
    return p;
  };
  auto hedefli = [&](fs::path hedef) {
    auto p = temel;
    p.hedef = std::move(hedef);
    return p;
  };
  auto iki_hatali = [&](std::string ozet, std::vector<std::string> adresler, fs::path hedef) {
    auto p = temel;
    p.ozet = std::move(ozet);
    p.adresler = std::move(adresler);
    p.hedef = std::move(hedef);
    return p;
  };
  // A large plan of a digest whose download is in progress elsewhere.
  auto suren = temel;
  suren.boyut = indirici::kAzamiKucukDosya + 1;
  const auto tutulan = indirici::SurenIndirme::al(
      motor.indirici, klasorler::indirme_klasoru(kok.yol()) / (temel.ozet + ".parca"));
  ASSERT_TRUE(tutulan);
  auto suren_disarida = suren;
  suren_disarida.hedef = kok.yol().parent_path() / "baska.bin";
  const Durum durumlar[] = {
      // Size 0 is refused before the (bad) digest text is looked at.
      {"boyut 0", boyutlu(0, "XYZ"), CekirdekHatasi::SinirAsildi{"indirilecek dosyanın boyutu"}},
      {"boyut fazla", boyutlu(indirici::kAzamiDosyaBoyutu + 1, temel.ozet),
       CekirdekHatasi::SinirAsildi{"indirilecek dosyanın boyutu"}},
      {"büyük harfli özet", boyutlu(1, std::string(64, 'A')),
       CekirdekHatasi::Manifest{"özet biçimi geçersiz"}},
      {"SHA-1 uzunluğunda SHA-256", boyutlu(1, std::string(40, 'a')),
       CekirdekHatasi::Manifest{"özet biçimi geçersiz"}},
      {"adres yok", adresli({}), CekirdekHatasi::Manifest{"indirme adresi yok"}},
      {"üçüncü adres listede değil",
       adresli({"https://mod.test/x", "https://veri.test/x", uzun, "http://bozuk"}),
       CekirdekHatasi::IzinsizAdres{uzun.substr(0, 80)}},
      {"uzun Türkçe adres", adresli({turkce}), CekirdekHatasi::IzinsizAdres{turkce_80}},
      {"kök dışında", hedefli(kok.yol().parent_path() / "baska.bin"), std::nullopt},
      {"üst klasörü yok", hedefli(fs::path{"/"}),
       CekirdekHatasi::GecersizYol{"/ üst klasör taşımıyor"}},
      // Two faults at once: the earlier check decides.
      {"özet bozuk, adres yok", iki_hatali("XYZ", {}, fs::path{"/"}),
       CekirdekHatasi::Manifest{"özet biçimi geçersiz"}},
      {"adres yok, üst klasör yok", iki_hatali(temel.ozet, {}, fs::path{"/"}),
       CekirdekHatasi::Manifest{"indirme adresi yok"}},
      {"adres listede değil, üst klasör yok",
       iki_hatali(temel.ozet, {"https://a.test/x"}, fs::path{"/"}),
       CekirdekHatasi::IzinsizAdres{"https://a.test/x"}},
      {"adres listede değil, kök dışında",
       iki_hatali(temel.ozet, {"https://a.test/x"}, kok.yol().parent_path() / "baska.bin"),
       CekirdekHatasi::IzinsizAdres{"https://a.test/x"}},
      {"aynı özet sürüyor", suren, CekirdekHatasi::ZatenSuruyor{indirici::kAyniDosyaEtiketi}},
      {"aynı özet sürüyor, kök dışında", suren_disarida, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), d.plan);
    ASSERT_FALSE(sonuc);
    if (d.hata) {
      EXPECT_EQ(sonuc.error(), *d.hata);
    } else {
      EXPECT_FALSE(sonuc.error().tur_mu<CekirdekHatasi::ZatenSuruyor>()) << sonuc.error().ileti();
    }
  }
  EXPECT_TRUE(sunucu.kayitlar().empty());
  EXPECT_EQ(motor.indirici->toplam.load(), 0u);

  // A SHA-1 plan takes 40 digits; the largest size is allowed (refused here only later,
  // by the budget of 0, which sends no request).
  auto ayarlar = IndiriciAyarlari::varsayilan();
  ayarlar.deneme_sayisi = 0;
  Motor sifir{sunucu, ayarlar};
  auto en_buyuk = boyutlu(indirici::kAzamiDosyaBoyutu, temel.ozet);
  const auto sonuc = indirici::tek_dosya_indir(sifir.indirici, kok.yol(), en_buyuk);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(ag_metni(sonuc.error()), "dosya.bin: indirilemedi ()");
  EXPECT_EQ(sifir.indirici->toplam.load(), indirici::kAzamiDosyaBoyutu);
  EXPECT_TRUE(sunucu.kayitlar().empty());
  auto sha1 = temel;
  sha1.tur = OzetTuru::Sha1;
  sha1.ozet = std::string(40, 'a');
  EXPECT_TRUE(indirici::ozet_bicimi_dogru_mu(sha1));
  EXPECT_EQ(indirici::gorunen_ad(fs::path{"/a/b/c.jar"}), "c.jar");
  EXPECT_EQ(indirici::gorunen_ad(fs::path{"/a/\xff.jar"}), "?");
  EXPECT_EQ(indirici::gorunen_ad(fs::path{"/"}), "?");
}

// The target is polled all the time a download runs: it is absent or whole, never a
// part. Small files go through a temporary file beside the target, large ones through
// the digest's part file in launcher/indirme.
// Each case on a server and a root of its own.
TEST_F(DosyaIndir, TargetIsNeverSeenPartial) {
  struct Durum {
    std::uint64_t boyut;
    bool indirme_klasoru;
  };
  const Durum durumlar[] = {{indirici::kAzamiKucukDosya, false},
                            {indirici::kAzamiKucukDosya + 1, true}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.boyut);
    TestSunucusu sunucu;
    const auto veri = icerik(d.boyut);
    Cevap yavas = Cevap::dosya(veri);
    yavas.hiz = 8 * 1024 * 1024;  // about a quarter of a second of transfer
    sunucu.rota("/dosya.bin", {yavas});
    Motor motor{sunucu, IndiriciAyarlari::varsayilan()};
    ASSERT_TRUE(motor.indirici);
    destek::GeciciKlasor kok;
    const auto plan = plan_yap(kok.yol(), veri, {"https://mod.test/dosya.bin"});

    std::atomic<bool> bitti{false};
    std::atomic<int> bos{0}, tam{0}, yarim{0};
    std::thread gozcu([&] {
      while (!bitti.load()) {
        std::error_code h;
        if (!fs::exists(plan.hedef, h)) {
          ++bos;
        } else if (destek::dosya_oku(plan.hedef) == veri) {
          ++tam;
        } else {
          ++yarim;
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
    bitti = true;
    gozcu.join();
    ASSERT_TRUE(sonuc) << sonuc.error().ileti();
    EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
    EXPECT_EQ(yarim.load(), 0);
    EXPECT_GT(bos.load(), 0);
    EXPECT_EQ(fs::exists(klasorler::indirme_klasoru(kok.yol())), d.indirme_klasoru);
    // Nothing is left beside the target or in the download folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(plan.hedef.parent_path()), {}), 1);
    if (d.indirme_klasoru) {
      EXPECT_TRUE(fs::is_empty(klasorler::indirme_klasoru(kok.yol())));
    }
    EXPECT_EQ(motor.indirici->toplam.load(), d.boyut);
    EXPECT_EQ(motor.indirici->alinan.load(), d.boyut);
    EXPECT_EQ(motor.indirici->hazir.load(), 0u);
    EXPECT_TRUE(indirici::suren_indirmeler(*motor.indirici).yollar.empty());
  }
}

// Each case on a server and a root of its own.
TEST_F(DosyaIndir, TwoMismatchesEndTheJob) {
  struct Durum {
    const char* ad;
    std::uint64_t boyut;
    IndiriciAyarlari ayarlar;
    bool ikincisi_dogru;  // the second download carries the right bytes
    std::size_t istek;    // requests the job sends
  };
  const Durum durumlar[] = {
      {"küçük", 1000, IndiriciAyarlari::varsayilan(), false, 2},
      {"küçük, ikincisi doğru", 1000, IndiriciAyarlari::varsayilan(), true, 2},
      {"büyük tek akış", 3 * 1024 * 1024, IndiriciAyarlari::varsayilan(), false, 2},
      {"büyük tek akış, ikincisi doğru", 3 * 1024 * 1024, IndiriciAyarlari::varsayilan(), true, 2},
      // Three parts whose merge does not verify, then one stream.
      {"parçalı", 3 * 1024 * 1024, bolen_ayarlar(), false, 4},
      {"parçalı, tek akış doğru", 3 * 1024 * 1024, bolen_ayarlar(), true, 4},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    TestSunucusu sunucu;
    const auto veri = icerik(d.boyut);
    Cevap bozuk = Cevap::dosya(veri);
    bozuk.ters_bayt = d.boyut / 2;
    std::vector<Cevap> adimlar(d.istek - 1, bozuk);
    adimlar.push_back(d.ikincisi_dogru ? Cevap::dosya(veri) : bozuk);
    sunucu.rota("/dosya.bin", adimlar);
    Motor motor{sunucu, d.ayarlar};
    ASSERT_TRUE(motor.indirici);
    destek::GeciciKlasor kok;
    const auto plan = plan_yap(kok.yol(), veri, {"https://mod.test/dosya.bin"});
    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
    if (d.ikincisi_dogru) {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
      EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), CekirdekHatasi{CekirdekHatasi::OzetTutmadi{
                                   "dosya.bin: inen içerik beklenen özetle tutmuyor"}});
      EXPECT_FALSE(fs::exists(plan.hedef));
    }
    EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), d.istek);
    EXPECT_EQ(motor.bekleme_sayisi(), 0u);  // a mismatch is tried again at once
    // Nothing unverified is kept for a later resume.
    const auto indirme = klasorler::indirme_klasoru(kok.yol());
    EXPECT_TRUE(!fs::exists(indirme) || fs::is_empty(indirme));
  }
}

TEST_F(DosyaIndir, ServerIgnoringRangesGetsOneStreamWithTheWholeBudget) {
  const auto veri = icerik(3 * 1024 * 1024);
  std::atomic<int> akis{0};
  // Ranges are answered with the whole file; a whole-file request fails five times and
  // succeeds on the sixth, the last of the budget.
  sunucu.rota("mod.test", "/dosya.bin", [&](const destek::IstekKaydi& istek) {
    if (istek.aralik) {
      Cevap c = Cevap::dosya(veri);
      c.araligi_yok_say = true;
      return c;
    }
    return ++akis < 6 ? Cevap::durumlu(500) : Cevap::dosya(veri);
  });
  Motor& motor = motor_kur(bolen_ayarlar());
  ASSERT_TRUE(motor.indirici);
  const auto plan = plan_kur(veri);
  const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
  EXPECT_EQ(akis.load(), 6);
  std::size_t aralikli = 0;
  for (const auto& k : sunucu.kayitlar()) {
    aralikli += k.aralik.has_value() ? 1 : 0;
  }
  EXPECT_GE(aralikli, 1u);
  EXPECT_LE(aralikli, 3u);
  EXPECT_EQ(motor.bekleme_sayisi(), 5u);
  EXPECT_TRUE(fs::is_empty(klasorler::indirme_klasoru(kok.yol())));
}

// Each case on a server and a root of its own.
TEST_F(DosyaIndir, AttemptsGoRoundTheMirrors) {
  struct Durum {
    const char* ad;
    std::vector<std::vector<Cevap>> cevaplar;  // per mirror
    std::vector<std::string> sira;             // hosts asked, in order
    std::string hata;                          // empty: success
    std::size_t bekleme;
  };
  const std::string veri = "aynalar";
  const Durum durumlar[] = {
      {"ilki reddeder",
       {{Cevap::durumlu(404)}, {Cevap::durumlu(500)}, {Cevap::dosya(veri)}},
       {"mod.test", "fabric.test", "veri.test"},
       "",
       1},
      {"hepsi reddeder",
       {{Cevap::durumlu(404)}, {Cevap::durumlu(410)}, {Cevap::durumlu(403)}},
       {"mod.test", "fabric.test", "veri.test"},
       "dosya.bin: indirilemedi (veri.test dosyayı vermedi (403))",
       0},
      {"hep meşgul",
       {{Cevap::durumlu(503)}, {Cevap::durumlu(503)}},
       {"mod.test", "fabric.test", "mod.test", "fabric.test", "mod.test", "fabric.test"},
       "dosya.bin: indirilemedi (sunucu meşgul (503))",
       5},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    TestSunucusu sunucu;
    const std::string hostlar[] = {"mod.test", "fabric.test", "veri.test"};
    std::vector<std::string> adresler;
    for (std::size_t i = 0; i < d.cevaplar.size(); ++i) {
      sunucu.rota(hostlar[i], "/dosya.bin", d.cevaplar[i]);
      adresler.push_back("https://" + hostlar[i] + "/dosya.bin");
    }
    Motor motor{sunucu, IndiriciAyarlari::varsayilan()};
    ASSERT_TRUE(motor.indirici);
    destek::GeciciKlasor kok;
    const auto plan = plan_yap(kok.yol(), veri, adresler);
    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
    if (d.hata.empty()) {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(ag_metni(sonuc.error()), d.hata);
    }
    std::vector<std::string> sira;
    for (const auto& k : sunucu.kayitlar()) {
      sira.push_back(k.host.value_or("?"));
    }
    EXPECT_EQ(sira, d.sira);
    EXPECT_EQ(motor.bekleme_sayisi(), d.bekleme);
  }
}

TEST_F(DosyaIndir, BackgroundBudgetWaitsOnceBetweenItsTwoAttempts) {
  Cevap mesgul = Cevap::durumlu(429);
  mesgul.basliklar = {{"Retry-After", "3"}};
  sunucu.rota("/dosya.bin", {mesgul, Cevap::durumlu(503)});
  Motor& motor = motor_kur(indirici::arka_plan_ayarlari());
  ASSERT_TRUE(motor.indirici);
  const auto plan = plan_kur("x");
  const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(ag_metni(sonuc.error()), "dosya.bin: indirilemedi (sunucu meşgul (503))");
  EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), 2u);
  ASSERT_EQ(motor.bekleme_sayisi(), 1u);
  EXPECT_GE(motor.beklemeler().front(), 3s);
  EXPECT_LE(motor.beklemeler().front(), 4s);
}

TEST_F(DosyaIndir, CancellationEndsABackOffWait) {
  Cevap mesgul = Cevap::durumlu(503);
  mesgul.basliklar = {{"Retry-After", "100"}};
  sunucu.rota("/dosya.bin", {mesgul});
  // The real sleep, which tells when the job has begun to wait.
  auto bekliyor = std::make_shared<std::atomic<int>>(0);
  indirici::IndiriciOrtami ortam;
  ortam.izinler = destek::test_adres_izinleri();
  ortam.uyu = [bekliyor](std::chrono::nanoseconds sure, std::stop_token dur) {
    ++*bekliyor;
    return indirici::IndiriciOrtami::sistem_uykusu(sure, std::move(dur));
  };
  auto kurulan =
      indirici::istemci_kur(IndiriciAyarlari::varsayilan(), sunucu.indirici_ortami(ortam));
  ASSERT_TRUE(kurulan);
  const auto motor = *kurulan;
  const auto plan = plan_kur("x");
  auto [iptal, isaret] = IptalIsareti::olustur();
  std::thread iptalci([&, &iptal = iptal] {
    for (int i = 0; i < 4000 && bekliyor->load() == 0; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    iptal.iptal_et();
  });
  const auto bas = std::chrono::steady_clock::now();
  const auto sonuc = indirici::dosya_indir(motor, kok.yol(), plan, isaret);
  const auto sure = std::chrono::steady_clock::now() - bas;
  iptalci.join();
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(ag_metni(sonuc.error()),
            "dosya.bin: indirme durduruldu (başka bir dosya indirilemedi)");
  EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), 1u);
  EXPECT_EQ(bekliyor->load(), 1);
  EXPECT_LT(sure, 30s);  // far below the 100 s the server asked for

  // A signal that has already fired sends nothing.
  const auto ikinci = indirici::dosya_indir(motor, kok.yol(), plan, isaret);
  ASSERT_FALSE(ikinci);
  EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), 1u);
}

// Cut at half its length, a large download is resumed by the next job, which asks for
// exactly the rest; a part file already complete is only verified and moved.
TEST_F(DosyaIndir, ResumeSendsExactlyTheRemainingBytes) {
  const std::uint64_t boyut = 3 * 1024 * 1024;
  const auto veri = icerik(boyut);
  Cevap kesik = Cevap::dosya(veri);
  kesik.kes_sonra = boyut / 2;
  sunucu.rota("/dosya.bin", {kesik, Cevap::dosya(veri)});
  const auto plan = plan_kur(veri);
  const auto parca = klasorler::indirme_klasoru(kok.yol()) / (plan.ozet + ".parca");

  auto tek = IndiriciAyarlari::varsayilan();
  tek.deneme_sayisi = 1;
  Motor ilk{sunucu, tek};
  ASSERT_TRUE(ilk.indirici);
  const auto kesilen = indirici::tek_dosya_indir(ilk.indirici, kok.yol(), plan);
  ASSERT_FALSE(kesilen);
  EXPECT_EQ(ag_metni(kesilen.error()), "dosya.bin: indirilemedi (bağlantı erken kapandı)");
  EXPECT_EQ(fs::file_size(parca), boyut / 2);
  EXPECT_FALSE(fs::exists(plan.hedef));

  Motor ikinci{sunucu, IndiriciAyarlari::varsayilan()};
  ASSERT_TRUE(ikinci.indirici);
  const auto sonuc = indirici::tek_dosya_indir(ikinci.indirici, kok.yol(), plan);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), 2u);
  EXPECT_EQ(kayitlar[1].aralik, fmt::format("bytes={}-", boyut / 2));
  EXPECT_EQ(kayitlar[1].gonderilen, boyut - boyut / 2);
  EXPECT_EQ(sunucu.gonderilen_bayt("/dosya.bin"), boyut);
  EXPECT_EQ(ikinci.indirici->hazir.load(), boyut / 2);
  EXPECT_EQ(ikinci.indirici->alinan.load(), boyut - boyut / 2);
  EXPECT_FALSE(fs::exists(parca));

  // A complete, correct part file is moved into place without a request; a complete
  // wrong one is deleted and counts as one mismatch.
  fs::remove(plan.hedef);
  destek::dosya_yaz(parca, veri);
  ASSERT_TRUE(indirici::tek_dosya_indir(ikinci.indirici, kok.yol(), plan));
  EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
  EXPECT_EQ(sunucu.kayitlar().size(), 2u);
  fs::remove(plan.hedef);
  destek::dosya_yaz(parca, icerik(boyut, 7));
  ASSERT_TRUE(indirici::tek_dosya_indir(ikinci.indirici, kok.yol(), plan));
  EXPECT_EQ(sunucu.kayitlar().size(), 3u);
  EXPECT_FALSE(sunucu.kayitlar().back().aralik.has_value());

  // An over-long part file counts as nothing present and is fetched again whole.
  fs::remove(plan.hedef);
  destek::dosya_yaz(parca, veri + "fazla");
  const auto hazir_once = ikinci.indirici->hazir.load();
  ASSERT_TRUE(indirici::tek_dosya_indir(ikinci.indirici, kok.yol(), plan));
  EXPECT_EQ(ikinci.indirici->hazir.load(), hazir_once);
  EXPECT_FALSE(sunucu.kayitlar().back().aralik.has_value());
}

TEST_F(DosyaIndir, ResumedSingleStreamIsNeverSplitAndDropsOtherSplits) {
  const std::uint64_t boyut = 3 * 1024 * 1024;
  const auto veri = icerik(boyut);
  sunucu.rota("/dosya.bin", {Cevap::dosya(veri)});
  Motor& motor = motor_kur(bolen_ayarlar());
  ASSERT_TRUE(motor.indirici);
  const auto plan = plan_kur(veri);
  const auto klasor = klasorler::indirme_klasoru(kok.yol());
  destek::dosya_yaz(klasor / (plan.ozet + ".parca"), veri.substr(0, 1000));
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 3, 1), "eski");
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 2, 0), "eski");
  ASSERT_TRUE(indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan));
  EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), 1u);
  EXPECT_EQ(kayitlar[0].aralik, "bytes=1000-");
  EXPECT_TRUE(fs::is_empty(klasor));
  EXPECT_EQ(motor.indirici->hazir.load(), 1000u);
}

TEST_F(DosyaIndir, OneLargeDownloadPerDigest) {
  const auto veri = icerik(indirici::kAzamiKucukDosya + 10);
  auto mandal = std::make_shared<destek::Mandal>();
  Cevap tutulan = Cevap::dosya(veri);
  tutulan.mandal = mandal;
  sunucu.rota("/dosya.bin", {tutulan, Cevap::dosya(veri)});
  Motor& motor = motor_kur();
  ASSERT_TRUE(motor.indirici);
  const auto plan = plan_kur(veri);
  auto baska = plan;
  baska.hedef = kok / "oyun" / "baska" / "kopya.bin";

  std::expected<void, CekirdekHatasi> ilk;
  std::thread is([&] { ilk = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan); });
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, 10s));
  const auto ikinci = indirici::tek_dosya_indir(motor.indirici, kok.yol(), baska);
  ASSERT_FALSE(ikinci);
  EXPECT_EQ(ikinci.error(),
            CekirdekHatasi{CekirdekHatasi::ZatenSuruyor{indirici::kAyniDosyaEtiketi}});
  mandal->ac();
  is.join();
  ASSERT_TRUE(ilk) << ilk.error().ileti();
  // Once the first has ended, the digest can be fetched again, for any target.
  ASSERT_TRUE(indirici::tek_dosya_indir(motor.indirici, kok.yol(), baska));
  EXPECT_EQ(destek::dosya_oku(baska.hedef), veri);
  EXPECT_TRUE(indirici::suren_indirmeler(*motor.indirici).yollar.empty());

  // The entry itself: a second one for the same path is refused until the first goes.
  auto giris = indirici::SurenIndirme::al(motor.indirici, "/x.parca");
  ASSERT_TRUE(giris);
  EXPECT_FALSE(indirici::SurenIndirme::al(motor.indirici, "/x.parca"));
  indirici::hedef_birak(*giris);
  EXPECT_FALSE(giris->tutuyor_mu());
  EXPECT_TRUE(indirici::SurenIndirme::al(motor.indirici, "/x.parca"));
}

TEST_F(DosyaIndir, SplitDownloadMergesVerifiesAndCountsWhatIsPresent) {
  const std::uint64_t boyut = 3 * 1024 * 1024;
  const auto veri = icerik(boyut);
  sunucu.rota("/dosya.bin", {Cevap::dosya(veri)});
  Motor& motor = motor_kur(bolen_ayarlar());
  ASSERT_TRUE(motor.indirici);
  const auto plan = plan_kur(veri);
  // Part 1 of the three is already half there; part 0 is one byte too long, so it counts
  // as nothing and is fetched again; leftovers of other splits of the digest go.
  const auto uzunluk = indirici::parca_araligi(boyut, 3, 1)->uzunluk();
  const auto ilk = indirici::parca_araligi(boyut, 3, 1)->ilk;
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 3, 1), veri.substr(ilk, uzunluk / 2));
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 3, 0),
                    veri.substr(0, indirici::parca_araligi(boyut, 3, 0)->uzunluk() + 1));
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 2, 1), "eski");
  destek::dosya_yaz(indirici::parca_yolu(kok.yol(), plan, 4, 3), "eski");
  ASSERT_TRUE(indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan));
  EXPECT_EQ(destek::dosya_oku(plan.hedef), veri);
  EXPECT_EQ(motor.indirici->hazir.load(), uzunluk / 2);
  EXPECT_EQ(motor.indirici->alinan.load(), boyut - uzunluk / 2);
  EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), 3u);
  for (const auto& k : sunucu.kayitlar()) {
    EXPECT_TRUE(k.aralik.has_value());
  }
  EXPECT_TRUE(fs::is_empty(klasorler::indirme_klasoru(kok.yol())));
}

// A split whose parts fail for good ends the job with the parts' reason; it does not
// fall back to one stream, which only a refused range or a mismatch calls for.
// Each case on a server and a root of its own.
TEST_F(DosyaIndir, AFailedSplitEndsWithThePartsReason) {
  struct Durum {
    const char* ad;
    Cevap cevap;
    IndiriciAyarlari ayarlar;
    std::string hata;
  };
  auto arka = bolen_ayarlar();
  arka.deneme_sayisi = 2;
  const Durum durumlar[] = {
      {"reddedildi", Cevap::durumlu(404), bolen_ayarlar(),
       "dosya.bin: indirilemedi (mod.test dosyayı vermedi (404))"},
      {"denemeler bitti", Cevap::durumlu(500), arka,
       "dosya.bin: indirilemedi (beklenmeyen yanıt (500))"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    TestSunucusu sunucu;
    sunucu.rota("/dosya.bin", {d.cevap});
    Motor motor{sunucu, d.ayarlar};
    ASSERT_TRUE(motor.indirici);
    destek::GeciciKlasor kok;
    const auto plan = plan_yap(kok.yol(), icerik(3 * 1024 * 1024), {"https://mod.test/dosya.bin"});
    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(ag_metni(sonuc.error()), d.hata);
    EXPECT_FALSE(sunucu.kayitlar().empty());
    for (const auto& k : sunucu.kayitlar()) {
      EXPECT_TRUE(k.aralik.has_value()) << "a whole-file request after the split";
    }
    EXPECT_FALSE(fs::exists(plan.hedef));
    EXPECT_TRUE(indirici::suren_indirmeler(*motor.indirici).yollar.empty());
  }
}

// A final move that fails leaves the target as it was. A small file's verified
// temporary file goes with the job; a large one stays as the digest's complete part
// file, which the next job moves into place without a request.
// Each case on a server and a root of its own.
TEST_F(DosyaIndir, AFailedFinalMoveKeepsALargeFileForTheNextJob) {
  for (const std::uint64_t boyut : {std::uint64_t{1000}, indirici::kAzamiKucukDosya + 1}) {
    SCOPED_TRACE(boyut);
    TestSunucusu sunucu;
    const auto veri = icerik(boyut);
    sunucu.rota("/dosya.bin", {Cevap::dosya(veri)});
    Motor motor{sunucu, IndiriciAyarlari::varsayilan()};
    ASSERT_TRUE(motor.indirici);
    destek::GeciciKlasor kok;
    const auto plan = plan_yap(kok.yol(), veri, {"https://mod.test/dosya.bin"});
    // A folder in the target's place, with something in it: no rename replaces it.
    destek::dosya_yaz(plan.hedef / "icinde", "oyuncunun");
    const auto parca = klasorler::indirme_klasoru(kok.yol()) / (plan.ozet + ".parca");

    const auto sonuc = indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan);
    ASSERT_FALSE(sonuc);
    const auto* dosya = sonuc.error().al<CekirdekHatasi::DosyaIslemi>();
    ASSERT_NE(dosya, nullptr) << sonuc.error().ileti();
    EXPECT_EQ(dosya->yol, plan.hedef);
    EXPECT_EQ(destek::dosya_oku(plan.hedef / "icinde"), "oyuncunun");
    EXPECT_TRUE(indirici::suren_indirmeler(*motor.indirici).yollar.empty());
    if (boyut <= indirici::kAzamiKucukDosya) {
      EXPECT_EQ(std::distance(fs::directory_iterator(plan.hedef.parent_path()), {}), 1);
      continue;
    }
    ASSERT_TRUE(fs::exists(parca));
    EXPECT_TRUE(destek::dosya_oku(parca) == veri);

    fs::remove_all(plan.hedef);
    ASSERT_TRUE(indirici::tek_dosya_indir(motor.indirici, kok.yol(), plan));
    EXPECT_TRUE(destek::dosya_oku(plan.hedef) == veri);
    EXPECT_EQ(sunucu.istek_sayisi("/dosya.bin"), 1u);
    EXPECT_FALSE(fs::exists(parca));
  }
}

}  // namespace
