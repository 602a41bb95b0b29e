/*
 * Tests the rules that decide which files may stay under eight managed folders, then the clean-up
 * and the check that apply them to a real tree. The name rules come first, covering download
 * parts, temporary names and expected names. The fixture then builds a root, ages files against a
 * fixed clock and compares the whole tree with an expected one. The clean-up walks all the folders
 * before it deletes anything, while the check changes nothing and looks at the first four. The
 * last tests make single deletions fail, through a passed-in function or a platform hook, to show
 * which failures end the run.
 */
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using kurulum::AdKurali;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// 64 and 40 hex digits are the two lengths a part name may begin with. k40 is cut from k64, so k64
// has to stay declared first: both are initialised in the order of declaration.
const std::string k64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string k40 = k64.substr(0, 40);
constexpr std::string_view kRastgele = "0123456789abcdef";  // a temporary name's random part

// The expected names of a small release, folded by the rule as the plan folds them.
kurulum::BeklenenDosyalar beklenen(AdKurali kural) {
  kurulum::BeklenenDosyalar b;
  b.kural = kural;
  b.kok_adi = "java-21";
  // A runtime file's key begins with the runtime folder's name, a game file's with versions/ or
  // libraries/, and a mod's is the bare file name. Each set must be filled through ad_anahtari
  // with the rule stored in kural, or lookups would compare folded names with unfolded ones.
  for (const char* ad : {"java-21/bin/java", "java-21/lib/modules"}) {
    b.runtime_adlari.insert(kurulum::ad_anahtari(ad, kural));
  }
  for (const char* ad : {"versions/1.21/1.21.jar", "versions/1.21/1.21.json",
                         "versions/1.21/Çizim.jar", "libraries/org/x/x-1.jar"}) {
    b.oyun_adlari.insert(kurulum::ad_anahtari(ad, kural));
  }
  for (const char* ad : {"sodium.jar", "Fabric-API.jar"}) {
    b.mod_adlari.insert(kurulum::ad_anahtari(ad, kural));
  }
  return b;
}

