// Windows path text: a path is UTF-16 as the system keeps it, which may hold a
// surrogate without its partner; the text is its UTF-8 form.

#include "platform/os.hpp"
#include "platform/win32/win32_ortak.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace platform {

namespace win32 {

std::wstring genis(std::string_view utf8_metin) { return genis(utf8::utf16_yap(utf8_metin)); }

std::wstring genis(std::u16string_view birimler) {
  return std::wstring(birimler.begin(), birimler.end());
}

std::u16string birimler(std::wstring_view genis_metin) {
  return std::u16string(genis_metin.begin(), genis_metin.end());
}

std::string dar(std::wstring_view genis_metin) { return utf8::utf16_coz(birimler(genis_metin)); }

std::optional<std::string> kesin_dar(std::wstring_view genis_metin) {
  return utf8::utf16_kesin_coz(birimler(genis_metin));
}

}  // namespace win32

namespace os {

std::string yol_metni(const std::filesystem::path& yol) { return win32::dar(yol.native()); }

std::optional<std::string> kesin_yol_metni(const std::filesystem::path& yol) {
  return win32::kesin_dar(yol.native());
}

std::filesystem::path metinden_yol(std::string_view utf8_metin) {
  return std::filesystem::path(win32::genis(utf8_metin));
}

}  // namespace os

}  // namespace platform
