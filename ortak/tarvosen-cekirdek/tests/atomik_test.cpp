/*
 * Exercises the file layer under the launcher root: path checks, folder preparation, atomic
 * replacement, renames with retries, temporary names and size-capped reads. A write checks the
 * path, fills a temporary file beside the target, flushes and closes it, then renames it over the
 * target, so a failure leaves the old content in place. Two kinds of scoped hooks steer the tests:
 * EnjektorKurulumu sees file operations and can make them fail, while ZamanlamaKurulumu replaces
 * sleeping and the random source. Both work while their object lives, so they are set up after the
 * files a test needs, or filter on the operation and path.
 */
#include "tarvosen/cekirdek/atomik.hpp"

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "destek/baglanti.hpp"
#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Islem;

// The entries of a folder other than the ones named (temporary files left behind).
std::vector<std::string> artiklar(const fs::path& klasor,
                                  std::initializer_list<std::string> beklenen) {
  // Looks at the direct entries of the folder without descending. An empty result means that an
  // operation left nothing behind.
  std::vector<std::string> fazla;
  for (const auto& g : fs::directory_iterator(klasor)) {
    const auto ad = g.path().filename().string();
    if (std::find(beklenen.begin(), beklenen.end(), ad) == beklenen.end()) {
      fazla.push_back(ad);
    }
  }
  return fazla;
}

// The root is a path that does not exist yet, so tests that need the folder create it and the
// others prove that the code does. klasor must stay declared before kok, whose initializer uses
// it.
class Atomik : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
};

TEST_F(Atomik, PathBelowTheRootHoldsOnlyPlainNames) {
  struct Durum {
    fs::path yol;
    std::optional<fs::path> goreli;  // nullopt: refused
    std::string_view ileti;
  };
  const auto k = kok.string();
  // Doubled slashes, "." and a trailing slash are dropped, but ".." is refused even where the path
  // would end up inside the root again. The root is compared name by name and not as text:
  // "Tarvosenx/a" begins with the same letters and still lies outside. A relative path is outside
  // too.
  const Durum durumlar[] = {
      {kok, fs::path(), ""},
      {kok / "oyun" / "mods", fs::path("oyun/mods"), ""},
      {k + "/a/./b", fs::path("a/b"), ""},
      {k + "//a//b/", fs::path("a/b"), ""},
      {k + "/../Tarvosen/a", std::nullopt, "olağan olmayan yol bileşeni içeriyor"},
      {k + "/a/..", std::nullopt, "olağan olmayan yol bileşeni içeriyor"},
      {klasor / "Baska", std::nullopt, "launcher kökünün dışında"},
      {klasor.yol(), std::nullopt, "launcher kökünün dışında"},
      {k + "x/a", std::nullopt, "launcher kökünün dışında"},
      {"oyun/mods", std::nullopt, "launcher kökünün dışında"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    const auto sonuc = atomik::goreli_yol_al(kok, d.yol);
    if (d.goreli) {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
      EXPECT_EQ(*sonuc, *d.goreli);
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::GecersizYol{
                                   fmt::format("{} {}", d.yol.string(), d.ileti)}));
      // The same refusal from the safe-path rule itself.
      EXPECT_EQ(atomik::yol_dogrula(kok, d.yol).error(), sonuc.error());
    }
  }
}

