// The POSIX side of the platform layer: path bytes, errno classes, descriptors,
// permission bits and thread names.

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

using platform::BilesenTuru;
namespace fs = std::filesystem;

// Only `/` separates components on POSIX, so `a\b` must come back as a single Ad component with
// its backslash kept. Splitting there would make one existing file look like a folder and a child.
TEST(PosixPlatform, ABackslashIsPartOfAName) {
  EXPECT_EQ(platform::bilesenler(fs::path("a\\b")),
            (std::vector<platform::Bilesen>{{BilesenTuru::Ad, "a\\b"}}));
}

TEST(PosixPlatform, ThereIsNoReadOnlyAttributeToClear) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "dosya", "x");
  ASSERT_EQ(::chmod((klasor / "dosya").c_str(), 0444), 0);
  // The call reports success without touching the mode, so the attribute read next still says
  // read-only. Code that relies on the call to make a file writable gets no such effect here.
  EXPECT_TRUE(platform::salt_okunur_kaldir(klasor / "dosya"));
  EXPECT_TRUE(platform::ozellik_oku(klasor / "dosya")->salt_okunur);
}

TEST(PosixPlatform, PathTextIsUtf8AndOnlyTheExactFormRefusesWhatDoesNotConvert) {
  struct Durum {
    std::string_view yol;
    std::string_view gorunen;
    bool kesin;
  };
  // The literals break before `a` because a hex escape takes in every hex digit that follows it.
  // The shown form swaps each bad byte for U+FFFD, so `\xC0\xAF` gives two. A name that really
  // holds U+FFFD looks the same as a damaged one, and only the exact form tells them apart.
  const Durum durumlar[] = {
      {"/k/oyun/çğıİöşü.jar", "/k/oyun/çğıİöşü.jar", true},
      {"", "", true},
      {"/k/\xff"
       "a",
       "/k/\xEF\xBF\xBD"
       "a",
       false},
      {"/k/\xC0\xAF", "/k/\xEF\xBF\xBD\xEF\xBF\xBD", false},  // overlong "/"
      {"/k/\xEF\xBF\xBD", "/k/\xEF\xBF\xBD", true},           // U+FFFD itself is text
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(std::string(d.yol)));
    const fs::path yol{std::string(d.yol)};
    EXPECT_EQ(platform::yol_metni(yol), d.gorunen);
    EXPECT_EQ(platform::kesin_yol_metni(yol),
              d.kesin ? std::optional<std::string>{std::string(d.yol)} : std::nullopt);
  }
}

TEST(PosixPlatform, SystemErrorsFallIntoTheirClasses) {
  struct Durum {
    int kod;
    hata::GcSinifi sinif;
  };
  // ENOTDIR counts as not found, since nothing can exist below a plain file. EPERM does not join
  // EACCES but lands in Diger, where os_kodu still tells it from EIO.
  const Durum durumlar[] = {
      {ENOENT, hata::GcSinifi::Bulunamadi},
      {ENOTDIR, hata::GcSinifi::Bulunamadi},
      {EACCES, hata::GcSinifi::ErisimEngellendi},
      {EBUSY, hata::GcSinifi::PaylasimIhlali},
      {ETXTBSY, hata::GcSinifi::PaylasimIhlali},
      {EEXIST, hata::GcSinifi::ZatenVar},
      {EPERM, hata::GcSinifi::Diger},
      {EIO, hata::GcSinifi::Diger},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.kod);
    const auto gc = platform::sistem_hatasi(d.kod);
    EXPECT_EQ(gc.os_kodu, d.kod);
    EXPECT_EQ(gc.sinif, d.sinif);
    EXPECT_EQ(gc.metin(), fmt::format("{} (os error {})", std::strerror(d.kod), d.kod));
  }
}

TEST(PosixPlatform, OpeningAFifoForReadingDoesNotBlock) {
  destek::GeciciKlasor klasor;
  const auto fifo = klasor / "boru";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A blocking read-only open of a FIFO waits for a writer, and none ever comes here. If ac lost
  // its non-blocking behaviour, this test would hang instead of failing an expectation.
  auto dosya = platform::ac(fifo, platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  const auto oz = dosya->ozellik();
  ASSERT_TRUE(oz);
  EXPECT_FALSE(oz->duzenli);
}

TEST(PosixPlatform, OpenFilesAreNotInheritedByChildProcesses) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "a", "x");
  // The lowest free descriptor is the one the next open gets.
  const int serbest = ::dup(0);
  ASSERT_GE(serbest, 0);
  ::close(serbest);
  auto dosya = platform::ac(klasor / "a", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  // The flag is read through the number found above, so nothing may open a descriptor in between.
  // Had ac landed on another number, F_GETFD would return -1 and the next assertion would stop the
  // test.
  const int bayraklar = ::fcntl(serbest, F_GETFD);
  ASSERT_GE(bayraklar, 0);
  EXPECT_TRUE(bayraklar & FD_CLOEXEC);
}

