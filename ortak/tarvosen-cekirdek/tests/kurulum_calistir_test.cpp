// The install run end to end, as the update pipeline drives it: the release flow
// against the in-process HTTPS server, then the run on a real game root. A fresh
// install, an up-to-date rerun, damage on disk and in transit, interrupted downloads,
// an older release, the network gone, repair, and two runs on one root.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/engelleyici_havuz.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kurulum_calistir.hpp"
#include "tarvosen/cekirdek/turev.hpp"
#include "tarvosen/cekirdek/yayin.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using destek::Cevap;

// Backoff drops to a 1 ms base and a 5 ms ceiling, so tests that force retries don't sit through
// real waits. The other settings keep their defaults, except the attempt count, which a test can
// lower.
IndiriciAyarlari hizli_ayarlar(std::uint32_t deneme = 3) {
  auto a = IndiriciAyarlari::varsayilan();
  a.bekleme_tabani = std::chrono::milliseconds(1);
  a.bekleme_tavani = std::chrono::milliseconds(5);
  a.deneme_sayisi = deneme;
  return a;
}

// A release served by the test server and a game root to install it into.
class KurulumOrtami : public ::testing::Test {
 protected:
  // The body needs both the release and the server, and member order has built them by then.
  // Destruction runs the other way, so the server is gone before the release it was given.
  explicit KurulumOrtami(destek::FiksturAyarlari ayarlar = {})
      : f_(destek::kurulum_fiksturu_kur(ayarlar)) {
    f_.sun(sunucu_);
  }

  // Each call asks for a new engine but binds it to the same server and root. What one run leaves
  // on disk is therefore there for the next, whichever context drives it.
  akis::KokBaglami baglam(std::uint32_t deneme = 3) {
    return f_.baglam(kok_.yol(), destek::test_motoru(sunucu_, hizli_ayarlar(deneme)));
  }

  // Holds the large library at the server until the gate it gives is opened.
  std::shared_ptr<destek::Mandal> buyuk_kitapligi_tut() {
    const auto mandal = std::make_shared<destek::Mandal>();
    auto tutulan = Cevap::dosya(f_.beklenen.at(f_.buyuk_kitaplik_yolu));
    // The gate is shared between the canned answer and the caller, so it outlives this helper
    // whichever side lets go first.
    tutulan.mandal = mandal;
    // This has to be set before a run asks for the library, because an answer already under way
    // would not wait at the gate.
    sunucu_.rota("kutuphane.test", f_.sunucu_yollari.at(f_.buyuk_kitaplik_yolu), {tutulan});
    return mandal;
  }

  // The release flow, then the run, as the pipeline does it.
  std::expected<kurulum::KurulumSonucu, CekirdekHatasi> kur(const akis::KokBaglami& b,
                                                            bool onarim = false,
                                                            std::stop_token durdur = {}) {
    // The variable may share its name with the namespace: a name followed by `::` is looked up
    // only among namespaces, types and templates, so later `yayin::` uses still compile.
    auto yayin = yayin::yayin_getir(b);
    if (!yayin) return std::unexpected(yayin.error());
    // The pointer looks into the local result above and is valid only while that result lives.
    // What the tests need later is copied out.
    const auto* hazir = std::get_if<yayin::YayinSonucu::Hazir>(&yayin->deger);
    if (!hazir) {
      // ASSERT macros return void and can't be used in a function with a result, so the failure is
      // recorded here and a filler error ends the call.
      ADD_FAILURE() << "the release flow asked for a launcher update";
      return std::unexpected(CekirdekHatasi::Ag{"test"});
    }
    // Stored before the run starts, so a test can read how the release was obtained even when the
    // run itself fails.
    son_bilgi_ = hazir->bilgi;
    return kurulum::kurulum_calistir(
        b, b.indirici, hazir->bilgi.manifest,
        {.platform = b.platform, .varlik_adresi = b.varlik_adresi, .onarim = onarim},
        hazir->bilgi.manifest_sha256, std::move(durdur));
  }

  // A failed run marks the test as failed and yields a default result, so callers can read the
  // fields without checking first. The test goes on after that, and later expectations may fail as
  // well.
  kurulum::KurulumSonucu kur_basarili(const akis::KokBaglami& b, bool onarim = false) {
    auto s = kur(b, onarim);
    if (!s) {
      ADD_FAILURE() << s.error().ileti();
      return {};
    }
    return *s;
  }

