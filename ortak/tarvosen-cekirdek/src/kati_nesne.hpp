#pragma once

// Strict reading of the launcher's own small JSON records: one object with a fixed
// set of members, each exactly once, nothing but white space after it. The caller
// reads each member's value; any fault makes the whole record unreadable (no
// position or text: such a record simply counts as absent).

#include <array>
#include <cstddef>
#include <string_view>

#include "tarvosen/manifest/json_okuyucu.hpp"

namespace kati_nesne {

// Reads the object in `metin` whose members are exactly `anahtarlar`, in any order.
// `uye_oku(okuyucu, i)` reads the value of member i and says whether it was
// acceptable. False for an unknown, repeated or missing member, a refused value,
// malformed JSON or anything after the object.
template <std::size_t N, typename UyeOku>
bool oku(std::string_view metin, const std::array<std::string_view, N>& anahtarlar,
         UyeOku&& uye_oku) {
  dogrula::JsonOkuyucu okuyucu(metin);
  if (!okuyucu.nesne_ac("a record")) return false;
  std::array<bool, N> goruldu{};
  while (true) {
    auto anahtar = okuyucu.sonraki_anahtar();
    if (!anahtar) return false;
    if (!*anahtar) break;
    std::size_t sira = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (**anahtar == anahtarlar[i]) sira = i;
    }
    if (sira == N || goruldu[sira]) return false;
    goruldu[sira] = true;
    if (!uye_oku(okuyucu, sira)) return false;
  }
  for (bool var : goruldu) {
    if (!var) return false;
  }
  return okuyucu.bitir().has_value();
}

}  // namespace kati_nesne
