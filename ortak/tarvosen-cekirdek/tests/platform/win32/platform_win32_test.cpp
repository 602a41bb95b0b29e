// The Win32 side of the platform layer: path prefixes, UTF-16 names, system error
// classes, file attributes, sharing and thread names.

#include <windows.h>

#include <array>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

using platform::BilesenTuru;
namespace fs = std::filesystem;

// A drive or a share is one prefix component, and the separator after it is a component of its
// own, shown as a backslash whichever one was written.
TEST(Win32Platform, PathComponentsKnowDrivesSharesAndBothSeparators) {
  struct Durum {
    std::wstring yol;
    std::vector<platform::Bilesen> beklenen;
  };
  // "c:a" has a prefix but no root, which is what sets it apart from "c:\a". A "." is kept only at
  // the very start, and ".." is kept as it stands, not resolved against the name before it.
  const Durum durumlar[] = {
      {L"C:\\a/b",
       {{BilesenTuru::Onek, "C:"},
        {BilesenTuru::Kok, "\\"},
        {BilesenTuru::Ad, "a"},
        {BilesenTuru::Ad, "b"}}},
      {L"c:a", {{BilesenTuru::Onek, "c:"}, {BilesenTuru::Ad, "a"}}},  // relative to the drive
      {L"\\\\sunucu\\pay\\x",
       {{BilesenTuru::Onek, "\\\\sunucu\\pay"}, {BilesenTuru::Kok, "\\"}, {BilesenTuru::Ad, "x"}}},
      {L"\\\\?\\C:\\x",
       {{BilesenTuru::Onek, "\\\\?\\C:"}, {BilesenTuru::Kok, "\\"}, {BilesenTuru::Ad, "x"}}},
      {L"\\\\?\\UNC\\sunucu\\pay\\x",
       {{BilesenTuru::Onek, "\\\\?\\UNC\\sunucu\\pay"},
        {BilesenTuru::Kok, "\\"},
        {BilesenTuru::Ad, "x"}}},
      {L"a\\..\\b", {{BilesenTuru::Ad, "a"}, {BilesenTuru::Ust, ".."}, {BilesenTuru::Ad, "b"}}},
      {L".\\a", {{BilesenTuru::Gecerli, "."}, {BilesenTuru::Ad, "a"}}},
      {L"\\a\\.\\", {{BilesenTuru::Kok, "\\"}, {BilesenTuru::Ad, "a"}}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(platform::yol_metni(d.yol));
    EXPECT_EQ(platform::bilesenler(fs::path(d.yol)), d.beklenen);
  }
}

// Windows file names may hold any UTF-16 units, even half of a surrogate pair, which UTF-8 can't
// express. yol_metni then shows U+FFFD in its place, while kesin_yol_metni gives nothing, so a
// caller can't take the altered text for the real name.
TEST(Win32Platform, PathTextIsUtf8AndALoneSurrogateIsNoExactText) {
  struct Durum {
    std::wstring yol;
    std::string_view gorunen;
    bool kesin;
  };
  // The last expected text is split before its "b" because a hex escape takes in every hex digit
  // that follows: "\xBDb" would be read as one escape.
  const Durum durumlar[] = {
      {L"C:\\k\\\u00e7\u011f\u0131\u0130\u00f6\u015f\u00fc.jar", "C:\\k\\çğıİöşü.jar", true},
      {L"C:\\k\\\U0001F600", "C:\\k\\😀", true},
      {std::wstring(L"C:\\k\\a") + wchar_t(0xD800), "C:\\k\\a\xEF\xBF\xBD", false},
      {std::wstring(L"C:\\") + wchar_t(0xDC00) + L"b",
       "C:\\\xEF\xBF\xBD"
       "b",
       false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(std::string(d.gorunen));
    const fs::path yol(d.yol);
    EXPECT_EQ(platform::yol_metni(yol), d.gorunen);
    EXPECT_EQ(platform::kesin_yol_metni(yol),
              d.kesin ? std::optional<std::string>(d.gorunen) : std::nullopt);
    // Only exact text leads back to the same path; U+FFFD no longer tells which lone unit it
    // replaced.
    if (d.kesin) {
      EXPECT_EQ(platform::metinden_yol(d.gorunen).native(), d.yol);
    }
  }
}

// Several codes share a class, so callers can act on the class while os_kodu keeps the exact
// cause. A code with no class of its own, such as ERROR_IO_DEVICE, falls into Diger.
TEST(Win32Platform, SystemErrorsFallIntoTheirClasses) {
  struct Durum {
    int kod;
    hata::GcSinifi sinif;
  };
  const Durum durumlar[] = {
      {ERROR_FILE_NOT_FOUND, hata::GcSinifi::Bulunamadi},
      {ERROR_PATH_NOT_FOUND, hata::GcSinifi::Bulunamadi},
      {ERROR_DIRECTORY, hata::GcSinifi::Bulunamadi},
      {ERROR_ACCESS_DENIED, hata::GcSinifi::ErisimEngellendi},
      {ERROR_SHARING_VIOLATION, hata::GcSinifi::PaylasimIhlali},
      {ERROR_LOCK_VIOLATION, hata::GcSinifi::PaylasimIhlali},
      {ERROR_FILE_EXISTS, hata::GcSinifi::ZatenVar},
      {ERROR_ALREADY_EXISTS, hata::GcSinifi::ZatenVar},
      {ERROR_IO_DEVICE, hata::GcSinifi::Diger},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.kod);
    const auto gc = platform::sistem_hatasi(d.kod);
    EXPECT_EQ(gc.os_kodu, d.kod);
    EXPECT_EQ(gc.sinif, d.sinif);
    const std::string ileti = platform::sistem_iletisi(d.kod);
    ASSERT_FALSE(ileti.empty());
    // Windows ends its message texts with a line break; kept, it would tear the message from the
    // "(os error 5)" that metin() puts after it.
    EXPECT_NE(ileti.back(), '\n');
    EXPECT_EQ(gc.metin(), fmt::format("{} (os error {})", ileti, d.kod));
  }
}

TEST(Win32Platform, ReadOnlyAndHiddenAreAttributesAndOnlyReadOnlyIsCleared) {
  destek::GeciciKlasor klasor;
  const auto yol = klasor / "dosya";
  destek::dosya_yaz(yol, "x");
  ASSERT_TRUE(::SetFileAttributesW(yol.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  auto oz = platform::ozellik_oku(yol);
  ASSERT_TRUE(oz);
  EXPECT_TRUE(oz->salt_okunur);
  EXPECT_TRUE(oz->gizli);

  ASSERT_TRUE(platform::salt_okunur_kaldir(yol));
  // The mask leaves out other attributes the file may carry, such as the archive bit. Both flags
  // were set before, so the value must fall from 3 to 2. A failed call returns all bits set, which
  // gives 3 and fails the check as well.
  EXPECT_EQ(::GetFileAttributesW(yol.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(platform::salt_okunur_kaldir(yol));  // nothing left to clear
  // Clearing a flag that is not set succeeds, but a file that does not exist is an error.
  EXPECT_FALSE(platform::salt_okunur_kaldir(klasor / "yok"));
}

// On Windows a rename or delete is refused while a handle is open that does not share deletion.
// The handle stays open through both here, and the read after the rename still returns the 3
// bytes, since it belongs to the file and not to the name.
TEST(Win32Platform, AnOpenFileCanBeRenamedAndDeletedByOthers) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "a", "abc");
  auto dosya = platform::ac(klasor / "a", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  ASSERT_TRUE(platform::yeniden_adlandir(klasor / "a", klasor / "b"));
  std::array<std::byte, 8> tampon{};
  const auto n = dosya->oku(tampon);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 3u);
  EXPECT_TRUE(platform::sil(klasor / "b"));
}

TEST(Win32Platform, FoldersAreNeitherOpenedNorListedAsFilesAndFilesAreNotListed) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "dosya", "x");
  EXPECT_FALSE(platform::ac(klasor.yol(), platform::AcmaKipi::Okuma));
  const auto liste = platform::klasor_listele(klasor / "dosya");
  ASSERT_FALSE(liste);
  // The code is checked and not the class: ERROR_DIRECTORY falls into Bulunamadi too, so the class
  // alone would not tell a file from a missing folder.
  EXPECT_EQ(liste.error().os_kodu, ERROR_DIRECTORY);
  const auto yok = platform::klasor_listele(klasor / "yok");
  ASSERT_FALSE(yok);
  EXPECT_EQ(yok.error().sinif, hata::GcSinifi::Bulunamadi);
  // Opening follows no link, so the handle is never a link's target: the folder's own
  // attributes, read without following, say it is a folder.
  const auto oz = platform::ozellik_oku(klasor.yol());
  ASSERT_TRUE(oz);
  EXPECT_TRUE(oz->klasor);
  EXPECT_FALSE(oz->duzenli);
}

TEST(Win32Platform, ThreadNamesAreKeptWhole) {
  using Okuyucu = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because older Windows lacks the function, and linking to it directly
  // would keep the whole test program from starting there. The cast goes through a plain function
  // pointer type to reach the real signature.
  const auto oku = reinterpret_cast<Okuyucu>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (oku == nullptr) {
    GTEST_SKIP() << "this system keeps no thread names";
  }
  std::wstring okunan;
  // A thread of its own takes the name, so the test runner's thread keeps the one it has. join()
  // must come before okunan is read: it is what makes the write in the other thread visible here.
  std::thread([&] {
    platform::is_parcacigi_adlandir("tarvosen-indirici-1 ğ");
    PWSTR ad = nullptr;
    // The system allocates the text and the caller has to release it with LocalFree, so it is
    // copied into okunan first.
    if (SUCCEEDED(oku(::GetCurrentThread(), &ad)) && ad != nullptr) {
      okunan = ad;
      ::LocalFree(ad);
    }
  }).join();
  EXPECT_EQ(platform::yol_metni(okunan), "tarvosen-indirici-1 ğ");
}

TEST(Win32Platform, TheModificationTimeIsTheFiletimeInSecondsAndNanosecondsSince1970) {
  destek::GeciciKlasor klasor;
  const auto yol = klasor / "dosya";
  destek::dosya_yaz(yol, "x");
  // FILETIME counts 100 ns since 1601: a day before 1970, and a moment in 2300.
  constexpr std::uint64_t k1970 = 116'444'736'000'000'000ULL;
  struct Durum {
    std::uint64_t filetime;
    std::int64_t saniye;
    std::uint32_t nanosaniye;
  };
  // 864,000,000,000 ticks are one day, so the first row is -86,400 s plus 1,234,567 ticks, or
  // 123,456,700 ns. Seconds round down, which keeps the nanoseconds from going negative: one tick
  // before 1970 is -1 s and 999,999,900 ns, not 0 s and -100 ns.
  const Durum durumlar[] = {
      {k1970 - 864'000'000'000ULL + 1'234'567, -86'400, 123'456'700},
      {k1970 + 104'137'920'000'000'000ULL + 5, 10'413'792'000, 500},
      {k1970 - 1, -1, 999'999'900},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.saniye);
    {
      // The right to write attributes is all SetFileTime needs, and the file's contents stay as
      // they are.
      HANDLE h = ::CreateFileW(yol.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      // FILETIME holds the low 32 bits first and the high 32 bits second.
      FILETIME zaman{static_cast<DWORD>(d.filetime), static_cast<DWORD>(d.filetime >> 32)};
      EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &zaman));
      ::CloseHandle(h);
    }
    // The same time is read three ways: by path, through an open handle and from the folder's
    // listing. They have to agree, or a file would look changed depending on how it was read.
    const auto oz = platform::ozellik_oku(yol);
    ASSERT_TRUE(oz);
    EXPECT_EQ(oz->degisme_saniye, d.saniye);
    EXPECT_EQ(oz->degisme_nanosaniye, d.nanosaniye);
    EXPECT_EQ(oz->degisme, platform::dosya_zamani(d.saniye, d.nanosaniye));
    auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
    ASSERT_TRUE(dosya);
    const auto acik = dosya->ozellik();
    ASSERT_TRUE(acik);
    EXPECT_EQ(acik->degisme_saniye, d.saniye);
    EXPECT_EQ(acik->degisme_nanosaniye, d.nanosaniye);
    const auto liste = platform::klasor_listele(klasor.yol());
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ(liste->front().ozellik.degisme_saniye, d.saniye);
  }
}

}  // namespace
