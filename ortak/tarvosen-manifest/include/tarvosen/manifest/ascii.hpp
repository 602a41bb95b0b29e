#pragma once

// ASCII character classes, letter case, hexadecimal and decimal digits: the one home of
// these small helpers for every module that reads protocol or record text byte by byte.
// Nothing here looks at the locale; bytes above 127 are never letters or digits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ascii {

[[nodiscard]] constexpr bool rakam_mi(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool kucuk_harf_mi(char c) { return c >= 'a' && c <= 'z'; }
[[nodiscard]] constexpr bool buyuk_harf_mi(char c) { return c >= 'A' && c <= 'Z'; }
[[nodiscard]] constexpr bool harf_mi(char c) { return kucuk_harf_mi(c) || buyuk_harf_mi(c); }

// The lower-case form of an ASCII capital; every other byte as it is.
[[nodiscard]] constexpr char kucult(char c) {
  return buyuk_harf_mi(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal texts, ASCII letters compared without their case.
[[nodiscard]] bool harf_farksiz_esit(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), or -1 for any other byte.
[[nodiscard]] constexpr int onaltilik_degeri(char c) {
  if (rakam_mi(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}
[[nodiscard]] constexpr bool onaltilik_mi(char c) { return onaltilik_degeri(c) >= 0; }

// Visible ASCII (32 to 126) and tabs only: what a header value may hold.
[[nodiscard]] bool gorunur_mu(std::string_view metin);

// A decimal number of digits only (no sign, no blanks, not empty) that fits in 64 bits;
// none for anything else.
[[nodiscard]] std::optional<std::uint64_t> ondalik_oku(std::string_view metin);

}  // namespace ascii
