// The release flow against the in-process HTTPS server: fresh and unchanged releases,
// the launcher's state, the fallback to the cache, two flows on one root, and the
// offline release while a game runs.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/yayin.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using dn::ImzaliYayin;

constexpr std::string_view kTaban = "https://tarvosen.test/dosyalar/launcher/";
constexpr std::string_view kSonYolu = "/dosyalar/launcher/son.json";

// The launcher versions are set through the callback so that the signature returned with the
// pointer covers them; editing the pointer text afterwards would invalidate it. By default the
// published version equals the one baglam runs, so no launcher update is reported.
ImzaliYayin yayin_yap(std::uint64_t build, std::string surum = "1.0.4",
                      std::string en_az = "1.0.0") {
  return dn::yayin_olustur(dn::ornek_manifest(build), [&](nlohmann::json& son) {
    son["launcher"]["surum"] = surum;
    son["launcher"]["enAz"] = en_az;
  });
}

// The server path of a manifest contains its SHA-256, so releases with different manifests get
// different routes, and publishing a newer one leaves the older one reachable.
// yayin::manifest_yolu is another function, which gives the file's place in the cache.
std::string manifest_yolu(const ImzaliYayin& y) {
  return "/dosyalar/launcher/manifest/" + dn::sha256_hex(y.manifest) + ".json";
}

// A server holding the launcher files' host, and a fresh game root.
class YayinOrtami {
 public:
  YayinOrtami() : sunucu_({"tarvosen.test"}) {}

  std::shared_ptr<Indirici> motor(std::uint32_t deneme) {
    auto ayarlar = IndiriciAyarlari::varsayilan();
    ayarlar.bekleme_tabani = std::chrono::milliseconds(1);
    ayarlar.bekleme_tavani = std::chrono::milliseconds(20);
    ayarlar.deneme_sayisi = deneme;
    return destek::test_motoru(sunucu_, ayarlar, dn::test_adres_izinleri());
  }

  // Each call makes a fresh engine, but the contexts of one YayinOrtami share its server and root.
  // This lets a test run two flows on the same root, or run the launcher in another version.
  akis::KokBaglami baglam(std::uint32_t deneme = 6, std::string surum = "1.0.4") {
    return akis::KokBaglami{.kok = kok_.yol(),
                            .anahtarlik = dn::test_anahtarligi(),
                            .kanal = "canli",
                            .launcher_adresi = std::string(kTaban),
                            .varlik_adresi = "https://resources.oyun.test/",
                            .surum = std::move(surum),
                            .platform = "windows-x64",
                            .indirici = motor(deneme)};
  }

  // Pointer and signature are replaced in two steps, so a flow fetching them in between would see
  // a mismatched pair. Publish only while no flow is reading the pointer.
  void yayinla(const ImzaliYayin& y) {
    sunucu_.rota(std::string(kSonYolu), {destek::Cevap::dosya(y.son)});
    sunucu_.rota(std::string(kSonYolu) + ".sig", {destek::Cevap::dosya(y.son_imzasi)});
    sunucu_.rota(manifest_yolu(y), {destek::Cevap::dosya(y.manifest)});
    sunucu_.rota(manifest_yolu(y) + ".sig", {destek::Cevap::dosya(y.manifest_imzasi)});
  }

  // directory_iterator throws when the folder is missing, so call this after a release has been
  // stored. Its order is unspecified, which does not matter while the tests expect a single name.
  std::vector<std::string> onbellek_manifestleri() const {
    std::vector<std::string> adlar;
    for (const auto& g : fs::directory_iterator(yayin::yayin_klasoru(kok_.yol()))) {
      const auto ad = g.path().filename().string();
      if (ad.starts_with("manifest-")) adlar.push_back(ad);
    }
    return adlar;
  }

