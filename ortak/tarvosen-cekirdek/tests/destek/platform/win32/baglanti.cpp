/*
 * Makes links, odd names and read-only files for tests through the Win32 API. A link counts as
 * made only if the call succeeds and the new name then proves to be a reparse point;
 * baglanti_yapilabilir tries this once for real.
 */
#include <windows.h>

#include "destek/baglanti.hpp"
#include "destek/gecici_klasor.hpp"

namespace destek {

namespace {

// Without developer mode only an administrator may make links; the flag lets
// everyone where Windows allows it.
constexpr DWORD kYetkisizBaglanti = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;

// Looks at the link itself, not its target. INVALID_FILE_ATTRIBUTES has every bit set, so it must
// be ruled out before the reparse bit is tested.
bool baglanti_mi(const std::filesystem::path& ad) {
  const DWORD nitelik = ::GetFileAttributesW(ad.c_str());
  return nitelik != INVALID_FILE_ATTRIBUTES && (nitelik & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool klasor_baglantisi_olustur(const std::filesystem::path& hedef,
                               const std::filesystem::path& ad) {
  return ::CreateSymbolicLinkW(ad.c_str(), hedef.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | kYetkisizBaglanti) &&
         baglanti_mi(ad);
}

bool dosya_baglantisi_olustur(const std::filesystem::path& hedef, const std::filesystem::path& ad) {
  return ::CreateSymbolicLinkW(ad.c_str(), hedef.c_str(), kYetkisizBaglanti) && baglanti_mi(ad);
}

bool baglanti_yapilabilir() {
  // The static runs the trial once per process, and later calls reuse its answer.
  static const bool yapilabilir = [] {
    const GeciciKlasor klasor;
    std::filesystem::create_directory(klasor / "hedef");
    return klasor_baglantisi_olustur(klasor / "hedef", klasor / "bag");
  }();
  return yapilabilir;
}

bool fifo_olustur(const std::filesystem::path&) { return false; }

std::filesystem::path metin_olmayan_ad() {
  // 0xD800 is a high surrogate with no low one after it, so the name is not valid UTF-16.
  return std::filesystem::path(std::wstring{L'k', wchar_t(0xD800)});
}

void salt_okunur_yap(const std::filesystem::path& yol) {
  // SetFileAttributesW replaces the whole set, so the present attributes are read first and kept.
  const DWORD nitelik = ::GetFileAttributesW(yol.c_str());
  ::SetFileAttributesW(yol.c_str(), nitelik | FILE_ATTRIBUTE_READONLY);
}

}  // namespace destek