TEST_F(Atomik, SafePathRuleNamesTheLinkItFinds) {
  fs::create_directories(kok / "oyun" / "mods");
  fs::create_directories(klasor / "dis");
  destek::dosya_yaz(klasor / "dis" / "a.txt", "x");
  destek::dosya_yaz(kok / "oyun" / "options.txt", "x");

  // Passing paths: the root, existing and missing entries, a missing root.
  for (const auto& yol : {kok, kok / "oyun" / "options.txt", kok / "oyun" / "yok" / "yok"}) {
    SCOPED_TRACE(yol);
    EXPECT_TRUE(atomik::yol_dogrula(kok, yol));
  }
  EXPECT_TRUE(atomik::yol_dogrula(klasor / "yok", klasor / "yok" / "a" / "b"));

  // The checks above need no links and come first, so they still run on a system where the rest is
  // skipped.
  if (!destek::baglanti_yapilabilir()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  ASSERT_TRUE(destek::klasor_baglantisi_olustur(klasor / "dis", kok / "oyun" / "bag"));
  ASSERT_TRUE(destek::dosya_baglantisi_olustur(klasor / "dis" / "a.txt",
                                               kok / "oyun" / "mods" / "hedef.jar"));
  ASSERT_TRUE(destek::klasor_baglantisi_olustur(kok, klasor / "kokbag"));
  struct Durum {
    fs::path kok;
    fs::path yol;
    fs::path baglanti;
  };
  // The walk starts at the root itself and stops at the first link, which is the path the error
  // names, not the path asked for. The entries behind the link need not exist: "bag/yok/yok" is
  // still reported as "bag".
  const Durum durumlar[] = {
      {klasor / "kokbag", klasor / "kokbag" / "oyun", klasor / "kokbag"},
      {kok, kok / "oyun" / "bag" / "a.txt", kok / "oyun" / "bag"},
      {kok, kok / "oyun" / "bag" / "yok" / "yok", kok / "oyun" / "bag"},
      {kok, kok / "oyun" / "mods" / "hedef.jar", kok / "oyun" / "mods" / "hedef.jar"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    const auto sonuc = atomik::yol_dogrula(d.kok, d.yol);
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{d.baglanti}));
  }
}

TEST_F(Atomik, SafePathRuleReportsAnAttributeReadThatFails) {
  fs::create_directories(kok / "oyun");
  // The hook is asked with the operation and its path; an error it returns becomes the result of
  // that operation, and nullopt lets it go ahead.
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::OzellikOku && yol == kok / "oyun") {
          return platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
        }
        return std::nullopt;
      });
  const auto sonuc = atomik::yol_dogrula(kok, kok / "oyun" / "a");
  ASSERT_FALSE(sonuc);
  // The error carries the folder whose attributes could not be read, although the check was asked
  // about an entry below it.
  EXPECT_EQ(
      sonuc.error(),
      hata::dosya_hatasi(kok / "oyun", platform::ornek_hata(hata::GcSinifi::ErisimEngellendi)));
}

TEST_F(Atomik, FolderPreparationCreatesMissingAncestors) {
  const auto klasor_yolu = kok / "launcher" / "yayin" / "eski";
  ASSERT_TRUE(atomik::klasor_hazirla(kok, klasor_yolu));
  EXPECT_TRUE(fs::is_directory(klasor_yolu));
  ASSERT_TRUE(atomik::klasor_hazirla(kok, klasor_yolu));  // existing: success

  // The link is found before anything is created, so no "alt" folder appears in the place it
  // points to.
  if (destek::klasor_baglantisi_olustur(klasor.yol(), kok / "bag")) {
    EXPECT_EQ(atomik::klasor_hazirla(kok, kok / "bag" / "alt").error(),
              CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok / "bag"}));
    EXPECT_FALSE(fs::exists(klasor / "alt"));
  }

  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::KlasorOlustur && yol == kok / "oyun") {
          return platform::ornek_hata(hata::GcSinifi::Diger);
        }
        return std::nullopt;
      });
  // Creating the ancestor "oyun" is what fails, yet the error names the folder the caller asked
  // for.
  EXPECT_EQ(atomik::klasor_hazirla(kok, kok / "oyun" / "mods").error(),
            hata::dosya_hatasi(kok / "oyun" / "mods", platform::ornek_hata(hata::GcSinifi::Diger)));
}

TEST_F(Atomik, FolderPreparationChecksAgainAfterCreating) {
  // A link that appears while the folders are made (another program racing the
  // launcher) is caught by the check after creating.
  if (!destek::baglanti_yapilabilir()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  fs::create_directories(kok);
  fs::create_directories(klasor / "dis");
  const auto klasor_yolu = kok / "oyun" / "mods";
  // The link is made inside the hook, just before "mods" would be created. It needs its parent,
  // hence the wait until "oyun" exists, and it is made once. The hook reports no error, so the
  // refusal below can come only from the code's own check of the path.
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::KlasorOlustur && yol == klasor_yolu && fs::exists(kok / "oyun") &&
            !fs::is_symlink(yol)) {
          (void)destek::klasor_baglantisi_olustur(klasor / "dis", yol);
        }
        return std::nullopt;
      });
  const auto sonuc = atomik::klasor_hazirla(kok, klasor_yolu);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{klasor_yolu}));
}

