#include "tarvosen/cekirdek/agac.hpp"

#include <sys/stat.h>
#include <chrono>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "destek/baglanti.hpp"
#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using agac::AgacSiniri;
using platform::Islem;

constexpr AgacSiniri kGenis{1000, 16};

class Agac : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path oyun = kok / "oyun";

  // The walk's entries as (relative name, is-folder) pairs, in the walk's order.
  std::vector<std::pair<std::string, bool>> ozet(const std::vector<agac::AgacGirdisi>& liste) {
    std::vector<std::pair<std::string, bool>> sonuc;
    for (const auto& g : liste) {
      EXPECT_EQ(g.yol, oyun / fs::path(g.goreli_ad.value_or("?")));
      sonuc.emplace_back(g.goreli_ad.value_or("?"), g.klasor);
    }
    return sonuc;
  }
};

TEST_F(Agac, WalkListsEveryEntrySortedComponentByComponent) {
  destek::dosya_yaz(oyun / "klasor" / "alt" / "dosya.txt", "12345");
  destek::dosya_yaz(oyun / "a" / "x", "");
  fs::create_directories(oyun / "a b");
  destek::dosya_yaz(oyun / "z.txt", "z");

  const auto liste = agac::agac_tara(kok, oyun, kGenis);
  ASSERT_TRUE(liste.has_value()) << liste.error().ileti();
  using P = std::pair<std::string, bool>;
  EXPECT_EQ(ozet(*liste), (std::vector<P>{{"a", true},
                                          {"a/x", false},
                                          {"a b", true},
                                          {"klasor", true},
                                          {"klasor/alt", true},
                                          {"klasor/alt/dosya.txt", false},
                                          {"z.txt", false}}));
  const auto& dosya = (*liste)[5];
  EXPECT_EQ(dosya.boyut, 5u);
  // The entry's own time as the attributes tell it (the standard library of mingw
  // keeps whole seconds only).
  EXPECT_EQ(dosya.degisme, platform::ozellik_oku(dosya.yol)->degisme);
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(dosya.degisme),
            std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dosya.yol)));
  EXPECT_EQ(std::chrono::file_clock::from_sys(
                std::chrono::sys_seconds(std::chrono::seconds(dosya.degisme_saniye))) +
                std::chrono::nanoseconds(dosya.degisme_nanosaniye),
            dosya.degisme);
}

