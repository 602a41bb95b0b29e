/*
 * Checks the state a shell keeps: how it is loaded, which root errors it records, what a root
 * switch resets and who may use the resulting context. The fixture aims the fake system at a
 * temporary folder, so files, registry values and flags have to be in place before kur() builds
 * the shell and reads them. Most tests then keep the state lock through veri_kilitle and compare
 * fields under it. Time comes from a member that the tests move by hand. The remaining tests cover
 * the order of the queueing lock, the precedence of error texts and the launcher state of a
 * release.
 */
#include "tarvosen/kabuk/kabuk.hpp"

#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace {

namespace fs = std::filesystem;
using kabuk::HataTuru;

// kur() calls this once for the foreground and once for the background downloader.
std::shared_ptr<Indirici> motor() {
  auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
  EXPECT_TRUE(m.has_value());
  return *m;
}

class KabukDurumu : public ::testing::Test {
 protected:
  // Both folders lie in the temporary one, so the default root ends up at varsayilan_kok() and the
  // tests stay out of the real user's data.
  KabukDurumu() {
    sistem_->yerel_veri = klasor_.yol();
    sistem_->kullanici = klasor_.yol();
  }

  // The clock lambda reads simdi_ at the time of the call, so moving simdi_ later also moves the
  // shell's time. It captures the fixture, so the shell must not outlive the test.
  std::shared_ptr<kabuk::Kabuk> kur() {
    auto y =
        kabuk::yapilandirma_olustur(dogrula::deneme::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    return kabuk::kabuk_olustur(sistem_, std::make_shared<destek::SahteKopru>(), std::move(y),
                                motor(), motor(), [this] { return simdi_; });
  }

  fs::path varsayilan_kok() const { return klasor_.yol() / "Tarvosen"; }

  // Declared first and so destroyed last, after the fake system whose paths point into it.
  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  // Starts an hour after the clock's epoch, which keeps it apart from a default time point.
  std::chrono::steady_clock::time_point simdi_{std::chrono::hours(1)};
};

TEST_F(KabukDurumu, ConfigurationOfThisBuild) {
  auto y = kabuk::yapilandirma_olustur(dogrula::deneme::test_anahtarligi(), "1.0.4",
                                       {"https://tarvosen.test/", "https://resources.oyun.test/"});
  EXPECT_EQ(y.kanal, "canli");
  // The launcher address is the first base with dosyalar/launcher/ appended; the asset address
  // below is the second base unchanged.
  EXPECT_EQ(y.launcher_adresi, "https://tarvosen.test/dosyalar/launcher/");
  EXPECT_EQ(y.varlik_adresi, "https://resources.oyun.test/");
  EXPECT_EQ(y.platform, "linux-x64");
  EXPECT_EQ(y.adres_bekleme, std::chrono::seconds(90));
  EXPECT_EQ(y.adres_araligi, std::chrono::seconds(120));
  EXPECT_EQ(y.acilis_bekleme, std::chrono::seconds(60));
  EXPECT_EQ(y.haber_omru, std::chrono::seconds(60));
  ASSERT_TRUE(y.surec_baslatici);
}

TEST_F(KabukDurumu, TheDefaultRootLoadsWithItsSettingsAndTwoContexts) {
  auto kabuk = kur();
  // The lock is held to the end of the test. kok_baglami_al and kok_baglami_iste take the locked
  // data as an argument, so they can be called meanwhile.
  auto veri = kabuk::veri_kilitle(*kabuk);
  ASSERT_TRUE(veri->on_baglam && veri->arka_baglam);
  EXPECT_EQ(veri->on_baglam->kok, varsayilan_kok());
  EXPECT_EQ(veri->on_baglam->indirici, kabuk->on_indirici);
  EXPECT_EQ(veri->arka_baglam->indirici, kabuk->arka_indirici);
  // Separate progress objects keep a background flow from showing up as foreground progress.
  EXPECT_NE(veri->on_baglam->ilerleme, veri->arka_baglam->ilerleme);
  EXPECT_EQ(veri->on_baglam->launcher_adresi, "https://tarvosen.test/dosyalar/launcher/");
  // The first load counts as generation 1; a switch adds one, as the switch test below shows with
  // 2.
  EXPECT_EQ(veri->nesil, 1u);
  EXPECT_FALSE(veri->klasor_iletisi || veri->kok_hatasi);
  EXPECT_FALSE(veri->ayarlar_sifirlandi);
  EXPECT_EQ(kabuk::kok_baglami_iste(*veri).value(), veri->on_baglam);
}

TEST_F(KabukDurumu, AnUnusableSettingsFileGivesTheDefaultsFlagged) {
  // Written before kur(), because the settings are read while the shell is built. Broken JSON
  // costs the player the settings but not the root, so the context must still exist.
  destek::dosya_yaz(ayarlar::ayarlar_yolu(varsayilan_kok()), "{bozuk");
  auto kabuk = kur();
  auto veri = kabuk::veri_kilitle(*kabuk);
  EXPECT_TRUE(veri->ayarlar_sifirlandi);
  EXPECT_EQ(veri->ayarlar, ayarlar::Ayarlar{});
  EXPECT_TRUE(veri->on_baglam);
}

TEST_F(KabukDurumu, AFolderErrorIsTheFolderChoiceTextAnyOtherTheRootError) {
  {
    SCOPED_TRACE("a registered folder whose parent is gone");
    ASSERT_TRUE(
        sistem_->kayit_defteri()
            .deger_yaz("Software\\Tarvosen", "OyunKlasoru", (klasor_ / "yok" / "Tarvosen").string())
            .has_value());
    auto kabuk = kur();
    auto veri = kabuk::veri_kilitle(*kabuk);
    EXPECT_FALSE(veri->on_baglam || veri->arka_baglam);
    EXPECT_EQ(veri->klasor_iletisi, "klasörün üst klasörü yok");
    EXPECT_FALSE(veri->kok_hatasi);
    auto h = kabuk::kok_baglami_al(*veri);
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error(), (kabuk::Hata{"klasörün üst klasörü yok", HataTuru::klasorSecilmeli}));
    // Without this the next block would meet the registered folder again instead of the default
    // root.
    ASSERT_TRUE(
        sistem_->kayit_defteri().deger_sil("Software\\Tarvosen", "OyunKlasoru").has_value());
  }
  {
    SCOPED_TRACE("no folder to put the default root in");
    // With both folders gone there is no place for a default root. Choosing a folder is not the
    // answer offered here, so the text goes to kok_hatasi and the kind is diger.
    sistem_->yerel_veri.reset();
    sistem_->kullanici.reset();
    auto kabuk = kur();
    auto veri = kabuk::veri_kilitle(*kabuk);
    EXPECT_FALSE(veri->on_baglam);
    EXPECT_FALSE(veri->klasor_iletisi);
    EXPECT_EQ(veri->kok_hatasi, "uygulama verisi klasörü (%LOCALAPPDATA%) bulunamadı");
    EXPECT_EQ(kabuk::kok_baglami_al(*veri).error().tur, HataTuru::diger);
    // Restored so that the link case below fails on the link and not on the absent folder.
    sistem_->yerel_veri = klasor_.yol();
    sistem_->kullanici = klasor_.yol();
  }
  {
    SCOPED_TRACE("a link in place of the settings file");
    fs::create_directories(ayarlar::ayarlar_yolu(varsayilan_kok()).parent_path());
    // The link is refused rather than followed, so it makes no difference what its target holds.
    fs::create_symlink("/etc/hostname", ayarlar::ayarlar_yolu(varsayilan_kok()));
    auto kabuk = kur();
    auto veri = kabuk::veri_kilitle(*kabuk);
    EXPECT_FALSE(veri->on_baglam);
    EXPECT_FALSE(veri->klasor_iletisi);
    ASSERT_TRUE(veri->kok_hatasi);
    EXPECT_TRUE(veri->kok_hatasi->starts_with("Oyun klasöründe başka bir yere yönlendiren"));
    EXPECT_EQ(kabuk::kok_baglami_al(*veri).error().tur, HataTuru::diger);
  }
}