TEST_F(Atomik, AtomicWriteCreatesFoldersAndReplacesTheTarget) {
  const auto hedef = kok / "launcher" / "ayarlar.json";
  // Three writes of different length in a row: the new content must replace the old one whole, so
  // neither the empty text nor "salt" may keep a tail of the longer text before it.
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, std::string_view("ilk")));
  EXPECT_EQ(destek::dosya_oku(hedef), "ilk");
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, std::string_view("ikinci ve daha uzun")));
  EXPECT_EQ(destek::dosya_oku(hedef), "ikinci ve daha uzun");
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, std::string_view("")));
  EXPECT_EQ(destek::dosya_oku(hedef), "");
  // A read-only target is replaced all the same.
  destek::salt_okunur_yap(hedef);
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, std::string_view("salt")));
  EXPECT_EQ(destek::dosya_oku(hedef), "salt");
  EXPECT_EQ(artiklar(hedef.parent_path(), {"ayarlar.json"}), std::vector<std::string>{});
}

TEST_F(Atomik, AtomicWriteFlushesTheDataBeforeTheRename) {
  const auto hedef = kok / "a.json";
  // A fixed random value makes the temporary name predictable: 0x1f becomes 000000000000001f,
  // padded to sixteen digits.
  atomik::ZamanlamaKurulumu rastgele(nullptr, [] { return std::uint64_t{0x1f}; });
  std::vector<Islem> sira;
  std::vector<fs::path> yollar;
  platform::EnjektorKurulumu seam([&](Islem islem, const fs::path& yol) {
    // Attribute reads and folder creation belong to the path checks, whose number does not matter
    // here.
    if (islem != Islem::OzellikOku && islem != Islem::KlasorOlustur) {
      sira.push_back(islem);
      yollar.push_back(yol);
    }
    return std::optional<hata::GcHatasi>();
  });
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, std::string_view("veri")));
  // The flush has to come before the rename. In the other order, a crash could leave the target
  // name on data that never reached the disk, with the old content already gone.
  EXPECT_EQ(sira, (std::vector{Islem::Ac, Islem::Yaz, Islem::DiskeYaz, Islem::Kapat,
                               Islem::YenidenAdlandir}));
  // Every step works on the temporary file beside the target (a rename is seen
  // with its source).
  const auto gecici = kok / "a.json.000000000000001f.tmp";
  EXPECT_EQ(yollar, std::vector<fs::path>(sira.size(), gecici));
  EXPECT_EQ(destek::dosya_oku(hedef), "veri");
}

TEST_F(Atomik, AFailedStepOfAnAtomicWriteLeavesTheOldTargetAndNoTemporaryFile) {
  const auto hedef = kok / "launcher" / "oyunlar.json";
  destek::dosya_yaz(hedef, "eski");
  // Each step of the write fails in turn. Whatever step it was, the error names the target and not
  // the temporary file, the old content stays, and the temporary file is removed. The class Diger
  // is not retried, so the rename case does not wait.
  for (const auto islem :
       {Islem::Ac, Islem::Yaz, Islem::DiskeYaz, Islem::Kapat, Islem::YenidenAdlandir}) {
    SCOPED_TRACE(static_cast<int>(islem));
    const auto hata = platform::ornek_hata(hata::GcSinifi::Diger);
    platform::EnjektorKurulumu seam(
        [&](Islem i, const fs::path&) { return i == islem ? std::optional(hata) : std::nullopt; });
    const auto sonuc = atomik::atomik_yaz(kok, hedef, std::string_view("yeni"));
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error(), hata::dosya_hatasi(hedef, hata));
    EXPECT_EQ(destek::dosya_oku(hedef), "eski");
    EXPECT_EQ(artiklar(hedef.parent_path(), {"oyunlar.json"}), std::vector<std::string>{});
  }
}

// A write through a link would change a file outside the root, so the link itself is refused; its
// target does not exist and must not come into being. "/" has no parent folder to hold a temporary
// file, and "..", like in the path rule, is no plain name.
TEST_F(Atomik, AtomicWriteRefusesTargetsItMustNotTouch) {
  fs::create_directories(kok);
  if (destek::dosya_baglantisi_olustur(klasor / "baska", kok / "bag.json")) {
    EXPECT_EQ(atomik::atomik_yaz(kok, kok / "bag.json", std::string_view("x")).error(),
              CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok / "bag.json"}));
    EXPECT_FALSE(fs::exists(klasor / "baska"));
  }
  EXPECT_EQ(atomik::atomik_yaz(fs::path("/"), fs::path("/"), std::string_view("x")).error(),
            CekirdekHatasi(CekirdekHatasi::GecersizYol{"/ üst klasör taşımıyor"}));
  EXPECT_EQ(atomik::atomik_yaz(kok, kok / "..", std::string_view("x")).error(),
            CekirdekHatasi(CekirdekHatasi::GecersizYol{
                fmt::format("{} olağan olmayan yol bileşeni içeriyor", (kok / "..").string())}));
}