  // Returns a reference into s, so the result must stay alive: in a named variable, or as a
  // temporary used within the same expression. ASSERT macros need a void function, hence
  // ADD_FAILURE and an empty static record that lets the test go on without a null dereference.
  static const yayin::YayinSonucu::Hazir& hazir(
      const std::expected<yayin::YayinSonucu, CekirdekHatasi>& s) {
    static const yayin::YayinSonucu::Hazir bos{};
    if (!s) {
      ADD_FAILURE() << s.error().ileti();
      return bos;
    }
    const auto* h = std::get_if<yayin::YayinSonucu::Hazir>(&s->deger);
    if (!h) {
      ADD_FAILURE() << "not Hazir";
      return bos;
    }
    return *h;
  }

  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor kok_;
};

class YayinGetir : public ::testing::Test, public YayinOrtami {};

TEST_F(YayinGetir, FreshReleaseIsStoredAndAChangedPointerLeavesOneManifest) {
  const auto y12 = yayin_yap(12);
  yayinla(y12);
  auto b = baglam();
  auto sonuc = yayin::yayin_getir(b);
  const auto& h = hazir(sonuc);
  EXPECT_FALSE(h.bilgi.cevrimdisi_nedeni.has_value());
  EXPECT_FALSE(h.yeni_surum.has_value());
  EXPECT_EQ(h.bilgi.son.build, 12u);
  EXPECT_EQ(h.bilgi.manifest_sha256, dn::sha256_hex(y12.manifest));
  EXPECT_EQ(destek::dosya_oku(yayin::manifest_yolu(kok_.yol(), dn::sha256_hex(y12.manifest))),
            y12.manifest);
  auto guven = yayin::guven_oku(kok_.yol());
  // The outer level reports a failed read, the inner one an absent record; both must hold before
  // the record is used.
  ASSERT_TRUE(guven.has_value() && guven->has_value());
  EXPECT_EQ((*guven)->enYuksekBuild, 12u);

  const auto y13 = yayin_yap(13);
  yayinla(y13);
  EXPECT_EQ(hazir(yayin::yayin_getir(b)).bilgi.son.build, 13u);
  EXPECT_EQ(onbellek_manifestleri(),
            std::vector<std::string>{"manifest-" + dn::sha256_hex(y13.manifest) + ".json"});
}

TEST_F(YayinGetir, AnUnchangedPointerReusesTheCachedManifest) {
  const auto y = yayin_yap(12);
  yayinla(y);
  auto b = baglam();
  ASSERT_TRUE(yayin::yayin_getir(b).has_value());
  const auto paket = yayin::yayin_klasoru(kok_.yol()) / "yayin.json";
  const auto manifest = yayin::manifest_yolu(kok_.yol(), dn::sha256_hex(y.manifest));
  const auto guven = yayin::guven_yolu(kok_.yol());
  // With the times moved back one hour, a rewritten file shows up whatever the clock's resolution.
  // Comparing content alone would not reveal a needless write.
  const auto eski = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& p : {paket, manifest, guven}) fs::last_write_time(p, eski);
  const auto paket_metni = destek::dosya_oku(paket);
  const auto istekler = sunucu_.kayitlar().size();

  EXPECT_EQ(hazir(yayin::yayin_getir(b)).bilgi.son.build, 12u);
  EXPECT_EQ(sunucu_.kayitlar().size(), istekler + 2);  // the pointer and its signature only
  EXPECT_EQ(destek::dosya_oku(paket), paket_metni);
  for (const auto& p : {paket, manifest, guven}) EXPECT_EQ(fs::last_write_time(p), eski) << p;

  // A trust record that differs is brought up to the pointer.
  fs::remove(guven);
  ASSERT_TRUE(yayin::yayin_getir(b).has_value());
  EXPECT_TRUE(fs::exists(guven));
  EXPECT_EQ(fs::last_write_time(manifest), eski);
}