  // Body bytes the server sent since the request with index `ilk`.
  std::uint64_t gonderilen_bayt(std::size_t ilk) const {
    // The log covers the server's whole life, so callers note its size first and pass that as the
    // start. With 5 entries noted and 8 now, entries 5, 6 and 7 are summed.
    const auto k = sunucu_.kayitlar();
    std::uint64_t toplam = 0;
    for (std::size_t i = ilk; i < k.size(); ++i) toplam += k[i].gonderilen;
    return toplam;
  }

  // Request targets since the request with index `ilk`.
  std::vector<std::string> istekler(std::size_t ilk) const {
    const auto k = sunucu_.kayitlar();
    std::vector<std::string> hedefler;
    for (std::size_t i = ilk; i < k.size(); ++i) hedefler.push_back(k[i].hedef);
    return hedefler;
  }

  // Every file under the root's managed and recorded places, with its content.
  std::map<std::string, std::string> agac(const fs::path& alt) const {
    std::map<std::string, std::string> dosyalar;
    // The directory iterator throws on a missing folder. Returning an empty map lets a test
    // compare a tree that was never created.
    if (!fs::exists(kok_ / alt)) return dosyalar;
    for (const auto& g : fs::recursive_directory_iterator(kok_ / alt)) {
      if (g.is_regular_file()) {
        // Keys are relative to the root and use forward slashes on every platform, so they match
        // the keys of `f_.beklenen`.
        dosyalar[fs::relative(g.path(), kok_.yol()).generic_string()] = destek::dosya_oku(g.path());
      }
    }
    return dosyalar;
  }

  // The launcher's records with their contents and modification times.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> kayitlar() const {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> k;
    for (const auto& g : fs::recursive_directory_iterator(kok_ / "launcher")) {
      if (g.is_regular_file()) {
        // The time is kept next to the content because a file rewritten with the same bytes would
        // otherwise look untouched.
        k[fs::relative(g.path(), kok_.yol()).generic_string()] = {destek::dosya_oku(g.path()),
                                                                  g.last_write_time()};
      }
    }
    return k;
  }

  void bayt_cevir(const std::string& goreli, std::size_t ofset = 0) {
    // Flipping the lowest bit always changes the byte, for example 0x41 to 0x40, and keeps the
    // file size. A check by size alone can't notice the damage.
    auto icerik = destek::dosya_oku(kok_ / goreli);
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // file undamaged.
    ASSERT_LT(ofset, icerik.size());
    icerik[ofset] = static_cast<char>(icerik[ofset] ^ 0x01);
    destek::dosya_yaz(kok_ / goreli, icerik);
  }

  destek::KurulumFiksturu f_;
  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor kok_;
  // Filled by `kur` once the release flow has a release ready. Tests that call `yayin_getir`
  // themselves leave it as it was.
  yayin::YayinBilgisi son_bilgi_;
};

// Uses the default release settings. The base takes settings as a parameter, so another fixture
// can derive from it with its own.
class KurulumCalistir : public KurulumOrtami {};

