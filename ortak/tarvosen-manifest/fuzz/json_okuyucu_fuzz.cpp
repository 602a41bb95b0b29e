// Feeds arbitrary bytes to the strict reader and the release-record readers. Besides
// the sanitizers' findings it stops on any disagreement with nlohmann-json about
// whether a text is well formed (leaving out what the two treat differently on
// purpose: a byte-order mark, a zero byte, nesting past the reader's cap).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace {

// Deeper than the reader's cap: nlohmann has none, so the two may differ.
bool derinlik_asiyor_mu(std::string_view metin) {
  std::size_t derinlik = 0;
  bool metin_icinde = false;
  for (std::size_t i = 0; i < metin.size(); ++i) {
    const char c = metin[i];
    if (metin_icinde) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        metin_icinde = false;
      }
    } else if (c == '"') {
      metin_icinde = true;
    } else if (c == '[' || c == '{') {
      if (++derinlik > dogrula::kAzamiIcIceDerinlik) return true;
    } else if ((c == ']' || c == '}') && derinlik > 0) {
      --derinlik;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  static_cast<void>(dogrula::son_json_oku(metin));
  static_cast<void>(dogrula::manifest_json_oku(metin));
  const auto bizim = dogrula::json_degeri_oku(metin);

  if (metin.starts_with("\xEF\xBB\xBF") || metin.find('\0') != std::string_view::npos) {
    if (bizim) std::abort();
    return 0;
  }
  if (derinlik_asiyor_mu(metin)) return 0;
  const bool onlarin = nlohmann::json::accept(metin);
  if (bizim.has_value() != onlarin) std::abort();
  return 0;
}