TEST_F(YayinGetir, LauncherStateDecidesWhatIsFetched) {
  struct Durum {
    const char* ad;
    std::string calisan, surum, en_az;
    enum { Zorunlu, Var, Guncel, Hata } beklenen;
    std::string ileti;
  };
  const std::vector<Durum> durumlar{
      {"below the minimum", "1.0.4", "1.2.0", "1.1.0", Durum::Zorunlu, ""},
      {"between", "1.0.4", "1.2.0", "1.0.0", Durum::Var, ""},
      {"at the published version", "1.0.4", "1.0.4", "1.0.0", Durum::Guncel, ""},
      {"above it", "2.0.0", "1.0.4", "1.0.0", Durum::Guncel, ""},
      {"running version unreadable", "1.0", "1.0.4", "1.0.0", Durum::Hata,
       "manifest: sürüm `1.0` `sayı.sayı.sayı` biçiminde değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Each row gets its own root, because the rows use build 12 with differing pointers and a
    // trust record left by one row could affect the next.
    destek::GeciciKlasor kok;
    const auto y = yayin_yap(12, d.surum, d.en_az);
    yayinla(y);
    auto b = baglam(6, d.calisan);
    b.kok = kok.yol();
    auto sonuc = yayin::yayin_getir(b);
    const auto manifest_istekleri = sunucu_.istek_sayisi(manifest_yolu(y));
    switch (d.beklenen) {
      case Durum::Zorunlu: {
        ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
        ASSERT_TRUE(
            std::holds_alternative<yayin::YayinSonucu::LauncherGuncellenmeli>(sonuc->deger));
        EXPECT_EQ(manifest_istekleri, 0u);
        EXPECT_FALSE(fs::exists(yayin::yayin_klasoru(kok.yol()) / "yayin.json"));
        // The verified build is remembered even though no release was stored, so an older list is
        // refused after the launcher update as well.
        auto guven = yayin::guven_oku(kok.yol());
        ASSERT_TRUE(guven.has_value() && guven->has_value());
        EXPECT_EQ((*guven)->enYuksekBuild, 12u);
        break;
      }
      case Durum::Var:
        EXPECT_EQ(hazir(sonuc).yeni_surum, std::optional<std::string>(d.surum));
        break;
      case Durum::Guncel:
        EXPECT_EQ(hazir(sonuc).yeni_surum, std::nullopt);
        break;
      case Durum::Hata:
        ASSERT_FALSE(sonuc.has_value());
        EXPECT_EQ(sonuc.error().ileti(), d.ileti);
        break;
    }
    sunucu_.rota(manifest_yolu(y), {destek::Cevap::dosya(y.manifest)});  // counts afresh
  }
}

TEST(LauncherSurumu, TheFirstUnreadableOfTheThreeVersionsIsNamed) {
  // A verified pointer never carries an unreadable version (its rules refuse one), so
  // the comparison is held to its texts on records built here.
  struct Durum {
    std::string calisan, surum, en_az;
    std::string ileti;
  };
  // The versions after the first bad one are bad too wherever a row has any left, which shows the
  // order of checking: running version, published version, minimum. 1.02.0 fails for its leading
  // zero.
  const std::vector<Durum> durumlar{
      {"1.0", "1.0.x", "y", "manifest: sürüm `1.0` `sayı.sayı.sayı` biçiminde değil"},
      {"1.0.4", "1.02.0", "y", "manifest: sürüm `1.02.0` `sayı.sayı.sayı` biçiminde değil"},
      {"1.0.4", "1.0.4", "x", "manifest: sürüm `x` `sayı.sayı.sayı` biçiminde değil"},
  };
  for (const auto& d : durumlar) {
    dogrula::LauncherSurumu l{.surum = d.surum, .enAz = d.en_az, .dosya = "", .sha256 = ""};
    auto sonuc = yayin::launcher_surumu_karsilastir(l, d.calisan);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error().ileti(), d.ileti);
  }
  dogrula::LauncherSurumu l{.surum = "1.10.0", .enAz = "1.9.0", .dosya = "", .sha256 = ""};
  // Parts compare as numbers: 1.9.10 is below 1.10.0 because 9 < 10, though a text comparison
  // would put it above, and it meets the minimum 1.9.0. 1.8.99 does not, since 8 < 9.
  EXPECT_EQ(yayin::launcher_surumu_karsilastir(l, "1.9.10"), yayin::LauncherDurumu::guncellemeVar);
  EXPECT_EQ(yayin::launcher_surumu_karsilastir(l, "1.8.99"),
            yayin::LauncherDurumu::guncellemeZorunlu);
  EXPECT_EQ(yayin::launcher_surumu_karsilastir(l, "1.10.0"), yayin::LauncherDurumu::guncel);
}