// Counts the sleeps asked for and answers the random source with a fixed sequence.
struct SahteZaman {
  std::vector<std::uint64_t> uykular_ms;
  std::vector<std::uint64_t> degerler;
  std::size_t sira = 0;
  // Declared last so that the lists the hooks use are built before the hooks are installed and are
  // still there when they are removed. The hooks keep the address of this object, so it must not
  // be copied or moved.
  atomik::ZamanlamaKurulumu kurulum{
      [this](std::uint64_t s, std::uint32_t ns) {
        // Joins the two parts of a sleep into milliseconds: 0 s and 500,000,000 ns are recorded as
        // 500.
        uykular_ms.push_back(s * 1000 + ns / 1'000'000);
      },
      [this] { return degerler.empty() ? 0 : degerler[sira++ % degerler.size()]; }};
};

TEST_F(Atomik, ATransientLockIsRetriedFiveTimesWithSleepsOf50To500Ms) {
  SahteZaman zaman;
  // A delay is 50 plus the draw modulo 451, which spans 50 to 500: 450 gives 500, 451 wraps to 0
  // and gives 50, and 123 gives 173.
  zaman.degerler = {0, 450, 451, 902, 123};  // delays 50, 500, 50, 50, 173 ms
  const auto hedef = kok / "a.json";
  destek::dosya_yaz(hedef, "eski");
  int denemeler = 0;
  const auto kilit = platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
  platform::EnjektorKurulumu seam([&](Islem i, const fs::path&) -> std::optional<hata::GcHatasi> {
    if (i == Islem::YenidenAdlandir) {
      ++denemeler;
      return kilit;
    }
    return std::nullopt;
  });
  const auto sonuc = atomik::atomik_yaz(kok, hedef, std::string_view("yeni"));
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error(), hata::dosya_hatasi(hedef, kilit));
  // Five attempts have four pauses between them, since nothing is waited for after the last
  // failure.
  EXPECT_EQ(denemeler, 5);
  // The first draw names the temporary file; the next four time the sleeps.
  EXPECT_EQ(zaman.uykular_ms, (std::vector<std::uint64_t>{500, 50, 50, 173}));
  EXPECT_EQ(destek::dosya_oku(hedef), "eski");
  EXPECT_EQ(artiklar(kok, {"a.json"}), std::vector<std::string>{});
}

TEST_F(Atomik, RenameRetriesOnlyTransientLocksAndStopsAtSuccess) {
  struct Durum {
    hata::GcSinifi sinif;
    int kac_kez_basarisiz;
    bool basarili;
    int deneme;
  };
  // Sharing violations and refused access count as passing locks and are tried up to five times:
  // four failures still end in success, the fifth ends it. Other classes give up after one
  // attempt, because waiting would not change them.
  const Durum durumlar[] = {
      {hata::GcSinifi::PaylasimIhlali, 2, true, 3},
      {hata::GcSinifi::ErisimEngellendi, 4, true, 5},
      {hata::GcSinifi::ErisimEngellendi, 5, false, 5},
      {hata::GcSinifi::Diger, 1, false, 1},
      {hata::GcSinifi::Bulunamadi, 1, false, 1},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(d.sinif) << " x" << d.kac_kez_basarisiz);
    SahteZaman zaman;
    destek::dosya_yaz(klasor / "kaynak", "k");
    int deneme = 0;
    platform::EnjektorKurulumu seam([&](Islem i, const fs::path&) -> std::optional<hata::GcHatasi> {
      // The counter moves only for renames, so other operations do not use up the planned
      // failures.
      if (i == Islem::YenidenAdlandir && ++deneme <= d.kac_kez_basarisiz) {
        return platform::ornek_hata(d.sinif);
      }
      return std::nullopt;
    });
    const auto sonuc = atomik::yeniden_adlandir(klasor / "kaynak", klasor / "hedef");
    EXPECT_EQ(sonuc.has_value(), d.basarili);
    if (!sonuc) {
      // The rename returns the bare platform error; adding the path is left to its caller, as
      // atomik_yaz does.
      EXPECT_EQ(sonuc.error(), platform::ornek_hata(d.sinif));  // unwrapped
    }
    // An access-denied rename of a target that is not read-only is not tried twice.
    EXPECT_EQ(deneme, d.deneme);
    EXPECT_EQ(zaman.uykular_ms.size(), static_cast<std::size_t>(d.deneme - 1));
  }
}

