#include "tarvosen/manifest/ascii.hpp"

#include <algorithm>
#include <charconv>

namespace ascii {

bool harf_farksiz_esit(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return kucult(x) == kucult(y); });
}

bool gorunur_mu(std::string_view metin) {
  return std::all_of(metin.begin(), metin.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 32 && b <= 126);
  });
}

std::optional<std::uint64_t> ondalik_oku(std::string_view metin) {
  // from_chars takes no sign for an unsigned type, but would stop at the first byte
  // that is not a digit: the whole text must be read.
  std::uint64_t deger = 0;
  const auto* son = metin.data() + metin.size();
  const auto [nerede, hata] = std::from_chars(metin.data(), son, deger);
  if (metin.empty() || hata != std::errc{} || nerede != son) {
    return std::nullopt;
  }
  return deger;
}

}  // namespace ascii