TEST_F(KabukDurumu, ASwitchResetsTheRootFieldsAndKeepsTheRest) {
  auto kabuk = kur();
  auto veri = kabuk::veri_kilitle(*kabuk);
  // Holding the old context keeps its memory in use, so the new one cannot get the same address
  // and the pointer comparison stays meaningful.
  const auto eski_on = veri->on_baglam;
  // The fields get values other than their defaults first; otherwise a field the switch forgot
  // would look as if it had been reset.
  veri->yayin = std::make_shared<const kabuk::GecerliYayin>(
      kabuk::GecerliYayin{kabuk::GecerliYayin::Zorunlu{"2.0.0"}});
  veri->yayin_hatasi = "x";
  veri->yayin_suruyor = true;
  veri->adres_zamani = simdi_;
  veri->acilis_durumu = kabuk::AcilisYenilemesi::Basladi;
  veri->son_acma = simdi_;
  veri->varsayilan_set = setler::Set::Yuksek;
  veri->kok_hatasi = "eski";

  destek::GeciciKlasor yeni;
  ayarlar::Ayarlar ay;
  ay.profiller = {"Ali"};
  ay.secili = "Ali";
  kabuk::kok_degistir(*kabuk, *veri, yeni.yol(), ay, true);
  EXPECT_EQ(veri->nesil, 2u);
  ASSERT_TRUE(veri->on_baglam && veri->arka_baglam);
  EXPECT_NE(veri->on_baglam, eski_on);
  EXPECT_EQ(veri->on_baglam->kok, yeni.yol());
  EXPECT_EQ(veri->ayarlar, ay);
  // This is the last argument of kok_degistir passed through: the caller says whether the settings
  // it hands over are replacements for an unusable file.
  EXPECT_TRUE(veri->ayarlar_sifirlandi);
  EXPECT_FALSE(veri->yayin || veri->yayin_hatasi || veri->adres_zamani || veri->kok_hatasi);
  EXPECT_FALSE(veri->yayin_suruyor);
  EXPECT_EQ(veri->acilis_durumu, kabuk::AcilisYenilemesi::Ilk);
  // The time of the last open and the default set do not depend on the root, so they survive the
  // switch.
  EXPECT_EQ(veri->son_acma, simdi_);
  EXPECT_EQ(veri->varsayilan_set, setler::Set::Yuksek);
}