TEST_F(YayinGetir, FailuresFallBackToAUsableCache) {
  const auto y12 = yayin_yap(12);
  struct Durum {
    const char* ad;
    std::function<void(YayinOrtami&)> kur;  // runs after the cache holds build 12
    std::string neden;                      // the fallback's reason; "" = any
  };
  auto yayinla_ = [](YayinOrtami& t, const ImzaliYayin& y) { t.yayinla(y); };
  const std::vector<Durum> durumlar{
      {"network down", [](YayinOrtami& t) { t.sunucu_.durdur(); }, ""},
      {"a 129-byte signature file",
       [&](YayinOrtami& t) {
         // Only the signature file of this build 13 is replaced. The expected reason is the size
         // limit, so the file is refused for its length before its content is judged as a
         // signature.
         auto y = yayin_yap(13);
         yayinla_(t, y);
         t.sunucu_.rota(std::string(kSonYolu) + ".sig",
                        {destek::Cevap::dosya(std::string(129, 'a'))});
       },
       "sınır aşıldı: indirilen kaynağın boyutu"},
      {"a manifest changed under its old signature",
       [&](YayinOrtami& t) {
         auto y = yayin_yap(13);
         yayinla_(t, y);
         auto m = y.manifest;
         // Flipping one bit keeps the length, so a size check cannot catch this. The bytes no
         // longer match the hash in the pointer, under whose path they are still served.
         m[m.size() - 3] ^= 0x01;
         t.sunucu_.rota(manifest_yolu(y), {destek::Cevap::dosya(m)});
       },
       ""},
      {"a lower build", [&](YayinOrtami& t) { yayinla_(t, yayin_yap(11)); },
       "güven zinciri: eski sürüm listesi sunuldu (build 11, bilinen 12)"},
      {"the same build with other content",
       [&](YayinOrtami& t) {
         auto m = dn::ornek_manifest(12);
         m["server"]["ad"] = "Başka";
         yayinla_(t, dn::yayin_olustur(m));
       },
       "güven zinciri: aynı build numarasıyla farklı içerik sunuldu"},
  };
  // Each failure runs twice. With a cache its text becomes cevrimdisi_nedeni of a usable release;
  // without one the same text is the error itself.
  for (bool onbellekli : {true, false}) {
    for (const auto& d : durumlar) {
      SCOPED_TRACE(std::string(d.ad) + (onbellekli ? ", with a cache" : ", without a cache"));
      YayinOrtami t;
      auto b = t.baglam();
      if (onbellekli) {
        t.yayinla(y12);
        ASSERT_TRUE(yayin::yayin_getir(b).has_value());
      } else {
        // Only the trust record of build 12: the lower and equal builds still fail.
        destek::dosya_yaz(
            yayin::guven_yolu(t.kok_.yol()),
            *yayin::guven_serilestir(dogrula::guven_olustur(*dogrula::son_dogrula(
                y12.son, y12.son_imzasi, dn::test_anahtarligi(), "canli", std::nullopt))));
      }
      const auto paket = yayin::yayin_klasoru(t.kok_.yol()) / "yayin.json";
      const auto once = destek::dosya_oku(paket);
      const auto guven_once = destek::dosya_oku(yayin::guven_yolu(t.kok_.yol()));
      d.kur(t);
      auto sonuc = yayin::yayin_getir(b);
      if (onbellekli) {
        const auto& h = t.hazir(sonuc);
        EXPECT_EQ(h.bilgi.son.build, 12u);
        ASSERT_TRUE(h.bilgi.cevrimdisi_nedeni.has_value());
        if (!d.neden.empty()) {
          EXPECT_EQ(*h.bilgi.cevrimdisi_nedeni, d.neden);
        }
      } else {
        ASSERT_FALSE(sonuc.has_value());
        if (!d.neden.empty()) {
          EXPECT_EQ(sonuc.error().ileti(), d.neden);
        }
      }
      EXPECT_EQ(destek::dosya_oku(paket), once);  // the fallback writes nothing
      EXPECT_EQ(destek::dosya_oku(yayin::guven_yolu(t.kok_.yol())), guven_once);
    }
  }
}

