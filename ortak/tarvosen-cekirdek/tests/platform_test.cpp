/*
 * Checks the platform layer through real files in temporary folders: paths are taken apart and put
 * together, files are opened, read, renamed and deleted, and the result is compared with what the
 * disk then holds. Most tests create their own folder, so they share no files and can run in any
 * order. Expected failures are compared by error class, since the system's codes differ. Where a
 * system can't make links, the checks that need one are skipped after the others have run.
 */
#include "tarvosen/cekirdek/platform.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/baglanti.hpp"
#include "destek/gecici_klasor.hpp"
#include "platform/os.hpp"
#include "tarvosen/cekirdek/hata.hpp"

namespace {

using platform::BilesenTuru;
namespace fs = std::filesystem;

TEST(Platform, PathComponentsSkipRepeatedSeparatorsAndInnerDots) {
  struct Durum {
    std::string_view yol;
    std::vector<platform::Bilesen> beklenen;
  };
  // Repeated separators count as one and a separator at the end adds nothing. A "." survives only
  // as the first component: "./a/." keeps the first and drops the last, while in "/./a" it follows
  // the root and is dropped. An empty path has no components.
  const Durum durumlar[] = {
      {"/a//b/./c/",
       {{BilesenTuru::Kok, "/"},
        {BilesenTuru::Ad, "a"},
        {BilesenTuru::Ad, "b"},
        {BilesenTuru::Ad, "c"}}},
      {"./a/.", {{BilesenTuru::Gecerli, "."}, {BilesenTuru::Ad, "a"}}},
      {"a/../b", {{BilesenTuru::Ad, "a"}, {BilesenTuru::Ust, ".."}, {BilesenTuru::Ad, "b"}}},
      {"//", {{BilesenTuru::Kok, "/"}}},
      {"/./a", {{BilesenTuru::Kok, "/"}, {BilesenTuru::Ad, "a"}}},
      {"", {}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    EXPECT_EQ(platform::bilesenler(fs::path(d.yol)), d.beklenen);
  }
}

// The name goes from UTF-8 to a path, to the disk, and back through a listing. A conversion
// through a narrower character set, or one that changes how the letters are composed, would break
// the comparison.
TEST(Platform, APathMadeFromUtf8TextNamesTheFileThatListsUnderTheSameText) {
  destek::GeciciKlasor klasor;
  const std::string ad = "Türkçe ağaç İğne.txt";
  destek::dosya_yaz(klasor.yol() / platform::metinden_yol(ad), "x");
  const auto liste = platform::klasor_listele(klasor.yol());
  ASSERT_TRUE(liste.has_value());
  ASSERT_EQ(liste->size(), 1U);
  EXPECT_EQ(platform::kesin_yol_metni(liste->front().ad), ad);
  EXPECT_EQ(platform::yol_metni(klasor.yol() / platform::metinden_yol("a") / "b"),
            fmt::format("{}{}a{}b", platform::yol_metni(klasor.yol()), platform::kAyirici,
                        platform::kAyirici));
}

TEST(Platform, AMissingFileIsReportedAsNotFoundWithItsCode) {
  destek::GeciciKlasor klasor;
  // The parent folder is missing as well, so the lookup fails before it reaches the last name;
  // that counts as not found too.
  const auto yol = klasor / "yok" / "dosya";
  const auto sonuc = platform::ozellik_oku(yol);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().sinif, hata::GcSinifi::Bulunamadi);
  const int kod = sonuc.error().os_kodu;
  EXPECT_NE(kod, 0);
  // The full message is the path, the system's text and the code. It is built from the code
  // received, as number and wording depend on the system.
  EXPECT_EQ(hata::dosya_hatasi(yol, sonuc.error()).ileti(),
            fmt::format("{}: {} (os error {})", platform::yol_metni(yol),
                        platform::sistem_iletisi(kod), kod));
}

TEST(Platform, AttributesDoNotFollowLinks) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "dosya", "12345");
  fs::create_directory(klasor / "alt");
  destek::salt_okunur_yap(klasor / "dosya");
  // False where no link could be made; the counts and the skip below depend on it.
  const bool bagli = destek::klasor_baglantisi_olustur(klasor / "alt", klasor / "bag");

  const auto dosya = platform::ozellik_oku(klasor / "dosya");
  ASSERT_TRUE(dosya);
  EXPECT_TRUE(dosya->duzenli);
  EXPECT_FALSE(dosya->klasor);
  EXPECT_TRUE(dosya->salt_okunur);
  EXPECT_EQ(dosya->boyut, 5u);

  auto liste = platform::klasor_listele(klasor.yol());
  ASSERT_TRUE(liste);
  // A listing promises no order, so the entries are looked up by name.
  std::map<std::string, platform::Ozellikler> adlar;
  for (const auto& g : *liste) {
    adlar[platform::yol_metni(g.ad)] = g.ozellik;
  }
  ASSERT_EQ(adlar.size(), bagli ? 3u : 2u);
  EXPECT_TRUE(adlar["alt"].klasor);
  EXPECT_FALSE(adlar["alt"].baglanti);
  EXPECT_TRUE(adlar["dosya"].duzenli);
  EXPECT_TRUE(adlar["dosya"].salt_okunur);
  EXPECT_EQ(adlar["dosya"].boyut, 5u);
  // Attributes from the listing must equal those read by path, so callers can use a listing
  // without asking for each file again.
  EXPECT_EQ(adlar["dosya"].degisme, dosya->degisme);

  if (!bagli) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  const auto bag = platform::ozellik_oku(klasor / "bag");
  ASSERT_TRUE(bag);
  EXPECT_TRUE(bag->baglanti);
  // The target is a folder, but the link itself is not reported as one. Code that walks folders by
  // this flag therefore doesn't leave the tree or run in circles.
  EXPECT_FALSE(bag->klasor);
  EXPECT_TRUE(adlar["bag"].baglanti);
  EXPECT_FALSE(adlar["bag"].klasor);

  // A link is never opened through, and never listed through.
  EXPECT_FALSE(platform::ac(klasor / "bag", platform::AcmaKipi::Okuma));
  EXPECT_FALSE(platform::klasor_listele(klasor / "bag"));
}

