/*
 * Checks how java_kur installs a Java runtime from an archive into `runtime` below a root folder,
 * mostly by comparing the whole resulting tree with an expected one. A definition (paths, sizes,
 * digests) and the archive's entries are built from the same list of path and content pairs, so a
 * test can spoil one side and leave the other right. The fixture's eski_kur installs an old
 * runtime and keeps a snapshot of its tree, which refused or failed installs must leave unchanged.
 * File operation faults, waiting and staging names are replaced by scoped objects that have to be
 * in place before java_kur is called. The last test drives the copying reader by itself.
 */
#include "tarvosen/cekirdek/java.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/zip_yazici.hpp"
#include "tarvosen/cekirdek/atomik.hpp"

namespace {

namespace fs = std::filesystem;
using destek::ZipKaydi;

// Finishing takes the hasher by move, so every call starts with a new one.
std::string sha256(std::string_view metin) {
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  ozet::ozet_guncelle(h, metin);
  return ozet::ozet_bitir(std::move(h));
}

// What a runtime folder holds: every file by its path below `runtime`, with its
// content and whether it may be run; folders appear with a trailing "/".
struct Girdi {
  std::string icerik;
  bool calistirilabilir = false;
  // Comparing two trees therefore checks content and execute bit together.
  bool operator==(const Girdi&) const = default;
};
using Agac = std::map<std::string, Girdi>;

// GoogleTest finds this by argument lookup when a comparison fails. The content is cut to 40 bytes
// because one test file holds 300,000.
void PrintTo(const Girdi& girdi, std::ostream* cikis) {
  *cikis << (girdi.calistirilabilir ? "[x] " : "") << girdi.icerik.substr(0, 40);
}

// Reads a folder into a map ordered by path, so the order in which the disk lists entries does not
// matter. A missing folder gives an empty tree.
Agac agac_oku(const fs::path& klasor) {
  Agac agac;
  if (!fs::exists(klasor)) {
    return agac;
  }
  for (const auto& girdi : fs::recursive_directory_iterator(klasor)) {
    const std::string ad = fs::relative(girdi.path(), klasor).string();
    if (girdi.is_directory()) {
      agac[ad + "/"] = {};
      continue;
    }
    struct stat bilgi {};
    // EXPECT is needed here, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(::lstat(girdi.path().c_str(), &bilgi), 0);
    // Only the owner's execute bit counts as runnable.
    agac[ad] = {destek::dosya_oku(girdi.path()), (bilgi.st_mode & S_IXUSR) != 0};
  }
  return agac;
}

// The top folder inside the archive and also the folder's name below `runtime`; the paths in a
// definition leave it out.
constexpr std::string_view kKok = "jdk-21";

// A definition listing these files with their real sizes and digests.
dogrula::Java tanim_olustur(const std::vector<std::pair<std::string, std::string>>& dosyalar) {
  dogrula::Java tanim;
  tanim.arsiv.tur = dogrula::ArsivTuru::Zip;
  tanim.kok = kKok;
  tanim.exe = "bin/java";
  for (const auto& [yol, icerik] : dosyalar) {
    // Size and digest come from the same text, so the definition is right until a test spoils it.
    tanim.dosyalar.push_back({yol, sha256(icerik), icerik.size()});
  }
  return tanim;
}

// The archive entries of those files under "<kok>/", with modes as a Unix tool
// records them.
std::vector<ZipKaydi> girdiler_olustur(
    const std::vector<std::pair<std::string, std::string>>& dosyalar) {
  std::vector<ZipKaydi> girdiler;
  for (const auto& [yol, icerik] : dosyalar) {
    // A listed "bin/java" becomes the entry "jdk-21/bin/java".
    girdiler.push_back(destek::zip_dosyasi(fmt::format("{}/{}", kKok, yol), icerik));
  }
  return girdiler;
}

// Both paths also occur in the new set with other content, so a file wrongly kept from the old
// runtime shows.
const std::vector<std::pair<std::string, std::string>> kEskiDosyalar = {
    {"bin/java", "eski java"},
    {"lib/modules", "eski modüller"},
};
// The large file leaves room for a wrong byte deep inside it, and the third path exists in this
// set alone, which shows that new folders arrive too.
const std::vector<std::pair<std::string, std::string>> kYeniDosyalar = {
    {"bin/java", "yeni java"},
    {"lib/modules", std::string(300'000, 'm')},
    {"lib/security/cacerts", "sertifikalar"},
};

// Each test gets a fresh temporary folder. The archive lies under `launcher`, outside the tree
// that agac_oku compares.
class JavaKur : public ::testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path runtime() const { return kok() / "runtime"; }
  fs::path arsiv() const { return kok() / "launcher/indirme/java-x.arsiv"; }

  // The parent folder has to exist before the archive is written. Tests call this again to put
  // another archive in the same place.
  void arsiv_yaz(const std::vector<ZipKaydi>& girdiler) {
    fs::create_directories(arsiv().parent_path());
    destek::zip_yaz(arsiv(), girdiler);
  }

  // Installs the old runtime, as a previous run left it.
  void eski_kur() {
    arsiv_yaz(girdiler_olustur(kEskiDosyalar));
    ASSERT_EQ(java::java_kur(kok(), tanim_olustur(kEskiDosyalar), arsiv()),
              (std::expected<void, CekirdekHatasi>()));
    eski_agac_ = agac_oku(runtime());
    // Proves that the snapshot holds a real runtime; two empty trees would also compare equal
    // later.
    ASSERT_EQ(eski_agac_.at("jdk-21/bin/java").icerik, "eski java");
  }

  destek::GeciciKlasor klasor_;
  // Filled by eski_kur and empty in tests that do not call it.
  Agac eski_agac_;
};

TEST_F(JavaKur, AFirstInstallUnpacksOnlyTheListedFilesAndMakesNoBackup) {
  const std::vector<std::pair<std::string, std::string>> dosyalar = {
      {"bin/java", "java"},
      {"lib/bos", ""},  // an empty file with the digest of nothing
      {"lib/a/b/c.dat", "derin"},
  };
  auto girdiler = girdiler_olustur(dosyalar);
  // None of these four entries is listed, and they must be passed over without an error. The last
  // one differs from a listed entry only in the letter case of its top folder, so it must count
  // neither as bin/java nor as a repeat of it.
  girdiler.push_back(destek::zip_dosyasi("jdk-21/legal/LICENSE", "lisans"));
  girdiler.push_back(destek::zip_dosyasi("jdk-21/bin/keytool", "araç"));
  girdiler.push_back(destek::zip_dosyasi("README", "üst klasörde"));
  girdiler.push_back(destek::zip_dosyasi("JDK-21/bin/java", "büyük harfli kök"));
  arsiv_yaz(girdiler);

  std::vector<std::string> adlandirilan;
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    if (islem == platform::Islem::YenidenAdlandir) {
      // The staging prefix ".hazirlik-" is ten characters long, so the cut drops the changing part
      // of the name, while "jdk-21" is shorter and stays whole.
      adlandirilan.push_back(yol.filename().string().substr(0, 10));
    }
    // An empty result lets the real operation go ahead; this injector only records.
    return std::optional<hata::GcHatasi>();
  });
  ASSERT_EQ(java::java_kur(kok(), tanim_olustur(dosyalar), arsiv()),
            (std::expected<void, CekirdekHatasi>()));