TEST(ParcaAdi, OnlyTheDownloadEnginesPartNamesPass) {
  struct Durum {
    std::string ad;
    bool parca;
  };
  // Has 64 characters, but one of them is a dash: 32 + 1 + 31. It shows that the digits are
  // checked and not just the length.
  const std::string tireli = k64.substr(0, 32) + "-" + k64.substr(0, 31);
  // A part name is a digest, optionally a count and an index, then .parca. The accepted rows have
  // counts 2 to 4 with an index below the count, so -4-3 passes while -2-3, -1-0 and -5-0 fail. A
  // leading zero, as in -03-2, fails too.
  const std::vector<Durum> durumlar = {
      {k64 + ".parca", true},
      {k40 + ".parca", true},
      {k64 + "-2-0.parca", true},
      {k64 + "-3-2.parca", true},
      {k40 + "-4-3.parca", true},
      {k64 + "-2-3.parca", false},  // index above the count
      {k64 + "-3-3.parca", false},  // index equal to the count
      {k64 + "-1-0.parca", false},
      {k64 + "-5-0.parca", false},
      {k64 + "-03-2.parca", false},
      {k64 + "-3-.parca", false},
      {k64 + "-3.parca", false},
      {"A" + k64.substr(1) + ".parca", false},
      {k64.substr(0, 39) + ".parca", false},
      {k64 + "0.parca", false},  // 65 digits
      {tireli + ".parca", false},
      {tireli + "-2-0.parca", false},
      {k64 + ".PARCA", false},
      {k64, false},
      {".parca", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(kurulum::parca_adi_mi(d.ad), d.parca);
  }
}

TEST(GeciciAd, OnlyAnAtomicWritesTemporaryNameAtAnyDepthPasses) {
  struct Durum {
    std::string ad;
    bool gecici;
  };
  // The last path component needs a name, a dot, 16 lower-case hex digits and .tmp. Folders in
  // front do not matter, but they cannot make up for a missing name, so the row that begins with
  // objects/. fails.
  const std::vector<Durum> durumlar = {
      {fmt::format("a.{}.tmp", kRastgele), true},
      {fmt::format("indexes/1.21.json.{}.tmp", kRastgele), true},
      {fmt::format("objects/ab/cd/ab12.{}.tmp", kRastgele), true},
      {fmt::format(".{}.tmp", kRastgele), false},  // nothing before the dot
      {fmt::format("objects/.{}.tmp", kRastgele), false},
      {fmt::format("{}.tmp", kRastgele), false},  // no dot before the random part
      {"a.0123456789abcde.tmp", false},           // 15 digits
      {"a.0123456789Abcdef.tmp", false},
      {fmt::format("a.{}.TMP", kRastgele), false},
      {fmt::format("a.{}.tmp/b", kRastgele), false},
      {"a.tmp", false},
      {"", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(kurulum::gecici_ad_mi(d.ad), d.gecici);
  }
}

TEST(BeklenenDosya, NamesAreLookedUpUnderTheirFolderByTheSetsRule) {
  struct Durum {
    std::string_view etiket;
    std::string ad;
    bool kesin;    // expected under the exact rule
    bool katlama;  // expected under ASCII folding
  };
  // Folder and name are looked up together: 1.21/1.21.jar under oyun/versions has the key
  // versions/1.21/1.21.jar, so the same name under oyun/assets is not expected. Folding touches
  // ASCII letters alone, which is why ÇIZIM.JAR matches Çizim.jar but çizim.jar does not.
  const std::vector<Durum> durumlar = {
      {"runtime", "java-21/bin/java", true, true},
      {"runtime", "JAVA-21/bin/Java", false, true},
      {"runtime", "java-17/bin/java", false, false},
      {"runtime", "bin/java", false, false},  // the runtime folder's name belongs to the key
      {"oyun/versions", "1.21/1.21.jar", true, true},
      {"oyun/versions", "1.21/1.21.JSON", false, true},
      {"oyun/versions", "1.21/Çizim.jar", true, true},
      {"oyun/versions", "1.21/ÇIZIM.JAR", false, true},
      {"oyun/versions", "1.21/çizim.jar", false, false},  // a non-ASCII letter's case counts
      {"oyun/versions", "org/x/x-1.jar", false, false},   // a library's name under versions
      {"oyun/libraries", "org/x/x-1.jar", true, true},
      {"oyun/libraries", "1.21/1.21.jar", false, false},
      {"oyun/yonetilen-modlar", "sodium.jar", true, true},
      {"oyun/yonetilen-modlar", "Fabric-API.jar", true, true},
      {"oyun/yonetilen-modlar", "fabric-api.jar", false, true},
      {"oyun/yonetilen-modlar", "alt/sodium.jar", false, false},
      {"oyun/natives", "sodium.jar", false, false},
      {"oyun/assets", "1.21/1.21.jar", false, false},
      {"oyun", "versions/1.21/1.21.jar", false, false},
  };
  const auto kesin = beklenen(AdKurali::Kesin);
  const auto katlama = beklenen(AdKurali::AsciiKatlamali);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(fmt::format("{} {}", d.etiket, d.ad));
    EXPECT_EQ(kurulum::beklenen_dosya_mi(kesin, d.etiket, d.ad), d.kesin);
    EXPECT_EQ(kurulum::beklenen_dosya_mi(katlama, d.etiket, d.ad), d.katlama);
  }
}

TEST(BeklenenDosya, OnlyTheFourListedFoldersAreManagedByName) {
  for (std::size_t i = 0; i < kurulum::kYonetilenKokler.size(); ++i) {
    SCOPED_TRACE(kurulum::kYonetilenKokler[i]);
    // The order of the list carries meaning: its first four entries are managed by expected names,
    // and the failure tests further down depend on the same order.
    EXPECT_EQ(kurulum::yonetilen_kok_mu(kurulum::kYonetilenKokler[i]), i < 4);
  }
  EXPECT_FALSE(kurulum::yonetilen_kok_mu("oyun"));
  EXPECT_FALSE(kurulum::yonetilen_kok_mu("Runtime"));
}

TEST(BeklenenDosya, ThePlatformRuleIsExactOnLinux) {
  EXPECT_EQ(kurulum::platform_ad_kurali(), AdKurali::Kesin);
  EXPECT_EQ(kurulum::BeklenenDosyalar{}.kural, AdKurali::Kesin);
}

// Gives each test an empty root one level below its temporary folder, so a link can point to a
// real folder outside the root.
class YonetilenKlasorler : public testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  // Initialised from klasor, which therefore has to be declared before it.
  fs::path kok = klasor / "Tarvosen";
  // The caller's clock: 2026-05-28 20:26:40.25 UTC.
  const std::chrono::system_clock::time_point simdi =
      std::chrono::system_clock::time_point(seconds(1'780'000'000)) +
      std::chrono::milliseconds(250);

  // agac iterates over the root and would throw if it did not exist.
  void SetUp() override { fs::create_directories(kok); }

  fs::path yaz(std::string_view goreli, std::string_view icerik = "x") {
    const fs::path yol = kok / goreli;
    destek::dosya_yaz(yol, icerik);
    return yol;
  }

  // Sets the file's last-write time to `simdi` plus the offset.
  void yasini_ayarla(const fs::path& yol, nanoseconds fark) {
    const auto zaman = std::chrono::duration_cast<nanoseconds>(simdi.time_since_epoch()) + fark;
    // UTIME_OMIT leaves the access time alone. Flooring keeps the nanosecond part between 0 and
    // 999,999,999, even for times before 1970. For the offset just under a week, 1,780,000,000.25
    // s less 604,799.999999999 s gives 1,779,395,200 s and 250,000,001 ns.
    const struct timespec zamanlar[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(std::chrono::floor<seconds>(zaman).count()),
         static_cast<long>((zaman - std::chrono::floor<seconds>(zaman)).count())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, yol.c_str(), zamanlar, AT_SYMLINK_NOFOLLOW), 0);
  }

  // Every entry under the root, folders with a trailing "/".
  std::set<std::string> agac() {
    std::set<std::string> adlar;
    for (const auto& g : fs::recursive_directory_iterator(kok)) {
      // is_directory follows links, so the second condition keeps a link to a folder from being
      // marked as a folder. The iterator does not descend into such links by default.
      adlar.insert(fs::relative(g.path(), kok).string() +
                   (g.is_directory() && !g.is_symlink() ? "/" : ""));
    }
    return adlar;
  }

  kurulum::TemizlikSonucu temizle(AdKurali kural = AdKurali::Kesin) {
    auto sonuc = kurulum::yonetilen_klasorleri_temizle(kok, beklenen(kural), simdi);
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    // After a failure, already reported above, the caller gets an empty result and its own
    // comparisons can still run.
    return sonuc.value_or(kurulum::TemizlikSonucu{});
  }
};

TEST_F(YonetilenKlasorler, TheCleanUpKeepsWhatEachFolderMayHoldAndRemovesEmptiedFolders) {
  constexpr auto kGun = seconds(86'400);
  // runtime: the current runtime, another one and an interrupted installation's leftovers.
  yaz("runtime/java-21/bin/java");
  yaz("runtime/java-21/lib/modules");
  yaz("runtime/java-21/lib/extra");
  yaz("runtime/java-17/bin/java");
  yaz(fmt::format("runtime/.hazirlik-{}/bin/java", kRastgele));
  yaz(fmt::format("runtime/java-21.eski-{}/x", kRastgele));
  // The game files.
  yaz("oyun/versions/1.21/1.21.jar");
  yaz("oyun/versions/1.21/1.21.JSON");  // differs only in ASCII case: another file here
  yaz("oyun/versions/eski/eski.jar");
  // A folder that was empty from the start goes as well, like those the clean-up empties itself.
  fs::create_directories(kok / "oyun/versions/bos");
  yaz("oyun/libraries/org/x/x-1.jar");
  yaz("oyun/libraries/org/y/y.jar");
  // Mods: only directly in the folder, and only the listed ones.
  yaz("oyun/yonetilen-modlar/sodium.jar");
  // The listed name sodium.jar does not help here, because the name looked up is alt/sodium.jar.
  yaz("oyun/yonetilen-modlar/alt/sodium.jar");
  yaz("oyun/yonetilen-modlar/eski.jar");
  // A name that is not UTF-8 matches no expected one. The result lists it by platform::yol_metni
  // of its full path, while the other entries are relative to the root.
  const fs::path utf8_olmayan = yaz("oyun/yonetilen-modlar/\xff.jar");
  // Emptied every time.
  yaz("oyun/natives/a.dll");
  yaz("oyun/natives/alt/b.so");
  yaz("launcher/guncelleme/Kurulum.exe");
  yaz("launcher/guncelleme/x/y");
  // Downloads: parts younger than a week stay.
  const auto parca = [&](const std::string& ad, nanoseconds fark) {
    // The time has to be set after the write, which would otherwise reset it. Negative offsets lie
    // in the past.
    yasini_ayarla(yaz("launcher/indirme/" + ad), fark);
  };
  parca(k64 + ".parca", -6 * kGun);
  parca(k40 + ".parca", -8 * kGun);
  parca(k64 + "-3-2.parca", -seconds(60));
  parca(k40 + "-2-1.parca", seconds(3'600));                                // in the future
  // The limit is strict: an age of 604,800 s is too old, and one nanosecond less is not. A time in
  // the future counts as young.
  parca(k40 + "-2-0.parca", -seconds(604'800));                             // exactly a week
  parca(k40 + "-3-0.parca", -seconds(604'799) - nanoseconds(999'999'999));  // just under
  // From here on each file is one minute old, so its name or its sub-folder is what gets it
  // deleted.
  parca(k64 + "-2-3.parca", -seconds(60));
  parca(k64 + "-5-0.parca", -seconds(60));
  parca("A" + k64.substr(1) + ".parca", -seconds(60));
  parca(k64 + ".zip", -seconds(60));  // the Java runtime archive
  parca(fmt::format("{}.parca.{}.tmp", k64, kRastgele), -seconds(60));
  parca("alt/" + k64 + ".parca", -seconds(60));
  // Assets: only temporary files of atomic writes go; every folder stays.
  yaz("oyun/assets/indexes/1.21.json");
  yaz(fmt::format("oyun/assets/indexes/1.21.json.{}.tmp", kRastgele));
  yaz(fmt::format("oyun/assets/indexes/.{}.tmp", kRastgele));
  yaz("oyun/assets/objects/ab/ab12");
  // Its folder cd/ stays although this deletion empties it, and so does the empty ef/ below; under
  // oyun/versions such folders go.
  yaz(fmt::format("oyun/assets/objects/cd/cd34.{}.tmp", kRastgele));
  yaz("oyun/assets/objects/ab/a.tmp");
  fs::create_directories(kok / "oyun/assets/objects/ef");
  // Outside the managed folders nothing is looked at.
  yaz("oyun/mods/kendi.jar");
  yaz("launcher/ayarlar.json");

  const auto sonuc = temizle();
  // The order is part of the expectation: managed folders in their listed order, and within each
  // the paths compared component by component. That puts java-21/lib/extra before the java-21.eski
  // entry, although in plain text a dot sorts before a slash.
  const std::vector<std::string> silinen = {
      fmt::format("runtime/.hazirlik-{}/bin/java", kRastgele),
      "runtime/java-17/bin/java",
      "runtime/java-21/lib/extra",
      fmt::format("runtime/java-21.eski-{}/x", kRastgele),
      "oyun/versions/1.21/1.21.JSON",
      "oyun/versions/eski/eski.jar",
      "oyun/libraries/org/y/y.jar",
      "oyun/yonetilen-modlar/alt/sodium.jar",
      "oyun/yonetilen-modlar/eski.jar",
      platform::yol_metni(utf8_olmayan),
      "oyun/natives/a.dll",
      "oyun/natives/alt/b.so",
      "launcher/indirme/" + k40 + "-2-0.parca",
      "launcher/indirme/" + k40 + ".parca",
      "launcher/indirme/" + k64 + "-2-3.parca",
      "launcher/indirme/" + k64 + "-5-0.parca",
      "launcher/indirme/" + k64 + ".parca." + std::string(kRastgele) + ".tmp",
      "launcher/indirme/" + k64 + ".zip",
      "launcher/indirme/A" + k64.substr(1) + ".parca",
      "launcher/indirme/alt/" + k64 + ".parca",
      "launcher/guncelleme/Kurulum.exe",
      "launcher/guncelleme/x/y",
      fmt::format("oyun/assets/indexes/1.21.json.{}.tmp", kRastgele),
      fmt::format("oyun/assets/objects/cd/cd34.{}.tmp", kRastgele),
  };
  EXPECT_EQ(sonuc.silinen, silinen);
  EXPECT_TRUE(sonuc.silinemeyen.empty());
  // Managed folders stay even when emptied, such as oyun/natives/ and launcher/guncelleme/, while
  // emptied folders below them, such as runtime/java-17/, are gone.
  EXPECT_EQ(agac(), (std::set<std::string>{
                        "launcher/",
                        "launcher/ayarlar.json",
                        "launcher/guncelleme/",
                        "launcher/indirme/",
                        "launcher/indirme/" + k40 + "-2-1.parca",
                        "launcher/indirme/" + k40 + "-3-0.parca",
                        "launcher/indirme/" + k64 + "-3-2.parca",
                        "launcher/indirme/" + k64 + ".parca",
                        "oyun/",
                        "oyun/assets/",
                        "oyun/assets/indexes/",
                        "oyun/assets/indexes/1.21.json",
                        fmt::format("oyun/assets/indexes/.{}.tmp", kRastgele),
                        "oyun/assets/objects/",
                        "oyun/assets/objects/ab/",
                        "oyun/assets/objects/ab/a.tmp",
                        "oyun/assets/objects/ab/ab12",
                        "oyun/assets/objects/cd/",
                        "oyun/assets/objects/ef/",
                        "oyun/libraries/",
                        "oyun/libraries/org/",
                        "oyun/libraries/org/x/",
                        "oyun/libraries/org/x/x-1.jar",
                        "oyun/mods/",
                        "oyun/mods/kendi.jar",
                        "oyun/natives/",
                        "oyun/versions/",
                        "oyun/versions/1.21/",
                        "oyun/versions/1.21/1.21.jar",
                        "oyun/yonetilen-modlar/",
                        "oyun/yonetilen-modlar/sodium.jar",
                        "runtime/",
                        "runtime/java-21/",
                        "runtime/java-21/bin/",
                        "runtime/java-21/bin/java",
                        "runtime/java-21/lib/",
                        "runtime/java-21/lib/modules",
                    }));

  // A second clean-up finds nothing more, and the check accepts what is left.
  EXPECT_EQ(temizle(), kurulum::TemizlikSonucu{});
  EXPECT_TRUE(kurulum::yonetilen_klasorleri_denetle(kok, beklenen(AdKurali::Kesin)));
}

TEST_F(YonetilenKlasorler, ACaseVariantIsTheListedFileOnlyWhereTheRuleFoldsCase) {
  for (const auto kural : {AdKurali::Kesin, AdKurali::AsciiKatlamali}) {
    SCOPED_TRACE(kural == AdKurali::Kesin ? "exact" : "folding");
    // Clears what the round before left, so both rules start from the same three files.
    fs::remove_all(kok / "oyun");
    yaz("oyun/versions/1.21/1.21.JAR");
    yaz("oyun/versions/1.21/ÇIZIM.jar");
    yaz("oyun/yonetilen-modlar/FABRIC-api.jar");
    const auto denetim = kurulum::yonetilen_klasorleri_denetle(kok, beklenen(kural));
    // Stays empty under folding, where all three names count as listed.
    std::vector<std::string> silinen;
    if (kural == AdKurali::Kesin) {
      ASSERT_FALSE(denetim);
      EXPECT_EQ(denetim.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"oyun-onarim"}));
      silinen = {"oyun/versions/1.21/1.21.JAR", "oyun/versions/1.21/ÇIZIM.jar",
                 "oyun/yonetilen-modlar/FABRIC-api.jar"};
    } else {
      EXPECT_TRUE(denetim);
    }
    EXPECT_EQ(temizle(kural).silinen, silinen);

    // A name that differs in a non-ASCII letter is another file under either rule.
    yaz("oyun/versions/1.21/çizim.jar");
    EXPECT_FALSE(kurulum::yonetilen_klasorleri_denetle(kok, beklenen(kural)));
    EXPECT_EQ(temizle(kural).silinen, std::vector<std::string>{"oyun/versions/1.21/çizim.jar"});
  }
}

TEST_F(YonetilenKlasorler, TheCheckRefusesAtAnyStrayFileInTheListedFoldersAndChangesNothing) {
  yaz("runtime/java-21/bin/java");
  yaz("oyun/versions/1.21/1.21.jar");
  fs::create_directories(kok / "oyun/versions/bos/alt");  // empty folders are no files
  yaz("oyun/yonetilen-modlar/sodium.jar");
  // The other four folders are not the check's business.
  yaz("oyun/natives/a.dll");
  yaz("launcher/indirme/eski.zip");
  yaz("launcher/guncelleme/Kurulum.exe");
  yaz("oyun/assets/a.0123456789abcdef.tmp");
  const auto b = beklenen(AdKurali::Kesin);
  ASSERT_TRUE(kurulum::yonetilen_klasorleri_denetle(kok, b));

  // Each of the four listed folders gets a stray, and the last also one whose name is not UTF-8. A
  // temporary file next to a listed jar counts as a stray too.
  for (const char* yabanci :
       {"runtime/java-17/bin/java", "oyun/versions/1.21/1.21.jar.0123456789abcdef.tmp",
        "oyun/libraries/org/y.jar", "oyun/yonetilen-modlar/alt/sodium.jar",
        "oyun/yonetilen-modlar/\xfe.jar"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(yabanci)));
    const fs::path yol = yaz(yabanci);
    const auto once = agac();
    const auto denetim = kurulum::yonetilen_klasorleri_denetle(kok, b);
    ASSERT_FALSE(denetim);
    EXPECT_EQ(denetim.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"oyun-onarim"}));
    EXPECT_EQ(agac(), once);
    // Empty parents such as runtime/java-17/bin/ stay behind, which the check accepts in the next
    // round.
    fs::remove(yol);
  }
}

TEST_F(YonetilenKlasorler, AWalkErrorStopsBothBeforeAnythingIsDeleted) {
  // A clean-up that succeeds would delete both files. This one sits in the first folder walked, so
  // it would already be gone if deleting began before the walk had ended.
  yaz("runtime/java-17/bin/java");
  yaz("oyun/natives/a.dll");
  struct Durum {
    std::string ad;
    std::function<void()> hazirla;
    std::function<void()> geri_al;
    CekirdekHatasi hata;
    bool denetimde;  // the check meets it too (it walks the first four only)
  };
  const std::vector<Durum> durumlar = {
      {"a link inside the last folder",
       [&] {
         fs::create_directories(kok / "oyun/assets");
         fs::create_directory_symlink(klasor.yol(), kok / "oyun/assets/bag");
       },
       [&] { fs::remove(kok / "oyun/assets/bag"); },
       CekirdekHatasi::KlasorBaglantisi{kok / "oyun/assets/bag"}, false},
      {"a link inside a listed folder",
       [&] { fs::create_symlink(kok / "yok", kok / "oyun/versions/bag"); },
       [&] { fs::remove(kok / "oyun/versions/bag"); },
       CekirdekHatasi::KlasorBaglantisi{kok / "oyun/versions/bag"}, true},
      {"a managed folder that is a link",
       [&] {
         // remove_all accepts a missing folder, so this row does not depend on one having been
         // made earlier.
         fs::remove_all(kok / "oyun/libraries");
         fs::create_directory_symlink(klasor.yol(), kok / "oyun/libraries");
       },
       [&] { fs::remove(kok / "oyun/libraries"); },
       CekirdekHatasi::KlasorBaglantisi{kok / "oyun/libraries"}, true},
      {"a managed folder that is a file",
       [&] {
         fs::remove_all(kok / "oyun/yonetilen-modlar");
         yaz("oyun/yonetilen-modlar");
       },
       [&] { fs::remove(kok / "oyun/yonetilen-modlar"); },
       CekirdekHatasi::GecersizYol{
           fmt::format("{} klasör değil", (kok / "oyun/yonetilen-modlar").string())},
       true},
      {"a managed folder that is a file, after the listed ones",
       [&] { yaz("launcher/guncelleme"); }, [&] { fs::remove(kok / "launcher/guncelleme"); },
       CekirdekHatasi::GecersizYol{
           fmt::format("{} klasör değil", (kok / "launcher/guncelleme").string())},
       false},
  };
  // The second row puts its link into this folder and needs it to exist.
  fs::create_directories(kok / "oyun/versions");
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    d.hazirla();
    const auto once = agac();
    const auto sonuc = kurulum::yonetilen_klasorleri_temizle(kok, beklenen(AdKurali::Kesin), simdi);
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error(), d.hata);
    EXPECT_EQ(agac(), once);
    const auto denetim = kurulum::yonetilen_klasorleri_denetle(kok, beklenen(AdKurali::Kesin));
    // runtime/java-17/bin/java is a stray as well, so getting d.hata here shows that a walk error
    // wins over the refusal for stray files. Where denetimde is false, the check's result is left
    // open.
    if (d.denetimde) {
      ASSERT_FALSE(denetim);
      EXPECT_EQ(denetim.error(), d.hata);
    }
    // Takes away the link or file itself and not a link's target; a leftover could hide the error
    // of the next row.
    d.geri_al();
  }
}

TEST_F(YonetilenKlasorler, MissingManagedFoldersAreNeitherAnErrorNorCreated) {
  EXPECT_EQ(temizle(), kurulum::TemizlikSonucu{});
  EXPECT_TRUE(kurulum::yonetilen_klasorleri_denetle(kok, beklenen(AdKurali::Kesin)));
  EXPECT_TRUE(agac().empty());
}

TEST_F(YonetilenKlasorler, AFailedDeletionIsFatalUnderTheListedFoldersAndListedUnderTheOthers) {
  // One stray file in each of the eight folders, in their order.
  const std::vector<std::string> yabancilar = {
      "runtime/x",
      "oyun/versions/x",
      "oyun/libraries/x",
      "oyun/yonetilen-modlar/x",
      "oyun/natives/x",
      "launcher/indirme/x",
      "launcher/guncelleme/x",
      fmt::format("oyun/assets/x.{}.tmp", kRastgele),
  };
  struct Durum {
    std::size_t sira;  // the folder whose file cannot be deleted
    bool baglanti;     // the deletion meets a link
    bool olumcul;
  };
  // Failures in folders 0 and 3 are fatal, while those in 4, 5 and 7 are merely listed. The last
  // row meets a link in folder 6, which is fatal although that folder is not among the first four.
  const Durum durumlar[] = {
      {0, false, true},  {3, false, true},  {4, false, false},
      {5, false, false}, {7, false, false}, {6, true, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(fmt::format("{} {}", yabancilar[d.sira], d.baglanti));
    // Earlier rounds deleted some of these files, so each round writes the full set again.
    for (const auto& ad : yabancilar) yaz(ad);
    const fs::path inat = kok / yabancilar[d.sira];
    const CekirdekHatasi hata =
        d.baglanti
            ? CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{inat})
            : hata::dosya_hatasi(inat, platform::ornek_hata(hata::GcSinifi::ErisimEngellendi));
    // Fails for the one chosen path and hands the others to the real deletion, so the effect of
    // the run can be read from the disk.
    const auto sil = [&](const fs::path& yol) -> std::expected<void, CekirdekHatasi> {
      if (yol == inat) return std::unexpected(hata);
      return kurulum::yol_sil(kok, yol);
    };
    const auto sonuc =
        kurulum::yonetilen_klasorleri_temizle(kok, beklenen(AdKurali::Kesin), simdi, sil);
    for (std::size_t i = 0; i < yabancilar.size(); ++i) {
      SCOPED_TRACE(yabancilar[i]);
      // A fatal failure leaves the chosen file and everything after it: with sira 3, entries 0 to
      // 2 are gone and 3 to 7 remain. Otherwise the run goes on: with sira 4, the other seven are
      // gone.
      const bool silindi = i != d.sira && (!d.olumcul || i < d.sira);
      EXPECT_EQ(fs::exists(kok / yabancilar[i]), !silindi);
    }
    if (d.olumcul) {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), hata);
    } else {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
      EXPECT_EQ(sonuc->silinemeyen, std::vector<std::string>{yabancilar[d.sira]});
      EXPECT_EQ(sonuc->silinen.size(), yabancilar.size() - 1);
    }
  }
}

