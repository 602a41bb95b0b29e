// POSIX path text: a path is the bytes the system was given, which the launcher writes
// as UTF-8, so the text is those bytes once they are checked (or repaired for display).

#include "platform/os.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace platform::os {

std::string yol_metni(const std::filesystem::path& yol) {
  const std::string& ham = yol.native();
  std::string cikti;
  cikti.reserve(ham.size());
  std::size_t i = 0;
  while (i < ham.size()) {
    utf8::ekle(cikti, utf8::kod_noktasi_oku(ham, i));
  }
  return cikti;
}

std::optional<std::string> kesin_yol_metni(const std::filesystem::path& yol) {
  if (!utf8::gecerli_mi(yol.native())) {
    return std::nullopt;
  }
  return yol.native();
}

std::filesystem::path metinden_yol(std::string_view utf8_metin) {
  return std::filesystem::path(std::string(utf8_metin));
}

}  // namespace platform::os
