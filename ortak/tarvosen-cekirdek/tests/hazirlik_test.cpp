// The update pipeline on a generated release served by the test server, with the
// running games faked through the system stand-in and the install run replaced by a
// recorder.

#include "tarvosen/cekirdek/hazirlik.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/guncelleme.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/turev.hpp"
#include "tarvosen/cekirdek/yayin.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;

// Served as the installer's bytes and also used for the sha256 and boyut in the pointer, so all
// three agree whatever text stands here.
constexpr std::string_view kYeniKurulum = "yeni kurulum programı";

// One call of the install run as the recorder saw it. The phase is read during the call, so it
// shows how far the pipeline had come by then.
struct KurulumCagrisi {
  akis::Asama asama;
  std::string manifest_sha256;
  kurulum::KurulumSecenekleri secenekler;
};

// Every file under the root with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> agac(const fs::path& kok) {
  // Keyed by the path relative to the root and sorted, so two snapshots compare equal whatever
  // order the directory walk takes. Directories themselves are not recorded.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> dosyalar;
  for (const auto& g : fs::recursive_directory_iterator(kok)) {
    if (g.is_regular_file()) {
      dosyalar[fs::relative(g.path(), kok).generic_string()] = {destek::dosya_oku(g.path()),
                                                                g.last_write_time()};
    }
  }
  return dosyalar;
}

// A test calls kur() first, directly or through zorunlu_guncelleme(), because the other helpers
// dereference baglam_, which is empty until then. kurulu_yap() and oyun_ac() then shape the root,
// and hazirla() runs the pipeline.
class Hazirlik : public ::testing::Test {
 protected:
  // Serves the release (after `son_duzelt` has edited its pointer) and builds the context.
  void kur(const std::function<void(nlohmann::json&)>& son_duzelt = {}) {
    // The edit changes the pointer's bytes, so the signature is made again after they are written
    // back. The order matters: signing first would leave a signature over the old bytes.
    if (son_duzelt) {
      auto son = nlohmann::json::parse(f_.yayin.son);
      son_duzelt(son);
      f_.yayin.son = dn::json_baytlari(son);
      f_.yayin.son_imzala();
    }
    f_.sun(sunucu_);
    // The pointer as edited, over the one the fixture serves.
    sunucu_.rota("yapimci.test", "/dosyalar/launcher/son.json",
                 {destek::Cevap::dosya(f_.yayin.son)});
    sunucu_.rota("yapimci.test", "/dosyalar/launcher/son.json.sig",
                 {destek::Cevap::dosya(f_.yayin.son_imzasi)});
    baglam_.emplace(f_.baglam(kok_.yol(), destek::test_motoru(sunucu_)));
    // The test and the pipeline share this object, so a process added later through sistem_ is
    // seen by the pipeline as well.
    baglam_->sistem = sistem_;
    // Nothing is started: the program path is noted and a made-up process number returned, which
    // the pipeline takes as a successful launch.
    baglam_->surec_baslatici = std::make_shared<const akis::SurecBaslaticiIslevi>(
        [this](const fs::path& program, const std::vector<std::string>&,
               const platform::Dosya&) -> std::expected<std::uint32_t, hata::GcHatasi> {
          baslatilan_.push_back(program);
          return 4242;
        });
  }

  // A complete install of the release, its derived-files record and its cached release.
  void kurulu_yap() {
    // The release's files go in before turev_denetle is called with the release's digest. The
    // final fetch needs the server still running, and it sends requests, so tests count requests
    // after this helper.
    f_.kurulu_agac_yaz(kok_.yol());
    f_.fabric_dosyalarini_yerlestir(kok_.yol());
    ASSERT_TRUE(turev::turev_denetle(kok_.yol(), f_.manifest_sha256).has_value());
    ASSERT_TRUE(yayin::yayin_getir(*baglam_).has_value());
  }

  void oyun_ac() {
    // The same two numbers go to the fake system and to the game record, so the recorded game
    // matches a process that the fake system knows.
    sistem_->surec_koy(77, 770);
    ASSERT_TRUE(oyunlar::oyun_ekle(kok_.yol(), *sistem_, 77, 770, "Oyuncu").has_value());
  }

