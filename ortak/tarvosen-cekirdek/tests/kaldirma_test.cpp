/*
 * Checks the clean-up that runs when the launcher is uninstalled. kaldirma_temizligi first removes
 * the graphics preference named by a registry marker; if asked for the game files too, it then
 * deletes three folders below the default and the registered root and finally forgets the
 * registered choice. Its problems are gathered as warnings in a report, whereas klasor_temizle,
 * which deletes a single folder, stops at its first failure. kaldirma_girisi reads the arguments,
 * runs the clean-up and turns the warnings into lines and an exit code. A fake system supplies the
 * registry, processes and local data folder; registry faults go through bozuk_kur, file faults
 * through a scoped injector.
 */
#include "tarvosen/cekirdek/kaldirma.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/cekirdek/kok_secimi.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using destek::KayitIslemi;
using testing::ElementsAre;
using testing::IsEmpty;

// The code 5 and the text reappear in kErisimMetni, so the two constants have to change together.
const hata::GcHatasi kErisim =
    hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
const std::string kErisimMetni = "Erişim engellendi (os error 5)";
// This path is the name of the registry value under kGpuTercihleri, and the marker stores the same
// path as its data.
constexpr std::string_view kJava = "C:\\Oyun\\Tarvosen\\runtime\\java-21\\bin\\javaw.exe";

// A fake registry whose chosen operations fail with kErisim.
void bozuk_kur(destek::SahteSistem& sistem,
               std::vector<std::pair<KayitIslemi, std::string>> bozuklar) {
  // The list is moved into the function because the registry keeps that function after this call
  // has returned. A later call replaces the earlier faults, and an empty list clears them.
  sistem.defter.enjektor_kur(
      [bozuklar = std::move(bozuklar)](KayitIslemi islem, std::string_view,
                                       std::string_view ad) -> std::optional<hata::GcHatasi> {
        // A fault is chosen by operation and value name; the key is not looked at.
        for (const auto& [i, a] : bozuklar) {
          if (i == islem && a == ad) return kErisim;
        }
        return std::nullopt;
      });
}

// Tells three results apart: the text, nothing for a missing value, and "<hata>" for a failed
// read, so that a failure is not mistaken for a missing value.
std::optional<std::string> oku(const destek::SahteSistem& s, std::string_view anahtar,
                               std::string_view ad) {
  auto d = s.defter.deger_oku(anahtar, ad);
  return d ? *d : std::optional<std::string>("<hata>");
}

struct EkranKartiDurumu {
  // Also the suffix of the generated test's name, where GoogleTest allows no spaces or
  // punctuation.
  std::string ad;
  // The path the marker stores, or nothing when there is no marker.
  std::optional<std::string> isaret;
  std::optional<std::string> deger;  // the data under the marker's name
  std::vector<std::pair<KayitIslemi, std::string>> bozuklar;
  std::vector<std::string> uyarilar;
  // This flag and the next tell whether the preference and the marker are still there after the
  // run.
  bool deger_kalir;
  bool isaret_kalir;
  bool silinen_bildirilir;  // under the marker's own spelling
  friend void PrintTo(const EkranKartiDurumu& d, std::ostream* os) { *os << d.ad; }
};

class EkranKartiTemizligi : public testing::TestWithParam<EkranKartiDurumu> {};

