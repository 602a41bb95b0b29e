/*
 * Checks how a chosen folder becomes the launcher root: the text rules that derive and judge the
 * path, the disk checks and write test that prepare it, and the registry value that remembers it.
 * The text cases take a flag for Windows or POSIX form, so both run on one system. The disk cases
 * share the KokDiski fixture, with its temporary folder and fake system. There, kok_hazirla's
 * result goes to secim_kaydet, and kok_bul reads it back, turning to the default root only when no
 * value is stored.
 */
#include "tarvosen/cekirdek/kok_secimi.hpp"

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using kok_secimi::BulunanKok;
using kok_secimi::HazirKok;
using platform::Islem;

// The disk tests compare whole errors, kind and text together. The text rules return the bare
// message instead, so their tables compare strings.
CekirdekHatasi secilmeli(std::string metin) {
  return CekirdekHatasi::KlasorSecilmeli{std::move(metin)};
}

// These texts are written out here rather than taken from the tested code, so rewording a message
// there must be matched here.
constexpr std::string_view kSurucuGerekli =
    "klasör yolu bir sürücü harfiyle başlamalı (örnek: D:\\Oyunlar)";
constexpr std::string_view kMutlakGerekli = "klasör yolu mutlak olmalı";
constexpr std::string_view kAsciiGerekli =
    "klasör yolu yalnız İngilizce harf, rakam ve yaygın işaretlerden oluşmalı (Türkçe harf "
    "içeremez)";
constexpr std::string_view kCokUzun = "klasör yolu boş ya da 120 karakterden uzun";
constexpr std::string_view kSonParca = "klasör yolunun son parçası `Tarvosen` olmalı";

std::string ad_hatasi(std::string_view ad) {
  return fmt::format("klasör adı kullanılamıyor: `{}`", ad);
}

TEST(KokSecimi, TheRootIsDerivedFromTheChosenFolderInBothForms) {
  // Used to hit the length limit exactly: `D:\` is 3, then 50 a's, a separator, 57 b's and
  // `\Tarvosen` with 9 make 120, which passes. One more b makes 121 and is refused. The limit
  // therefore applies to the root with its added name, not to the chosen text.
  const std::string uzun50(50, 'a');
  struct Durum {
    std::string secilen;
    bool windows;
    std::string beklenen;  // the root text, or the refusal's text
    bool kabul;
  };
  // One trailing separator is forgiven; a second leaves an empty piece, refused as an empty name.
  // `D:` alone means the current folder of that drive on Windows, so it gets its own message
  // instead of being completed, while `D:\` is accepted. The Windows form wants a backslash after
  // the drive letter, and the POSIX form refuses `:` and `\` inside a name although such systems
  // allow them.
  const std::vector<Durum> durumlar = {
      {"D:\\Oyunlar", true, "D:\\Oyunlar\\Tarvosen", true},
      {"D:\\Oyunlar\\", true, "D:\\Oyunlar\\Tarvosen", true},
      {"D:\\", true, "D:\\Tarvosen", true},
      {"d:\\oyun lar\\x.y", true, "d:\\oyun lar\\x.y\\Tarvosen", true},
      {"D:", true,
       "`D:` bir klasör yolu değil; sürücünün kendisini seçtiysen `D:\\` biçiminde olmalı", false},
      {"z:", true,
       "`z:` bir klasör yolu değil; sürücünün kendisini seçtiysen `z:\\` biçiminde olmalı", false},
      {"D:\\Oyunlar\\\\", true, ad_hatasi(""), false},
      {"D:\\\\Oyunlar", true, ad_hatasi(""), false},
      {"D:\\Çalışma", true, std::string(kAsciiGerekli), false},
      {"D:\\" + uzun50 + "\\" + std::string(57, 'b'), true,
       "D:\\" + uzun50 + "\\" + std::string(57, 'b') + "\\Tarvosen", true},
      {"D:\\" + uzun50 + "\\" + std::string(58, 'b'), true, std::string(kCokUzun), false},
      {"D:\\CON", true, ad_hatasi("CON"), false},
      {"D:\\Oyunlar\\lpt1.txt", true, ad_hatasi("lpt1.txt"), false},
      {"D:\\Oyunlar.", true, ad_hatasi("Oyunlar."), false},
      {"D:\\ Oyunlar", true, ad_hatasi(" Oyunlar"), false},
      {"D:\\a/b", true, ad_hatasi("a/b"), false},
      {"\\\\sunucu\\pay", true, std::string(kSurucuGerekli), false},
      {"\\\\?\\D:\\Oyunlar", true, std::string(kSurucuGerekli), false},
      {"D:/Oyunlar", true, std::string(kSurucuGerekli), false},
      {"1:\\Oyunlar", true, std::string(kSurucuGerekli), false},
      {"", true, std::string(kSurucuGerekli), false},

      {"/home/oyuncu", false, "/home/oyuncu/Tarvosen", true},
      {"/home/oyuncu/", false, "/home/oyuncu/Tarvosen", true},
      {"/", false, "/Tarvosen", true},
      {"D:", false, std::string(kMutlakGerekli), false},
      {"home/oyuncu", false, std::string(kMutlakGerekli), false},
      {"/home//oyuncu", false, ad_hatasi(""), false},
      {"/home/a:b", false, ad_hatasi("a:b"), false},
      {"/home/a\\b", false, ad_hatasi("a\\b"), false},
      {"/home/..", false, ad_hatasi(".."), false},
      {"/home/ç", false, std::string(kAsciiGerekli), false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.secilen << (d.windows ? " (Windows)" : " (POSIX)"));
    const auto sonuc = kok_secimi::kok_yolu_turet(d.secilen, d.windows);
    if (d.kabul) {
      ASSERT_TRUE(sonuc) << sonuc.error();
      EXPECT_EQ(*sonuc, d.beklenen);
    } else {
      ASSERT_FALSE(sonuc) << *sonuc;
      EXPECT_EQ(sonuc.error(), d.beklenen);
    }
  }
}