  // The release offers 1.0.5 to launcher 1.0.4 and is cached as such; then the running
  // launcher is 1.0.3, below the minimum 1.0.4, fresh or from the cache. The server
  // holds the installer when `sunulur`.
  void zorunlu_guncelleme(bool sunulur) {
    kur([](nlohmann::json& son) {
      son["launcher"] = {{"surum", "1.0.5"},
                         {"enAz", "1.0.4"},
                         {"dosya", "Tarvosen-1.0.5.exe"},
                         {"sha256", dn::sha256_hex(kYeniKurulum)},
                         {"boyut", kYeniKurulum.size()}};
    });
    // Without this route the pointer still names the installer, so the pipeline tries the download
    // and fails there.
    if (sunulur) {
      sunucu_.rota("yapimci.test", "/dosyalar/launcher/Tarvosen-1.0.5.exe",
                   {destek::Cevap::dosya(std::string(kYeniKurulum))});
    }
    ASSERT_TRUE(yayin::yayin_getir(*baglam_).has_value());
    baglam_->surum = "1.0.3";
  }

  // Passes the member kurucu_, so a test can swap the install run by assigning to it before this
  // call.
  std::expected<kurulum::HazirlikSonucu, CekirdekHatasi> hazirla(bool onarim) {
    return kurulum::oyun_hazirla(*baglam_, onarim, kurucu_);
  }

  akis::Asama asama() const { return static_cast<akis::Asama>(baglam_->ilerleme->asama.load()); }

  // Folds a result into one string for comparison: "başarı" for success, the bare label such as
  // "oyun" when something is already running, and the full message for other errors, so an
  // unexpected one is readable in the failure output.
  static std::string etiket(const std::expected<kurulum::HazirlikSonucu, CekirdekHatasi>& s) {
    if (s.has_value()) return "başarı";
    const auto* z = s.error().al<CekirdekHatasi::ZatenSuruyor>();
    return z ? std::string(z->etiket) : s.error().ileti();
  }

  // Returns a reference into the given result, so the caller keeps that result in a local variable
  // first. On an error or a launcher update it records a failure and returns an empty static
  // value, which lets the remaining expectations run without a null access.
  static const kurulum::HazirlikSonucu::Hazir& hazir(
      const std::expected<kurulum::HazirlikSonucu, CekirdekHatasi>& s) {
    static const kurulum::HazirlikSonucu::Hazir bos{};
    if (!s.has_value()) {
      ADD_FAILURE() << s.error().ileti();
      return bos;
    }
    const auto* h = std::get_if<kurulum::HazirlikSonucu::Hazir>(&s->deger);
    if (h == nullptr) ADD_FAILURE() << "launcher update instead of a ready game";
    return h ? *h : bos;
  }

  // Members are destroyed in reverse order, so the context goes before the server and the
  // temporary folder it was built on.
  destek::KurulumFiksturu f_ = destek::kurulum_fiksturu_kur();
  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor kok_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::optional<akis::KokBaglami> baglam_;
  std::vector<fs::path> baslatilan_;
  std::vector<KurulumCagrisi> cagrilar_;
  kurulum::KurulumCalistirici kurucu_ =
      [this](const akis::KokBaglami& b, const std::shared_ptr<Indirici>& indirici,
             const dogrula::Manifest& manifest, const kurulum::KurulumSecenekleri& secenekler,
             std::string_view sha) -> std::expected<kurulum::KurulumSonucu, CekirdekHatasi> {
    // The install run must get the very downloader object of the context, not another one with
    // equal settings.
    EXPECT_EQ(indirici, b.indirici);
    EXPECT_EQ(manifest.build, f_.manifest.at("build").get<std::uint64_t>());
    cagrilar_.push_back({asama(), std::string(sha), secenekler});
    kurulum::KurulumSonucu sonuc;
    // A marker value: 9 in a pipeline result shows that it came from this recorder, while 0 shows
    // that no install run supplied it.
    sonuc.dosya_sayisi = 9;
    return sonuc;
  };
};

TEST_F(Hazirlik, WithoutAGameTheInstallRunGetsTheFreshReleaseAndItsOptions) {
  kur();
  for (const bool onarim : {false, true}) {
    SCOPED_TRACE(onarim);
    // Both rounds use the same fixture, so the calls are cleared to let the count of one hold for
    // each round.
    cagrilar_.clear();
    const auto sonuc = hazirla(onarim);
    const auto& h = hazir(sonuc);
    EXPECT_FALSE(h.oyun_acik);
    EXPECT_EQ(h.kurulum_sonucu.dosya_sayisi, 9u);
    // No offline reason means that the release came from the server.
    EXPECT_FALSE(h.bilgi.cevrimdisi_nedeni.has_value());
    EXPECT_EQ(h.bilgi.manifest_sha256, f_.manifest_sha256);
    ASSERT_EQ(cagrilar_.size(), 1u);
    EXPECT_EQ(cagrilar_[0].asama, akis::Asama::dosyalar);
    EXPECT_EQ(cagrilar_[0].manifest_sha256, f_.manifest_sha256);
    EXPECT_EQ(cagrilar_[0].secenekler,
              (kurulum::KurulumSecenekleri{"windows-x64", std::string(destek::kFiksturVarlikAdresi),
                                           onarim}));
    // The recorder does not move the phase, so it stays where the pipeline set it before the call.
    EXPECT_EQ(asama(), akis::Asama::dosyalar);
  }
}