  // The folders follow from the listed paths, and bin/keytool and legal/ must not appear.
  const Agac beklenen = {
      {"jdk-21/", {}},
      {"jdk-21/bin/", {}},
      {"jdk-21/bin/java", {"java", true}},
      {"jdk-21/lib/", {}},
      {"jdk-21/lib/a/", {}},
      {"jdk-21/lib/a/b/", {}},
      {"jdk-21/lib/a/b/c.dat", {"derin", false}},
      {"jdk-21/lib/bos", {"", false}},
  };
  EXPECT_EQ(agac_oku(runtime()), beklenen);
  // The installed runtime was looked for once (missing), then the staging folder moved.
  EXPECT_EQ(adlandirilan, (std::vector<std::string>{"jdk-21", ".hazirlik-"}));
}

TEST_F(JavaKur, AReinstallReplacesTheWholeFolderAndLeavesNothingBehind) {
  eski_kur();
  // This file is in neither list. It must vanish, which shows that the folder is swapped as a
  // whole and not merged file by file.
  destek::dosya_yaz(runtime() / "jdk-21/kendiliginden.txt", "listede yok");
  arsiv_yaz(girdiler_olustur(kYeniDosyalar));

  ASSERT_EQ(java::java_kur(kok(), tanim_olustur(kYeniDosyalar), arsiv()),
            (std::expected<void, CekirdekHatasi>()));
  const Agac beklenen = {
      {"jdk-21/", {}},
      {"jdk-21/bin/", {}},
      {"jdk-21/bin/java", {"yeni java", true}},
      {"jdk-21/lib/", {}},
      {"jdk-21/lib/modules", {std::string(300'000, 'm'), false}},
      {"jdk-21/lib/security/", {}},
      {"jdk-21/lib/security/cacerts", {"sertifikalar", false}},
  };
  // The tree is read from `runtime` itself, so a staging or backup folder left there would fail
  // the comparison as well.
  EXPECT_EQ(agac_oku(runtime()), beklenen);
}

TEST_F(JavaKur, ExecuteBitsComeFromTheRecordedModeAndTheExecutable) {
  struct Durum {
    std::string_view ad;
    std::optional<std::uint32_t> arac_kipi;  // of bin/jspawnhelper; the others follow
    bool arac_calisir;
  };
  const Durum durumlar[] = {
      {"Unix modes recorded", destek::kCalistirilabilirKip, true},
      {"made on Windows, no modes", std::nullopt, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const std::vector<std::pair<std::string, std::string>> dosyalar = {
        {"bin/java", "java"}, {"lib/jspawnhelper", "yardımcı"}, {"lib/modules", "modüller"}};
    // One flag switches the recorded modes of the other two entries, so a row describes an archive
    // made wholly with or wholly without modes.
    const bool unix = d.arac_kipi.has_value();
    const std::vector<ZipKaydi> girdiler = {
        // The executable itself carries no execute bit even where modes are recorded.
        {.ad = "jdk-21/bin/java",
         .icerik = "java",
         .unix_kipi = unix ? std::optional(destek::kDuzKip) : std::nullopt},
        {.ad = "jdk-21/lib/jspawnhelper", .icerik = "yardımcı", .unix_kipi = d.arac_kipi},
        {.ad = "jdk-21/lib/modules",
         .icerik = "modüller",
         .unix_kipi = unix ? std::optional(destek::kDuzKip) : std::nullopt},
    };
    arsiv_yaz(girdiler);
    // The second row installs over the runtime of the first, so execute bits must not carry over
    // from there.
    ASSERT_EQ(java::java_kur(kok(), tanim_olustur(dosyalar), arsiv()),
              (std::expected<void, CekirdekHatasi>()));
    const Agac agac = agac_oku(runtime());
    // The definition's `exe` is runnable in both rows, although its entry has a plain mode or
    // none. The helper is runnable only in the first row, where its mode says so, and lib/modules
    // in neither.
    EXPECT_TRUE(agac.at("jdk-21/bin/java").calistirilabilir);
    EXPECT_EQ(agac.at("jdk-21/lib/jspawnhelper").calistirilabilir, d.arac_calisir);
    EXPECT_FALSE(agac.at("jdk-21/lib/modules").calistirilabilir);
  }
}

// A zip with more entries than a runtime may hold; written once, it takes a moment.
const fs::path& kalabalik_zip() {
  // Built on the first call and then shared, since the initialiser of a static local runs once.
  static const fs::path yol = [] {
    // Static as well, so that the folder lives on after the lambda has returned a path into it.
    static destek::GeciciKlasor klasor;
    std::vector<ZipKaydi> girdiler;
    girdiler.reserve(java::kAzamiGirdiSayisi + 1);
    // The `<=` yields one entry more than the limit: numbers 0 to 65,536 make 65,537 entries.
    for (std::uint64_t i = 0; i <= java::kAzamiGirdiSayisi; ++i) {
      girdiler.push_back({.ad = fmt::format("jdk-21/x/{}", i), .sikistir = false});
    }
    destek::zip_yaz(klasor / "kalabalik.zip", girdiler);
    return klasor / "kalabalik.zip";
  }();
  return yol;
}

TEST_F(JavaKur, EveryRefusalLeavesTheOldRuntimeAndNoStagingFolder) {
  eski_kur();
  const auto yeni = girdiler_olustur(kYeniDosyalar);
  // Applies one change to a copy of the good entries, so every row differs from a valid archive by
  // just that change.
  auto degistir = [&](std::function<void(std::vector<ZipKaydi>&)> f) {
    auto g = yeni;
    f(g);
    return g;
  };
  auto arsiv_hatasi = [](std::string metin) -> CekirdekHatasi {
    return CekirdekHatasi::Arsiv{std::move(metin)};
  };
  auto yanlis_ozet = [](std::string_view yol) -> CekirdekHatasi {
    return CekirdekHatasi::OzetTutmadi{
        fmt::format("Java dosyası `{}` beklenen boyut/özetle tutmuyor", yol)};
  };
  const std::string olagan_degil = "`bin/java` arşivde olağan dosya değil (klasör ya da bağlantı)";

  // A row spoils the definition, the entries or the archive file, and names the exact error
  // expected.
  struct Durum {
    std::string_view ad;
    std::function<void(dogrula::Java&)> tanimi_boz;
    // The archive's entries; none: the archive file is left as the test sets it.
    std::optional<std::vector<ZipKaydi>> girdiler;
    CekirdekHatasi beklenen;
    // Runs after the archive has been written, so it can delete or overwrite it; by default it
    // does nothing.
    std::function<void()> hazirla = [] {};
  };
  // In the entries g[0] is bin/java, g[1] lib/modules and g[2] the certificates, in the order of
  // kYeniDosyalar. The row with one wrong byte keeps the size at 300,000, so the digest alone
  // catches it, while the next two rows change the size; all three give the same error.
  const Durum durumlar[] = {
      {"kok with a leading dot", [](auto& t) { t.kok = ".x"; }, yeni,
       CekirdekHatasi::GecersizYol{"Java kök klasörü `.x` geçersiz"}},
      {"kok with a separator", [](auto& t) { t.kok = "a/b"; }, yeni,
       CekirdekHatasi::GecersizYol{"Java kök klasörü `a/b` geçersiz"}},
      {"unsafe yol", [](auto& t) { t.dosyalar[1].yol = "lib/../../x"; }, yeni,
       CekirdekHatasi::GecersizYol{"Java dosya yolu `lib/../../x` geçersiz"}},
      {"targz, refused before the missing archive is opened",
       [](auto& t) { t.arsiv.tur = dogrula::ArsivTuru::Targz; }, std::nullopt,
       arsiv_hatasi("tar.gz arşivi Windows'ta desteklenmez"), [&] { fs::remove(arsiv()); }},
      {"archive missing", [](auto&) {}, std::nullopt,
       hata::dosya_hatasi(arsiv(), platform::sistem_hatasi(ENOENT)), [&] { fs::remove(arsiv()); }},
      {"not a zip", [](auto&) {}, std::nullopt, arsiv_hatasi("zip okunamadı: zip arşivi değil"),
       [&] { destek::dosya_yaz(arsiv(), "PK ama zip değil"); }},
      {"65,537 entries", [](auto&) {}, std::nullopt,
       CekirdekHatasi::SinirAsildi{java::kGirdiSayisiSiniri},
       [&] { fs::copy_file(kalabalik_zip(), arsiv(), fs::copy_options::overwrite_existing); }},
      {"an entry that cannot be opened", [](auto&) {},
       degistir([](auto& g) { g[2].sifre = "parola"; }),
       arsiv_hatasi("zip girişi okunamadı: şifreli giriş desteklenmiyor")},
      {"a folder entry", [](auto&) {},
       degistir([](auto& g) { g[0] = {.ad = "jdk-21/bin/java/", .unix_kipi = std::nullopt}; }),
       arsiv_hatasi(olagan_degil)},
      {"a folder by its recorded mode", [](auto&) {},
       degistir([](auto& g) { g[0].unix_kipi = destek::kKlasorKip; }), arsiv_hatasi(olagan_degil)},
      {"a symlink entry", [](auto&) {},
       degistir([](auto& g) { g[0].unix_kipi = destek::kBaglantiKip; }),
       arsiv_hatasi(olagan_degil)},
      {"a repeated entry", [](auto&) {}, degistir([](auto& g) { g.push_back(g[1]); }),
       arsiv_hatasi("`lib/modules` arşivde iki kez geçiyor")},
      {"one wrong byte", [](auto&) {}, degistir([](auto& g) { g[1].icerik[150'000] = 'M'; }),
       yanlis_ozet("lib/modules")},
      {"one byte too long", [](auto&) {}, degistir([](auto& g) { g[1].icerik += 'm'; }),
       yanlis_ozet("lib/modules")},
      {"one byte short", [](auto&) {}, degistir([](auto& g) { g[1].icerik.pop_back(); }),
       yanlis_ozet("lib/modules")},
      {"a listed file missing", [](auto&) {}, degistir([](auto& g) { g.erase(g.begin() + 1); }),
       arsiv_hatasi("`lib/modules` arşivde yok")},
      {"entries under another top folder", [](auto&) {}, degistir([](auto& g) {
         for (auto& girdi : g) {
           // The first six characters are "jdk-21", so "jdk-21/bin/java" becomes
           // "jdk-17/bin/java". No listed file is found then, and the error names the first one in
           // the definition.
           girdi.ad.replace(0, 6, "jdk-17");
         }
       }),
       arsiv_hatasi("`bin/java` arşivde yok")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    if (d.girdiler) {
      arsiv_yaz(*d.girdiler);
    }
    d.hazirla();
    // A fresh definition for each row, so that one row's damage does not reach the next.
    auto tanim = tanim_olustur(kYeniDosyalar);
    d.tanimi_boz(tanim);
    EXPECT_EQ(java::java_kur(kok(), tanim, arsiv()), std::unexpected(d.beklenen));
    // Since no refusal may change the tree, one snapshot serves all rows. It has no staging
    // folder, so one left behind would fail here.
    EXPECT_EQ(agac_oku(runtime()), eski_agac_);
  }
}

TEST_F(JavaKur, SwapFaultsLeaveTheOldRuntimeOrTheNewOneWhole) {
  // The staging folder's name changes from run to run, so it is recognised by its prefix.
  auto hazirlik_mi = [](const fs::path& yol) {
    return yol.filename().string().starts_with(java::kHazirlikOneki);
  };
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  struct Durum {
    std::string_view ad;
    // Fails the rename of this source on the given attempt (counted from 1).
    std::function<bool(const fs::path&)> kaynak;
    // Zero means that each matching rename fails, however often it is tried.
    int deneme;
    hata::GcHatasi hata;
    bool kuruldu;
  };
  // The first rename moves the installed folder aside, the second moves the staging folder into
  // its place. The rows fail one or the other, and only the sharing violation is expected to be
  // overcome by trying again.
  const Durum durumlar[] = {
      {"the first rename meets a lock once",
       [&](const fs::path& y) { return y == runtime() / kKok; }, 1,
       platform::ornek_hata(hata::GcSinifi::PaylasimIhlali), true},
      {"the first rename fails: nothing moves",
       [&](const fs::path& y) { return y == runtime() / kKok; }, 0, diger, false},
      {"the second rename fails: the backup comes back", hazirlik_mi, 0, diger, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A row may have left the new runtime in place, so the old one is installed again before each
    // row, and before the faults are set.
    eski_kur();
    arsiv_yaz(girdiler_olustur(kYeniDosyalar));
    int denemeler = 0;
    int uykular = 0;
    // Counts the waits between attempts instead of sleeping.
    atomik::ZamanlamaKurulumu zamanlama([&](std::uint64_t, std::uint32_t) { ++uykular; }, {});
    platform::EnjektorKurulumu seam(
        [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          if (islem != platform::Islem::YenidenAdlandir || !d.kaynak(yol)) {
            return std::nullopt;
          }
          ++denemeler;
          // In the first row attempt 1 equals `deneme` and fails, while attempt 2 passes, which
          // gives one wait in between.
          if (d.deneme == 0 || denemeler == d.deneme) {
            return d.hata;
          }
          return std::nullopt;
        });
    const auto sonuc = java::java_kur(kok(), tanim_olustur(kYeniDosyalar), arsiv());
    if (d.kuruldu) {
      EXPECT_TRUE(sonuc);
      EXPECT_EQ(uykular, 1);
      EXPECT_EQ(agac_oku(runtime()).at("jdk-21/bin/java").icerik, "yeni java");
      EXPECT_EQ(agac_oku(runtime()).count("jdk-21/lib/security/cacerts"), 1u);
    } else {
      // The error names the installed folder in both failing rows, even where the rename that
      // failed had the staging folder as its source.
      EXPECT_EQ(sonuc, std::unexpected(hata::dosya_hatasi(runtime() / kKok, d.hata)));
      // In the last row the old runtime had already been moved away, so an equal tree means that
      // it came back and that no staging or backup folder remains.
      EXPECT_EQ(agac_oku(runtime()), eski_agac_);
    }
  }
}

TEST_F(JavaKur, AStagingNameTakenAlreadyIsReportedAndLeftAlone) {
  eski_kur();
  arsiv_yaz(girdiler_olustur(kYeniDosyalar));
  // A fixed number makes the staging name predictable: 0xab becomes sixteen hexadecimal digits,
  // 00000000000000ab.
  atomik::ZamanlamaKurulumu zamanlama({}, [] { return std::uint64_t{0xab}; });
  const fs::path hazirlik = runtime() / ".hazirlik-00000000000000ab";
  destek::dosya_yaz(hazirlik / "baskasinin", "dokunma");

  // A name already taken is an error, not a folder to reuse or empty.
  EXPECT_EQ(java::java_kur(kok(), tanim_olustur(kYeniDosyalar), arsiv()),
            std::unexpected(hata::dosya_hatasi(hazirlik, platform::sistem_hatasi(EEXIST))));
  EXPECT_EQ(destek::dosya_oku(hazirlik / "baskasinin"), "dokunma");
  // Removed by the test itself, because the snapshot was taken before this folder existed.
  fs::remove_all(hazirlik);
  EXPECT_EQ(agac_oku(runtime()), eski_agac_);
}

TEST(KopyalayanOkuyucu, WritesWhatItHandsOutAndStopsWhereTheDigestStops) {
  destek::GeciciKlasor klasor;
  auto cikti = platform::ac(klasor / "cikti", platform::AcmaKipi::YeniYazma);
  ASSERT_TRUE(cikti);
  std::uint64_t verilen = 0;
  // A source that never ends, as a deflate bomb would be.
  const ozet::Okuyucu sonsuz = [&](std::span<std::byte> tampon) {
    std::fill(tampon.begin(), tampon.end(), std::byte{'x'});
    // Counts what is drawn from the source, to show that reading stops and nothing is fetched in
    // advance.
    verilen += tampon.size();
    return std::expected<std::size_t, hata::GcHatasi>(tampon.size());
  };
  const java::KopyalayanOkuyucu okuyucu(sonsuz, *cikti);
  // With a limit of 10 the digest reads 11 bytes: the one extra byte is enough to tell that the
  // input is too long, and nothing after it is needed.
  auto okunan = ozet::okuyucu_ozetle(okuyucu, ozet::hesaplayici_olustur(OzetTuru::Sha256), 10);
  ASSERT_TRUE(okunan);
  EXPECT_EQ(okunan->bayt, 11u);
  EXPECT_EQ(okunan->ozet, sha256("xxxxxxxxxxx"));
  EXPECT_EQ(verilen, 11u);
  // The file is closed before its content is read back.
  ASSERT_TRUE(cikti->kapat());
  EXPECT_EQ(destek::dosya_oku(klasor / "cikti"), "xxxxxxxxxxx");

  // A failed write is the read's failure.
  auto ikinci = platform::ac(klasor / "ikinci", platform::AcmaKipi::YeniYazma);
  ASSERT_TRUE(ikinci);
  const auto dolu = platform::ornek_hata(hata::GcSinifi::Diger);
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::Yaz ? std::optional(dolu) : std::nullopt;
  });
  const java::KopyalayanOkuyucu yazamayan(sonsuz, *ikinci);
  std::array<std::byte, 4> tampon{};
  // The source itself succeeds, so the error can only come from the write.
  EXPECT_EQ(yazamayan(tampon), std::unexpected(dolu));
}

}  // namespace