TEST(KokSecimi, ThePathRulesRunInOrder) {
  struct Durum {
    std::string kok;
    bool windows;
    std::string_view ileti;  // empty: passes
  };
  // Several inputs break more than one rule, and the expected text shows which rule speaks first:
  // length, characters, beginning, each piece, last piece. Tab and 0x7F are ASCII but still fail
  // the character rule. Unlike kok_yolu_turet, this check forgives no trailing separator and does
  // not take a bare `D:\`, since it judges a finished root.
  const std::vector<Durum> durumlar = {
      {"D:\\Oyunlar\\Tarvosen", true, ""},
      {"", true, kCokUzun},
      {"", false, kCokUzun},
      // Length before characters, characters before the beginning.
      {"ç" + std::string(120, 'a'), true, kCokUzun},
      {"ç:\\Tarvosen", true, kAsciiGerekli},
      {std::string("D:\\Oyun\tlar\\Tarvosen"), true, kAsciiGerekli},
      {std::string("D:\\Oyun\x7Flar\\Tarvosen"), true, kAsciiGerekli},
      {"D:\\", true, kSurucuGerekli},
      {"D:\\x", true, kSonParca},
      {"D:\\Oyunlar\\tarvosen", true, kSonParca},
      {"D:\\Tarvosen\\", true, "klasör adı kullanılamıyor: ``"},
      // A bad piece anywhere comes before the last piece's rule.
      {"D:\\a*b\\tarvosen", true, "klasör adı kullanılamıyor: `a*b`"},
      {"/Tarvosen", false, ""},
      {"/", false, "klasör adı kullanılamıyor: ``"},
      {"/home/TARVOSEN", false, kSonParca},
      {"D:\\Oyunlar\\Tarvosen", false, kMutlakGerekli},
      {"/home/Tarvosen", true, kSurucuGerekli},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.kok << (d.windows ? " (Windows)" : " (POSIX)"));
    const auto sonuc = kok_secimi::yol_denetle(d.kok, d.windows);
    if (d.ileti.empty()) {
      EXPECT_TRUE(sonuc) << sonuc.error();
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), d.ileti);
    }
  }
}

class KokDiski : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in order of declaration.
  destek::GeciciKlasor klasor;
  fs::path oyunlar = klasor / "Oyunlar";
  fs::path kok = oyunlar / "Tarvosen";
  destek::SahteSistem sistem;

  void SetUp() override {
    // These tests run in the platform's own form.
    ASSERT_FALSE(platform::kWindowsYolBicimi);
    // Only the parent is made. `kok` stays absent, so a test can tell whether the tested code
    // created it.
    fs::create_directories(oyunlar);
  }

  // kok_dogrula and the registry take text while kok_hazirla takes a path, so the tests convert
  // with this where text is wanted.
  static std::string metin(const fs::path& yol) { return platform::yol_metni(yol); }
};