TEST_F(YonetilenKlasorler, OnlyFoldersLeftWithNothingOfTheWalkAreRemoved) {
  // oyun/natives is emptied: a/ loses its file; b/ keeps a file that cannot be deleted;
  // c/d/ cannot be removed, so c/ keeps it; e/f/ is emptied, and e/ with it.
  // oyun/libraries keeps org/x/ with its listed file, while org/y/ goes.
  for (const char* ad :
       {"oyun/natives/a/1", "oyun/natives/b/1", "oyun/natives/c/d/1", "oyun/natives/e/f/1",
        "oyun/libraries/org/x/x-1.jar", "oyun/libraries/org/y/y.jar"}) {
    yaz(ad);
  }
  const fs::path inat_dosya = kok / "oyun/natives/b/1";
  const fs::path inat_klasor = kok / "oyun/natives/c/d";
  std::vector<std::string> denenen;  // folders a removal was tried on, in order
  // The hook is asked before an operation takes effect: a returned error makes it fail, and an
  // empty optional lets it proceed. The lambda's return type is deduced, so its branches must all
  // return the same optional type. denenen is declared earlier and so outlives the hook that
  // writes to it.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    if (islem == platform::Islem::KlasorKaldir) {
      // Recorded before the refusal, so the list holds failed attempts too.
      denenen.push_back(fs::relative(yol, kok).generic_string());
      if (yol == inat_klasor) return std::optional(platform::ornek_hata(hata::GcSinifi::Diger));
    }
    if (islem == platform::Islem::Sil && yol == inat_dosya) {
      return std::optional(platform::ornek_hata(hata::GcSinifi::Diger));
    }
    return std::optional<hata::GcHatasi>();
  });
  const auto sonuc = kurulum::yonetilen_klasorleri_temizle(kok, beklenen(AdKurali::Kesin), simdi);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_EQ(sonuc->silinemeyen, std::vector<std::string>{"oyun/natives/b/1"});
  // Children come before their parents, and siblings in reverse order. No removal is tried on b/,
  // c/ or org/, since something remains in each, nor on the managed folders themselves.
  EXPECT_EQ(denenen,
            (std::vector<std::string>{"oyun/libraries/org/y", "oyun/natives/e/f", "oyun/natives/e",
                                      "oyun/natives/c/d", "oyun/natives/a"}));
  EXPECT_EQ(agac(), (std::set<std::string>{
                        "oyun/",
                        "oyun/libraries/",
                        "oyun/libraries/org/",
                        "oyun/libraries/org/x/",
                        "oyun/libraries/org/x/x-1.jar",
                        "oyun/natives/",
                        "oyun/natives/b/",
                        "oyun/natives/b/1",
                        "oyun/natives/c/",
                        "oyun/natives/c/d/",
                    }));
}