TEST_F(Agac, WalkOrderIsThatOfPathCompare) {
  // Files and folders named like a sibling's start ("a" and "a-", "a/b" and "a/b-",
  // "é" and "éa"), with characters on both sides of the separator's code (' ', '-',
  // '.' below it, '0', 'Z', '_' above) and a byte above 0x7f.
  for (const char* ad :
       {"a b/c", "a-", "a.b", "a0", "aZ", "a_", "a/b/c", "a/b-", "a/b.c", "a/b0/d", "\xc3\xa9/x",
        "\xc3\xa9"
        "a",
        "z", "zz/y"}) {
    destek::dosya_yaz(oyun / platform::metinden_yol(ad), "");
  }
  const auto liste = agac::agac_tara(kok, oyun, kGenis);
  ASSERT_TRUE(liste.has_value()) << liste.error().ileti();
  std::vector<fs::path> yollar;
  for (const auto& g : *liste) yollar.push_back(g.yol);
  auto beklenen = yollar;
  std::sort(beklenen.begin(), beklenen.end(),
            [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  EXPECT_EQ(yollar, beklenen);
  EXPECT_EQ(yollar.size(), 20u);
}

TEST_F(Agac, WalkLimitsAreExact) {
  // Entries: 3 in all (one folder holding two files).
  destek::dosya_yaz(oyun / "k" / "a", "");
  destek::dosya_yaz(oyun / "k" / "b", "");
  // Depth: a chain of folders with the deepest (empty) at depth 2 below "derin".
  fs::create_directories(kok / "derin" / "d1" / "d2");
  struct Durum {
    fs::path baslangic;
    AgacSiniri sinir;
    std::optional<std::string_view> sinir_asildi;  // nullopt: listed
    std::size_t adet = 0;
  };
  const Durum durumlar[] = {
      {oyun, {3, 16}, std::nullopt, 3},
      {oyun, {2, 16}, agac::kGirdiSiniri},
      {oyun, {3, 2}, std::nullopt, 3},
      {oyun, {3, 1}, agac::kDerinlikSiniri},  // "k" lies at depth 1
      {kok / "derin", {10, 3}, std::nullopt, 2},
      {kok / "derin", {10, 2}, agac::kDerinlikSiniri},
      {kok / "derin", {10, 0}, agac::kDerinlikSiniri},  // not even the start is listed
      {kok / "derin", {2, 3}, std::nullopt, 2},
      {kok / "derin", {1, 3}, agac::kGirdiSiniri},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message()
                 << d.baslangic << " " << d.sinir.azami_girdi << "/" << d.sinir.azami_derinlik);
    const auto liste = agac::agac_tara(kok, d.baslangic, d.sinir);
    if (d.sinir_asildi) {
      ASSERT_FALSE(liste.has_value());
      EXPECT_EQ(liste.error(), CekirdekHatasi(CekirdekHatasi::SinirAsildi{*d.sinir_asildi}));
    } else {
      ASSERT_TRUE(liste.has_value()) << liste.error().ileti();
      EXPECT_EQ(liste->size(), d.adet);
    }
  }
}

TEST_F(Agac, WalkOfAMissingFolderIsEmptyAndOfAFileRefused) {
  auto bos = agac::agac_tara(kok, oyun / "yok", kGenis);
  ASSERT_TRUE(bos.has_value()) << bos.error().ileti();
  EXPECT_TRUE(bos->empty());

  destek::dosya_yaz(oyun / "dosya.txt", "x");
  const auto dosya = agac::agac_tara(kok, oyun / "dosya.txt", kGenis);
  ASSERT_FALSE(dosya.has_value());
  EXPECT_EQ(dosya.error().ileti(),
            fmt::format("geçersiz yol: {} klasör değil", (oyun / "dosya.txt").string()));
  // Outside the root: the safe-path rule answers first.
  EXPECT_TRUE(
      agac::agac_tara(kok, klasor.yol(), kGenis).error().tur_mu<CekirdekHatasi::GecersizYol>());
}

TEST_F(Agac, NamesThatAreNotUtf8HaveNoRelativeName) {
  fs::create_directories(oyun / "iyi");
  const auto bozuk = destek::metin_olmayan_ad();
  // wine keeps Unix names in UTF-8, which cannot hold a lone surrogate.
  if (!platform::klasor_olustur(oyun / bozuk)) {
    GTEST_SKIP() << "this system cannot store a name that is no text";
  }
  destek::dosya_yaz(oyun / bozuk / "ic.txt", "");
  const auto liste = agac::agac_tara(kok, oyun, kGenis);
  ASSERT_TRUE(liste.has_value()) << liste.error().ileti();
  ASSERT_EQ(liste->size(), 3u);
  EXPECT_EQ((*liste)[0].goreli_ad, "iyi");
  EXPECT_EQ((*liste)[1].goreli_ad, std::nullopt);
  EXPECT_EQ((*liste)[2].yol, oyun / bozuk / "ic.txt");
  EXPECT_EQ((*liste)[2].goreli_ad, std::nullopt);  // a folder above it is not UTF-8
}

TEST_F(Agac, LinkAnywhereStopsTheWalkAndTheDeleteBeforeAnythingGoes) {
  if (!destek::baglanti_yapilabilir()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  destek::dosya_yaz(klasor / "dis" / "degerli.txt", "x");
  struct Durum {
    fs::path baglanti;  // a link to the outside folder made at this path
    fs::path silinen;   // the path given to the delete
  };
  const Durum durumlar[] = {
      {oyun / "mods" / "alt" / "bag", oyun},         // deep inside the tree
      {oyun / "bag", oyun},                          // directly in it
      {oyun / "mods" / "bag", oyun / "mods"},        // inside a subtree being deleted
      {oyun / "bag", oyun / "bag"},                  // the path itself
      {oyun / "bag", oyun / "bag" / "degerli.txt"},  // a folder on the way
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.baglanti);
    fs::remove_all(oyun);
    destek::dosya_yaz(oyun / "a.txt", "a");
    destek::dosya_yaz(oyun / "mods" / "alt" / "b.txt", "b");
    ASSERT_TRUE(destek::klasor_baglantisi_olustur(klasor / "dis", d.baglanti));

    const auto sonuc = agac::agac_sil(kok, d.silinen, kGenis);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{d.baglanti}));
    EXPECT_TRUE(fs::exists(oyun / "a.txt"));
    EXPECT_TRUE(fs::exists(oyun / "mods" / "alt" / "b.txt"));
    EXPECT_TRUE(fs::exists(klasor / "dis" / "degerli.txt"));
    EXPECT_TRUE(fs::is_symlink(d.baglanti));
  }
  // A link to a file is refused the same way, by the walk and by the file delete.
  fs::remove_all(oyun);
  destek::dosya_yaz(oyun / "a.txt", "a");
  ASSERT_TRUE(destek::dosya_baglantisi_olustur(klasor / "dis" / "degerli.txt", oyun / "dosya_bag"));
  EXPECT_EQ(agac::agac_tara(kok, oyun, kGenis).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun / "dosya_bag"}));
  EXPECT_EQ(agac::dosya_sil(kok, oyun / "dosya_bag").error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun / "dosya_bag"}));
  EXPECT_TRUE(fs::exists(klasor / "dis" / "degerli.txt"));
  // The link is refused before the entry limit is looked at.
  fs::create_directories(oyun / "tek");
  ASSERT_TRUE(destek::klasor_baglantisi_olustur(klasor / "dis", oyun / "tek" / "bag"));
  EXPECT_EQ(agac::agac_tara(kok, oyun / "tek", AgacSiniri{0, 16}).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun / "tek" / "bag"}));
}