TEST_F(YayinGetir, ACacheBehindTheTrustRecordIsNoFallback) {
  yayinla(yayin_yap(12));
  auto b = baglam();
  ASSERT_TRUE(yayin::yayin_getir(b).has_value());
  // A record that knows build 20 makes the server's build 12 and the cached one equally too old.
  // Falling back to the cache would hand out a release older than one already seen.
  const auto ileri = dogrula::Guven{20, std::string(64, 'a'), std::string(64, 'b')};
  destek::dosya_yaz(yayin::guven_yolu(kok_.yol()), *yayin::guven_serilestir(ileri));
  auto sonuc = yayin::yayin_getir(b);  // the server still offers 12
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error().ileti(),
            "güven zinciri: eski sürüm listesi sunuldu (build 12, bilinen 20)");
}

TEST_F(YayinGetir, ALinkOnTheCacheFolderIsNeverCovered) {
  yayinla(yayin_yap(12));
  destek::GeciciKlasor baska;
  // Only the release folder itself is a link; its parent is a real folder. The server offers a
  // valid release, so the link is what causes the error.
  fs::create_directories(klasorler::launcher_klasoru(kok_.yol()));
  fs::create_directory_symlink(baska.yol(), yayin::yayin_klasoru(kok_.yol()));
  auto sonuc = yayin::yayin_getir(baglam());
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
  EXPECT_TRUE(fs::is_empty(baska.yol()));
}

TEST_F(YayinGetir, AFlowOvertakenByTheBackgroundCheckRepeatsAndReusesItsRelease) {
  const auto y12 = yayin_yap(12);
  const auto y13 = yayin_yap(13);
  yayinla(y12);
  // The latch fixes the order of the two flows: the foreground has read pointer 12 and waits for
  // its manifest while the background stores build 13. Once let go, the foreground finds its
  // release behind the trust record, starts over and meets pointer 13.
  auto mandal = std::make_shared<destek::Mandal>();
  std::atomic<int> manifest_istegi{0};
  sunucu_.rota("tarvosen.test", manifest_yolu(y12), [&](const destek::IstekKaydi&) {
    auto c = destek::Cevap::dosya(y12.manifest);
    if (manifest_istegi++ == 0) c.mandal = mandal;  // the foreground's first request waits
    return c;
  });
  auto on_plan = baglam(6);
  auto arka_plan = baglam(2);
  // Starts as an error, so the test cannot pass on a value the thread did not assign.
  std::expected<yayin::YayinSonucu, CekirdekHatasi> on_sonuc =
      std::unexpected(CekirdekHatasi::Ag{""});
  std::thread on([&] { on_sonuc = yayin::yayin_getir(on_plan); });
  // Build 13 may be published only once the foreground is really waiting. Otherwise it could read
  // pointer 13 straight away and not be overtaken at all.
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, std::chrono::seconds(10)));
  yayinla(y13);
  EXPECT_EQ(hazir(yayin::yayin_getir(arka_plan)).bilgi.son.build, 13u);
  mandal->ac();
  on.join();
  EXPECT_EQ(hazir(on_sonuc).bilgi.son.build, 13u);
  EXPECT_EQ(sunucu_.istek_sayisi(manifest_yolu(y13)), 1u);  // the foreground reused it
  EXPECT_EQ(onbellek_manifestleri(),
            std::vector<std::string>{"manifest-" + dn::sha256_hex(y13.manifest) + ".json"});
}