TEST_F(KurulumCalistir, FreshInstallBuildsTheWholeTreeAndCountsWhatItFetched) {
  auto b = baglam();
  ASSERT_TRUE(yayin::yayin_getir(b).has_value());
  // Taken after the release flow, so the byte total compared below covers the run alone and not
  // the pointer, signature or manifest requests.
  const auto ilk = sunucu_.kayitlar().size();
  const auto manifest = dogrula::manifest_json_oku(f_.yayin.manifest);
  ASSERT_TRUE(manifest.has_value());
  auto s = kurulum::kurulum_calistir(b, b.indirici, *manifest,
                                     {.platform = b.platform, .varlik_adresi = b.varlik_adresi},
                                     f_.manifest_sha256);
  ASSERT_TRUE(s.has_value()) << s.error().ileti();

  for (const auto& [yol, icerik] : f_.beklenen) {
    ASSERT_TRUE(fs::exists(kok_ / yol)) << yol;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch, and
    // one of these files is 5 MiB.
    EXPECT_TRUE(destek::dosya_oku(kok_ / yol) == icerik) << yol;
  }
  EXPECT_FALSE(fs::exists(kok_ / f_.ses_modu_yolu));
  EXPECT_FALSE(fs::exists(kok_ / f_.diger_platform_yolu));
  // The runtime holds the listed files and nothing else (the licence stays in the zip).
  std::map<std::string, std::string> runtime_beklenen;
  for (const auto& y : f_.runtime_yollari) runtime_beklenen[y] = f_.beklenen.at(y);
  // Comparing whole maps also catches an extra file, which the loop over expected paths can't see.
  EXPECT_EQ(agac("runtime"), runtime_beklenen);
  for (const auto& g : fs::directory_iterator(klasorler::indirme_klasoru(kok_.yol()))) {
    EXPECT_FALSE(g.path().filename().string().starts_with("java-")) << g.path();
  }

  EXPECT_EQ(s->dosya_sayisi, f_.plan_dosya_sayisi);
  // On an empty root every planned file fails the check, runtime files included. Those come out of
  // one archive and aren't counted as downloads: a plan of 10 with 3 runtime files gives 10
  // damaged and 7 downloaded.
  EXPECT_EQ(s->bozuk_sayisi, f_.plan_dosya_sayisi);
  EXPECT_EQ(s->indirilen_sayisi, f_.plan_dosya_sayisi - f_.runtime_yollari.size());
  EXPECT_TRUE(s->java_kuruldu);
  // The run's own counter is held against what the server really sent, then against the size
  // worked out from the release, so an error shared by two of them still shows.
  EXPECT_EQ(s->alinan_bayt, gonderilen_bayt(ilk));
  EXPECT_EQ(s->alinan_bayt, f_.indirilecek_bayt);
  EXPECT_EQ(s->varlik_sonucu.nesne_sayisi, f_.nesne_ozet_sayisi);
  EXPECT_EQ(s->varlik_sonucu.indirilen_sayisi, f_.nesne_ozet_sayisi);
  EXPECT_TRUE(s->varlik_sonucu.dizin_indirildi);
  EXPECT_TRUE(s->temizlik_sonucu.silinen.empty());
  EXPECT_EQ(sunucu_.istek_sayisi(f_.java_varlik_yolu), 1u);
}

TEST_F(KurulumCalistir, UpToDateRerunAsksOnlyForThePointerAndTouchesNothing) {
  auto b = baglam();
  ASSERT_TRUE(kur(b).has_value());
  // The loader's files go in after the first install, standing in for a game start. The second run
  // finds and records them, and only the third is the idle run being measured.
  f_.fabric_dosyalarini_yerlestir(kok_.yol());
  const auto ikinci = kur_basarili(b);  // records what the loader derived
  EXPECT_EQ(ikinci.turev_sonucu.eklenen, f_.ayarlar.fabric_dosya_sayisi);

  // Snapshots wait until the second run is over, since that run still writes records for the
  // derived files.
  const auto oncesi = kayitlar();
  const auto agac_oncesi = agac("oyun");
  const auto ilk = sunucu_.kayitlar().size();
  const auto s = kur_basarili(b);
  EXPECT_EQ(istekler(ilk).size(), 2u);  // son.json and its signature
  EXPECT_EQ(s.bozuk_sayisi, 0u);
  EXPECT_EQ(s.indirilen_sayisi, 0u);
  EXPECT_EQ(s.alinan_bayt, 0u);
  EXPECT_FALSE(s.java_kuruldu);
  EXPECT_EQ(s.temizlik_sonucu, kurulum::TemizlikSonucu{});
  EXPECT_TRUE(s.turev_sonucu.silinen.empty());
  EXPECT_EQ(s.turev_sonucu.eklenen, 0u);
  EXPECT_EQ(s.turev_sonucu.tutan, f_.ayarlar.fabric_dosya_sayisi);
  EXPECT_EQ(s.varlik_sonucu.indirilen_sayisi, 0u);
  // Zero hashed objects means the rerun accepted the assets without reading their contents again.
  EXPECT_EQ(s.varlik_sonucu.ozetlenen_sayisi, 0u);
  EXPECT_FALSE(s.varlik_sonucu.dizin_indirildi);
  EXPECT_EQ(kayitlar(), oncesi);
  EXPECT_EQ(agac("oyun"), agac_oncesi);
}