TEST_F(KabukDurumu, ARootJavaCannotReadIsStillSwitchedToButRefusedForPlay) {
  auto kabuk = kur();
  auto veri = kabuk::veri_kilitle(*kabuk);
  destek::GeciciKlasor yeni;
  // Marked before the switch, since kok_degistir fills klasor_iletisi while it builds the context.
  sistem_->java_okuyamaz.insert(yeni.yol());
  kabuk::kok_degistir(*kabuk, *veri, yeni.yol(), {}, false);
  ASSERT_TRUE(veri->on_baglam);
  EXPECT_EQ(veri->on_baglam->kok, yeni.yol());
  ASSERT_TRUE(veri->klasor_iletisi);
  // The same state gives two answers: kok_baglami_al hands out the context despite the folder
  // text, while kok_baglami_iste refuses until another folder is chosen.
  EXPECT_TRUE(kabuk::kok_baglami_al(*veri).has_value());
  auto iste = kabuk::kok_baglami_iste(*veri);
  ASSERT_FALSE(iste.has_value());
  EXPECT_EQ(iste.error(), (kabuk::Hata{*veri->klasor_iletisi, HataTuru::klasorSecilmeli}));
}

TEST(KokBaglamiVer, Precedence) {
  auto baglam = std::make_shared<const akis::KokBaglami>(
      akis::KokBaglami{.kok = "/k", .anahtarlik = dogrula::deneme::test_anahtarligi()});
  // One state of the three fields and what both getters answer. A root error wins over a folder
  // text: "R" with "F" gives "R". With a context, al ignores "F" but iste returns it. With nothing
  // set, both fall back to a general text.
  struct Durum {
    const char* ad;
    bool baglam_var;
    std::optional<std::string> kok_hatasi, klasor_iletisi;
    std::optional<kabuk::Hata> al, iste;  // none: the context
  };
  const kabuk::Hata acilamadi{"Oyun klasörü açılamadı.", HataTuru::diger};
  const std::vector<Durum> durumlar{
      {"nothing", false, {}, {}, acilamadi, acilamadi},
      {"root error",
       false,
       "R",
       {},
       kabuk::Hata{"R", HataTuru::diger},
       kabuk::Hata{"R", HataTuru::diger}},
      {"folder text",
       false,
       {},
       "F",
       kabuk::Hata{"F", HataTuru::klasorSecilmeli},
       kabuk::Hata{"F", HataTuru::klasorSecilmeli}},
      {"both texts", false, "R", "F", kabuk::Hata{"R", HataTuru::diger},
       kabuk::Hata{"R", HataTuru::diger}},
      {"context", true, {}, {}, {}, {}},
      {"context and folder text", true, {}, "F", {}, kabuk::Hata{"F", HataTuru::klasorSecilmeli}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    kabuk::KabukVerisi veri;
    if (d.baglam_var) veri.on_baglam = baglam;
    veri.kok_hatasi = d.kok_hatasi;
    veri.klasor_iletisi = d.klasor_iletisi;
    // Both pairs must have the same type for this braced list to compile, so the two getters have
    // to keep the same return type.
    for (auto [sonuc, beklenen] : {std::pair{kabuk::kok_baglami_al(veri), d.al},
                                   std::pair{kabuk::kok_baglami_iste(veri), d.iste}}) {
      if (beklenen) {
        ASSERT_FALSE(sonuc.has_value());
        EXPECT_EQ(sonuc.error(), *beklenen);
      } else {
        ASSERT_TRUE(sonuc.has_value());
        EXPECT_EQ(*sonuc, baglam);
      }
    }
  }
}

TEST_F(KabukDurumu, AFolderErrorIsKeptAsTheFolderChoiceText) {
  auto kabuk = kur();
  auto h = kabuk::hata_kaydet(*kabuk, CekirdekHatasi::KlasorSecilmeli{"Başka\nklasör."});
  // The line break in the error becomes a space, so the text fits on one line, both in the
  // returned error and in the stored one.
  EXPECT_EQ(h, (kabuk::Hata{"Başka klasör.", HataTuru::klasorSecilmeli}));
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->klasor_iletisi, "Başka klasör.");
  (void)kabuk::hata_kaydet(*kabuk, CekirdekHatasi::Ag{"x"});
  // A network error says nothing about the folder, so the stored folder text must outlive it.
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->klasor_iletisi, "Başka klasör.");
}