TEST_F(YayinGetir, ThreeOvertakenAttemptsGiveUpBusy) {
  // Every pointer request gets a newer release, and just before each gate a newer
  // trust record appears (as another flow would write it), so every attempt is sent back.
  std::atomic<int> deneme{0};
  std::atomic<bool> bitti{false};
  std::atomic<int> dusus{0};
  // Guards guncel, which the pointer handler replaces and the signature handler reads; the
  // signature must belong to the pointer served last.
  std::mutex yayin_kilidi;
  ImzaliYayin guncel;
  sunucu_.rota("tarvosen.test", std::string(kSonYolu), [&](const destek::IstekKaydi&) {
    const int i = ++deneme;
    std::lock_guard k(yayin_kilidi);
    guncel = yayin_yap(10 * i + 1);
    sunucu_.rota(manifest_yolu(guncel), {destek::Cevap::dosya(guncel.manifest)});
    sunucu_.rota("tarvosen.test", manifest_yolu(guncel) + ".sig",
                 [&, i, imza = guncel.manifest_imzasi](const destek::IstekKaydi&) {
                   const dogrula::Guven ileri{static_cast<std::uint64_t>(10 * i + 5),
                                              std::string(64, 'c'), std::string(64, 'd')};
                   destek::dosya_yaz(yayin::guven_yolu(kok_.yol()),
                                     *yayin::guven_serilestir(ileri));
                   return destek::Cevap::dosya(imza);
                 });
    return destek::Cevap::dosya(guncel.son);
  });
  sunucu_.rota("tarvosen.test", std::string(kSonYolu) + ".sig", [&](const destek::IstekKaydi&) {
    std::lock_guard k(yayin_kilidi);
    return destek::Cevap::dosya(guncel.son_imzasi);
  });
  // Polls the trust record during the whole run and counts each drop of its build, such as a flow
  // writing its 11 over the 15. Reads that fail or find no record are passed over. The loop ends
  // only when bitti is set, so that has to happen before the join.
  std::thread izleyici([&] {
    std::uint64_t en_yuksek = 0;
    while (!bitti) {
      auto g = yayin::guven_oku(kok_.yol());
      if (g && *g) {
        if ((*g)->enYuksekBuild < en_yuksek) ++dusus;
        en_yuksek = std::max(en_yuksek, (*g)->enYuksekBuild);
      }
    }
  });
  auto sonuc = yayin::yayin_getir(baglam());
  bitti = true;
  izleyici.join();
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error().ileti(), "sürüm bilgisinin alınması zaten sürüyor");
  // One pointer request for each attempt: an overtaken flow starts over from the pointer, not from
  // the manifest, and stops after the third.
  EXPECT_EQ(deneme.load(), 3);
  EXPECT_EQ(dusus.load(), 0);
  EXPECT_FALSE(fs::exists(yayin::yayin_klasoru(kok_.yol()) / "yayin.json"));
}

class CevrimdisiYayin : public YayinGetir {
 protected:
  auto al(std::string surum = "1.0.4") {
    // No engine is handed over, so the release has to come from what the root holds. The version
    // argument lets a test play an older launcher on a cache stored by a newer one.
    return yayin::cevrimdisi_yayin_al(kok_.yol(), dn::test_anahtarligi(), "canli", surum,
                                      dn::test_adres_izinleri());
  }
};

