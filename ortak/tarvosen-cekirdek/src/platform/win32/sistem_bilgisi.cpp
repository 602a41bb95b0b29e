// What Windows tells about the user's folders, the code page, short names, the
// system folder, memory and the environment. None of these fails: a question the
// system does not answer gives none (or false, or an empty list).

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "platform/sistem.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

namespace {

// The longest path the wide-character calls take.
constexpr std::size_t kAzamiYolBirimi = 32'767;  // UTF-16 units
// The first buffer GetShortPathNameW is given, and the most it may report.
constexpr DWORD kKisaYolIlkTampon = 1024;  // UTF-16 units
constexpr DWORD kKisaYolAzami = 32'768;    // UTF-16 units
// GetSystemDirectoryW's buffer; MAX_PATH is 260, this is twice that.
constexpr UINT kSistemKlasoruTamponu = 520;  // UTF-16 units
// Code page 65001: the ANSI code page is UTF-8 (a Windows setting since 1903).
constexpr UINT kUtf8KodSayfasi = 65001;
// The scratch buffer of the code-page round trip: enough for any code page.
constexpr std::size_t kAnsiBaytiBirimBasina = 4;  // bytes per UTF-16 unit
constexpr std::size_t kAnsiEkBayt = 8;            // bytes

std::optional<std::wstring> ortam_degeri(const wchar_t* ad) {
  std::vector<wchar_t> tampon(256);
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(ad, tampon.data(), static_cast<DWORD>(tampon.size()));
    if (n == 0) {
      return std::nullopt;
    }
    if (n < tampon.size()) {
      return std::wstring(tampon.data(), n);
    }
    tampon.resize(n);
  }
}

}  // namespace

std::optional<std::filesystem::path> yerel_uygulama_verisi() {
  PWSTR yol = nullptr;
  const HRESULT sonuc = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &yol);
  std::optional<std::filesystem::path> cikti;
  if (SUCCEEDED(sonuc) && yol != nullptr) {
    const std::wstring_view metin(yol);
    if (!metin.empty() && metin.size() <= kAzamiYolBirimi) {
      cikti = std::filesystem::path(std::wstring(metin));
    }
  }
  ::CoTaskMemFree(yol);  // handed back even when the call fails
  return cikti;
}

std::optional<std::filesystem::path> kullanici_klasoru() {
  auto deger = ortam_degeri(L"USERPROFILE");
  if (!deger) {
    return std::nullopt;
  }
  std::filesystem::path yol(*std::move(deger));
  if (!yol.is_absolute()) {
    return std::nullopt;
  }
  return yol;
}

bool java_okuyabilir_mi(const std::filesystem::path& yol) {
  const std::wstring& genis = yol.native();
  if (genis.empty()) {
    return true;
  }
  if (genis.size() > kAzamiYolBirimi || win::nul_var_mi(win32::birimler(genis))) {
    return false;
  }
  std::vector<char> tampon(genis.size() * kAnsiBaytiBirimBasina + kAnsiEkBayt);
  const int birim = static_cast<int>(genis.size());
  const int boyut = static_cast<int>(tampon.size());
  if (::GetACP() == kUtf8KodSayfasi) {
    return ::WideCharToMultiByte(kUtf8KodSayfasi, WC_ERR_INVALID_CHARS, genis.data(), birim,
                                 tampon.data(), boyut, nullptr, nullptr) > 0;
  }
  // Without WC_NO_BEST_FIT_CHARS the conversion would write 'ş' as 's' and Java would
  // look for another file; with it, such a character becomes the default one.
  BOOL varsayilan_kullanildi = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, genis.data(), birim,
                                      tampon.data(), boyut, nullptr, &varsayilan_kullanildi);
  return n > 0 && !varsayilan_kullanildi;
}

std::optional<std::filesystem::path> kisa_yol(const std::filesystem::path& yol) {
  const std::wstring& uzun = yol.native();
  if (win::nul_var_mi(win32::birimler(uzun))) {
    return std::nullopt;
  }
  std::vector<wchar_t> tampon(kKisaYolIlkTampon);
  for (;;) {
    const DWORD n =
        ::GetShortPathNameW(uzun.c_str(), tampon.data(), static_cast<DWORD>(tampon.size()));
    if (n == 0 || n > kKisaYolAzami) {
      return std::nullopt;
    }
    if (n < tampon.size()) {
      return std::filesystem::path(std::wstring(tampon.data(), n));
    }
    // The reported length counts the terminator when the buffer was too small.
    tampon.resize(static_cast<std::size_t>(n) + 1);
  }
}

std::optional<std::string> sistem_klasoru() {
  wchar_t tampon[kSistemKlasoruTamponu] = {};
  const UINT n = ::GetSystemDirectoryW(tampon, kSistemKlasoruTamponu);
  if (n == 0 || n >= kSistemKlasoruTamponu) {
    return std::nullopt;
  }
  return win32::kesin_dar(std::wstring_view(tampon, n));
}

std::optional<std::uint64_t> toplam_bellek_mb() {
  MEMORYSTATUSEX durum{};
  durum.dwLength = sizeof(durum);
  if (!::GlobalMemoryStatusEx(&durum)) {
    return std::nullopt;
  }
  return std::uint64_t{durum.ullTotalPhys} >> 20;
}

std::vector<win::AdDeger> ortam_degiskenleri() {
  std::vector<win::AdDeger> liste;
  wchar_t* blok = ::GetEnvironmentStringsW();
  if (blok == nullptr) {
    return liste;
  }
  for (const wchar_t* girdi = blok; *girdi != L'\0';) {
    const std::wstring_view metin(girdi);
    girdi += metin.size() + 1;
    // The per-drive folders are kept as "=C:=C:\...": the name's own first
    // character may be '='.
    const std::size_t esit = metin.find(L'=', 1);
    if (esit == std::wstring_view::npos) {
      continue;
    }
    auto ad = win32::kesin_dar(metin.substr(0, esit));
    auto deger = win32::kesin_dar(metin.substr(esit + 1));
    if (ad && deger) {
      liste.emplace_back(*std::move(ad), *std::move(deger));
    }
  }
  ::FreeEnvironmentStringsW(blok);
  return liste;
}

}  // namespace platform