// The gap is counted from the last accepted open, and exactly 500 ms is enough. At 999 ms the last
// accepted open was at 500, so 499 ms have passed and it is refused. At 1100 ms it is 600 ms and
// accepted, though the refused try was just 101 ms earlier: a refusal does not restart the wait.
TEST_F(KabukDurumu, OpensAreHalfASecondApart) {
  auto kabuk = kur();
  const auto bas = simdi_;
  EXPECT_TRUE(kabuk::acma_sinirla(*kabuk));
  simdi_ = bas + std::chrono::milliseconds(400);
  EXPECT_FALSE(kabuk::acma_sinirla(*kabuk));
  simdi_ = bas + std::chrono::milliseconds(500);
  EXPECT_TRUE(kabuk::acma_sinirla(*kabuk));
  simdi_ = bas + std::chrono::milliseconds(999);
  EXPECT_FALSE(kabuk::acma_sinirla(*kabuk));
  simdi_ = bas + std::chrono::milliseconds(1'100);
  EXPECT_TRUE(kabuk::acma_sinirla(*kabuk));
}

TEST(SiraliKilit, WaitersAreServedInArrivalOrder) {
  kabuk::SiraliKilit kilit;
  kilit.lock();
  EXPECT_FALSE(kilit.try_lock());
  std::vector<int> sira;
  // Guards the vector apart from the lock under test, so a fault in that lock shows as a wrong
  // order and not as a data race.
  std::mutex sira_kilidi;
  std::vector<std::thread> bekleyenler;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop variable changes while the thread waits. The
    // loop below waits for i + 2 in the queue: the holder, the i earlier waiters and this one.
    bekleyenler.emplace_back([&, i] {
      kilit.lock();
      {
        std::lock_guard k(sira_kilidi);
        sira.push_back(i);
      }
      kilit.unlock();
    });
    // Each waiter queues before the next one starts.
    while (kilit.sirada() != static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
  }
  // Released once the eight threads are queued, so their order is settled before the first one
  // runs.
  kilit.unlock();
  for (auto& t : bekleyenler) t.join();
  EXPECT_EQ(sira, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The queue must be usable again after it has drained.
  EXPECT_TRUE(kilit.try_lock());
  kilit.unlock();
}

TEST(GecerliYayin, LauncherStateOfBothShapes) {
  // A ready release without a launcher version means up to date, one with a version means an
  // update is offered, and the Zorunlu shape means it is required.
  kabuk::GecerliYayin guncel{kabuk::GecerliYayin::Hazir{}};
  kabuk::GecerliYayin var{kabuk::GecerliYayin::Hazir{"1.0.5", {}}};
  kabuk::GecerliYayin zorunlu{kabuk::GecerliYayin::Zorunlu{"2.0.0"}};
  EXPECT_EQ(guncel.launcher_durumu(), yayin::LauncherDurumu::guncel);
  EXPECT_EQ(var.launcher_durumu(), yayin::LauncherDurumu::guncellemeVar);
  EXPECT_EQ(zorunlu.launcher_durumu(), yayin::LauncherDurumu::guncellemeZorunlu);
}

}  // namespace