// Moments as seconds since 1970.
constexpr std::int64_t k1800 = -5'364'662'400;  // 1800-01-01
constexpr std::int64_t k1900 = -2'208'988'800;  // 1900-01-01
constexpr std::int64_t k2024 = 1'704'067'200;   // 2024-01-01
constexpr std::int64_t k2300 = 10'413'792'000;  // 2300-01-01
constexpr std::int64_t k2500 = 16'725'225'600;  // 2500-01-01

TEST(Platform, FileClockTimesAreExactInsideTheClocksRangeAndHeldToItsEndsOutside) {
  using Saat = fs::file_time_type;
  using std::chrono::seconds;
  const auto zaman = [](std::int64_t s, std::uint32_t ns = 0) {
    return platform::dosya_zamani(s, ns);
  };
  // Where the system clock can hold the moment, it is the standard conversion.
  for (const std::int64_t s : {std::int64_t{0}, k1900, k2024}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(zaman(s, 7), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(seconds(s))) +
                               std::chrono::nanoseconds(7));
  }
  // Beyond 2262 the nanoseconds since 1970 no longer fit 64 bits, the file clock's
  // time still does: distances between moments stay exact.
  EXPECT_EQ(zaman(k2300, 5) - zaman(k2024, 5), seconds(k2300 - k2024));
  EXPECT_LT(zaman(k2024), zaman(k2300));
  // Outside the clock's range (about 1882 to 2466): its ends, never a wrapped time.
  const std::int64_t uclar[][2] = {{k1800, 0},
                                   {k2500, 1},
                                   {std::numeric_limits<std::int64_t>::min(), 0},
                                   {std::numeric_limits<std::int64_t>::max(), 1}};
  for (const auto& [s, ust] : uclar) {
    SCOPED_TRACE(s);
    // The largest nanosecond part is used on purpose: added to the greatest second it must not
    // wrap round, and added to the smallest it must not lift the time off the lower end.
    EXPECT_EQ(zaman(s, 999'999'999), ust ? Saat::max() : Saat::min());
  }
  // A time held to the lower end still sorts before one inside the range, so comparing ages keeps
  // working.
  EXPECT_LT(zaman(k1800), zaman(k1900));
}

