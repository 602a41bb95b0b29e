/*
 * Follows a folder choice from the picker to the new root: settings file, registry value, context
 * switch and the release check after it. A choice is accepted only while one is needed, so the
 * tests begin from kok_yokken, which has no root, or from java_okuyamazken, which has a loaded
 * root that is refused for play. Commands that must change nothing are checked by comparing an Iz
 * taken before with one taken after. Where order between threads matters, the picker, a settings
 * write or the release step is held until the test lets it go.
 */
#include "tarvosen/kabuk/klasor_secimi.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/yazma_mandali.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kok_secimi.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/kabuk/profil_komutlari.hpp"

namespace {

namespace fs = std::filesystem;
using kabuk::Hata;
using kabuk::HataTuru;
using Cevap = std::expected<kabuk::Durum, Hata>;

ayarlar::Ayarlar adlarla(std::vector<std::string> adlar, std::optional<std::string> secili) {
  ayarlar::Ayarlar a;
  a.profiller = std::move(adlar);
  a.secili = std::move(secili);
  return a;
}

// A release step held until the test answers it.
class TutulanAdim {
 public:
  // Records the root and wakes baslayana_kadar before it blocks. The wait gives up the mutex, so
  // the test can still call koklar() and cevapla(). The answer is kept, so a later call returns it
  // at once.
  std::expected<yayin::YayinSonucu, CekirdekHatasi> operator()(const akis::KokBaglami& baglam) {
    std::unique_lock k(m_);
    koklar_.push_back(baglam.kok);
    cv_.notify_all();
    cv_.wait(k, [&] { return cevap_.has_value(); });
    return *cevap_;
  }
  // Looks at the recorded roots and not at the signal, so a step that began before this call
  // counts too. After ten seconds it returns false, which fails the test instead of hanging it.
  bool baslayana_kadar() {
    std::unique_lock k(m_);
    return cv_.wait_for(k, std::chrono::seconds(10), [&] { return !koklar_.empty(); });
  }
  std::vector<fs::path> koklar() {
    std::lock_guard k(m_);
    return koklar_;
  }
  // A test that lets the step start has to call this, or the thread running the step stays
  // blocked.
  void cevapla(std::expected<yayin::YayinSonucu, CekirdekHatasi> c) {
    std::lock_guard k(m_);
    cevap_ = std::move(c);
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<fs::path> koklar_;
  // The outer optional means "not answered yet", which keeps that state apart from an answer that
  // is an error.
  std::optional<std::expected<yayin::YayinSonucu, CekirdekHatasi>> cevap_;
};

class KlasorSecimi : public ::testing::Test {
 protected:
  KlasorSecimi() {
    sistem_->yerel_veri = klasor_.yol();
    sistem_->kullanici = klasor_.yol();
    // The picked folder has to exist; the Tarvosen folder inside it does not, so tests can see
    // whether a command made it.
    fs::create_directory(secilen());
  }

  // A registered folder whose parent is gone: no root, a folder must be chosen.
  std::shared_ptr<kabuk::Kabuk> kok_yokken() {
    EXPECT_TRUE(kayit_yaz((klasor_ / "yok" / "Tarvosen").string()));
    return destek::deneme_kabugu(sistem_, kopru_);
  }
  // The default root loaded with these settings, but a path Java cannot read: a
  // context, and a folder must be chosen.
  std::shared_ptr<kabuk::Kabuk> java_okuyamazken(const ayarlar::Ayarlar& ayarlar) {
    // The file and the Java flag both have to be in place before the shell is built, because
    // loading the root reads them.
    destek::dosya_yaz(ayarlar::ayarlar_yolu(varsayilan_kok()), ayarlar::ayarlar_metni(ayarlar));
    sistem_->java_okuyamaz.insert(varsayilan_kok());
    auto kabuk = destek::deneme_kabugu(sistem_, kopru_);
    EXPECT_TRUE(kabuk::veri_kilitle(*kabuk)->on_baglam);
    return kabuk;
  }

  // Uses the key and value names of kok_secimi itself, so the tests and the root lookup meet at
  // the same registry entry.
  bool kayit_yaz(const std::string& metin) {
    return sistem_->kayit_defteri()
        .deger_yaz(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri, metin)
        .has_value();
  }
  // None means the value is absent. A failed read throws from value(), so it cannot pass for an
  // absent one.
  std::optional<std::string> kayitli() {
    return sistem_->kayit_defteri()
        .deger_oku(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri)
        .value();
  }