TEST_F(Agac, TreeDeleteCountsFilesAndRemovesEverything) {
  destek::dosya_yaz(oyun / "mods" / "a.jar", "a");
  destek::dosya_yaz(oyun / "mods" / "alt" / "b.jar", "b");
  fs::create_directories(oyun / "bos" / "daha_bos");
  destek::dosya_yaz(oyun / "options.txt", "o");

  auto sonuc = agac::agac_sil(kok, oyun, kGenis);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, 3u);
  EXPECT_FALSE(fs::exists(oyun));
  EXPECT_TRUE(fs::exists(kok));

  // A missing path deletes nothing; a single file counts one.
  EXPECT_EQ(agac::agac_sil(kok, oyun, kGenis).value(), 0u);
  destek::dosya_yaz(kok / "tek.txt", "t");
  EXPECT_EQ(agac::agac_sil(kok, kok / "tek.txt", kGenis).value(), 1u);
  EXPECT_FALSE(fs::exists(kok / "tek.txt"));
  EXPECT_TRUE(agac::dosya_sil(kok, kok / "tek.txt").has_value());  // already gone

  // The limits apply before anything is deleted.
  destek::dosya_yaz(oyun / "a" / "b" / "c.txt", "c");
  EXPECT_EQ(agac::agac_sil(kok, oyun, AgacSiniri{1000, 2}).error(),
            CekirdekHatasi(CekirdekHatasi::SinirAsildi{agac::kDerinlikSiniri}));
  EXPECT_TRUE(fs::exists(oyun / "a" / "b" / "c.txt"));
}

// Read-only files on Windows refuse deletion until their attribute is cleared; the
// seam makes the first delete of the file answer the way Windows does.
TEST_F(Agac, ReadOnlyFileIsDeletedAfterItsAttributeIsCleared) {
  const auto erisim = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  struct Durum {
    std::string_view ad;
    bool salt_okunur;
    hata::GcHatasi ilk;                    // the first delete's error
    std::optional<hata::GcHatasi> ikinci;  // the second delete's error, if any
    std::optional<hata::GcHatasi> beklenen;
    bool kaldirildi;  // whether the attribute was cleared
  };
  const Durum durumlar[] = {
      {"salt okunur", true, erisim, std::nullopt, std::nullopt, true},
      {"ikinci silme de reddedilir", true, erisim, diger, diger, true},
      {"salt okunur değil", false, erisim, std::nullopt, erisim, false},
      {"başka hata", true, diger, std::nullopt, diger, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const fs::path dosya = oyun / "salt.txt";
    destek::dosya_yaz(dosya, "x");
    fs::permissions(dosya, d.salt_okunur ? fs::perms::owner_read : fs::perms::owner_all);
    int silme = 0;
    bool kaldirildi = false;
    platform::EnjektorKurulumu seam(
        [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          if (yol != dosya) {
            return std::nullopt;
          }
          if (islem == Islem::SaltOkunurKaldir) {
            kaldirildi = true;
          }
          if (islem == Islem::Sil && ++silme == 1) {
            return d.ilk;
          }
          if (islem == Islem::Sil && silme == 2 && d.ikinci) {
            return d.ikinci;
          }
          return std::nullopt;
        });
    const auto sonuc = agac::dosya_sil(kok, dosya);
    EXPECT_EQ(kaldirildi, d.kaldirildi);
    if (d.beklenen) {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error(), hata::dosya_hatasi(dosya, *d.beklenen));
      EXPECT_TRUE(fs::exists(dosya));
    } else {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
      EXPECT_FALSE(fs::exists(dosya));
    }
    // Windows deletes no read-only file; the next case starts from none.
    std::error_code yok_say;
    fs::permissions(dosya, fs::perms::owner_all, yok_say);
    fs::remove(dosya, yok_say);
  }
}

TEST_F(Agac, TreeWithAReadOnlyFileIsDeleted) {
  destek::dosya_yaz(oyun / "a.txt", "a");
  destek::dosya_yaz(oyun / "k" / "salt.txt", "s");
  fs::permissions(oyun / "k" / "salt.txt", fs::perms::owner_read);
  bool ilk = true;
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::Sil && yol == oyun / "k" / "salt.txt" && std::exchange(ilk, false)) {
          return platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
        }
        return std::nullopt;
      });
  auto sonuc = agac::agac_sil(kok, oyun, kGenis);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, 2u);
  EXPECT_FALSE(ilk);
  EXPECT_FALSE(fs::exists(oyun));
}