TEST_P(EkranKartiTemizligi, RemovesOnlyTheLaunchersOwnValueAndKeepsTheMarkerUntilItIsGone) {
  const auto& d = GetParam();
  destek::SahteSistem sistem;
  if (d.isaret) {
    ASSERT_TRUE(sistem.defter.deger_yaz(win::kIsaretAnahtari, win::kIsaretDegeri, *d.isaret));
  }
  if (d.deger) {
    ASSERT_TRUE(sistem.defter.deger_yaz(win::kGpuTercihleri, kJava, *d.deger));
  }
  // Set only now, so that the writes above can't meet the faults.
  bozuk_kur(sistem, d.bozuklar);

  const auto rapor = kaldirma::kaldirma_temizligi(sistem, false);
  EXPECT_EQ(rapor.uyarilar, d.uyarilar);
  // The reported name is the marker's text as stored, even where its letter case differs from that
  // of the value removed.
  EXPECT_EQ(rapor.ekranKartiDegeri, d.silinen_bildirilir ? d.isaret : std::nullopt);
  // The faults are still active here, so a value whose read is set to fail comes back as "<hata>"
  // and counts as present.
  EXPECT_EQ(oku(sistem, win::kGpuTercihleri, kJava).has_value(), d.deger_kalir);
  EXPECT_EQ(oku(sistem, win::kIsaretAnahtari, win::kIsaretDegeri).has_value(), d.isaret_kalir);
  // No folder may be listed, since the run was not asked for the game files.
  EXPECT_TRUE(rapor.silinenler.empty());
}

const std::string kIsaret(kJava);
// The same path as kJava in another letter case.
const std::string kKucukIsaret = "c:\\oyun\\tarvosen\\RUNTIME\\java-21\\bin\\javaw.exe";

// The value goes only if its data is still "GpuPreference=2;". With "GpuPreference=1;" the player
// has chosen otherwise, so the value stays and just the marker goes. If reading or deleting the
// value fails, the marker stays too, so a later run still knows what to remove. In the last row
// the value is already gone and reported, though its marker could not be deleted.
INSTANTIATE_TEST_SUITE_P(
    Durumlar, EkranKartiTemizligi,
    testing::Values(
        EkranKartiDurumu{"IsaretYok", std::nullopt, "GpuPreference=2;", {}, {}, true, false, false},
        EkranKartiDurumu{"KendiDegeri", kIsaret, "GpuPreference=2;", {}, {}, false, false, true},
        // The registry finds the value under any letter case of its name.
        EkranKartiDurumu{
            "KucukHarfliIsaret", kKucukIsaret, "GpuPreference=2;", {}, {}, false, false, true},
        EkranKartiDurumu{
            "OyuncuDegistirmis", kIsaret, "GpuPreference=1;", {}, {}, true, false, false},
        EkranKartiDurumu{"DegerYok", kIsaret, std::nullopt, {}, {}, false, false, false},
        EkranKartiDurumu{"IsaretOkunamadi",
                         kIsaret,
                         "GpuPreference=2;",
                         {{KayitIslemi::Oku, std::string(win::kIsaretDegeri)}},
                         {"ekran kartı işareti okunamadı: " + kErisimMetni},
                         true,
                         true,
                         false},
        EkranKartiDurumu{"DegerOkunamadi",
                         kIsaret,
                         "GpuPreference=2;",
                         {{KayitIslemi::Oku, kIsaret}},
                         {"ekran kartı tercihi okunamadı: " + kErisimMetni},
                         true,
                         true,
                         false},
        EkranKartiDurumu{"DegerSilinemedi",
                         kIsaret,
                         "GpuPreference=2;",
                         {{KayitIslemi::Sil, kIsaret}},
                         {"ekran kartı tercihi silinemedi: " + kErisimMetni},
                         true,
                         true,
                         false},
        EkranKartiDurumu{"IsaretSilinemedi",
                         kIsaret,
                         "GpuPreference=2;",
                         {{KayitIslemi::Sil, std::string(win::kIsaretDegeri)}},
                         {"ekran kartı işareti silinemedi: " + kErisimMetni},
                         false,
                         true,
                         true}),
    [](const auto& bilgi) { return bilgi.param.ad; });

// --- Folder deletion ----------------------------------------------------------------