  fs::path varsayilan_kok() const { return klasor_.yol() / "Tarvosen"; }
  // The folder the player picks (D:\Oyunlar on Windows) and the root made of it.
  fs::path secilen() const { return klasor_.yol() / "Oyunlar"; }
  fs::path yeni_kok() const { return secilen() / "Tarvosen"; }

  // What the test compares before and after a command that must change nothing.
  struct Iz {
    std::uint64_t nesil;
    std::optional<std::string> klasor_iletisi;
    // Compared as a pointer, so a context rebuilt for the same path counts as a change.
    std::shared_ptr<const akis::KokBaglami> on_baglam;
    ayarlar::Ayarlar ayarlar;
    std::optional<std::string> kayit;
    bool operator==(const Iz&) const = default;
  };
  // Takes the state lock itself, so the caller must not be holding it. The registry value is read
  // under the same lock.
  Iz iz(kabuk::Kabuk& kabuk) {
    auto veri = kabuk::veri_kilitle(kabuk);
    return {veri->nesil, veri->klasor_iletisi, veri->on_baglam, veri->ayarlar, kayitli()};
  }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
};

TEST_F(KlasorSecimi, WithAUsableRootNoChoiceIsNeededAndNoPickerOpens) {
  auto kabuk = destek::deneme_kabugu(sistem_, kopru_);
  auto cevap = kabuk::klasor_sec(*kabuk);
  ASSERT_FALSE(cevap.has_value());
  // The kind is gecersiz and not mesgul: waiting would not help, since the root works.
  EXPECT_EQ(cevap.error(),
            (Hata{"Oyun klasörünü değiştirmek şu anda gerekmiyor.", HataTuru::gecersiz}));
  EXPECT_EQ(kopru_->secici_acilma_sayisi(), 0);
}

TEST_F(KlasorSecimi, ACancelAnswersTheUnchangedSnapshot) {
  auto kabuk = kok_yokken();
  const Iz once = iz(*kabuk);
  // An empty answer stands for a player who closes the picker without choosing.
  kopru_->klasor_cevabi_ekle(std::nullopt);
  auto cevap = kabuk::klasor_sec(*kabuk);
  ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
  // A cancel is a success, and its snapshot still carries the folder text, so the player is asked
  // again.
  EXPECT_EQ(cevap->klasorSecilmeli, once.klasor_iletisi);
  EXPECT_EQ(kopru_->secici_acilma_sayisi(), 1);
  EXPECT_EQ(iz(*kabuk), once);
  EXPECT_FALSE(fs::exists(yeni_kok()));
}

TEST_F(KlasorSecimi, ANewFolderGetsTheNamesAsTheyAreWhenThePickerCloses) {
  auto kabuk = java_okuyamazken(adlarla({"Ali", "Veli"}, "Veli"));
  const std::uint64_t nesil = kabuk::veri_kilitle(*kabuk)->nesil;
  // The picker is held before the command starts; otherwise it could close before the names below
  // are changed.
  kopru_->seciciyi_tut();
  kopru_->klasor_cevabi_ekle(secilen());
  std::optional<Cevap> cevap;
  // klasor_sec blocks until the picker answers, so it needs a thread of its own while the test
  // acts.
  std::thread komut([&] { cevap = kabuk::klasor_sec(*kabuk); });
  ASSERT_TRUE(kopru_->secici_acilana_kadar(1));
  // Only a root reload could touch the settings now; the choice carries what is there
  // once the picker has closed.
  kabuk::veri_kilitle(*kabuk)->ayarlar = adlarla({"Ali", "Veli", "Can"}, "Can");
  kopru_->seciciyi_birak();
  // Joined before cevap is read, as the thread writes it.
  komut.join();

  // Had the names been copied before the picker opened, "Can" would be missing and "Veli" would
  // still be selected.
  const ayarlar::Ayarlar beklenen = adlarla({"Ali", "Veli", "Can"}, "Can");
  ASSERT_TRUE(cevap && cevap->has_value()) << (*cevap).error().ileti;
  EXPECT_EQ((*cevap)->profiller, beklenen.profiller);
  EXPECT_EQ((*cevap)->secili, "Can");
  EXPECT_FALSE((*cevap)->klasorSecilmeli);
  EXPECT_FALSE((*cevap)->ayarlarSifirlandi);
  EXPECT_EQ(ayarlar::ayarlar_oku(yeni_kok()).value(), (ayarlar::OkunanAyarlar{beklenen, false}));
  EXPECT_EQ(kayitli(), yeni_kok().string());
  auto veri = kabuk::veri_kilitle(*kabuk);
  ASSERT_TRUE(veri->on_baglam && veri->arka_baglam);
  EXPECT_EQ(veri->on_baglam->kok, yeni_kok());
  // One more than before: a choice is a single switch, with no reload in between.
  EXPECT_EQ(veri->nesil, nesil + 1);
}

TEST_F(KlasorSecimi, SettingsAlreadyInTheFolderAreAdoptedUntouched) {
  // The old root holds "Ali" in both cases, so "Ali" in the answer would mean that the names were
  // carried over an existing file.
  struct Durum {
    const char* ad;
    std::string icerik;
    ayarlar::Ayarlar beklenen;
    bool sifirlandi;
  };
  const std::vector<Durum> durumlar{
      {"a usable file", ayarlar::ayarlar_metni(adlarla({"Zeynep"}, "Zeynep")),
       adlarla({"Zeynep"}, "Zeynep"), false},
      {"an unusable file", "{bozuk", ayarlar::Ayarlar{}, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    destek::dosya_yaz(ayarlar::ayarlar_yolu(yeni_kok()), d.icerik);
    auto kabuk = java_okuyamazken(adlarla({"Ali"}, "Ali"));
    kopru_->klasor_cevabi_ekle(secilen());
    auto cevap = kabuk::klasor_sec(*kabuk);
    ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
    EXPECT_EQ(cevap->profiller, d.beklenen.profiller);
    EXPECT_EQ(cevap->secili, d.beklenen.secili);
    EXPECT_EQ(cevap->ayarlarSifirlandi, d.sifirlandi);
    EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar, d.beklenen);
    // The file keeps its exact contents, even when it cannot be parsed: the defaults live in
    // memory and the player's file is not overwritten.
    EXPECT_EQ(destek::dosya_oku(ayarlar::ayarlar_yolu(yeni_kok())), d.icerik);
    // The choice registered the new root. Unless that is undone, the shell of the next case would
    // open it instead of the default root.
    ASSERT_TRUE(sistem_->kayit_defteri()
                    .deger_sil(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri)
                    .has_value());
  }
}

TEST_F(KlasorSecimi, AFailedPreparationChangesNoStateAndLeavesNoSettingsFileItMade) {
  struct Durum {
    const char* ad;
    std::optional<std::string> var_olan;  // a settings file already in the chosen place
    bool kayit_bozuk;
    bool klasor_yerine_dosya;
    std::string ileti_basi;
  };
  const std::vector<Durum> durumlar{
      {"the registry write fails", std::nullopt, true, false, "seçim kaydedilemedi: "},
      {"the registry write fails, the file was there",
       ayarlar::ayarlar_metni(adlarla({"Zeynep"}, "Zeynep")), true, false, "seçim kaydedilemedi: "},
      {"a file in place of the chosen folder", std::nullopt, false, true, ""},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Removes what the previous case left, including a plain file standing where the folder should
    // be.
    fs::remove_all(secilen());
    if (d.klasor_yerine_dosya) {
      destek::dosya_yaz(secilen(), "x");
    } else {
      fs::create_directory(secilen());
    }
    if (d.var_olan) destek::dosya_yaz(ayarlar::ayarlar_yolu(yeni_kok()), *d.var_olan);
    auto kabuk = kok_yokken();
    const Iz once = iz(*kabuk);
    // Installed after kok_yokken(), which writes the registry itself and would fail otherwise.
    // Reads still work, so iz() can be taken with the injector in place.
    sistem_->defter.enjektor_kur([&d](destek::KayitIslemi islem, std::string_view,
                                      std::string_view) -> std::optional<hata::GcHatasi> {
      if (d.kayit_bozuk && islem == destek::KayitIslemi::Yaz) {
        return hata::GcHatasi::aciklamali("erişim engellendi");
      }
      return std::nullopt;
    });
    kopru_->klasor_cevabi_ekle(secilen());
    auto cevap = kabuk::klasor_sec(*kabuk);
    // Removed before the checks and before the next case; the lambda refers to d, which ends with
    // this iteration.
    sistem_->defter.enjektor_kur(nullptr);

    ASSERT_FALSE(cevap.has_value());
    EXPECT_EQ(cevap.error().tur, HataTuru::klasorSecilmeli);
    EXPECT_TRUE(cevap.error().ileti.starts_with(d.ileti_basi)) << cevap.error().ileti;
    EXPECT_FALSE(cevap.error().ileti.empty());
    // The Iz includes the registry value, so the earlier registration must still be there after
    // the failure.
    EXPECT_EQ(iz(*kabuk), once);
    const fs::path dosya = ayarlar::ayarlar_yolu(yeni_kok());
    if (d.var_olan) {
      // A file that was there before is not the command's to clean up, so the rollback may remove
      // only one it created.
      EXPECT_EQ(destek::dosya_oku(dosya), *d.var_olan);
    } else {
      // symlink_status does not follow links, so a dangling link left behind would be noticed.
      // Where the parent is a plain file, it reports the path as not found.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dosya)));
    }
  }
}

TEST_F(KlasorSecimi, AFlowOrARunningGameRefusesBeforeThePickerOpens) {
  struct Durum {
    const char* ad;
    bool akis;
    bool oyun;
    Hata beklenen;
  };
  const std::vector<Durum> durumlar{
      {"a flow on the root", true, false,
       Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}},
      {"a game the launcher started", false, true,
       Hata{"Oyun açık. Bunu yapmak için önce açık oyunları kapat.", HataTuru::mesgul}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto kabuk = java_okuyamazken(adlarla({"Ali"}, "Ali"));
    auto baglam = kabuk::veri_kilitle(*kabuk)->on_baglam;
    // Setting the stage by hand makes the root look busy without running a flow.
    if (d.akis) baglam->ilerleme->asama = static_cast<std::uint8_t>(akis::Asama::dosyalar);
    if (d.oyun) {
      // The process is put in the fake system with the same two numbers that are recorded for the
      // game, so the record matches a running process.
      sistem_->surec_koy(4242, 77);
      ASSERT_TRUE(oyunlar::oyun_ekle(varsayilan_kok(), *sistem_, 4242, 77, "Ali").has_value());
    }
    kopru_->klasor_cevabi_ekle(secilen());
    const Iz once = iz(*kabuk);
    auto cevap = kabuk::klasor_sec(*kabuk);
    ASSERT_FALSE(cevap.has_value());
    EXPECT_EQ(cevap.error(), d.beklenen);
    // Refusing first spares the player from picking a folder that would then be turned down.
    EXPECT_EQ(kopru_->secici_acilma_sayisi(), 0);
    EXPECT_EQ(iz(*kabuk), once);
    // Ends the game so that it does not make the next shell on this root busy.
    sistem_->surec_bitir(4242);
  }
}

TEST_F(KlasorSecimi, WhileThePickerIsOpenASecondChoiceIsRefusedAndANameChangeWaits) {
  auto kabuk = kok_yokken();
  kopru_->seciciyi_tut();
  kopru_->klasor_cevabi_ekle(secilen());
  std::optional<Cevap> secim, ekleme;
  std::thread birinci([&] { secim = kabuk::klasor_sec(*kabuk); });
  ASSERT_TRUE(kopru_->secici_acilana_kadar(1));

  // Called on the test's own thread while the picker is held: it has to return at once, because
  // waiting here would block the test for good.
  auto ikinci = kabuk::klasor_sec(*kabuk);
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_EQ(ikinci.error(), (Hata{"Klasör seçimi zaten sürüyor.", HataTuru::mesgul}));
  EXPECT_EQ(kopru_->secici_acilma_sayisi(), 1);

  // Unlike a second choice, a name change queues for the lock. The loop below waits for 2 in the
  // queue, the choice that holds it and this change, before the picker is let go.
  std::thread ad([&] { ekleme = kabuk::profil_ekle(*kabuk, "Ali"); });
  while (kabuk->islem_kilidi.sirada() != 2) std::this_thread::yield();
  kopru_->seciciyi_birak();
  birinci.join();
  ad.join();

  ASSERT_TRUE(secim && secim->has_value()) << (*secim).error().ileti;
  // The name change ran after the switch, so it went to the new root.
  ASSERT_TRUE(ekleme && ekleme->has_value()) << (*ekleme).error().ileti;
  EXPECT_EQ((*ekleme)->profiller, std::vector<std::string>{"Ali"});
  EXPECT_EQ(ayarlar::ayarlar_oku(yeni_kok()).value().ayarlar, adlarla({"Ali"}, "Ali"));
}

TEST_F(KlasorSecimi, WhileANameChangeIsWrittenAChoiceIsRefused) {
  auto kabuk = java_okuyamazken(adlarla({}, std::nullopt));
  // Holds the write in the launcher folder of the default root, so the name change stays
  // unfinished with the lock taken.
  destek::YazmaMandali mandal(klasorler::launcher_klasoru(varsayilan_kok()));
  std::thread ad([&] { EXPECT_TRUE(kabuk::profil_ekle(*kabuk, "Ali")); });
  ASSERT_TRUE(mandal.tutulana_kadar());
  auto cevap = kabuk::klasor_sec(*kabuk);
  // The write is released and the thread joined before the assertions, because a failed ASSERT
  // leaves the function and destroying a joinable thread ends the program.
  mandal.birak();
  ad.join();
  ASSERT_FALSE(cevap.has_value());
  EXPECT_EQ(cevap.error(), (Hata{"Klasör seçimi zaten sürüyor.", HataTuru::mesgul}));
  EXPECT_EQ(kopru_->secici_acilma_sayisi(), 0);
}

TEST_F(KlasorSecimi, APickerThatBreaksIsAFailedTaskAndFreesTheLock) {
  auto kabuk = kok_yokken();
  const Iz once = iz(*kabuk);
  // The picker fails with this text, which must come back as the detail of a general error and not
  // bring the shell down.
  kopru_->secici_hatasi_kur("pencere yok");
  auto cevap = kabuk::klasor_sec(*kabuk);
  ASSERT_FALSE(cevap.has_value());
  EXPECT_EQ(cevap.error(),
            (Hata{"Beklenmeyen bir hata oluştu. (Ayrıntı: arka plan görevi çöktü: pencere yok)",
                  HataTuru::diger}));
  EXPECT_EQ(iz(*kabuk), once);
  // The lock can be taken again, so the failure did not block later choices and name changes. It
  // is given back right away.
  EXPECT_TRUE(kabuk->islem_kilidi.try_lock());
  kabuk->islem_kilidi.unlock();
}

TEST_F(KlasorSecimi, AfterASwitchAReleaseCheckRunsAndNoReleaseShowsUntilItEnds) {
  auto kabuk = kok_yokken();
  auto adim = std::make_shared<TutulanAdim>();
  // Replaced before the choice, which starts the check. The lambda shares ownership of the step,
  // so the step lives as long as the shell can call it.
  kabuk->yayin_adimi = [adim](const akis::KokBaglami& b) { return (*adim)(b); };
  kopru_->klasor_cevabi_ekle(secilen());
  auto cevap = kabuk::klasor_sec(*kabuk);
  ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
  // The choice has answered although the step is still held, so the check runs beside the command
  // and neither a release nor an error is shown yet.
  EXPECT_FALSE(cevap->yayin);
  EXPECT_FALSE(cevap->yayinHatasi);
  ASSERT_TRUE(adim->baslayana_kadar());
  EXPECT_EQ(adim->koklar(), std::vector<fs::path>{yeni_kok()});
  EXPECT_TRUE(kabuk::veri_kilitle(*kabuk)->yayin_suruyor);

  // The answer has to come before the wait below, since the check cannot end while its step is
  // held.
  adim->cevapla(std::unexpected(CekirdekHatasi::Ag{"ağ yok"}));
  static_cast<void>(destek::yayin_kontrolu_bitene_kadar(*kabuk));
  auto veri = kabuk::veri_kilitle(*kabuk);
  EXPECT_FALSE(veri->yayin_suruyor);
  EXPECT_TRUE(veri->yayin_hatasi);
}

TEST(YeniKokHazirla, ASettingsLookupThatFailsOtherThanMissingIsAFileError) {
  destek::GeciciKlasor klasor;
  destek::SahteSistem sistem;
  const fs::path dosya = ayarlar::ayarlar_yolu(klasor.yol() / "Tarvosen");
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  // Fails just the attribute read of this one settings file; the other operations go through, so
  // the error can come from nowhere else.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    return islem == platform::Islem::OzellikOku && yol == dosya ? std::optional(hata)
                                                                : std::nullopt;
  });
  auto sonuc = kabuk::yeni_kok_hazirla(klasor.yol(), adlarla({"Ali"}, "Ali"), sistem);
  // A lookup that fails is not proof that the file is missing. Treating it so could write new
  // settings over the player's own.
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::DosyaIslemi{dosya, hata}));
  EXPECT_FALSE(fs::exists(dosya));
  // The registry still has no value, so a failed preparation does not point the next start at this
  // folder.
  EXPECT_FALSE(sistem.kayit_defteri()
                   .deger_oku(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri)
                   .value());
}

}  // namespace