TEST_F(Agac, DeleteThatFailsHalfwayContinuesOnTheNextCall) {
  destek::dosya_yaz(oyun / "a.txt", "a");
  destek::dosya_yaz(oyun / "b.txt", "b");
  destek::dosya_yaz(oyun / "c.txt", "c");
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  {
    platform::EnjektorKurulumu seam(
        [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          if (islem == Islem::Sil && yol == oyun / "b.txt") {
            return diger;
          }
          return std::nullopt;
        });
    EXPECT_EQ(agac::agac_sil(kok, oyun, kGenis).error(), hata::dosya_hatasi(oyun / "b.txt", diger));
  }
  EXPECT_FALSE(fs::exists(oyun / "a.txt"));  // deleted before the failure: stays deleted
  EXPECT_TRUE(fs::exists(oyun / "c.txt"));
  EXPECT_EQ(agac::agac_sil(kok, oyun, kGenis).value(), 2u);
  EXPECT_FALSE(fs::exists(oyun));
}

TEST_F(Agac, FolderThatCannotBeRemovedStopsTheDelete) {
  destek::dosya_yaz(oyun / "k" / "a.txt", "a");
  destek::dosya_yaz(oyun / "z.txt", "z");
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::KlasorKaldir && yol == oyun / "k") {
          return diger;
        }
        return std::nullopt;
      });
  EXPECT_EQ(agac::agac_sil(kok, oyun, kGenis).error(), hata::dosya_hatasi(oyun / "k", diger));
  EXPECT_FALSE(fs::exists(oyun / "k" / "a.txt"));
  EXPECT_FALSE(fs::exists(oyun / "z.txt"));
  EXPECT_TRUE(fs::exists(oyun / "k"));
  EXPECT_TRUE(fs::exists(oyun));
}

// The start passes the safe-path rule, then its attributes cannot be read: an error,
// never an empty walk or a delete of nothing.
TEST_F(Agac, StartWhoseAttributesCannotBeReadIsAnError) {
  destek::dosya_yaz(oyun / "a.txt", "a");
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  int okuma = 0;
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::OzellikOku && yol == oyun && ++okuma % 2 == 0) {
          return diger;
        }
        return std::nullopt;
      });
  EXPECT_EQ(agac::agac_tara(kok, oyun, kGenis).error(), hata::dosya_hatasi(oyun, diger));
  EXPECT_EQ(agac::agac_sil(kok, oyun, kGenis).error(), hata::dosya_hatasi(oyun, diger));
  EXPECT_TRUE(fs::exists(oyun / "a.txt"));
}

TEST_F(Agac, FolderThatFillsUpDuringTheDeleteStaysWithoutError) {
  destek::dosya_yaz(oyun / "mods" / "a.jar", "a");
  bool eklendi = false;
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::KlasorKaldir && yol == oyun / "mods" && !eklendi) {
          eklendi = true;
          destek::dosya_yaz(oyun / "mods" / "yeni.jar", "n");  // a game writes meanwhile
        }
        return std::nullopt;
      });
  auto sonuc = agac::agac_sil(kok, oyun, kGenis);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, 1u);
  EXPECT_TRUE(fs::exists(oyun / "mods" / "yeni.jar"));
  EXPECT_FALSE(fs::exists(oyun / "mods" / "a.jar"));
}

TEST_F(Agac, FolderRemoveAndListingFailures) {
  destek::dosya_yaz(oyun / "dolu" / "a.txt", "a");
  fs::create_directories(oyun / "bos");
  EXPECT_EQ(agac::klasor_sil(kok, oyun / "dolu").value(), false);
  EXPECT_TRUE(fs::exists(oyun / "dolu" / "a.txt"));
  EXPECT_EQ(agac::klasor_sil(kok, oyun / "bos").value(), true);
  EXPECT_FALSE(fs::exists(oyun / "bos"));
  EXPECT_EQ(agac::klasor_sil(kok, oyun / "bos").value(), true);  // already gone

  // An empty folder that cannot be removed is an error naming it.
  fs::create_directories(oyun / "inatci");
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::KlasorKaldir && yol == oyun / "inatci") {
          return diger;
        }
        if (islem == Islem::KlasorListele && yol == oyun / "dolu") {
          return diger;
        }
        return std::nullopt;
      });
  EXPECT_EQ(agac::klasor_sil(kok, oyun / "inatci").error(),
            hata::dosya_hatasi(oyun / "inatci", diger));
  // A walk whose listing fails names the folder it was listing.
  EXPECT_EQ(agac::agac_tara(kok, oyun, kGenis).error(), hata::dosya_hatasi(oyun / "dolu", diger));
}

}  // namespace