TEST_F(Hazirlik, AnInstallRunErrorEndsThePipelineUnchanged) {
  kur();
  // Accepts whatever arguments the pipeline passes and fails with a fixed error, which must come
  // back with the same kind and text.
  kurucu_ = [](auto&&...) -> std::expected<kurulum::KurulumSonucu, CekirdekHatasi> {
    return std::unexpected(CekirdekHatasi::OzetTutmadi{"Java kurulumu sonrası doğrulama tutmadı"});
  };
  const auto sonuc = hazirla(false);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(),
            CekirdekHatasi(CekirdekHatasi::OzetTutmadi{"Java kurulumu sonrası doğrulama tutmadı"}));
  EXPECT_EQ(asama(), akis::Asama::dosyalar);
}

TEST_F(Hazirlik, OfflineWithACacheTheGameInstallsAgainstTheCachedReleaseAndKeepsTheReason) {
  kur();
  // Fills the cache while the server is still up. Without this fetch the stopped server would
  // leave no release to install against.
  ASSERT_TRUE(yayin::yayin_getir(*baglam_).has_value());
  sunucu_.durdur();
  const auto sonuc = hazirla(false);
  const auto& h = hazir(sonuc);
  ASSERT_TRUE(h.bilgi.cevrimdisi_nedeni.has_value());
  // A running game also leads to the cached release, with this fixed text as its reason. A
  // different text shows that the failed connection was the cause here.
  EXPECT_NE(*h.bilgi.cevrimdisi_nedeni, "açık oyun var");
  EXPECT_FALSE(h.bilgi.cevrimdisi_nedeni->empty());
  ASSERT_EQ(cagrilar_.size(), 1u);
  EXPECT_EQ(cagrilar_[0].manifest_sha256, f_.manifest_sha256);
}

TEST_F(Hazirlik, RepairWhileAGameRunsIsRefusedBeforeAnyPhase) {
  kur();
  kurulu_yap();
  oyun_ac();
  const auto istekler = sunucu_.kayitlar().size();
  const auto sonuc = hazirla(true);
  EXPECT_EQ(etiket(sonuc), "oyun");
  // The phase is still the initial one, so the refusal came before the pipeline entered a phase,
  // and the unchanged request count shows that nothing was fetched.
  EXPECT_EQ(asama(), akis::Asama::bos);
  EXPECT_EQ(sunucu_.kayitlar().size(), istekler);
}

TEST_F(Hazirlik, AGameRunningAndEverythingIntactFetchesAndWritesNothing) {
  kur();
  kurulu_yap();
  oyun_ac();
  const auto istekler = sunucu_.kayitlar().size();
  // Taken after the whole setup. Modification times are part of the snapshot, so rewriting a file
  // with the same bytes at a later time would also show.
  const auto once = agac(kok_.yol());
  const auto sonuc = hazirla(false);
  const auto& h = hazir(sonuc);
  EXPECT_TRUE(h.oyun_acik);
  EXPECT_EQ(h.bilgi.cevrimdisi_nedeni, "açık oyun var");
  EXPECT_EQ(h.kurulum_sonucu.dosya_sayisi, 0u);
  EXPECT_TRUE(h.kurulum_sonucu.temizlik_sonucu.silinen.empty());
  EXPECT_FALSE(h.kurulum_sonucu.java_kuruldu);
  EXPECT_TRUE(cagrilar_.empty());
  EXPECT_EQ(sunucu_.kayitlar().size(), istekler);
  EXPECT_EQ(agac(kok_.yol()), once);
  EXPECT_EQ(asama(), akis::Asama::dosyalar);
}