TEST(Platform, AListingSkipsEntriesDeletedWhileItRuns) {
  destek::GeciciKlasor klasor;
  for (int i = 0; i < 200; ++i) {
    destek::dosya_yaz(klasor / ("kalici-" + std::to_string(i)), "x");
  }
  // Another thread keeps creating and deleting files while the folder is listed.
  std::atomic<bool> dur{false};
  std::thread silici([&] {
    // Counting round through 50 names keeps the folder small however long the listing loop runs.
    for (int i = 0; !dur.load(); i = (i + 1) % 50) {
      const auto yol = klasor / ("gecici-" + std::to_string(i));
      destek::dosya_yaz(yol, "y");
      fs::remove(yol);
    }
  });
  int hatali = 0;
  for (int tur = 0; tur < 300; ++tur) {
    const auto liste = platform::klasor_listele(klasor.yol());
    if (!liste) {
      // Counted and not asserted: a failing ASSERT would return while silici is still running, and
      // destroying a thread that was not joined ends the program.
      ++hatali;
      continue;
    }
    std::size_t kalici = 0;
    for (const auto& g : *liste) {
      // Only the lasting files are counted. The short-lived ones may or may not show up in a
      // listing, and either is correct.
      kalici += platform::yol_metni(g.ad).starts_with("kalici-") ? 1 : 0;
    }
    EXPECT_EQ(kalici, 200u);
  }
  // Has to be set before join(), which would otherwise wait for a loop that doesn't end.
  dur = true;
  silici.join();
  EXPECT_EQ(hatali, 0);
}

TEST(Platform, OpenModesCreateTruncateAndAppend) {
  destek::GeciciKlasor klasor;
  const auto yol = klasor / "a";
  // Passes the text's characters as bytes, without a terminator.
  const auto yaz = [](platform::Dosya& d, std::string_view s) {
    return d.yaz(std::as_bytes(std::span(s.data(), s.size())));
  };
  {
    auto d = platform::ac(yol, platform::AcmaKipi::YeniYazma);
    ASSERT_TRUE(d);
    ASSERT_TRUE(yaz(*d, "abc"));
    ASSERT_TRUE(d->diske_yaz());
    ASSERT_TRUE(d->kapat());
  }
  // This mode creates the file or fails, so of two writers only one can succeed; the existing
  // contents stay, as the append below shows.
  const auto ikinci = platform::ac(yol, platform::AcmaKipi::YeniYazma);
  ASSERT_FALSE(ikinci);
  EXPECT_EQ(ikinci.error().sinif, hata::GcSinifi::ZatenVar);
  {
    auto d = platform::ac(yol, platform::AcmaKipi::EkleYazma);
    ASSERT_TRUE(d);
    ASSERT_TRUE(yaz(*d, "de"));
  }
  EXPECT_EQ(destek::dosya_oku(yol), "abcde");
  {
    auto d = platform::ac(yol, platform::AcmaKipi::KesYazma);
    // Opening in this mode is enough to empty the file; nothing is written.
    ASSERT_TRUE(d);
  }
  EXPECT_EQ(destek::dosya_oku(yol), "");
  // Appending needs an existing file and does not create one.
  EXPECT_FALSE(platform::ac(klasor / "yok", platform::AcmaKipi::EkleYazma));
}

TEST(Platform, TheFaultSeamFailsAPrimitiveWithoutTouchingTheSystem) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "a", "x");
  std::vector<platform::Islem> gorulen;
  {
    // While this object lives, each primitive first calls the function with its kind and path. A
    // returned error becomes the primitive's result and the system is not reached; nullopt lets it
    // go ahead. The function refers to gorulen, which therefore has to outlive it.
    platform::EnjektorKurulumu seam(
        [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          gorulen.push_back(islem);
          if (islem == platform::Islem::Sil && yol.filename() == "a") {
            return platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
          }
          return std::nullopt;
        });
    const auto sonuc = platform::sil(klasor / "a");
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error().sinif, hata::GcSinifi::ErisimEngellendi);
    EXPECT_EQ(sonuc.error(), platform::ornek_hata(hata::GcSinifi::ErisimEngellendi));
    EXPECT_TRUE(fs::exists(klasor / "a"));
    EXPECT_TRUE(platform::ozellik_oku(klasor / "a"));
  }
  // Exactly two calls in this order: fs::exists goes to the standard library directly, so it is
  // not recorded and gives an independent view of the disk.
  EXPECT_EQ(gorulen, (std::vector{platform::Islem::Sil, platform::Islem::OzellikOku}));
  // Once the guard is gone the system is reached again.
  EXPECT_TRUE(platform::sil(klasor / "a"));
  EXPECT_FALSE(fs::exists(klasor / "a"));
}

