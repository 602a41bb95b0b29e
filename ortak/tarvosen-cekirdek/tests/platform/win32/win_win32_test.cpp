// The Windows side of the operating-system interfaces: what the registry holds that
// the launcher never writes itself, the code page and short names, the system's
// folders and memory, process start times, the environment, adapters and the shell.

#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/win.hpp"

namespace {

using testing::Pair;
using testing::UnorderedElementsAre;

// A key of the test's own under HKEY_CURRENT_USER, deleted with everything below it.
class TestAnahtari {
 public:
  // Two random 32-bit numbers form a name of 16 hex digits, so runs at the same time don't meet in
  // one key. The key is opened for writing only; the tests read it back by its path.
  TestAnahtari() {
    std::random_device kaynak;
    yol_ = fmt::format("Software\\TarvosenTest\\{:08x}{:08x}", kaynak(), kaynak());
    // Widening char by char is correct only for ASCII, which this path is.
    genis_ = std::wstring(yol_.begin(), yol_.end());
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, genis_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &h_, nullptr),
              ERROR_SUCCESS);
  }
  // Closes the handle, then deletes the key with its values by path, also when an ASSERT has left
  // the test early.
  ~TestAnahtari() {
    ::RegCloseKey(h_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, genis_.c_str());
  }
  // A copy would close the same handle a second time and delete the key while the other object
  // still uses it.
  TestAnahtari(const TestAnahtari&) = delete;
  TestAnahtari& operator=(const TestAnahtari&) = delete;

  [[nodiscard]] const std::string& yol() const { return yol_; }

  // Stores the bytes as they are, with the given type.
  void ham_yaz(const wchar_t* ad, DWORD tur, const void* veri, std::size_t bayt) const {
    // The size is the caller's and nothing is added or checked, which is how broken data gets in.
    // A failing ASSERT leaves only this function; the test goes on after it.
    ASSERT_EQ(
        ::RegSetValueExW(h_, ad, 0, tur, static_cast<const BYTE*>(veri), static_cast<DWORD>(bayt)),
        ERROR_SUCCESS);
  }

 private:
  std::string yol_;
  std::wstring genis_;
  HKEY h_ = nullptr;
};

const win::KayitDefteri& defter() { return win::yerel_sistem().kayit_defteri(); }

// Gives the error's text, or a fixed word when a value was read. A test that expects an error then
// fails with a readable difference instead of asking a successful result for its error.
std::string hata_metni(const win::GcSonucu<std::optional<std::string>>& sonuc) {
  return sonuc ? std::string("<değer>") : sonuc.error().metin();
}

// Reading one value by name reports why it can't be had; listing leaves such a value out and still
// succeeds, so one odd entry doesn't hide the others.
TEST(Win32KayitDefteri, OtherTypesAndBadUtf16AreRefusedOnReadAndSkippedInTheList) {
  TestAnahtari anahtar;
  const wchar_t genisletilen[] = L"%USERPROFILE%\\Tarvosen";
  anahtar.ham_yaz(L"Genis", REG_EXPAND_SZ, genisletilen, sizeof(genisletilen));
  // The literal's own terminator follows the written one and gives the double NUL that ends a
  // REG_MULTI_SZ; sizeof counts it too, 5 units or 10 bytes.
  const wchar_t coklu[] = L"a\0b\0";
  anahtar.ham_yaz(L"Coklu", REG_MULTI_SZ, coklu, sizeof(coklu));
  const DWORD sayi = 7;
  anahtar.ham_yaz(L"Sayi", REG_DWORD, &sayi, sizeof(sayi));
  // A high surrogate must be followed by a low one; followed by 'b' it makes the text invalid.
  const wchar_t bozuk[] = {L'a', wchar_t(0xD800), L'b', L'\0'};
  anahtar.ham_yaz(L"Bozuk", REG_SZ, bozuk, sizeof(bozuk));
  // Stored without its terminator and with an odd byte count.
  const wchar_t kesik[] = L"xy";
  // The 5 bytes are 'x', 'y' and half of the terminator. Reading has to drop the odd byte and must
  // not rely on a closing NUL; the result is "xy".
  anahtar.ham_yaz(L"Kesik", REG_SZ, kesik, 5);
  anahtar.ham_yaz(L"Iyi", REG_SZ, L"tamam", sizeof(L"tamam"));

  for (const char* ad : {"Genis", "Coklu", "Sayi"}) {
    EXPECT_EQ(hata_metni(defter().deger_oku(anahtar.yol(), ad)), win::kDegerMetinDegil) << ad;
  }
  EXPECT_EQ(hata_metni(defter().deger_oku(anahtar.yol(), "Bozuk")), win::kDegerUtf16Degil);
  const auto kesik_okunan = defter().deger_oku(anahtar.yol(), "Kesik");
  ASSERT_TRUE(kesik_okunan.has_value());
  EXPECT_EQ(*kesik_okunan, std::optional<std::string>("xy"));
  const auto liste = defter().degerleri_listele(anahtar.yol());
  ASSERT_TRUE(liste.has_value()) << liste.error().metin();
  EXPECT_THAT(*liste, UnorderedElementsAre(Pair("Iyi", "tamam"), Pair("Kesik", "xy")));
}

