/*
 * Runs the launcher's self-update against a local server that serves signed releases. yayinla()
 * puts a release on the server, launcher_guncelle fetches it and either answers that the launcher
 * is current or starts the installer and asks the bridge for a delayed close. The shell's own
 * release step is replaced by one that fails, so an error in yayin_hatasi is the sign that a
 * follow-up check ran. That check runs in the background, so tests wait for it before they look or
 * end.
 */
#include "tarvosen/kabuk/launcher_guncelle.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/yayin.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using namespace std::chrono_literals;
using kabuk::Hata;
using kabuk::HataTuru;

// The stand-in installer the core's tests build.
const std::string& kurulum_taklidi() {
  // Read once and kept for later calls. A file that cannot be opened gives an empty string, which
  // yayinla() turns into a failure.
  static const std::string icerik = [] {
    const auto yol = fs::path(TARVOSEN_DERLEME_KLASORU).parent_path() / "tarvosen-cekirdek" /
                     "tarvosen_kurulum_taklidi";
    std::ifstream g(yol, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(g), std::istreambuf_iterator<char>());
  }();
  return icerik;
}

class LauncherGuncelle : public ::testing::Test {
 protected:
  LauncherGuncelle() : sunucu_({"tarvosen.test"}) {
    sistem_->yerel_veri = klasor_.yol();
    auto ayar = indirici::on_plan_ayarlari();
    // Retry delays of a few milliseconds keep the tests that meet network errors short.
    ayar.bekleme_tabani = 1ms;
    ayar.bekleme_tavani = 5ms;
    auto motor = destek::test_motoru(sunucu_, ayar, dn::test_adres_izinleri());
    auto y =
        kabuk::yapilandirma_olustur(dn::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    kabuk_ = kabuk::kabuk_olustur(sistem_, kopru_, std::move(y), motor, motor);
    // Fails without touching the server, so a follow-up check does not add to the request counts.
    kabuk_->yayin_adimi =
        [](const akis::KokBaglami&) -> std::expected<yayin::YayinSonucu, CekirdekHatasi> {
      return std::unexpected(CekirdekHatasi::Ag{"deneme"});
    };
  }

  // Returns void because it uses ASSERT, which leaves the function with a plain return.
  void yayinla(std::string surum) {
    ASSERT_FALSE(kurulum_taklidi().empty());
    // The launcher fields are changed through the callback; edits to y.son afterwards would no
    // longer match y.son_imzasi. Hash and size are those of the bytes served below, so the
    // download can be verified.
    const auto y = dn::yayin_olustur(dn::ornek_manifest(12), [&](nlohmann::json& son) {
      son["launcher"]["surum"] = surum;
      son["launcher"]["dosya"] = "Tarvosen-" + surum + ".exe";
      son["launcher"]["sha256"] = dn::sha256_hex(kurulum_taklidi());
      son["launcher"]["boyut"] = kurulum_taklidi().size();
    });
    sunucu_.rota("/dosyalar/launcher/son.json", {destek::Cevap::dosya(y.son)});
    sunucu_.rota("/dosyalar/launcher/son.json.sig", {destek::Cevap::dosya(y.son_imzasi)});
    sunucu_.rota("/dosyalar/launcher/Tarvosen-" + surum + ".exe",
                 {destek::Cevap::dosya(kurulum_taklidi())});
  }

  void kontrol_bitene_kadar() { static_cast<void>(destek::yayin_kontrolu_bitene_kadar(*kabuk_)); }

  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  // Declared last and so released first, while the server and the folder it uses still exist.
  std::shared_ptr<kabuk::Kabuk> kabuk_;
};

TEST_F(LauncherGuncelle, UpToDateAnswersGuncelAndAsksForACheck) {
  yayinla("1.0.4");
  auto sonuc = kabuk::launcher_guncelle(*kabuk_);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  EXPECT_EQ(kabuk::json_yaz(kabuk::sonuc_json(*sonuc)), R"({"sonuc":"guncel"})");
  // The offered version equals the running 1.0.4, so the installer must not be downloaded.
  EXPECT_EQ(sunucu_.istek_sayisi("/dosyalar/launcher/Tarvosen-1.0.4.exe"), 0u);
  kontrol_bitene_kadar();
  EXPECT_TRUE(kabuk::veri_kilitle(*kabuk_)->yayin_hatasi.has_value());  // the check ran
  EXPECT_EQ(kopru_->gecikmeli_kapatma_sayisi(), 0);
}

TEST_F(LauncherGuncelle, ANewerLauncherIsInstalledEvenWhileAFolderIsToBeChosen) {
  yayinla("1.0.5");
  // The context stays in place, so an update is still possible: it must not wait for the folder
  // choice, which stops only play.
  kabuk::veri_kilitle(*kabuk_)->klasor_iletisi = "Klasör seç.";
  auto sonuc = kabuk::launcher_guncelle(*kabuk_);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  EXPECT_EQ(kabuk::json_yaz(kabuk::sonuc_json(*sonuc)),
            R"({"sonuc":"launcherGuncelleniyor","surum":"1.0.5"})");
  EXPECT_EQ(kopru_->gecikmeli_kapatma_sayisi(), 1);
  auto v = kabuk::veri_kilitle(*kabuk_);
  EXPECT_FALSE(v->yayin_suruyor);  // no check after the hand-over
  // The stage is back at zero, so the update has let go of the root.
  EXPECT_EQ(v->on_baglam->ilerleme->asama.load(), 0);
  const auto kayit = klasorler::launcher_klasoru(v->on_baglam->kok) / "guncelleme" / "kayit.txt";
  // The installer runs as a process of its own and may write after the call has returned, hence up
  // to 500 looks 10 ms apart, about five seconds.
  for (int i = 0; i < 500 && !fs::exists(kayit); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(kayit));
}

TEST_F(LauncherGuncelle, OfflineIsTheNetworkErrorEvenWithACache) {
  // A verified release in the cache first.
  const auto y = dn::yayin_olustur(dn::ornek_manifest(12));
  // The manifest is served under the hash of its own contents.
  const std::string m = "/dosyalar/launcher/manifest/" + dn::sha256_hex(y.manifest) + ".json";
  sunucu_.rota("/dosyalar/launcher/son.json", {destek::Cevap::dosya(y.son)});
  sunucu_.rota("/dosyalar/launcher/son.json.sig", {destek::Cevap::dosya(y.son_imzasi)});
  sunucu_.rota(m, {destek::Cevap::dosya(y.manifest)});
  sunucu_.rota(m + ".sig", {destek::Cevap::dosya(y.manifest_imzasi)});
  // Fetched directly while the server is up, which fills the cache. An update needs a fresh
  // answer, so after durdur() the cached release must not hide the network error.
  ASSERT_TRUE(yayin::yayin_getir(*kabuk::kilitli_kok_baglami_al(*kabuk_).value()).has_value());
  sunucu_.durdur();
  auto sonuc = kabuk::launcher_guncelle(*kabuk_);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error().tur, HataTuru::ag);
  EXPECT_TRUE(sonuc.error().ileti.starts_with("İnternete ulaşılamadı."));
  kontrol_bitene_kadar();
}