// Every primitive the deletion runs, as "<operation> <path below the base>".
class Islemler {
 public:
  explicit Islemler(fs::path taban) : taban_(std::move(taban)) {}
  // The returned function points back to this object, so the object must outlive the injector; the
  // tests declare it first for that reason.
  std::function<std::optional<hata::GcHatasi>(platform::Islem, const fs::path&)> enjektor(
      std::function<std::optional<hata::GcHatasi>(platform::Islem, const fs::path&)> bozuk) {
    return [this, bozuk = std::move(bozuk)](platform::Islem islem, const fs::path& yol) {
      // Logged before the fault is decided, so refused operations are in the log too. The path is
      // kept relative to the base, such as "oyun/salt.txt".
      kayit_.emplace_back(islem, yol.lexically_relative(taban_).generic_string());
      // An empty `bozuk` means recording without faults.
      return bozuk ? bozuk(islem, yol) : std::nullopt;
    };
  }
  // The paths of one kind of operation, in the order they ran.
  [[nodiscard]] std::vector<std::string> yollar(platform::Islem islem) const {
    std::vector<std::string> y;
    for (const auto& [i, yol] : kayit_) {
      if (i == islem) y.push_back(yol);
    }
    return y;
  }

 private:
  fs::path taban_;
  std::vector<std::pair<platform::Islem, std::string>> kayit_;
};

TEST(KlasorTemizle, DeletesATreeAndRemovesLinksWithoutTouchingTheirTargets) {
  destek::GeciciKlasor k;
  // Lies outside the folder being deleted and is what the links point to, so following a link
  // would damage it.
  destek::dosya_yaz(k / "dis" / "hedef.txt", "dokunma");
  destek::dosya_yaz(k / "oyun" / "a" / "b" / "c.txt", "c");
  destek::dosya_yaz(k / "oyun" / "d.txt", "d");
  fs::create_directory(k / "oyun" / "bos");
  fs::create_directory_symlink(k / "dis", k / "oyun" / "a" / "baglanti");
  fs::create_symlink(k / "dis" / "hedef.txt", k / "oyun" / "dosya-baglantisi");
  // A link to nothing still has to be removed, or the folder around it could not be.
  fs::create_symlink(k / "yok", k / "oyun" / "kirik-baglanti");
  ASSERT_TRUE(kaldirma::klasor_temizle(k / "oyun").has_value());
  // symlink_status looks at the entry itself. Plain exists follows links and would call a broken
  // link missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(k / "oyun")));

  // A link in the folder's own place goes as a link.
  fs::create_directory_symlink(k / "dis", k / "runtime");
  ASSERT_TRUE(kaldirma::klasor_temizle(k / "runtime").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(k / "runtime")));

  // So does a plain file; a missing folder is nothing to do.
  destek::dosya_yaz(k / "launcher", "dosya");
  ASSERT_TRUE(kaldirma::klasor_temizle(k / "launcher").has_value());
  EXPECT_FALSE(fs::exists(k / "launcher"));
  // The same call again, now with nothing there, must also succeed.
  EXPECT_TRUE(kaldirma::klasor_temizle(k / "launcher").has_value());

  EXPECT_EQ(destek::dosya_oku(k / "dis" / "hedef.txt"), "dokunma");
  // The target folder still has exactly its one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(k / "dis"), fs::directory_iterator()), 1);
}

