/*
 * Checks the folder rules of `klasorler`: building paths from a root, preparing the root and
 * openable folders on disk, joining manifest paths, and making the key that compares paths. The
 * layout and text cases need no folder to exist. The disk cases work inside a GeciciKlasor and use
 * platform::EnjektorKurulumu, whose callback is asked before a file operation and returns an error
 * to make it fail or nullopt to let it go on. Refusals are compared as whole CekirdekHatasi
 * values, so both kind and wording count.
 */
#include "tarvosen/cekirdek/klasorler.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "destek/baglanti.hpp"
#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using klasorler::AcilacakKlasor;

CekirdekHatasi gecersiz(std::string metin) { return CekirdekHatasi::GecersizYol{std::move(metin)}; }

TEST(Klasorler, TheRootLayoutNamesFixedFolders) {
  const fs::path kok = "/ev/oyuncu/Tarvosen";
  EXPECT_EQ(klasorler::oyun_klasoru(kok), "/ev/oyuncu/Tarvosen/oyun");
  EXPECT_EQ(klasorler::fabric_klasoru(kok), "/ev/oyuncu/Tarvosen/oyun/.fabric");
  EXPECT_EQ(klasorler::runtime_klasoru(kok), "/ev/oyuncu/Tarvosen/runtime");
  EXPECT_EQ(klasorler::launcher_klasoru(kok), "/ev/oyuncu/Tarvosen/launcher");
  EXPECT_EQ(klasorler::indirme_klasoru(kok), "/ev/oyuncu/Tarvosen/launcher/indirme");
  EXPECT_EQ(klasorler::acilacak_klasor(kok, AcilacakKlasor::EkranGoruntuleri),
            "/ev/oyuncu/Tarvosen/oyun/screenshots");
  EXPECT_EQ(klasorler::acilacak_klasor(kok, AcilacakKlasor::Kayitlar),
            "/ev/oyuncu/Tarvosen/launcher/logs");
  EXPECT_EQ(klasorler::acilacak_klasor(kok, AcilacakKlasor::Modlar),
            "/ev/oyuncu/Tarvosen/oyun/mods");
  // Pins the number as well as the name: an enumerator inserted before Modlar fails here even if
  // the folder mapping is still right.
  EXPECT_EQ(static_cast<int>(AcilacakKlasor::Modlar), 2);
}

TEST(Klasorler, RootPreparationOfARelativePathTouchesNothing) {
  int cagri = 0;
  // The callback only counts and lets everything through, so a count of 0 shows that the refusal
  // comes before any operation the seam can see.
  platform::EnjektorKurulumu seam([&](platform::Islem, const fs::path&) {
    ++cagri;
    return std::optional<hata::GcHatasi>();
  });
  EXPECT_EQ(klasorler::kok_hazirla("Tarvosen/oyun").error(),
            gecersiz("Tarvosen/oyun mutlak yol değil"));
  EXPECT_EQ(cagri, 0);
}

TEST(Klasorler, RootPreparationCreatesTheRootAndRefusesARootThatIsALink) {
  destek::GeciciKlasor klasor;
  const auto kok = klasor / "a" / "b" / "Tarvosen";
  // Neither `a` nor `b` exists yet, so the whole chain has to be made. The second call meets a
  // finished root and must give the same path again.
  ASSERT_EQ(klasorler::kok_hazirla(kok).value(), kok);
  EXPECT_TRUE(fs::is_directory(kok));
  EXPECT_EQ(klasorler::kok_hazirla(kok).value(), kok);

  if (!destek::baglanti_yapilabilir()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  // A link above the root is the player's business; the root itself must be real.
  ASSERT_TRUE(destek::klasor_baglantisi_olustur(klasor / "a", klasor / "bag"));
  // The result keeps the spelling that was asked for, `bag/Yeni`, although the folder itself
  // appears under `a`.
  EXPECT_EQ(klasorler::kok_hazirla(klasor / "bag" / "Yeni").value(), klasor / "bag" / "Yeni");
  EXPECT_TRUE(fs::is_directory(klasor / "a" / "Yeni"));
  EXPECT_EQ(klasorler::kok_hazirla(klasor / "bag").error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{klasor / "bag"}));

  {
    // A link that takes the root's place while it is being made is refused after.
    platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
      // The link is planted just before the folder is made and leads to a real folder, so a check
      // that follows links would accept it; the path itself has to be looked at after creation.
      // The is_symlink test keeps the callback from planting it twice.
      if (islem == platform::Islem::KlasorOlustur && yol == klasor / "yarisan" &&
          !fs::is_symlink(yol)) {
        (void)destek::klasor_baglantisi_olustur(klasor / "a", yol);
      }
      return std::optional<hata::GcHatasi>();
    });
    const auto sonuc = klasorler::kok_hazirla(klasor / "yarisan");
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{klasor / "yarisan"}));
  }

  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::KlasorOlustur ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(klasorler::kok_hazirla(klasor / "c").error(), hata::dosya_hatasi(klasor / "c", hata));
}