TEST_F(YonetilenKlasorler, AFolderThatCannotBeRemovedIsFatalOnlyUnderTheListedFolders) {
  for (const std::string_view etiket : {"oyun/natives", "oyun/libraries"}) {
    SCOPED_TRACE(etiket);
    const fs::path inat = kok / etiket / "alt";
    yaz(fmt::format("{}/alt/x", etiket));
    // Lies in a folder that comes after both labels in the managed order, so its fate shows
    // whether the run went on.
    yaz("launcher/guncelleme/y");
    platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
      return islem == platform::Islem::KlasorKaldir && yol == inat
                 ? std::optional(platform::ornek_hata(hata::GcSinifi::Diger))
                 : std::nullopt;
    });
    const auto sonuc = kurulum::yonetilen_klasorleri_temizle(kok, beklenen(AdKurali::Kesin), simdi);
    EXPECT_TRUE(fs::exists(inat));
    // The file is deleted before its folder is tried, so it is gone even when the run fails.
    EXPECT_FALSE(fs::exists(kok / etiket / "alt/x"));
    if (etiket == "oyun/natives") {
      ASSERT_TRUE(sonuc) << sonuc.error().ileti();
      EXPECT_TRUE(sonuc->silinemeyen.empty());  // folders are never listed
      EXPECT_FALSE(fs::exists(kok / "launcher/guncelleme/y"));
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::DosyaIslemi>());
      EXPECT_TRUE(fs::exists(kok / "launcher/guncelleme/y"));  // a later folder
    }
    fs::remove_all(inat);
  }
}

}  // namespace