TEST(KlasorTemizle, AReadOnlyEntryIsTriedOnceMoreWithoutTheAttribute) {
  destek::GeciciKlasor k;
  destek::dosya_yaz(k / "oyun" / "salt.txt", "s");
  destek::dosya_yaz(k / "oyun" / "yazilir.txt", "y");
  ::chmod((k / "oyun" / "salt.txt").c_str(), 0444);  // read-only as the platform reports it

  const auto ilk_silme_reddedilir = [](const fs::path& hedef) {
    // The count is shared through a pointer, so copies of the function go on counting together.
    auto sayac = std::make_shared<int>(0);
    return [hedef, sayac](platform::Islem islem,
                          const fs::path& yol) -> std::optional<hata::GcHatasi> {
      // The count rises only when operation and path both match. The first deletion of the file
      // sees 0 and is refused, the next sees 1 and goes through.
      if (islem == platform::Islem::Sil && yol == hedef && (*sayac)++ == 0) {
        return platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
      }
      return std::nullopt;
    };
  };

  // Not read-only: the first error stands and nothing is cleared.
  {
    Islemler islemler(k.yol());
    platform::EnjektorKurulumu seam(
        islemler.enjektor(ilk_silme_reddedilir(k / "oyun" / "yazilir.txt")));
    auto sonuc = kaldirma::klasor_temizle(k / "oyun");
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error().sinif, hata::GcSinifi::ErisimEngellendi);
    // The attribute is not even touched for a file that was writable to begin with.
    EXPECT_THAT(islemler.yollar(platform::Islem::SaltOkunurKaldir), IsEmpty());
  }
  // Read-only: cleared, then deleted.
  {
    Islemler islemler(k.yol());
    platform::EnjektorKurulumu seam(
        islemler.enjektor(ilk_silme_reddedilir(k / "oyun" / "salt.txt")));
    ASSERT_TRUE(kaldirma::klasor_temizle(k / "oyun").has_value());
    // Exactly one clearing, for the refused file and for nothing else.
    EXPECT_THAT(islemler.yollar(platform::Islem::SaltOkunurKaldir), ElementsAre("oyun/salt.txt"));
  }
  EXPECT_FALSE(fs::exists(k / "oyun"));

  // A failed clearing is the failure.
  destek::dosya_yaz(k / "oyun" / "salt.txt", "s");
  ::chmod((k / "oyun" / "salt.txt").c_str(), 0444);
  auto silme = ilk_silme_reddedilir(k / "oyun" / "salt.txt");
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    if (islem == platform::Islem::SaltOkunurKaldir) {
      // Another error class than the refused deletion's, so the last check can tell which of the
      // two errors came back.
      return std::optional(platform::ornek_hata(hata::GcSinifi::Diger));
    }
    return silme(islem, yol);
  });
  auto sonuc = kaldirma::klasor_temizle(k / "oyun");
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), platform::ornek_hata(hata::GcSinifi::Diger));
}

TEST(KlasorTemizle, TheFirstFailureStopsItAndWhatWasRemovedStaysRemoved) {
  destek::GeciciKlasor k;
  destek::dosya_yaz(k / "oyun" / "a.txt", "a");
  destek::dosya_yaz(k / "oyun" / "alt" / "b.txt", "b");
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    // Listing `alt` fails, so nothing below it can be reached.
    if (islem == platform::Islem::KlasorListele && yol == k / "oyun" / "alt") {
      return std::optional(platform::ornek_hata(hata::GcSinifi::Diger));
    }
    return std::optional<hata::GcHatasi>();
  });
  auto sonuc = kaldirma::klasor_temizle(k / "oyun");
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), platform::ornek_hata(hata::GcSinifi::Diger));
  // a.txt was deleted before the failure and is not restored.
  EXPECT_FALSE(fs::exists(k / "oyun" / "a.txt"));
  EXPECT_TRUE(fs::exists(k / "oyun" / "alt" / "b.txt"));
}

// --- The whole clean-up with the game files -------------------------------------------

// A default root in the fake local data folder and a registered root elsewhere, both
// with the three folders and a file of the player's beside them.
class OyunDosyalari : public testing::Test {
 protected:
  // The members are initialised before this body runs, so both root paths can be used here.
  OyunDosyalari() {
    sistem_.yerel_veri = k_ / "yerel";
    fs::create_directories(k_ / "yerel");
    for (const auto& kok : {varsayilan_, kayitli_}) {
      for (const char* klasor : {"oyun/mods", "runtime/java-21/bin", "launcher/logs"}) {
        destek::dosya_yaz(kok / klasor / "dosya", "x");
      }
    }
    // The write goes through a helper because ASSERT can't be used directly in a constructor.
    kayit(platform::yol_metni(kayitli_));
  }