TEST_F(KurulumCalistir, InterruptedLargeDownloadResumesFromWhatItHas) {
  const auto& kitaplik = f_.beklenen.at(f_.buyuk_kitaplik_yolu);
  const auto yol = f_.sunucu_yollari.at(f_.buyuk_kitaplik_yolu);
  // Two fifths of the 5,242,880 byte library is 2,097,152, so the cut leaves a real part and a
  // real remainder.
  const std::uint64_t k = kitaplik.size() * 2 / 5;
  auto kesik = Cevap::dosya(kitaplik);
  kesik.kes_sonra = k;
  // Answers are handed out in order: the first request is cut after `k` bytes, the second can be
  // served in full.
  sunucu_.rota("kutuphane.test", yol, {kesik, Cevap::dosya(kitaplik)});
  auto b = baglam();
  ASSERT_TRUE(kur(b).has_value());
  std::vector<destek::IstekKaydi> istekler;
  for (const auto& r : sunucu_.kayitlar()) {
    if (r.hedef == yol) istekler.push_back(r);
  }
  ASSERT_EQ(istekler.size(), 2u);
  EXPECT_FALSE(istekler[0].aralik.has_value());
  EXPECT_EQ(istekler[1].aralik, fmt::format("bytes={}-", k));
  // The total over both requests equals one file, 2,097,152 + 3,145,728 bytes, so nothing was sent
  // twice.
  EXPECT_EQ(sunucu_.gonderilen_bayt(yol), kitaplik.size());
  EXPECT_EQ(destek::dosya_oku(kok_ / f_.buyuk_kitaplik_yolu), kitaplik);
}

TEST_F(KurulumCalistir, AFailedRunKeepsThePartAndTheNextRunResumesIt) {
  const auto& kitaplik = f_.beklenen.at(f_.buyuk_kitaplik_yolu);
  const auto yol = f_.sunucu_yollari.at(f_.buyuk_kitaplik_yolu);
  const std::uint64_t k = kitaplik.size() * 2 / 5;
  auto kesik = Cevap::dosya(kitaplik);
  kesik.kes_sonra = k;
  // After the cut the server answers 503, so the retries run out with only the first part
  // received.
  sunucu_.rota("kutuphane.test", yol, {kesik, Cevap::durumlu(503)});
  auto b = baglam(3);
  auto ilk_calisma = kur(b);
  ASSERT_FALSE(ilk_calisma.has_value());
  EXPECT_NE(ilk_calisma.error().ileti().find("indirilemedi"), std::string::npos)
      << ilk_calisma.error().ileti();
  // The part is kept somewhere other than the final path, so an unfinished library never appears
  // under its real name.
  EXPECT_FALSE(fs::exists(kok_ / f_.buyuk_kitaplik_yolu));

  sunucu_.rota("kutuphane.test", yol, {Cevap::dosya(kitaplik)});
  const auto ilk = sunucu_.kayitlar().size();
  ASSERT_TRUE(kur(b).has_value());
  std::vector<std::optional<std::string>> araliklar;
  for (const auto& r : sunucu_.kayitlar()) {
    if (r.hedef == yol) araliklar.push_back(r.aralik);
  }
  ASSERT_FALSE(araliklar.empty());
  // The log still holds the first run's requests, so only the last range belongs to the second run
  // for certain. It starts at `k`, where the first run was cut.
  EXPECT_EQ(araliklar.back(), fmt::format("bytes={}-", k));
  // Summed over both runs, the body bytes come to exactly one file: the part saved by the failed
  // run was not fetched again.
  EXPECT_EQ(sunucu_.gonderilen_bayt(yol), kitaplik.size());
  EXPECT_EQ(destek::dosya_oku(kok_ / f_.buyuk_kitaplik_yolu), kitaplik);
  (void)ilk;
}