TEST_F(LauncherGuncelle, ABusyRootAndNoRoot) {
  yayinla("1.0.5");
  auto baglam = kabuk::kilitli_kok_baglami_al(*kabuk_).value();
  {
    // The slot holds the root until the end of this block, so the case without a root below does
    // not meet a busy one.
    auto yuva = akis::akis_baslat(*baglam);
    ASSERT_TRUE(yuva.has_value());
    auto mesgul = kabuk::launcher_guncelle(*kabuk_);
    ASSERT_FALSE(mesgul.has_value());
    EXPECT_EQ(mesgul.error(),
              (Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}));
    // Lets the check end before the contexts are taken away.
    kontrol_bitene_kadar();
  }
  {
    // In a block of its own, so the state lock is released before launcher_guncelle runs.
    auto v = kabuk::veri_kilitle(*kabuk_);
    v->on_baglam.reset();
    v->arka_baglam.reset();
  }
  auto yok = kabuk::launcher_guncelle(*kabuk_);
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error(), (Hata{"Oyun klasörü açılamadı.", HataTuru::diger}));
  // Neither refusal reached the network: both the busy root and the absent one are noticed before
  // the first request.
  EXPECT_EQ(sunucu_.istek_sayisi("/dosyalar/launcher/son.json"), 0u);
}

}  // namespace