  // Calling this again replaces the folder registered before.
  void kayit(const std::string& metin) {
    ASSERT_TRUE(
        sistem_.defter.deger_yaz(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri, metin));
  }
  std::optional<std::string> kayitli_deger() const {
    return oku(sistem_, kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri);
  }
  // True only while all three folders are still there.
  static bool dolu(const fs::path& kok) {
    return fs::exists(kok / "oyun") && fs::exists(kok / "runtime") && fs::exists(kok / "launcher");
  }
  // The run with the game files included.
  kaldirma::KaldirmaRaporu temizle() { return kaldirma::kaldirma_temizligi(sistem_, true); }

  destek::GeciciKlasor k_;
  destek::SahteSistem sistem_;
  // Both paths are built from k_, so they have to be declared after it.
  const fs::path varsayilan_ = k_ / "yerel" / "Tarvosen";
  const fs::path kayitli_ = k_ / "secilen" / "Tarvosen";
};

TEST_F(OyunDosyalari, BothRootsAreEmptiedAndTheChoiceIsForgotten) {
  destek::dosya_yaz(kayitli_ / "oyuncunun.txt", "kalsın");
  // This link leads out of the default root to the parent of the registered one. If the deletion
  // followed it, the player's file there would be lost.
  fs::create_directory_symlink(k_ / "secilen", varsayilan_ / "oyun" / "mods" / "baglanti");
  const auto rapor = temizle();
  EXPECT_THAT(rapor.uyarilar, IsEmpty());
  // The default root comes first, then the registered one. The second counts as cleaned although
  // its folder stays, because its three folders are gone.
  EXPECT_THAT(rapor.silinenler, ElementsAre(varsayilan_, kayitli_));
  EXPECT_FALSE(fs::exists(varsayilan_));  // empty now, so removed
  EXPECT_EQ(destek::dosya_oku(kayitli_ / "oyuncunun.txt"), "kalsın");
  EXPECT_FALSE(fs::exists(kayitli_ / "oyun"));
  EXPECT_EQ(kayitli_deger(), std::nullopt);

  // Without the game-files switch nothing of this is touched.
  destek::dosya_yaz(varsayilan_ / "oyun" / "x", "x");
  // Registered again, since the first run forgot the choice.
  kayit(platform::yol_metni(kayitli_));
  // The report equals an empty one: no folder, no warning and no preference value.
  EXPECT_EQ(kaldirma::kaldirma_temizligi(sistem_, false), kaldirma::KaldirmaRaporu{});
  EXPECT_TRUE(fs::exists(varsayilan_ / "oyun" / "x"));
  EXPECT_TRUE(kayitli_deger().has_value());
}

TEST_F(OyunDosyalari, ARegisteredRootDifferingOnlyInLetterCaseIsTheDefaultAndCleanedOnce) {
  // On Windows the two spellings are one folder; here they are two, so the second one
  // staying shows that it was not taken as a root of its own.
  const fs::path buyuk = k_ / "YEREL" / "Tarvosen";
  destek::dosya_yaz(buyuk / "oyun" / "dosya", "x");
  kayit(platform::yol_metni(buyuk));
  const auto rapor = temizle();
  EXPECT_THAT(rapor.uyarilar, IsEmpty());
  // One entry only, so the registered spelling was not handled a second time.
  EXPECT_THAT(rapor.silinenler, ElementsAre(varsayilan_));
  EXPECT_TRUE(fs::exists(buyuk / "oyun" / "dosya"));
  EXPECT_EQ(kayitli_deger(), std::nullopt);
}