TEST(Platform, RandomFillsDiffer) {
  std::array<std::byte, 32> a{};
  std::array<std::byte, 32> b{};
  ASSERT_TRUE(platform::rastgele_doldur(a));
  ASSERT_TRUE(platform::rastgele_doldur(b));
  // Both arrays start as zeros, so a fill that reports success but writes nothing is caught too.
  // Two random fills of 32 bytes being equal by chance is out of the question in practice.
  EXPECT_NE(a, b);
}

TEST(Platform, ReportsTheProcessorsItMayUse) {
  const auto n = platform::islemci_sayisi();
  ASSERT_TRUE(n);
  EXPECT_GE(*n, 1u);
}

TEST(Platform, PositionedReadsLeaveTheFilePositionAndStopAtTheEnd) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "a", "0123456789");
  auto dosya = platform::ac(klasor / "a", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  std::array<char, 4> tampon{};
  auto metin = [&](std::size_t n) { return std::string(tampon.data(), n); };
  // A view of the same buffer as bytes; each read overwrites it, so metin must be called before
  // the next one.
  auto bayt = [&] { return std::as_writable_bytes(std::span(tampon)); };

  auto n = dosya->konumdan_oku(3, bayt());
  ASSERT_TRUE(n);
  EXPECT_EQ(metin(*n), "3456");
  // The positioned read before started at 3, yet this one begins at 0: the file's own position did
  // not move.
  n = dosya->oku(bayt().first(3));
  ASSERT_TRUE(n);
  EXPECT_EQ(metin(*n), "012");
  // Only 2 of the 10 bytes lie at or after position 8, so a short count comes back. Beyond the
  // end, at 20, the count is 0 and not an error.
  n = dosya->konumdan_oku(8, bayt());
  ASSERT_TRUE(n);
  EXPECT_EQ(metin(*n), "89");
  n = dosya->konumdan_oku(20, bayt());
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
}

TEST(Platform, RenamingWithoutReplacingNeverTouchesAnExistingTarget) {
  using Adlandirma = platform::Sonuc<void> (*)(const fs::path&, const fs::path&);
  struct Durum {
    std::string_view ad;
    Adlandirma adlandir;
  };
  // The one-step rename, and the link-and-remove fallback for file systems
  // without it.
  const Durum durumlar[] = {{"renameat2", &platform::ezmeden_adlandir},
                            {"link", &platform::os::baglayarak_adlandir}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new folder for each way of renaming, as the first round has already moved its files.
    destek::GeciciKlasor klasor;
    destek::dosya_yaz(klasor / "a.jar", "jar");
    destek::dosya_yaz(klasor / "dolu", "başkasının");

    const auto dolu = d.adlandir(klasor / "a.jar", klasor / "dolu");
    ASSERT_FALSE(dolu);
    // A taken name is refused, and both files keep their contents. Checking first and renaming
    // afterwards would leave a gap in which another process could create the target.
    EXPECT_EQ(dolu.error().sinif, hata::GcSinifi::ZatenVar);
    EXPECT_EQ(destek::dosya_oku(klasor / "dolu"), "başkasının");
    EXPECT_EQ(destek::dosya_oku(klasor / "a.jar"), "jar");

    ASSERT_TRUE(d.adlandir(klasor / "a.jar", klasor / "bos"));
    EXPECT_FALSE(fs::exists(klasor / "a.jar"));
    EXPECT_EQ(destek::dosya_oku(klasor / "bos"), "jar");
    // The fallback gives the file a second name before it removes the first. A count of 1 shows
    // that the old name is really gone and no extra link remains.
    EXPECT_EQ(fs::hard_link_count(klasor / "bos"), 1u);

    // The source was moved away just above, so the missing source decides the error, though the
    // target name is free.
    const auto yok = d.adlandir(klasor / "a.jar", klasor / "yeni");
    ASSERT_FALSE(yok);
    EXPECT_EQ(yok.error().sinif, hata::GcSinifi::Bulunamadi);
  }
}

}  // namespace