TEST(PosixPlatform, MakingAFileRunnableGivesEachReadBitItsExecuteBit) {
  destek::GeciciKlasor klasor;
  struct Durum {
    mode_t once;
    mode_t sonra;
  };
  // Each read bit moves two places down to its execute bit: 0640 has 0440, which gives 0110 and so
  // 0750. 0200 has no read bit and stays as it is.
  const Durum durumlar[] = {{0644, 0755}, {0640, 0750}, {0600, 0700}, {0200, 0200}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.once);
    const fs::path yol = klasor / std::to_string(d.once);
    auto dosya = platform::ac(yol, platform::AcmaKipi::YeniYazma);
    ASSERT_TRUE(dosya);
    // The umask can trim the mode a file is created with, so chmod sets the exact starting bits.
    ASSERT_EQ(::chmod(yol.c_str(), d.once), 0);
    ASSERT_TRUE(dosya->calistirilabilir_yap());
    struct stat bilgi {};
    ASSERT_EQ(::stat(yol.c_str(), &bilgi), 0);
    EXPECT_EQ(bilgi.st_mode & 07777, d.sonra);
  }
}

TEST(PosixPlatform, ThreadNamesAreSetAndCutToWhatTheSystemKeeps) {
  const std::pair<std::string_view, std::string_view> durumlar[] = {
      {"mod-tarama", "mod-tarama"}, {"tarvosen-indirici-1", "tarvosen-indiri"},  // 15 bytes
  };
  for (const auto& [ad, beklenen] : durumlar) {
    SCOPED_TRACE(ad);
    std::string okunan;
    // A fresh thread names itself, which leaves the test runner's own name alone. The join comes
    // before okunan is compared, so the two threads never touch it at once. `ad = ad` makes a real
    // variable, because C++17 lambdas cannot capture a structured binding.
    std::thread([&, ad = ad] {
      platform::is_parcacigi_adlandir(ad);
      std::array<char, 64> tampon{};
      if (::pthread_getname_np(::pthread_self(), tampon.data(), tampon.size()) == 0) {
        okunan = tampon.data();
      }
    }).join();
    EXPECT_EQ(okunan, beklenen);
  }
}

constexpr std::int64_t k1800 = -5'364'662'400;  // 1800-01-01
// A signed 64-bit count of nanoseconds since 1970 ends in 2262, so this date and the next one
// would overflow it, while 1800 still fits.
constexpr std::int64_t k2300 = 10'413'792'000;  // 2300-01-01
constexpr std::int64_t k2500 = 16'725'225'600;  // 2500-01-01

TEST(PosixPlatform, AttributesGiveTheModificationTimeInSecondsAndNanosecondsSince1970) {
  destek::GeciciKlasor klasor;
  const auto yol = klasor / "dosya";
  destek::dosya_yaz(yol, "x");
  // 1800 and 2500 lie outside what some file systems keep (ext4: 1901 to 2446); the
  // attributes must then tell what the system stored, and never a wrapped time.
  for (const std::int64_t s : {std::int64_t{-86'400}, k2300, k1800, k2500}) {
    SCOPED_TRACE(s);
    // The first entry is the access time, which UTIME_OMIT leaves unchanged; the second is the
    // modification time. Nanoseconds count forward even before 1970, so -86,400 with 123,456,789
    // lies a little less than one day before the epoch.
    const struct timespec zamanlar[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(s), 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, yol.c_str(), zamanlar, AT_SYMLINK_NOFOLLOW), 0);
    struct stat bilgi {};
    ASSERT_EQ(::lstat(yol.c_str(), &bilgi), 0);
    const auto ozellik = platform::ozellik_oku(yol);
    ASSERT_TRUE(ozellik);
    // The expected value comes from lstat, not from s, because the file system may have clamped
    // the time it was given.
    EXPECT_EQ(ozellik->degisme_saniye, bilgi.st_mtim.tv_sec);
    EXPECT_EQ(ozellik->degisme_nanosaniye, static_cast<std::uint32_t>(bilgi.st_mtim.tv_nsec));
    EXPECT_EQ(ozellik->degisme,
              platform::dosya_zamani(ozellik->degisme_saniye, ozellik->degisme_nanosaniye));
    if (s == -86'400 || s == k2300) {  // every file system kept these
      EXPECT_EQ(ozellik->degisme_saniye, s);
      EXPECT_EQ(ozellik->degisme_nanosaniye, 123'456'789u);
    }
    // The open file tells the same.
    auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
    ASSERT_TRUE(dosya);
    const auto acik = dosya->ozellik();
    ASSERT_TRUE(acik);
    EXPECT_EQ(acik->degisme_saniye, ozellik->degisme_saniye);
    EXPECT_EQ(acik->degisme, ozellik->degisme);
  }
}

}  // namespace