TEST_F(KokDiski, ARootIsCheckedAndCreatedBelowARealParent) {
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(kok)).value(), kok);
  EXPECT_TRUE(fs::is_directory(kok));
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(kok)).value(), kok);

  EXPECT_EQ(kok_secimi::kok_dogrula(metin(oyunlar / "tarvosen")).error(),
            secilmeli(std::string(kSonParca)));
  // Only the last level is ever created here: a missing parent is an error and stays missing,
  // unlike klasorler::kok_hazirla, which makes the whole chain.
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(klasor / "Yok" / "Tarvosen")).error(),
            secilmeli("klasörün üst klasörü yok"));
  EXPECT_FALSE(fs::exists(klasor / "Yok"));

  destek::dosya_yaz(klasor / "dosya", "x");
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(klasor / "dosya" / "Tarvosen")).error(),
            secilmeli(metin(klasor / "dosya") + " bir klasör değil"));
}

TEST_F(KokDiski, AParentThatIsALinkIsRefusedEvenWhenItLeadsToAFolder) {
  // The target is the real `Oyunlar`, so a root made through the link would show up at `kok`; the
  // existence check below relies on that.
  fs::create_directory_symlink(oyunlar, klasor / "Baglanti");
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(klasor / "Baglanti" / "Tarvosen")).error(),
            secilmeli(metin(klasor / "Baglanti") + " bir klasör bağlantısı (junction/symlink)"));
  EXPECT_EQ(kok_secimi::kok_hazirla(klasor / "Baglanti").error(),
            secilmeli(metin(klasor / "Baglanti") + " bir klasör bağlantısı (junction/symlink)"));
  EXPECT_FALSE(fs::exists(kok));

  // The root itself as a link: the root preparation's refusal, as a folder-choice text.
  fs::create_directory_symlink(klasor / "Baska", kok);
  fs::create_directories(klasor / "Baska");
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(kok)).error(),
            secilmeli(CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok}).ileti()));
}