TEST_F(OyunDosyalari, ARunningGameKeepsItsRootAndTheChoice) {
  sistem_.surec_koy(4242, 77);
  // The same two numbers go into the process table and into the game's record, so the record
  // belongs to a live process.
  ASSERT_TRUE(oyunlar::oyun_ekle(kayitli_, sistem_, 4242, 77, "Oyuncu_1").has_value());
  const auto rapor = temizle();
  EXPECT_THAT(rapor.uyarilar, ElementsAre(fmt::format("{}: oyun açık; oyun dosyaları silinmedi",
                                                      platform::yol_metni(kayitli_))));
  // A game running from one root does not hold up the cleaning of the other.
  EXPECT_THAT(rapor.silinenler, ElementsAre(varsayilan_));
  EXPECT_TRUE(dolu(kayitli_));
  // Without the registered choice the next run could not find the root that was kept.
  EXPECT_TRUE(kayitli_deger().has_value());

  // Once the game has ended the next run finishes the job.
  sistem_.surec_bitir(4242);
  // The default root is already gone by now, and that brings no warning.
  EXPECT_THAT(temizle().uyarilar, IsEmpty());
  EXPECT_FALSE(fs::exists(kayitli_ / "oyun"));
  EXPECT_EQ(kayitli_deger(), std::nullopt);
}

TEST_F(OyunDosyalari, AMissingRootIsSkippedSilentlyAndAnUnreadableOneIsReported) {
  fs::remove_all(kayitli_);
  auto rapor = temizle();
  EXPECT_THAT(rapor.uyarilar, IsEmpty());
  EXPECT_THAT(rapor.silinenler, ElementsAre(varsayilan_));
  // A missing root has nothing left to clean, so it does not keep the choice.
  EXPECT_EQ(kayitli_deger(), std::nullopt);

  // A root whose attributes cannot be read for another reason keeps its files and the
  // registered folder.
  destek::dosya_yaz(kayitli_ / "oyun" / "dosya", "x");
  kayit(platform::yol_metni(kayitli_));
  // The variable shares its name with the namespace `hata`. That compiles because a name before
  // `::` is looked up among namespaces and types only.
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  {
    // The fault hits the attribute read of this one path and ends with the block, so the checks
    // below see the real files.
    platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
      return islem == platform::Islem::OzellikOku && yol == kayitli_ ? std::optional(hata)
                                                                     : std::nullopt;
    });
    rapor = temizle();
  }
  EXPECT_THAT(rapor.uyarilar,
              ElementsAre(fmt::format("{}: {}; oyun dosyaları silinmedi",
                                      platform::yol_metni(kayitli_), hata.metin())));
  EXPECT_THAT(rapor.silinenler, IsEmpty());  // the default root was missing by then
  EXPECT_TRUE(fs::exists(kayitli_ / "oyun" / "dosya"));
  EXPECT_TRUE(kayitli_deger().has_value());
}

TEST_F(OyunDosyalari, RootsThatAreLinksOrFilesOrBreakTheRulesAreNotTouched) {
  struct Durum {
    std::string ad;
    // Arranges the disk first and then returns the text to register, so it has to run before the
    // clean-up.
    std::function<std::string()> hazirla;  // the registered text
    std::string uyari;
  };
  // The link of the first row points here, and its file must survive all rows.
  const fs::path hedef = k_ / "hedef";
  destek::dosya_yaz(hedef / "oyun" / "dosya", "x");
  // The last row takes the reason from yol_denetle itself, so the wording of the rule is not
  // repeated here.
  const std::vector<Durum> durumlar = {
      {"Baglanti",
       [&] {
         fs::remove_all(kayitli_);
         fs::create_directory_symlink(hedef, kayitli_);
         return platform::yol_metni(kayitli_);
       },
       fmt::format("{}: klasör bağlantısı ya da klasör değil; dokunulmadı",
                   platform::yol_metni(kayitli_))},
      {"Dosya",
       [&] {
         fs::remove_all(kayitli_);
         destek::dosya_yaz(kayitli_, "x");
         return platform::yol_metni(kayitli_);
       },
       fmt::format("{}: klasör bağlantısı ya da klasör değil; dokunulmadı",
                   platform::yol_metni(kayitli_))},
      {"KuralDisi", [&] { return platform::yol_metni(k_ / "secilen" / "tarvosen"); },
       fmt::format("kayıtlı oyun klasörü kural dışı ({}); dokunulmadı",
                   kok_secimi::yol_denetle(platform::yol_metni(k_ / "secilen" / "tarvosen"),
                                           platform::kWindowsYolBicimi)
                       .error())},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    kayit(d.hazirla());
    const auto rapor = temizle();
    // This is the only warning. The default root is cleaned in the first row and missing after it,
    // which adds none.
    EXPECT_THAT(rapor.uyarilar, ElementsAre(d.uyari));
    EXPECT_TRUE(fs::exists(hedef / "oyun" / "dosya"));
    EXPECT_TRUE(kayitli_deger().has_value());
    // Clears the place for the next row. For a link this removes the link, not its target, and in
    // the last row there is nothing to remove.
    fs::remove(kayitli_);
  }
}