TEST_F(Hazirlik, AGameRunningAndTheInstallOffTheReleaseIsRefusedAndLeftAsItIs) {
  struct Durum {
    const char* ad;
    // Puts exactly one thing wrong in an otherwise complete install. A missing or foreign
    // derived-files record must give "oyun-guncelleme", and a changed, missing or extra file must
    // give "oyun-onarim".
    std::function<void(const fs::path& kok, const destek::KurulumFiksturu& f)> boz;
    std::string_view etiket;
  };
  const std::vector<Durum> durumlar{
      {"no derived-files record",
       [](const fs::path& kok, const auto&) { fs::remove(kok / "launcher" / "turev.json"); },
       "oyun-guncelleme"},
      {"record of another release",
       [](const fs::path& kok, const auto&) {
         // 64 characters have the length of a SHA-256 in hex, so this is a well-formed digest that
         // is not the release's.
         ASSERT_TRUE(turev::turev_denetle(kok, std::string(64, 'a')).has_value());
       },
       "oyun-guncelleme"},
      {"one altered mod",
       [](const fs::path& kok, const auto& f) {
         destek::dosya_yaz(kok / f.mod_yollari.at(0), "değişmiş");
       },
       "oyun-onarim"},
      {"a runtime file missing",
       [](const fs::path& kok, const auto& f) { fs::remove(kok / f.runtime_yollari.at(0)); },
       "oyun-onarim"},
      {"a stranger among the managed mods",
       [](const fs::path& kok, const auto&) {
         destek::dosya_yaz(kok / "oyun" / "yonetilen-modlar" / "yabanci.jar", "x");
       },
       "oyun-onarim"},
  };
  kur();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Each round starts from an empty root, so the damage and the game record of the round before
    // do not carry over.
    fs::remove_all(kok_.yol());
    fs::create_directories(kok_.yol());
    kurulu_yap();
    oyun_ac();
    d.boz(kok_.yol(), f_);
    // Taken after the damage, so the comparison below shows that the refused run did not repair it
    // either.
    const auto once = agac(kok_.yol());
    EXPECT_EQ(etiket(hazirla(false)), d.etiket);
    EXPECT_TRUE(cagrilar_.empty());
    EXPECT_EQ(agac(kok_.yol()), once);
    EXPECT_EQ(asama(), akis::Asama::dosyalar);
  }
}

TEST_F(Hazirlik, TheCheckWaitsForNoOtherInstallOnTheRoot) {
  kur();
  kurulu_yap();
  oyun_ac();
  // Held in a local until the end of the test, so the root counts as being installed to while the
  // pipeline runs. The answer must be the label "kurulum", not a wait for the registration to end.
  const auto kayit = kilit::islem_kaydet(kilit::IslemTuru::Kurulum, kok_.yol());
  ASSERT_NE(kayit, nullptr);
  EXPECT_EQ(etiket(hazirla(false)), "kurulum");
}

TEST_F(Hazirlik, AForcedUpdateStartsTheInstallerAlsoWhileAGameRuns) {
  zorunlu_guncelleme(true);
  // The first round, without a game, takes the release from the server. The second takes it from
  // the cache, and the forced update must come out the same.
  for (const bool oyun : {false, true}) {
    SCOPED_TRACE(oyun);
    if (oyun) {
      // The running game takes the cached release, which the first round stored.
      oyun_ac();
    }
    baslatilan_.clear();
    const auto sonuc = hazirla(false);
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    const auto* g = std::get_if<kurulum::HazirlikSonucu::LauncherGuncelleniyor>(&sonuc->deger);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->surum, "1.0.5");
    ASSERT_EQ(baslatilan_.size(), 1u);
    // Compared by name, since the folder lies under a temporary root.
    EXPECT_EQ(baslatilan_[0].filename(), "Tarvosen-1.0.5.exe");
    // A launcher update ends the pipeline before the install run.
    EXPECT_TRUE(cagrilar_.empty());
    EXPECT_EQ(asama(), akis::Asama::launcherGuncellemesi);
  }
}

TEST_F(Hazirlik, AFailingInstallerDownloadCarriesTheDownloadErrorsText) {
  zorunlu_guncelleme(false);
  const auto sonuc = hazirla(false);
  ASSERT_FALSE(sonuc.has_value());
  const auto* l = sonuc.error().al<CekirdekHatasi::LauncherGuncellenmeli>();
  ASSERT_NE(l, nullptr) << sonuc.error().ileti();
  // The same download on its own fails with the text the pipeline carries.
  const auto zorunlu = yayin::yayin_getir(*baglam_);
  // The launcher version is still 1.0.3, so this fetch succeeds but holds the alternative that
  // asks for a launcher update, with the pointer needed to repeat the download by hand.
  ASSERT_TRUE(zorunlu.has_value()) << zorunlu.error().ileti();
  const auto& son = std::get<yayin::YayinSonucu::LauncherGuncellenmeli>(zorunlu->deger).son;
  const auto kendi =
      guncelleme::guncelleme_kur(kok_.yol(), baglam_->indirici, baglam_->surum,
                                 baglam_->launcher_adresi, baglam_->surec_baslatici, son);
  // The pipeline wraps the download error, so its inner text is compared with the complete message
  // of the direct call.
  EXPECT_EQ(l->metin, kendi.error().ileti());
  EXPECT_TRUE(baslatilan_.empty());
}

}  // namespace