TEST(Win32KayitDefteri, AValueNameThatIsNoUtf16IsSkippedInTheList) {
  TestAnahtari anahtar;
  // A low surrogate with no high one before it, so the name has no UTF-8 form under which it could
  // be listed.
  const wchar_t ad[] = {L'a', wchar_t(0xDC00), L'\0'};
  anahtar.ham_yaz(ad, REG_SZ, L"x", sizeof(L"x"));
  anahtar.ham_yaz(L"b", REG_SZ, L"y", sizeof(L"y"));
  const auto liste = defter().degerleri_listele(anahtar.yol());
  ASSERT_TRUE(liste.has_value());
  EXPECT_THAT(*liste, testing::ElementsAre(Pair("b", "y")));
}

TEST(Win32KayitDefteri, WrittenDataIsAnSzWithItsTerminator) {
  TestAnahtari anahtar;
  ASSERT_TRUE(defter().deger_yaz(anahtar.yol(), "Ad", "çğ").has_value());
  const std::wstring yol(anahtar.yol().begin(), anahtar.yol().end());
  DWORD tur = 0;
  wchar_t veri[8] = {};
  // Holds the buffer's size going in and the data's size coming out.
  DWORD bayt = sizeof(veri);
  // RRF_NOEXPAND has the data returned as stored, without variables in it being replaced.
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, yol.c_str(), L"Ad", RRF_RT_ANY | RRF_NOEXPAND, &tur,
                           veri, &bayt),
            ERROR_SUCCESS);
  EXPECT_EQ(tur, static_cast<DWORD>(REG_SZ));
  // Two letters and the terminator, 3 units of 2 bytes. A write that counted UTF-8 bytes or left
  // out the terminator would give another number.
  EXPECT_EQ(bayt, 6u);
  EXPECT_EQ(std::wstring(veri), L"\u00e7\u011f");
}

