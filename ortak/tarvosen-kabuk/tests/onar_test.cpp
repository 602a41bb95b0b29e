/*
 * Drives the repair command on a test shell made from a fake system and a fake bridge, and checks
 * both its JSON answer and what it leaves on disk. The first two tests bind the shell to an
 * install fixture served by a local server, while the refusal test stays on the shell's own root.
 * State builds up inside a test: a damaged file, a stopped server or a registered game is put on
 * top of what the earlier steps left, so the order of the steps matters. Besides the answer, the
 * tests watch whether a release check follows and whether the phase returns to idle.
 */
#include "tarvosen/kabuk/onar.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"

namespace {

namespace fs = std::filesystem;
using kabuk::Hata;
using kabuk::HataTuru;

class Onar : public ::testing::Test {
 protected:
  // The member initialisers have already built the fakes here. The data folder must be set before
  // the shell is built, because the shell takes its default root from it.
  Onar() {
    sistem_->yerel_veri = klasor_.yol();
    kabuk_ = destek::deneme_kabugu(sistem_, kopru_);
  }

  // The foreground context of the shell becomes one on the install fixture's server.
  void fiksture_bagla() { baglam_ = destek::fiksture_bagla(*kabuk_, f_, sunucu_, kok_.yol()); }

  bool kontrol_istendi() { return destek::yayin_kontrolu_istendi(*kabuk_); }

  destek::KurulumFiksturu f_ = destek::kurulum_fiksturu_kur();
  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor klasor_;
  destek::GeciciKlasor kok_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
  std::shared_ptr<const akis::KokBaglami> baglam_;
};

TEST_F(Onar, RepairsTheInstallAndAnswersOnarildi) {
  fiksture_bagla();
  auto ilk = kabuk::onar(*kabuk_);
  ASSERT_TRUE(ilk.has_value()) << ilk.error().ileti;
  EXPECT_EQ(kabuk::json_yaz(kabuk::sonuc_json(*ilk)), R"({"sonuc":"onarildi","uyarilar":[]})");
  for (const auto& [yol, icerik] : f_.beklenen) {
    ASSERT_EQ(destek::dosya_oku(kok_.yol() / yol), icerik) << yol;
  }
  // Phase 0 is idle; a finished repair must not leave its last phase showing.
  EXPECT_EQ(baglam_->ilerleme->asama.load(), 0);
  EXPECT_TRUE(kontrol_istendi());

  // A damaged mod is fetched again.
  const auto mod = kok_.yol() / f_.mod_yollari.front();
  // Cutting the file to one byte keeps it present but wrong, so a check for mere existence would
  // not notice the damage.
  fs::resize_file(mod, 1);
  auto ikinci = kabuk::onar(*kabuk_);
  ASSERT_TRUE(ikinci.has_value()) << ikinci.error().ileti;
  EXPECT_EQ(destek::dosya_oku(mod), f_.beklenen.at(f_.mod_yollari.front()));
}

TEST_F(Onar, OfflineWithEverythingIntactGivesTheOfflineNotice) {
  fiksture_bagla();
  ASSERT_TRUE(kabuk::onar(*kabuk_).has_value());
  // The first repair has to succeed while the server is up: the offline answer rests on the
  // release and files it left behind.
  sunucu_.durdur();
  auto sonuc = kabuk::onar(*kabuk_);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  EXPECT_EQ(
      kabuk::json_yaz(kabuk::sonuc_json(*sonuc)),
      R"({"sonuc":"onarildi","uyarilar":["İnternete ulaşılamadı; dosyalar son indirilen sürüme göre kontrol edildi."]})");
}

TEST_F(Onar, RefusalsAndWhenTheReleaseCheckFollows) {
  // No usable root: its refusal, and no release check.
  kabuk::veri_kilitle(*kabuk_)->klasor_iletisi = "Klasör seç.";
  auto klasor = kabuk::onar(*kabuk_);
  ASSERT_FALSE(klasor.has_value());
  EXPECT_EQ(klasor.error(), (Hata{"Klasör seç.", HataTuru::klasorSecilmeli}));
  EXPECT_TRUE(destek::yayin_kontrolu_yok(*kabuk_));
  // Without this reset the next calls would get the folder refusal again and never reach the
  // running game.
  kabuk::veri_kilitle(*kabuk_)->klasor_iletisi.reset();

  // A game started by the launcher runs: "oyun", nothing touched, a release check.
  const auto kok = kabuk::kilitli_kok_baglami_al(*kabuk_).value()->kok;
  sistem_->surec_koy(4242, 7);
  // The process is put in the fake system first, and the game is registered with the same pair
  // 4242 and 7.
  ASSERT_TRUE(oyunlar::oyun_ekle(kok, *sistem_, 4242, 7, "Ali").has_value());
  auto oyun = kabuk::onar(*kabuk_);
  ASSERT_FALSE(oyun.has_value());
  EXPECT_EQ(oyun.error(),
            (Hata{"Oyun açık. Bunu yapmak için önce açık oyunları kapat.", HataTuru::mesgul}));
  EXPECT_TRUE(kontrol_istendi());
  EXPECT_FALSE(fs::exists(kok / "oyun" / "mods"));

  // Another flow holds the root.
  sistem_->surec_bitir(4242);
  auto baglam = kabuk::kilitli_kok_baglami_al(*kabuk_).value();
  // The slot stays held by this variable until the test ends, so the repair below meets a busy
  // root.
  auto yuva = akis::akis_baslat(*baglam);
  ASSERT_TRUE(yuva.has_value());
  auto mesgul = kabuk::onar(*kabuk_);
  ASSERT_FALSE(mesgul.has_value());
  EXPECT_EQ(mesgul.error(), (Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}));
}

}  // namespace
