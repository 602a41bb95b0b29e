/*
 * Runs the graphics-set command against a shell built on a temporary folder, with a fake system
 * and a fake bridge, and checks both its answer and whether options.txt appears. Each test puts
 * the shell into a state by writing the locked shared data, then calls set_sec. The refusals are
 * met one after another: no release, a launcher that must update, a folder still to be chosen. The
 * rest covers repeated success and the two busy cases, a running game and a held flow slot.
 */
#include "tarvosen/kabuk/set_komutu.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using kabuk::Hata;
using kabuk::HataTuru;

class SetSec : public ::testing::Test {
 protected:
  SetSec() {
    sistem_->yerel_veri = klasor_.yol();
    auto y =
        kabuk::yapilandirma_olustur(dn::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
    kabuk_ =
        kabuk::kabuk_olustur(sistem_, std::make_shared<destek::SahteKopru>(), std::move(y), *m, *m);
  }

  void hazir_koy() {
    yayin::YayinBilgisi bilgi;
    bilgi.son.build = 12;
    bilgi.manifest = dn::ornek_manifest_kaydi(12);
    // Readers share the release as a pointer to const, so it is swapped whole and not edited in
    // place. The lock is a temporary and ends with this statement.
    kabuk::veri_kilitle(*kabuk_)->yayin = std::make_shared<const kabuk::GecerliYayin>(
        kabuk::GecerliYayin{kabuk::GecerliYayin::Hazir{std::nullopt, bilgi}});
  }

  fs::path kok() const { return klasor_.yol() / "Tarvosen"; }
  fs::path secenekler() const { return kok() / "oyun" / "options.txt"; }

  // Declaration order matters: the folder and the system exist before the constructor body uses
  // them, and the shell pointer is released before the folder.
  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
};

TEST_F(SetSec, RefusalsBeforeAnythingIsWritten) {
  auto yok = kabuk::set_sec(*kabuk_, setler::Set::Orta, false);
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error(),
            (Hata{"Sürüm bilgisi henüz alınamadı; biraz sonra yeniden dene.", HataTuru::diger}));

  kabuk::veri_kilitle(*kabuk_)->yayin = std::make_shared<const kabuk::GecerliYayin>(
      kabuk::GecerliYayin{kabuk::GecerliYayin::Zorunlu{"2.0.0"}});
  auto zorunlu = kabuk::set_sec(*kabuk_, setler::Set::Orta, false);
  ASSERT_FALSE(zorunlu.has_value());
  EXPECT_EQ(zorunlu.error(),
            (Hata{"Önce launcher güncellenmeli; grafik ayarları ondan sonra seçilebilir.",
                  HataTuru::guncellenmeli}));

  hazir_koy();
  // The release is ready again by now, so the folder message is what refuses the call, and it
  // comes back word for word.
  kabuk::veri_kilitle(*kabuk_)->klasor_iletisi = "Klasör seç.";
  auto klasor = kabuk::set_sec(*kabuk_, setler::Set::Orta, false);
  ASSERT_FALSE(klasor.has_value());
  EXPECT_EQ(klasor.error(), (Hata{"Klasör seç.", HataTuru::klasorSecilmeli}));
  EXPECT_FALSE(fs::exists(secenekler()));
}

TEST_F(SetSec, AppliesTheSetTwiceAndAnswersTheSnapshot) {
  hazir_koy();
  // The second round runs over the files the first one left, and would be refused as busy if the
  // first had kept its slot.
  for (int i = 0; i < 2; ++i) {
    auto d = kabuk::set_sec(*kabuk_, setler::Set::Yuksek, false);
    ASSERT_TRUE(d.has_value()) << d.error().ileti;
    ASSERT_TRUE(d->set.has_value());
    EXPECT_EQ(d->set->secili, setler::Set::Yuksek);
    EXPECT_FALSE(d->set->maks);
    EXPECT_EQ(d->ilerleme.asama, akis::Asama::bos);
  }
  EXPECT_TRUE(fs::exists(secenekler()));
}

TEST_F(SetSec, BusyWhileAGameRunsOrAnotherFlowHoldsTheRoot) {
  hazir_koy();
  // The fake process and the recorded game carry the same pair, 4242 and 7, so the record counts
  // as a running game.
  sistem_->surec_koy(4242, 7);
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), *sistem_, 4242, 7, "Ali").has_value());
  auto oyun = kabuk::set_sec(*kabuk_, setler::Set::Orta, false);
  ASSERT_FALSE(oyun.has_value());
  EXPECT_EQ(oyun.error(),
            (Hata{"Oyun açık. Bunu yapmak için önce açık oyunları kapat.", HataTuru::mesgul}));
  EXPECT_FALSE(fs::exists(secenekler()));
  // The slot was given back: a following flow is not refused with "açılış".
  auto baglam = kabuk::kilitli_kok_baglami_al(*kabuk_).value();
  auto yuva = akis::akis_baslat(*baglam);
  ASSERT_TRUE(yuva.has_value());

  // With the process ended, the held slot is the remaining reason to refuse, which is why the
  // message differs from the one above.
  sistem_->surec_bitir(4242);
  auto akis = kabuk::set_sec(*kabuk_, setler::Set::Orta, false);  // the slot is still held
  ASSERT_FALSE(akis.has_value());
  EXPECT_EQ(akis.error(), (Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}));
}

}  // namespace