TEST_F(KokDiski, AParentWhoseAttributesCannotBeReadIsNamed) {
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  platform::EnjektorKurulumu seam([&](Islem islem, const fs::path& yol) {
    // Fails only the attribute read of the parent. The message must name that parent, not the
    // root, and the root must not be created.
    return islem == Islem::OzellikOku && yol == oyunlar ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(kok_secimi::kok_dogrula(metin(kok)).error(),
            secilmeli(fmt::format("{}: {}", metin(oyunlar), hata.metin())));
  EXPECT_FALSE(fs::exists(kok));
}

TEST_F(KokDiski, PreparingAChosenFolderProvesTheRootWritableAndTouchesNoRegistry) {
  std::vector<std::pair<fs::path, std::string>> silinenler;
  {
    platform::EnjektorKurulumu seam([&](Islem islem, const fs::path& yol) {
      // The callback runs before the delete, so the test file can still be read here; it is gone
      // once kok_hazirla returns.
      if (islem == Islem::Sil) {
        silinenler.emplace_back(yol, destek::dosya_oku(yol));
      }
      return std::optional<hata::GcHatasi>();
    });
    EXPECT_EQ(kok_secimi::kok_hazirla(oyunlar).value(), (HazirKok{kok, metin(kok)}));
  }
  ASSERT_EQ(silinenler.size(), 1u);
  EXPECT_EQ(silinenler[0].first.parent_path(), kok / "launcher");
  // The sixteen hex digits are not known in advance, so only the shape of the name is checked.
  EXPECT_TRUE(std::regex_match(platform::yol_metni(silinenler[0].first.filename()),
                               std::regex(R"(\.yazma-denemesi-[0-9a-f]{16})")));
  EXPECT_EQ(silinenler[0].second, "tarvosen");
  EXPECT_TRUE(fs::is_empty(kok / "launcher"));

  // A trailing separator gives the same root; the registry stays untouched.
  EXPECT_EQ(kok_secimi::kok_hazirla(platform::metinden_yol(metin(oyunlar) + "/")).value(),
            (HazirKok{kok, metin(kok)}));
  // Two preparations have succeeded by now without a single registry change; remembering the
  // choice is a separate step, secim_kaydet.
  EXPECT_EQ(sistem.defter.degisiklik_sayisi(), 0u);

  fs::create_directories(klasor / "Çalışma");
  EXPECT_EQ(kok_secimi::kok_hazirla(klasor / "Çalışma").error(),
            secilmeli(std::string(kAsciiGerekli)));
  // The byte 0xFF is not valid UTF-8, so the name cannot be turned into text and is refused before
  // the path rules can judge it.
  EXPECT_EQ(kok_secimi::kok_hazirla(klasor / "a\xFF").error(), secilmeli("klasör adı okunamadı"));
  EXPECT_EQ(kok_secimi::kok_hazirla("Oyunlar").error(), secilmeli(std::string(kMutlakGerekli)));
}

TEST_F(KokDiski, AFailedWriteTestNamesTheFailedStepAndLeavesTheFolders) {
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  for (const Islem basarisiz : {Islem::Yaz, Islem::Sil}) {
    SCOPED_TRACE(static_cast<int>(basarisiz));
    fs::path denenen;
    platform::EnjektorKurulumu seam([&](Islem islem, const fs::path& yol) {
      // Limited to entries directly in `launcher`, so the same kind of operation elsewhere still
      // works and the failure hits the write test alone.
      if (islem == basarisiz && yol.parent_path() == kok / "launcher") {
        denenen = yol;
        return std::optional(hata);
      }
      return std::optional<hata::GcHatasi>();
    });
    const auto sonuc = kok_secimi::kok_hazirla(oyunlar);
    ASSERT_FALSE(sonuc);
    // Shows that the injected failure was really reached; without it the refusal could have
    // another cause.
    ASSERT_FALSE(denenen.empty());
    // The atomic write names its target; the delete names the test file.
    const fs::path adlandirilan =
        basarisiz == Islem::Yaz ? denenen.parent_path() / denenen.stem().stem() : denenen;
    // For a failed write, `denenen` is the temporary file. Each stem() takes off one suffix, but a
    // leading dot does not count as one, so the `.yazma-denemesi-` name itself survives.
    EXPECT_EQ(sonuc.error(),
              secilmeli(fmt::format("bu klasöre yazılamıyor: {}",
                                    hata::dosya_hatasi(adlandirilan, hata).ileti())));
    EXPECT_TRUE(fs::is_directory(kok / "launcher"));
  }
}

TEST_F(KokDiski, TheChoiceIsRememberedAndFoundAgain) {
  const auto hazir = kok_secimi::kok_hazirla(oyunlar).value();
  ASSERT_TRUE(kok_secimi::secim_kaydet(sistem, hazir));
  EXPECT_EQ(sistem.defter.deger_oku("Software\\Tarvosen", "OyunKlasoru").value(), hazir.metin);
  // The `true` marks a root that came from the registry; the default root is reported with
  // `false`.
  EXPECT_EQ(kok_secimi::kok_bul(sistem).value(), (BulunanKok{kok, true}));

  const auto hata =
      hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
  // Fails writes only. Reads still work, which lets the last check see that the earlier value
  // survived the failed save.
  sistem.defter.enjektor_kur([&](destek::KayitIslemi islem, std::string_view, std::string_view) {
    return islem == destek::KayitIslemi::Yaz ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(
      kok_secimi::secim_kaydet(sistem, HazirKok{klasor / "Tarvosen", "/baska/Tarvosen"}).error(),
      secilmeli("seçim kaydedilemedi: Erişim engellendi (os error 5)"));
  EXPECT_EQ(sistem.defter.deger_oku("Software\\Tarvosen", "OyunKlasoru").value(), hazir.metin);
}

TEST_F(KokDiski, TheCurrentRootIsTheRegisteredOneOrElseTheDefault) {
  const fs::path yerel = klasor / "yerel";
  fs::create_directories(yerel);
  sistem.yerel_veri = yerel;

  // No value: the default root, created.
  EXPECT_EQ(kok_secimi::kok_bul(sistem).value(), (BulunanKok{yerel / "Tarvosen", false}));
  EXPECT_TRUE(fs::is_directory(yerel / "Tarvosen"));
  // Removed again so that the existence checks further down can catch a silent fall-back to the
  // default.
  fs::remove(yerel / "Tarvosen");

  // A value: checked and prepared, never replaced by the default.
  ASSERT_TRUE(sistem.defter.deger_yaz("Software\\Tarvosen", "OyunKlasoru", metin(kok)));
  EXPECT_EQ(kok_secimi::kok_bul(sistem).value(), (BulunanKok{kok, true}));
  EXPECT_TRUE(fs::is_directory(kok));
  ASSERT_TRUE(
      sistem.defter.deger_yaz("Software\\Tarvosen", "OyunKlasoru", metin(oyunlar / "tarvosen")));
  EXPECT_EQ(kok_secimi::kok_bul(sistem).error(), secilmeli(std::string(kSonParca)));
  // An empty value still counts as a stored one: it is refused by the length rule, whose text
  // covers empty paths too, and does not lead to the default.
  ASSERT_TRUE(sistem.defter.deger_yaz("Software\\Tarvosen", "OyunKlasoru", ""));
  EXPECT_EQ(kok_secimi::kok_bul(sistem).error(), secilmeli(std::string(kCokUzun)));
  EXPECT_FALSE(fs::exists(yerel / "Tarvosen"));

  // A read failure is reported, with no fall-back either.
  sistem.defter.metin_disi_koy("Software\\Tarvosen", "OyunKlasoru");
  EXPECT_EQ(kok_secimi::kok_bul(sistem).error(),
            secilmeli(fmt::format("kayıtlı oyun klasörü okunamadı: {}", win::kDegerMetinDegil)));
  const auto hata =
      hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
  // This time every registry operation fails, so the read itself returns the error, and its text
  // is added after the fixed beginning.
  sistem.defter.enjektor_kur(
      [&](destek::KayitIslemi, std::string_view, std::string_view) { return std::optional(hata); });
  EXPECT_EQ(kok_secimi::kok_bul(sistem).error(),
            secilmeli("kayıtlı oyun klasörü okunamadı: Erişim engellendi (os error 5)"));
  EXPECT_FALSE(fs::exists(yerel / "Tarvosen"));
}

TEST_F(KokDiski, TheDefaultRootLiesInTheFirstDataFolderThatExists) {
  // Never created in this test, so it stands for a data folder that is set but missing.
  const fs::path yerel = klasor / "yerel";
  const fs::path ev = klasor / "ev";
  fs::create_directories(ev / "AppData" / "Local");
  // This failure is an invalid-path error, not the folder-choice kind used by the other refusals
  // in the disk tests.
  const CekirdekHatasi bulunamadi =
      CekirdekHatasi::GecersizYol{"uygulama verisi klasörü (%LOCALAPPDATA%) bulunamadı"};

  struct Durum {
    std::string_view ad;
    std::optional<fs::path> yerel_veri;
    std::optional<fs::path> kullanici;
    std::optional<fs::path> beklenen;  // nullopt: not found
  };
  fs::create_directories(klasor / "gercek");
  fs::create_directory_symlink(klasor / "gercek", klasor / "bag");
  destek::dosya_yaz(klasor / "dosya", "x");
  // The user folder's `AppData/Local` is tried when the local data folder is unset, missing,
  // relative or a file. A link to a folder is accepted here, although a link as the parent of a
  // chosen root is refused.
  const Durum durumlar[] = {
      {"local data folder", klasor.yol(), ev, klasor / "Tarvosen"},
      {"a link to a folder is followed", klasor / "bag", ev, klasor / "bag" / "Tarvosen"},
      {"missing local data: the user folder's", yerel, ev, ev / "AppData" / "Local" / "Tarvosen"},
      {"no local data: the user folder's", std::nullopt, ev, ev / "AppData" / "Local" / "Tarvosen"},
      {"a relative local data folder", fs::path("yerel"), ev,
       ev / "AppData" / "Local" / "Tarvosen"},
      {"a file is no folder", klasor / "dosya", ev, ev / "AppData" / "Local" / "Tarvosen"},
      {"user folder without AppData", yerel, klasor.yol(), std::nullopt},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  // `sistem` keeps the values of the last case after the loop, and the final kok_bul check needs
  // both folders unset, so the `neither` case has to stay last.
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    sistem.yerel_veri = d.yerel_veri;
    sistem.kullanici = d.kullanici;
    const auto sonuc = kok_secimi::varsayilan_kok(sistem);
    if (d.beklenen) {
      EXPECT_EQ(sonuc.value(), *d.beklenen);
      // varsayilan_kok only works out the path; creating the folder is left to kok_bul.
      EXPECT_FALSE(fs::exists(*d.beklenen));
    } else {
      EXPECT_EQ(sonuc.error(), bulunamadi);
    }
  }

  // kok_bul passes the failure on unchanged.
  EXPECT_EQ(kok_secimi::kok_bul(sistem).error(), bulunamadi);
}

}  // namespace