TEST_F(Atomik, AccessDeniedOnAReadOnlyTargetClearsItAndRenamesOnce) {
  const auto reddedildi = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  struct Durum {
    bool temizleme_basarisiz;
    std::vector<Islem> sira;
    std::string_view hedef_icerigi;
  };
  // On refused access the code looks at the target's attributes, clears the read-only mark and
  // renames a second time. When clearing fails there is no second rename and the target keeps its
  // content.
  const Durum durumlar[] = {
      {false,
       {Islem::YenidenAdlandir, Islem::OzellikOku, Islem::SaltOkunurKaldir, Islem::YenidenAdlandir},
       "yeni"},
      // The attribute cannot be cleared: the first refusal is the result, unretried.
      {true, {Islem::YenidenAdlandir, Islem::OzellikOku, Islem::SaltOkunurKaldir}, "eski"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.temizleme_basarisiz);
    destek::dosya_yaz(klasor / "kaynak", "yeni");
    std::error_code yok_say;  // Windows deletes no read-only file
    // Gives each row a fresh read-only target. In the first row there is nothing to delete yet, so
    // errors are ignored here.
    fs::permissions(klasor / "hedef", fs::perms::owner_all, yok_say);
    fs::remove(klasor / "hedef", yok_say);
    destek::dosya_yaz(klasor / "hedef", "eski");
    destek::salt_okunur_yap(klasor / "hedef");
    std::vector<Islem> sira;
    platform::EnjektorKurulumu seam([&](Islem i, const fs::path&) -> std::optional<hata::GcHatasi> {
      sira.push_back(i);
      // Only the very first operation is refused. In the first row the second rename is the fourth
      // entry of sira and goes through.
      if (i == Islem::YenidenAdlandir && sira.size() == 1) {
        return reddedildi;
      }
      if (i == Islem::SaltOkunurKaldir && d.temizleme_basarisiz) {
        return platform::ornek_hata(hata::GcSinifi::Diger);
      }
      return std::nullopt;
    });
    const auto sonuc = atomik::tek_yeniden_adlandir(klasor / "kaynak", klasor / "hedef");
    ASSERT_EQ(sonuc.has_value(), !d.temizleme_basarisiz);
    if (!sonuc) {
      // The caller sees why the rename was refused, not the Diger error from the failed attempt to
      // clear the attribute.
      EXPECT_EQ(sonuc.error(), reddedildi);
    }
    EXPECT_EQ(sira, d.sira);
    EXPECT_EQ(destek::dosya_oku(klasor / "hedef"), d.hedef_icerigi);
  }
}

TEST(AtomikTekrar, RetryRunsAtMostFiveTimesAndSplitsTheSleep) {
  SahteZaman zaman;
  // Each draw of 450 gives the longest pause, 50 + 450 = 500 ms, which reaches the sleep function
  // as 0 seconds and 500,000,000 nanoseconds.
  zaman.degerler = {450};
  struct Durum {
    int basarisiz;
    bool tekrarlanir;
    int beklenen_deneme;
  };
  // Two failures end in success on the third try. Nine failures stop at the fifth, or at the first
  // when the predicate says the error is not worth repeating.
  for (const auto& d :
       {Durum{0, true, 1}, Durum{2, true, 3}, Durum{9, true, 5}, Durum{9, false, 1}}) {
    SCOPED_TRACE(::testing::Message() << d.basarisiz << " " << d.tekrarlanir);
    int deneme = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> uykular;
    const auto sonuc = atomik::tekrar_dene(
        [&]() -> std::expected<int, hata::GcHatasi> {
          if (++deneme <= d.basarisiz) {
            return std::unexpected(hata::GcHatasi::aciklamali(fmt::format("deneme {}", deneme)));
          }
          return deneme;
        },
        [&](const hata::GcHatasi&) { return d.tekrarlanir; },
        [&](std::uint64_t s, std::uint32_t ns) { uykular.emplace_back(s, ns); });
    EXPECT_EQ(deneme, d.beklenen_deneme);
    EXPECT_EQ(uykular.size(), static_cast<std::size_t>(d.beklenen_deneme - 1));
    for (const auto& u : uykular) {
      EXPECT_EQ(u, (std::pair<std::uint64_t, std::uint32_t>{0, 500'000'000}));
    }
    // With the attempts used up, the error of the last one is returned: "deneme 5" for nine
    // retried failures, "deneme 1" for an unretried one. Otherwise the value is the number of the
    // attempt that succeeded.
    if (d.basarisiz >= d.beklenen_deneme) {
      EXPECT_EQ(sonuc.error().aciklama, fmt::format("deneme {}", d.beklenen_deneme));  // the last
    } else {
      EXPECT_EQ(sonuc.value(), d.beklenen_deneme);
    }
  }
}