TEST_F(CevrimdisiYayin, OnlyAUsableCacheIsTakenAndNothingIsFetched) {
  auto yok = al();
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().ileti(), "oyun-onarim zaten sürüyor");

  const auto y = yayin_yap(12);
  yayinla(y);
  ASSERT_TRUE(yayin::yayin_getir(baglam()).has_value());
  const auto istekler = sunucu_.kayitlar().size();
  const auto sonuc = al();
  const auto& h = hazir(sonuc);
  EXPECT_EQ(h.bilgi.cevrimdisi_nedeni, std::optional<std::string>("açık oyun var"));
  EXPECT_EQ(sunucu_.kayitlar().size(), istekler);

  // The cache is usable, yet a running version that cannot be parsed is an error of its own,
  // because it cannot be compared with the minimum.
  auto bozuk_surum = al("1.0");
  ASSERT_FALSE(bozuk_surum.has_value());
  EXPECT_TRUE(bozuk_surum.error().tur_mu<CekirdekHatasi::Manifest>());

  const auto guven = yayin::guven_yolu(kok_.yol());
  const auto guven_metni = destek::dosya_oku(guven);
  // The record is now ahead of the cached build 12, so the cache counts as outdated. The old text
  // is put back afterwards so that the last check fails for the missing manifest alone.
  destek::dosya_yaz(guven,
                    *yayin::guven_serilestir({20, std::string(64, 'a'), std::string(64, 'b')}));
  EXPECT_EQ(al().error().ileti(), "oyun-onarim zaten sürüyor");
  destek::dosya_yaz(guven, guven_metni);

  fs::remove(yayin::manifest_yolu(kok_.yol(), dn::sha256_hex(y.manifest)));
  EXPECT_EQ(al().error().ileti(), "oyun-onarim zaten sürüyor");
}

TEST_F(CevrimdisiYayin, ALauncherBelowTheMinimumMustUpdate) {
  yayinla(yayin_yap(12, "1.2.0", "1.1.0"));
  // Stored while the launcher was new enough.
  ASSERT_TRUE(yayin::yayin_getir(baglam(6, "1.1.0")).has_value());
  // The store above ran as 1.1.0, which equals the minimum and is accepted. 1.0.4 is below it, so
  // the same cached release is withheld although its files are intact.
  auto sonuc = al("1.0.4");
  ASSERT_TRUE(sonuc.has_value());
  EXPECT_TRUE(std::holds_alternative<yayin::YayinSonucu::LauncherGuncellenmeli>(sonuc->deger));
}

TEST_F(CevrimdisiYayin, AReleaseStoredBetweenTheTwoReadsIsTaken) {
  const auto y12 = yayin_yap(12);
  const auto y13 = yayin_yap(13);
  yayinla(y12);
  ASSERT_TRUE(yayin::yayin_getir(baglam()).has_value());
  // The store of build 13 by another flow, as it would land between the read of the
  // record and the read of the manifest it names: new manifest and record, old gone.
  destek::GeciciKlasor hazirlik;
  {
    yayinla(y13);
    auto b = baglam();
    b.kok = hazirlik.yol();
    ASSERT_TRUE(yayin::yayin_getir(b).has_value());
  }
  const auto eski_manifest = yayin::manifest_yolu(kok_.yol(), dn::sha256_hex(y12.manifest));
  bool degisti = false;
  // At the first file operation on build 12's manifest this hook copies in the other root's
  // release folder and deletes that manifest. The pending read then finds nothing, so the record
  // has to be read again. The degisti flag is set before copying, so the swap happens once and the
  // second round is undisturbed.
  platform::EnjektorKurulumu seam(
      [&](platform::Islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (!degisti && yol == eski_manifest) {
          degisti = true;
          fs::copy(yayin::yayin_klasoru(hazirlik.yol()), yayin::yayin_klasoru(kok_.yol()),
                   fs::copy_options::overwrite_existing | fs::copy_options::recursive);
          fs::remove(eski_manifest);
        }
        return std::nullopt;
      });
  const auto sonuc = al();
  const auto& h = hazir(sonuc);
  // Shows that the first read had chosen build 12, so build 13 came from the repeated one.
  EXPECT_TRUE(degisti);
  EXPECT_EQ(h.bilgi.son.build, 13u);
}

}  // namespace