TEST_F(KurulumCalistir, DamageOnDiskFetchesOnlyWhatIsDamaged) {
  auto b = baglam();
  ASSERT_TRUE(kur(b).has_value());

  {
    SCOPED_TRACE("one byte of a mod");
    const auto& mod = f_.mod_yollari.front();
    bayt_cevir(mod, 7);
    const auto ilk = sunucu_.kayitlar().size();
    const auto s = kur_basarili(b);
    EXPECT_EQ(s.bozuk_sayisi, 1u);
    EXPECT_EQ(s.indirilen_sayisi, 1u);
    EXPECT_FALSE(s.java_kuruldu);
    const auto hedefler = istekler(ilk);
    // The pointer and its signature come first on every run, which leaves the third request as the
    // only one caused by the damage.
    ASSERT_EQ(hedefler.size(), 3u);
    EXPECT_EQ(hedefler[2], f_.sunucu_yollari.at(mod));
    EXPECT_EQ(destek::dosya_oku(kok_ / mod), f_.beklenen.at(mod));
  }
  {
    SCOPED_TRACE("one byte of a runtime file");
    const auto& dosya = f_.runtime_yollari.front();
    bayt_cevir(dosya);
    const auto java_once = sunucu_.istek_sayisi(f_.java_varlik_yolu);
    const auto s = kur_basarili(b);
    EXPECT_TRUE(s.java_kuruldu);
    // One file is damaged, yet the whole archive is fetched to mend it. That shows in
    // `java_kuruldu` and the byte count, while the file download count stays at zero.
    EXPECT_EQ(s.bozuk_sayisi, 1u);
    EXPECT_EQ(s.indirilen_sayisi, 0u);
    EXPECT_EQ(sunucu_.istek_sayisi(f_.java_varlik_yolu), java_once + 1);
    EXPECT_EQ(destek::dosya_oku(kok_ / dosya), f_.beklenen.at(dosya));
    EXPECT_EQ(s.alinan_bayt, f_.java_arsivi.size());
  }
}

TEST_F(KurulumCalistir, WrongBytesInTransitTwiceStopTheWholeDownloadAndTheAssetStep) {
  const auto& mod = f_.mod_yollari.front();
  const auto mod_yolu = f_.sunucu_yollari.at(mod);
  auto ters = Cevap::dosya(f_.beklenen.at(mod));
  ters.ters_bayt = 3;
  // The last answer of a route repeats, so the retry gets the flipped byte too.
  sunucu_.rota("mod.test", mod_yolu, {ters});
  // The large library is held at the server until the run has ended.
  const auto mandal = buyuk_kitapligi_tut();

  auto b = baglam();
  const auto s = kur(b);
  // Opened before the first ASSERT, so an early return doesn't leave the server waiting at the
  // gate.
  mandal->ac();
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(std::holds_alternative<CekirdekHatasi::OzetTutmadi>(s.error().deger()))
      << s.error().ileti();
  EXPECT_EQ(sunucu_.istek_sayisi(mod_yolu), 2u);
  EXPECT_FALSE(fs::exists(kok_ / mod));
  EXPECT_FALSE(fs::exists(kok_ / f_.buyuk_kitaplik_yolu));
  // The second name of the large content waited for a later pass, which never came.
  EXPECT_EQ(sunucu_.istek_sayisi(f_.sunucu_yollari.at(f_.ikiz_kitaplik_yolu)), 0u);
  EXPECT_FALSE(fs::exists(kok_ / f_.ikiz_kitaplik_yolu));
  EXPECT_FALSE(fs::exists(kok_ / "oyun/assets/indexes/17.json"));
  // The asset host shows up in no request, so the asset step never started, not merely failed to
  // finish.
  for (const auto& r : sunucu_.kayitlar()) EXPECT_NE(r.sni, "nesne.test") << r.hedef;
}