TEST(AtomikTekrar, RealRetryDelaysStayWithin50To500Ms) {
  // Uses the real random source, so it checks the range, both ends included, and not particular
  // values.
  for (int i = 0; i < 2000; ++i) {
    const auto ms = atomik::bekleme_suresi_ms();
    ASSERT_GE(ms, 50u);
    ASSERT_LE(ms, 500u);
  }
}

TEST(AtomikRastgele, ZeroDrawsNothingAndValuesStayBelowN) {
  int cekilis = 0;
  atomik::ZamanlamaKurulumu kurulum(nullptr, [&] {
    ++cekilis;
    return ~std::uint64_t{0};
  });
  // Zero is answered without touching the source, as there is no remainder by zero. A range of 1
  // has a single possible result but still draws, which makes two draws in total.
  EXPECT_EQ(atomik::rastgele_al(0), 0u);
  EXPECT_EQ(cekilis, 0);
  EXPECT_EQ(atomik::rastgele_al(451), ~std::uint64_t{0} % 451);
  EXPECT_EQ(atomik::rastgele_al(1), 0u);
  EXPECT_EQ(cekilis, 2);
}

TEST(AtomikGeciciAd, TemporaryNamesSitBesideTheTarget) {
  atomik::ZamanlamaKurulumu kurulum(nullptr, [] { return std::uint64_t{0xab}; });
  struct Durum {
    fs::path hedef;
    std::optional<fs::path> beklenen;
  };
  // The name is the target's file name, sixteen lower-case hex digits and ".tmp", in the same
  // folder so that the later rename stays within it. Doubled slashes, "." and a trailing slash are
  // normalized away first. "..", "/" and the empty path have no file name, and a name that is not
  // valid text is refused as well.
  const Durum durumlar[] = {
      {"/k/launcher/ayarlar.json", fs::path("/k/launcher/ayarlar.json.00000000000000ab.tmp")},
      {"/k//launcher/./a/", fs::path("/k/launcher/a.00000000000000ab.tmp")},
      {"/k/çığ.json", fs::path("/k/çığ.json.00000000000000ab.tmp")},
      {"/k/..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {fs::path("/k") / (destek::metin_olmayan_ad() += ".json"), std::nullopt},  // no text
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(hata::yol_metni(d.hedef));
    const auto sonuc = atomik::gecici_ad_olustur(d.hedef);
    if (d.beklenen) {
      ASSERT_TRUE(sonuc);
      EXPECT_EQ(*sonuc, *d.beklenen);
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::GecersizYol{fmt::format(
                                   "{} dosya adı taşımıyor", hata::yol_metni(d.hedef))}));
    }
  }
}

TEST(AtomikGeciciAd, RealNamesAreFreshAndSixteenHexDigits) {
  const auto a = atomik::gecici_ad_olustur("/k/a").value().filename().string();
  const auto b = atomik::gecici_ad_olustur("/k/a").value().filename().string();
  EXPECT_NE(a, b);
  // The name is "a.", the digits, then ".tmp", so the digits begin at index 2.
  ASSERT_EQ(a.size(), std::string("a..tmp").size() + 16);
  for (const char c : a.substr(2, 16)) {
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
  }
}