TEST(Klasorler, AnOpenableFolderMustBeARealFolder) {
  destek::GeciciKlasor klasor;
  const auto kok = klasor / "Tarvosen";
  EXPECT_EQ(klasorler::acilacak_klasor_hazirla(kok, AcilacakKlasor::Modlar).value(),
            kok / "oyun" / "mods");
  EXPECT_TRUE(fs::is_directory(kok / "oyun" / "mods"));

  destek::dosya_yaz(kok / "launcher" / "logs", "bir dosya");
  EXPECT_EQ(klasorler::acilacak_klasor_hazirla(kok, AcilacakKlasor::Kayitlar).error(),
            gecersiz(fmt::format("{} bir klasör değil", (kok / "launcher" / "logs").string())));

  // The link leads to a real folder and is still refused. Where links cannot be made, this part is
  // passed over without a skip message.
  if (destek::klasor_baglantisi_olustur(klasor.yol(), kok / "oyun" / "screenshots")) {
    EXPECT_EQ(klasorler::acilacak_klasor_hazirla(kok, AcilacakKlasor::EkranGoruntuleri).error(),
              CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok / "oyun" / "screenshots"}));
  }
}

TEST(Klasorler, ManifestPathsJoinOnlyWhenSafe) {
  const fs::path kok = "/k/Tarvosen";
  const auto oyun = klasorler::oyun_klasoru(kok);
  EXPECT_EQ(klasorler::manifest_yolu_birlestir(kok, oyun, "config/tarvosen/ayar.json").value(),
            oyun / "config" / "tarvosen" / "ayar.json");
  EXPECT_EQ(klasorler::manifest_yolu_birlestir(kok, oyun, "options.txt").value(),
            oyun / "options.txt");
  // Nothing is normalised first: `a/../b` would end up inside the game folder and is refused all
  // the same. The message quotes the text as given, so the empty one shows as two backticks.
  for (const std::string_view metin :
       {"config//a.json", "config\\a.json", "../x", "a/../b", "", "/mods/a.jar", "mods/"}) {
    SCOPED_TRACE(metin);
    EXPECT_EQ(klasorler::manifest_yolu_birlestir(kok, oyun, metin).error(),
              gecersiz(fmt::format("`{}` güvenli yol değil", metin)));
  }
  // The text is harmless here; it is the base folder, outside the root, that is refused and named.
  EXPECT_EQ(klasorler::manifest_yolu_birlestir(kok, "/k/Baska", "a.txt").error(),
            gecersiz("/k/Baska launcher kökünün dışında"));
}

TEST(Klasorler, PathKeysIgnoreSeparatorsAndCase) {
  struct Durum {
    std::string_view yol;
    bool kucuk;
    std::string_view anahtar;
  };
  // `.` parts and extra separators go, but a leading `.` stays (`./a/./b` gives `./a/b`), and `..`
  // is kept rather than resolved.
  const Durum durumlar[] = {
      {"/Ev//Oyuncu/./TARVOSEN/", true, "/ev/oyuncu/tarvosen"},
      {"/ev/oyuncu/tarvosen", true, "/ev/oyuncu/tarvosen"},
      {"/Ev//Oyuncu/", false, "/Ev/Oyuncu"},
      {"./a/./b", true, "./a/b"},
      {"a/../B", true, "a/../b"},
      {"/", true, "/"},
      {"", true, ""},
      {"/k/\xff", true, "/k/\xEF\xBF\xBD"},
      // Full, locale-free mappings: "İ" grows, "I" is plain "i", other scripts too.
      {"/ÇİĞDEM", true, "/çi\xCC\x87ğdem"},
      {"/IŞIK", true, "/işik"},
      {"/ΣΟΦΙΑ/ЖУК/ẞ/Ꭰ", true, "/σοφια/жук/ß/ꭰ"},
      {"/\xF0\x90\x90\x80", true, "/\xF0\x90\x90\xA8"},  // Deseret, four bytes each
      {"/ǅ", true, "/ǆ"},
  };
  // The key is written with the system's own separator; a byte that is no UTF-8 is
  // U+FFFD in the key, whether the path kept it (POSIX) or never could (Windows).
  const auto ayiricili = [](std::string_view metin) {
    std::string cikti(metin);
    std::ranges::replace(cikti, '/', platform::kAyirici);
    return cikti;
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    EXPECT_EQ(klasorler::yol_anahtari(platform::metinden_yol(d.yol), d.kucuk),
              ayiricili(d.anahtar));
  }
  // `İ` becomes `i` followed by the combining dot U+0307, which keeps the two keys apart; dropping
  // that dot would merge two different folders.
  EXPECT_NE(klasorler::yol_anahtari(platform::metinden_yol("/k/İ"), true),
            klasorler::yol_anahtari(platform::metinden_yol("/k/i"), true));
}

}  // namespace
