#pragma once

// UTF-8 decoding, checking and encoding: the one home of these for every module that
// walks or checks text by code point.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

// Shown in place of bytes that do not decode.
inline constexpr char32_t kYerine = 0xFFFD;

// The code point at `i`, advancing past it. A byte that does not start a well-formed
// sequence (overlong, surrogate, above U+10FFFF, cut short) reads as kYerine and is
// skipped alone, so the walk always moves forward and never reads past the text.
[[nodiscard]] char32_t kod_noktasi_oku(std::string_view metin, std::size_t& i);

// Whether the text is well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut short.
[[nodiscard]] bool gecerli_mi(std::string_view metin);

// The first `sayi` characters of a text (every byte that continues a character goes with
// it; a byte that starts none counts as one), nothing appended.
[[nodiscard]] std::string_view ilk_karakterler(std::string_view metin, std::size_t sayi);

// Appends the code point (at most U+10FFFF) in UTF-8.
void ekle(std::string& hedef, char32_t kod);

// The UTF-16 code units the text takes: one per code point, two above U+FFFF; a
// byte that does not decode counts as the one unit of U+FFFD.
std::size_t utf16_uzunlugu(std::string_view metin);

// The text in UTF-16 (what Windows takes); a byte that does not decode becomes U+FFFD.
[[nodiscard]] std::u16string utf16_yap(std::string_view metin);

// UTF-16 back to UTF-8. The first form puts U+FFFD in place of a surrogate without
// its partner (Windows names may hold one); the second refuses the whole text then.
[[nodiscard]] std::string utf16_coz(std::u16string_view metin);
[[nodiscard]] std::optional<std::string> utf16_kesin_coz(std::u16string_view metin);

}  // namespace utf8