TEST_F(Atomik, CappedReadReadsPlainFilesUpToTheCap) {
  fs::create_directories(kok / "klasor");
  destek::dosya_yaz(kok / "on", "0123456789");
  destek::dosya_yaz(kok / "bos", "");
  const CekirdekHatasi sinir = CekirdekHatasi::SinirAsildi{atomik::kOkunanDosyaSiniri};
  struct Durum {
    std::string ad;
    std::uint64_t azami;
    std::optional<std::string> icerik;  // nullopt: absent
    std::optional<CekirdekHatasi> hata;
  };
  // A missing file is a success without content, which keeps it apart from the empty file "bos".
  // Ten bytes fit a cap of 10 and exceed a cap of 9; the largest 64-bit cap must not wrap around.
  // A folder gives the same error as a file that is too large.
  std::vector<Durum> durumlar = {
      {"on", 10, "0123456789", std::nullopt},
      {"on", 9, std::nullopt, sinir},
      {"on", ~std::uint64_t{0}, "0123456789", std::nullopt},
      {"bos", 0, "", std::nullopt},
      {"yok", 10, std::nullopt, std::nullopt},
      {"klasor", 1'000, std::nullopt, sinir},
  };
  // A pipe and a link, where the system makes them.
  if (destek::fifo_olustur(kok / "boru")) {
    durumlar.push_back({"boru", 1'000, std::nullopt, sinir});
  }
  if (destek::dosya_baglantisi_olustur(kok / "on", kok / "bag")) {
    durumlar.push_back({"bag", 1'000, std::nullopt, CekirdekHatasi::KlasorBaglantisi{kok / "bag"}});
  }
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = atomik::sinirli_oku(kok, kok / d.ad, d.azami);
    if (d.hata) {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), *d.hata);
    } else {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
      EXPECT_EQ(*sonuc, d.icerik);
    }
  }
}

TEST_F(Atomik, CappedReadNamesThePathWhenOpeningOrReadingFails) {
  destek::dosya_yaz(kok / "a", "abc");
  // A file that vanished after its attributes were read is an error, not absent.
  for (const auto& [islem, sinif] : {std::pair{Islem::Ac, hata::GcSinifi::PaylasimIhlali},
                                     std::pair{Islem::Ac, hata::GcSinifi::Bulunamadi},
                                     std::pair{Islem::Oku, hata::GcSinifi::PaylasimIhlali}}) {
    SCOPED_TRACE(static_cast<int>(islem));
    const auto hata = platform::ornek_hata(sinif);
    platform::EnjektorKurulumu seam(
        [&](Islem i, const fs::path&) { return i == islem ? std::optional(hata) : std::nullopt; });
    const auto sonuc = atomik::sinirli_oku(kok, kok / "a", 10);
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error(), hata::dosya_hatasi(kok / "a", hata));
  }
}

TEST_F(Atomik, TemporaryFileGuardDeletesUnlessReleased) {
  fs::create_directories(kok);
  destek::dosya_yaz(kok / "a.tmp", "x");
  destek::dosya_yaz(kok / "b.tmp", "x");
  destek::dosya_yaz(kok / "c.tmp", "x");
  {
    // A guard owns one path and deletes it when it goes out of scope. birak gives the path back
    // and ends that duty, so b.tmp survives the block.
    atomik::GeciciDosya a(kok / "a.tmp");
    atomik::GeciciDosya b(kok / "b.tmp");
    EXPECT_EQ(b.birak(), kok / "b.tmp");
    // Moving hands the duty to tasinan: a.tmp still exists inside the block and is deleted when
    // tasinan goes, while a no longer holds a path.
    atomik::GeciciDosya tasinan = std::move(a);
    EXPECT_FALSE(a.yol());  // NOLINT: moved-from state is specified
    atomik::GeciciDosya c(kok / "c.tmp");
    // Deletes at once and empties the guard, so its destructor has nothing left to do.
    atomik::gecici_dosya_temizle(c);
    EXPECT_FALSE(fs::exists(kok / "c.tmp"));
    EXPECT_FALSE(c.yol());
    EXPECT_TRUE(fs::exists(kok / "a.tmp"));
    atomik::GeciciDosya yok(kok / "hic-olmadi.tmp");  // a missing file is no problem
  }
  EXPECT_FALSE(fs::exists(kok / "a.tmp"));
  EXPECT_TRUE(fs::exists(kok / "b.tmp"));
}

}  // namespace