TEST_F(KurulumCalistir, OlderSignedBuildKeepsTheCachedReleaseAndFetchesNothing) {
  auto b = baglam();
  ASSERT_TRUE(kur(b).has_value());
  auto eski_manifest = f_.manifest;
  eski_manifest["build"] = 11;
  const auto eski = dn::yayin_olustur(eski_manifest);
  // Pointer and signature are swapped together, since the signature covers the pointer's bytes.
  // The old release is validly signed and is turned down for its build number, 11 against 12.
  sunucu_.rota("yapimci.test", "/dosyalar/launcher/son.json", {Cevap::dosya(eski.son)});
  sunucu_.rota("yapimci.test", "/dosyalar/launcher/son.json.sig", {Cevap::dosya(eski.son_imzasi)});
  const auto oncesi = kayitlar();
  const auto ilk = sunucu_.kayitlar().size();

  const auto s = kur_basarili(b);
  EXPECT_EQ(son_bilgi_.cevrimdisi_nedeni,
            std::optional<std::string>(
                "güven zinciri: eski sürüm listesi sunuldu (build 11, bilinen 12)"));
  EXPECT_EQ(son_bilgi_.son.build, 12u);
  EXPECT_EQ(istekler(ilk).size(), 2u);
  EXPECT_EQ(s.indirilen_sayisi, 0u);
  EXPECT_EQ(kayitlar(), oncesi);
}

TEST_F(KurulumCalistir, NetworkDownUsesTheCacheOrFailsWithoutOne) {
  // One attempt is enough, as retrying against a stopped server would only add delay.
  auto b = baglam(1);
  ASSERT_TRUE(kur(b).has_value());
  destek::GeciciKlasor bos_kok;
  // The second context shares the engine but points at an empty root, so the missing cache is the
  // only difference between the two outcomes.
  const auto bos = f_.baglam(bos_kok.yol(), b.indirici);
  sunucu_.durdur();

  const auto s = kur_basarili(b);
  EXPECT_TRUE(son_bilgi_.cevrimdisi_nedeni.has_value());
  EXPECT_EQ(s.indirilen_sayisi, 0u);
  EXPECT_EQ(s.alinan_bayt, 0u);

  const auto hata = yayin::yayin_getir(bos);
  ASSERT_FALSE(hata.has_value());
  EXPECT_TRUE(std::holds_alternative<CekirdekHatasi::Ag>(hata.error().deger()))
      << hata.error().ileti();
}

TEST_F(KurulumCalistir, RepairDeletesTheLoaderFolderEvenWhenEverythingHolds) {
  auto b = baglam();
  ASSERT_TRUE(kur(b).has_value());
  f_.fabric_dosyalarini_yerlestir(kok_.yol());
  ASSERT_TRUE(kur(b).has_value());
  const auto s = kur_basarili(b, /*onarim=*/true);
  // Holds when the folder is gone and also when it exists but is empty.
  EXPECT_FALSE(fs::exists(kok_ / "oyun/.fabric") && !fs::is_empty(kok_ / "oyun/.fabric"));
  EXPECT_EQ(s.bozuk_sayisi, 0u);
  EXPECT_EQ(s.indirilen_sayisi, 0u);
}

TEST_F(KurulumCalistir, ASecondRunOnTheRootMeanwhileRefusesAndAStopEndsTheWait) {
  const auto mandal = buyuk_kitapligi_tut();
  auto b = baglam();
  auto yayin = yayin::yayin_getir(b);
  ASSERT_TRUE(yayin.has_value());
  const auto bilgi = std::get<yayin::YayinSonucu::Hazir>(yayin->deger).bilgi;
  const kurulum::KurulumSecenekleri secenek{.platform = b.platform,
                                            .varlik_adresi = b.varlik_adresi};

  std::stop_source durdur;
  auto birinci = std::async(std::launch::async, [&] {
    return kurulum::kurulum_calistir(b, b.indirici, bilgi.manifest, secenek, bilgi.manifest_sha256,
                                     durdur.get_token());
  });
  // Once a request waits at the gate, the first run is known to be inside its download and to hold
  // the root. Starting the second run earlier would be a race.
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, std::chrono::seconds(20)));
  const auto ikinci =
      kurulum::kurulum_calistir(b, b.indirici, bilgi.manifest, secenek, bilgi.manifest_sha256);
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_EQ(ikinci.error().deger(),
            CekirdekHatasi::Deger{CekirdekHatasi::ZatenSuruyor{kurulum::kKurulumEtiketi}});

  // The gate is still closed here, so `get` can return only because the stop ended the wait, not
  // because the library arrived.
  durdur.request_stop();
  const auto s = birinci.get();
  mandal->ac();
  ASSERT_FALSE(s.has_value());
  EXPECT_FALSE(fs::exists(kok_ / f_.buyuk_kitaplik_yolu));
  // Once the first run has ended the root is free again.
  EXPECT_TRUE(
      kurulum::kurulum_calistir(b, b.indirici, bilgi.manifest, secenek, bilgi.manifest_sha256)
          .has_value());
}