TEST_F(OyunDosyalari, EveryFailureIsReportedAndTheWorkGoesOn) {
  const auto hata = platform::ornek_hata(hata::GcSinifi::Diger);
  // The runtime folder of the default root cannot be listed.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    return islem == platform::Islem::KlasorListele && yol == varsayilan_ / "runtime"
               ? std::optional(hata)
               : std::nullopt;
  });
  // A registry fault is added to the file fault, to show that neither part of the work stops the
  // other.
  bozuk_kur(sistem_, {{KayitIslemi::Oku, std::string(win::kIsaretDegeri)}});
  const auto rapor = temizle();
  // The warnings come in the order of the work, with the graphics marker before the folders.
  EXPECT_THAT(rapor.uyarilar,
              ElementsAre("ekran kartı işareti okunamadı: " + kErisimMetni,
                          fmt::format("{}: silinemedi: {}",
                                      platform::yol_metni(varsayilan_ / "runtime"), hata.metin())));
  // A root with a folder left over does not count as cleaned.
  EXPECT_THAT(rapor.silinenler, ElementsAre(kayitli_));
  // The next folder was still deleted; the root keeps what could not go, and the choice.
  EXPECT_FALSE(fs::exists(varsayilan_ / "launcher"));
  EXPECT_FALSE(fs::exists(varsayilan_ / "oyun"));
  EXPECT_TRUE(fs::exists(varsayilan_ / "runtime"));
  // The choice is kept although the registered root itself was emptied, because the other root
  // failed.
  EXPECT_TRUE(kayitli_deger().has_value());
}

TEST_F(OyunDosyalari, RegistryAndDefaultRootFailuresAreReported) {
  // A phase-one problem does not keep the choice; a failed forgetting is reported.
  bozuk_kur(sistem_, {{KayitIslemi::Oku, std::string(win::kIsaretDegeri)},
                      {KayitIslemi::Sil, std::string(kok_secimi::kKayitDegeri)}});
  EXPECT_THAT(temizle().uyarilar, ElementsAre("ekran kartı işareti okunamadı: " + kErisimMetni,
                                              "oyun klasörü seçimi silinemedi: " + kErisimMetni));

  // No default root and an unreadable registered one: nothing is cleaned.
  sistem_.yerel_veri.reset();
  // This replaces the two faults above, so the marker can be read again and adds no warning here.
  bozuk_kur(sistem_, {{KayitIslemi::Oku, std::string(kok_secimi::kKayitDegeri)}});
  const auto rapor = temizle();
  EXPECT_THAT(rapor.uyarilar,
              ElementsAre("olağan oyun klasörü bulunamadı: geçersiz yol: uygulama verisi klasörü "
                          "(%LOCALAPPDATA%) bulunamadı",
                          "kayıtlı oyun klasörü okunamadı: " + kErisimMetni));
  EXPECT_THAT(rapor.silinenler, IsEmpty());
  // The faults are cleared first, because otherwise the next check would get "<hata>" and pass
  // whether or not the value was there.
  bozuk_kur(sistem_, {});
  EXPECT_TRUE(kayitli_deger().has_value());
}