TEST(Win32Sistemi, TheAnsiCodePageDecidesWhatJavaReads) {
  const auto& sistem = win::yerel_sistem();
  EXPECT_TRUE(sistem.ansi_okunur_mu(std::filesystem::path()));
  EXPECT_TRUE(sistem.ansi_okunur_mu(L"C:\\Users\\ali\\AppData\\Local\\Tarvosen"));
  // The length is given because the text holds a NUL; without it the string would end at "C:\a"
  // and test an ordinary path.
  EXPECT_FALSE(sistem.ansi_okunur_mu(std::wstring(L"C:\\a\0b", 6)));
  // The 3 units of "C:\" and 32,764 letters make 32,767, the last length accepted; one letter more
  // is refused.
  EXPECT_TRUE(sistem.ansi_okunur_mu(L"C:\\" + std::wstring(32'764, L'a')));  // 32767 units
  EXPECT_FALSE(sistem.ansi_okunur_mu(L"C:\\" + std::wstring(32'765, L'a')));
  // The checks above use ASCII text, a NUL or the length, so they come before the skip and run
  // under other code pages as well.
  if (::GetACP() != 1252) {
    GTEST_SKIP() << "the ANSI code page here is " << ::GetACP() << ", not 1252";
  }
  // Code page 1252 has 'ç' but not 'ş', which it could only approximate as 's'.
  EXPECT_TRUE(sistem.ansi_okunur_mu(L"C:\\Users\\\u00e7elik"));
  EXPECT_FALSE(sistem.ansi_okunur_mu(L"C:\\Users\\ay\u015fe"));
  EXPECT_FALSE(sistem.ansi_okunur_mu(L"C:\\Users\\\U0001F600"));
  EXPECT_FALSE(sistem.ansi_okunur_mu(std::wstring(L"C:\\a") + wchar_t(0xD800)));
}

TEST(Win32Sistemi, TheShortFormOfALongNameIsEightDotThree) {
  destek::GeciciKlasor klasor;
  const auto uzun = klasor / L"Uzun Klas\u00f6r Ad\u0131 Burada";
  std::filesystem::create_directory(uzun);
  const auto kisa = win::yerel_sistem().kisa_yol(uzun);
  ASSERT_TRUE(kisa.has_value());
  const auto son = platform::yol_metni(kisa->filename());
  // Eight characters, a dot and three more make 12 at most.
  EXPECT_LE(son.size(), 12u) << son;
  EXPECT_EQ(son.find(' '), std::string::npos) << son;
  EXPECT_TRUE(std::filesystem::is_directory(*kisa));
  // A short name alone proves little; it must also lead to the folder it was made from.
  EXPECT_EQ(std::filesystem::equivalent(*kisa, uzun), true);

  EXPECT_EQ(win::yerel_sistem().kisa_yol(klasor / "yok"), std::nullopt);
  EXPECT_EQ(win::yerel_sistem().kisa_yol(std::wstring(L"C:\\a\0b", 6)), std::nullopt);
}

TEST(Win32Sistemi, FoldersMemoryAndTheEnvironment) {
  const auto& sistem = win::yerel_sistem();
  const auto yerel = sistem.yerel_uygulama_verisi();
  ASSERT_TRUE(yerel.has_value());
  EXPECT_TRUE(yerel->is_absolute());
  const auto sistem32 = sistem.sistem_klasoru();
  ASSERT_TRUE(sistem32.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(platform::metinden_yol(*sistem32)));
  EXPECT_TRUE(sistem32->ends_with("system32") || sistem32->ends_with("System32")) << *sistem32;
  const auto bellek = sistem.toplam_bellek_mb();
  ASSERT_TRUE(bellek.has_value());
  EXPECT_GT(*bellek, 0u);

  // The value holds a '=' itself, so an entry has to be split at the '=' after the name and not at
  // a later one.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TARVOSEN_WIN_TEST", L"\u00e7ok=iyi"));
  const wchar_t bozuk[] = {L'x', wchar_t(0xD800), L'\0'};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TARVOSEN_WIN_BOZUK", bozuk));
  const auto ortam = sistem.ortam_degiskenleri();
  EXPECT_THAT(ortam, testing::Contains(Pair("TARVOSEN_WIN_TEST", "çok=iyi")));
  EXPECT_THAT(ortam, testing::Not(testing::Contains(testing::Key("TARVOSEN_WIN_BOZUK"))));
  ::SetEnvironmentVariableW(L"TARVOSEN_WIN_BOZUK", nullptr);

  // Kept before the variable is overwritten, since it belongs to the whole process and later tests
  // may need it. If there was none, the variable stays deleted at the end.
  const auto kullanici = sistem.kullanici_klasoru();
  ASSERT_TRUE(::SetEnvironmentVariableW(L"USERPROFILE", L"goreli\\klasor"));
  // A relative folder would depend on the current directory, so it counts as no folder at all, the
  // same as a missing variable.
  EXPECT_EQ(sistem.kullanici_klasoru(), std::nullopt);
  ::SetEnvironmentVariableW(L"USERPROFILE", nullptr);
  EXPECT_EQ(sistem.kullanici_klasoru(), std::nullopt);
  if (kullanici) {
    ::SetEnvironmentVariableW(L"USERPROFILE", kullanici->c_str());
    EXPECT_EQ(sistem.kullanici_klasoru(), kullanici);
  }
}

// Process numbers are reused, so a number alone doesn't identify a process. The start time does so
// together with it, which requires that repeated reads give the same value.
TEST(Win32Sistemi, AProcessHasAStartTimeOnlyWhileItRuns) {
  const auto& sistem = win::yerel_sistem();
  EXPECT_EQ(sistem.surec_baslangici(0), std::nullopt);
  const auto kendi = sistem.surec_baslangici(::GetCurrentProcessId());
  ASSERT_TRUE(kendi.has_value());
  EXPECT_EQ(sistem.surec_baslangici(::GetCurrentProcessId()), kendi);

  // A child held before its first instruction runs until it is ended.
  const auto klasor = sistem.sistem_klasoru();
  ASSERT_TRUE(klasor.has_value());
  std::wstring program = platform::metinden_yol(*klasor).native() + L"\\cmd.exe";
  // The program is quoted because its path may hold blanks. The text is a local, writable string
  // since CreateProcessW may change the buffer it is given.
  std::wstring satir = L"\"" + program + L"\" /c exit 0";
  STARTUPINFOW baslangic{};
  baslangic.cb = sizeof(baslangic);
  PROCESS_INFORMATION bilgi{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), satir.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &baslangic,
                               &bilgi))
      << ::GetLastError();
  const auto cocuk = sistem.surec_baslangici(bilgi.dwProcessId);
  ASSERT_TRUE(cocuk.has_value());
  // The child was created after this process, so its time can't be earlier; equal is allowed
  // because clocks move in steps.
  EXPECT_GE(*cocuk, *kendi);
  EXPECT_EQ(sistem.surec_baslangici(bilgi.dwProcessId), cocuk);

  ASSERT_TRUE(::TerminateProcess(bilgi.hProcess, 3));
  // TerminateProcess only asks for the end and returns at once. Without the wait, the next check
  // could still find the process running.
  ASSERT_EQ(::WaitForSingleObject(bilgi.hProcess, 10'000), WAIT_OBJECT_0);
  // Ended, though the handle held here keeps its number and lets it be opened.
  EXPECT_EQ(sistem.surec_baslangici(bilgi.dwProcessId), std::nullopt);
  ::CloseHandle(bilgi.hThread);
  ::CloseHandle(bilgi.hProcess);
}

TEST(Win32Sistemi, WithoutADisplayThereAreNoAdapters) {
  const auto kartlar = win::yerel_sistem().ekran_kartlari();
  if (kartlar) {
    EXPECT_LE(kartlar->size(), win::kAzamiEkranKarti);
  }
  // The test runner starts wine with no display, where DXGI makes no factory at all
  // (none) or one that lists nothing (an empty list); a desktop may list adapters.
  if (std::getenv("DISPLAY") == nullptr) {
    EXPECT_TRUE(!kartlar || kartlar->empty());
  }
}

TEST(Win32Kabuk, AMissingFileIsTheShellsCodeTwoAndANulStartsNothing) {
  destek::GeciciKlasor klasor;
  // The folder exists and only the file is missing, which is the case Windows reports as code 2,
  // file not found.
  const auto hedef = platform::yol_metni(klasor / "yok.txt");
  const auto sonuc = win::kabukla_ac(hedef);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error().metin(), "Windows hedefi açamadı (kod 2)");

  using namespace std::string_literals;
  // The s suffix keeps all three characters; a plain literal would end at the NUL and pass just
  // "a", a different target that the shell would be asked to open.
  const auto nul = win::kabukla_ac("a\0b"s);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().metin(), win::kNulVar);
}

}  // namespace