TEST_F(KurulumCalistir, NoJavaDefinitionForThePlatformFailsBeforeAnythingIsRead) {
  auto b = baglam();
  auto yayin = yayin::yayin_getir(b);
  ASSERT_TRUE(yayin.has_value());
  const auto bilgi = std::get<yayin::YayinSonucu::Hazir>(yayin->deger).bilgi;
  const auto ilk = sunucu_.kayitlar().size();
  const auto s = kurulum::kurulum_calistir(
      b, b.indirici, bilgi.manifest, {.platform = "macos-arm64", .varlik_adresi = b.varlik_adresi},
      bilgi.manifest_sha256);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().ileti(), "manifest: `macos-arm64` için Java tanımı yok");
  // No new request was made and no runtime folder exists, so the platform is checked ahead of any
  // download.
  EXPECT_EQ(sunucu_.kayitlar().size(), ilk);
  EXPECT_FALSE(fs::exists(kok_ / "runtime"));
}

}  // namespace

TEST_F(KurulumCalistir, AStoppedRunLeavesItsQueuedCheckHoldingTheRoot) {
  auto b = baglam();
  auto yayin = yayin::yayin_getir(b);
  ASSERT_TRUE(yayin.has_value());
  const auto bilgi = std::get<yayin::YayinSonucu::Hazir>(yayin->deger).bilgi;
  const kurulum::KurulumSecenekleri secenek{.platform = b.platform,
                                            .varlik_adresi = b.varlik_adresi};
  // Every thread of the blocking pool waits, so the run's check task stays queued.
  std::promise<void> ac;
  // Each blocking task gets its own copy of the shared future, so a single `set_value` wakes them
  // all.
  std::shared_future<void> acildi = ac.get_future().share();
  // Frees the pool on every way out, including a failed ASSERT. The pool belongs to the whole
  // process, and blocked threads would stall whatever uses it next.
  struct Acici {
    std::promise<void>& p;
    ~Acici() {
      try {
        // On the normal path the promise is already set, so this throws `future_error`. It must be
        // caught, because an exception leaving a destructor ends the program.
        p.set_value();
      } catch (const std::future_error&) {
      }
    }
  } acici{ac};
  for (unsigned i = 0; i < indirici::kEngelleyiciIsSayisi; ++i) {
    ASSERT_TRUE(indirici::EngelleyiciHavuz::surec().gonder([acildi] { acildi.wait(); }));
  }

  std::stop_source durdur;
  auto birinci = std::async(std::launch::async, [&] {
    return kurulum::kurulum_calistir(b, b.indirici, bilgi.manifest, secenek, bilgi.manifest_sha256,
                                     durdur.get_token());
  });
  // The run's registration is held by the run and by its queued task.
  const auto sinir = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < sinir) {
    const auto kayitlar = kilit::islemleri_bul(kok_.yol());
    // The list just fetched is one owner itself, so three means list, run and queued task.
    // Stopping at two could come before the task was queued.
    if (!kayitlar.empty() && kayitlar.front().use_count() >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  durdur.request_stop();
  const auto s = birinci.get();
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().ileti(), "ağ hatası: arka plan görevi çöktü: bekleyen bırakıldı");

  // The first run has returned, but its queued task still owns the registration, so the root
  // counts as busy.
  const auto ikinci =
      kurulum::kurulum_calistir(b, b.indirici, bilgi.manifest, secenek, bilgi.manifest_sha256);
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_EQ(ikinci.error().deger(),
            CekirdekHatasi::Deger{CekirdekHatasi::ZatenSuruyor{kurulum::kKurulumEtiketi}});

  ac.set_value();
  // The freed workers drain the queue, and the task drops the registration when it is done. The
  // deadline is the one set before the first wait, so both waits share 20 seconds.
  while (!kilit::islemleri_bul(kok_.yol()).empty() && std::chrono::steady_clock::now() < sinir) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(kilit::islemleri_bul(kok_.yol()).empty());
}