// --- The process entry ----------------------------------------------------------------

TEST(KaldirmaGirisi, OnlyTheTwoSwitchPatternsAskForTheCleanUp) {
  using A = std::vector<std::string>;
  // The outer optional tells whether a clean-up was asked for, the bool inside whether it covers
  // the game files. Order, number and letter case of the arguments must all match.
  const std::vector<std::pair<A, std::optional<bool>>> durumlar = {
      {{"--kaldirma-temizligi"}, false},
      {{"--kaldirma-temizligi", "--oyun-dosyalari"}, true},
      {{}, std::nullopt},
      {{"--oyun-dosyalari", "--kaldirma-temizligi"}, std::nullopt},
      {{"--kaldirma-temizligi", "--oyun-dosyalari", "x"}, std::nullopt},
      {{"--kaldirma-temizligi", "x"}, std::nullopt},
      {{"--KALDIRMA-temizligi"}, std::nullopt},
      {{"--oyun-dosyalari"}, std::nullopt},
  };
  for (const auto& [argumanlar, beklenen] : durumlar) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(argumanlar, " ")));
    EXPECT_EQ(kaldirma::kaldirma_istegi(argumanlar), beklenen);
  }
}

TEST(KaldirmaGirisi, WritesOneLinePerProblemAndExitsWithThreeWhenThereIsAny) {
  destek::SahteSistem sistem;
  std::ostringstream cikti;
  const std::vector<std::string> temizlik = {"--kaldirma-temizligi"};
  // With an empty registry there is nothing to do and nothing to report.
  EXPECT_EQ(kaldirma::kaldirma_girisi(temizlik, sistem, cikti), 0);
  EXPECT_EQ(cikti.str(), "");

  // Gives the first part something to delete: the preference goes, and then the marker's own
  // deletion fails.
  ASSERT_TRUE(sistem.defter.deger_yaz(win::kIsaretAnahtari, win::kIsaretDegeri, kJava));
  ASSERT_TRUE(sistem.defter.deger_yaz(win::kGpuTercihleri, kJava, "GpuPreference=2;"));
  bozuk_kur(sistem, {{KayitIslemi::Oku, std::string(kok_secimi::kKayitDegeri)},
                     {KayitIslemi::Sil, std::string(win::kIsaretDegeri)}});
  // With the game files: no default root either.
  EXPECT_EQ(
      kaldirma::kaldirma_girisi(
          std::vector<std::string>{"--kaldirma-temizligi", "--oyun-dosyalari"}, sistem, cikti),
      3);
  // One line per warning in the order of the work, each with the same prefix.
  EXPECT_EQ(cikti.str(),
            "[tarvosen] kaldırma temizliği: ekran kartı işareti silinemedi: " + kErisimMetni +
                "\n"
                "[tarvosen] kaldırma temizliği: olağan oyun klasörü bulunamadı: geçersiz yol: "
                "uygulama verisi klasörü (%LOCALAPPDATA%) bulunamadı\n"
                "[tarvosen] kaldırma temizliği: kayıtlı oyun klasörü okunamadı: " +
                kErisimMetni + "\n");

  // Arguments that do not ask for it run nothing.
  const auto degisiklik = sistem.defter.degisiklik_sayisi();
  // Emptied so that the next check sees only new output.
  cikti.str("");
  // Nothing is returned here, which differs from the 0 of a clean-up that ran without problems.
  EXPECT_EQ(kaldirma::kaldirma_girisi(std::vector<std::string>{"--oyun-dosyalari"}, sistem, cikti),
            std::nullopt);
  EXPECT_EQ(cikti.str(), "");
  EXPECT_EQ(sistem.defter.degisiklik_sayisi(), degisiklik);
}

}  // namespace
