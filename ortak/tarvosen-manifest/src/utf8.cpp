/*
 * Converts between UTF-8 and UTF-16, and checks and cuts UTF-8 text. Apart from ilk_karakterler,
 * which looks only at byte patterns, the UTF-8 readers loop over kod_noktasi_oku, whose index
 * moves forward on every call, so they finish even on broken input. The UTF-16 decoders feed
 * utf16_oku into ekle and differ on a lone surrogate: utf16_coz writes kYerine, while
 * utf16_kesin_coz gives up the whole text.
 */
#include "tarvosen/manifest/utf8.hpp"

namespace utf8 {

// The first byte is read unchecked, so `i` must be below metin.size().
char32_t kod_noktasi_oku(std::string_view metin, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(metin[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t uzunluk = 0;
  char32_t en_az = 0;
  if ((b0 & 0xE0) == 0xC0) {
    uzunluk = 2;
    en_az = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    uzunluk = 3;
    en_az = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    uzunluk = 4;
    en_az = 0x10000;
  }
  if (uzunluk != 0 && i + uzunluk <= metin.size()) {
    // The shift leaves just the payload bits of the lead byte: for C3 A9 the mask is 0x1F, giving
    // 3, and (3 << 6) | 0x29 is 0xE9.
    char32_t kod = b0 & (0x7F >> uzunluk);
    bool gecerli = true;
    for (std::size_t k = 1; k < uzunluk && gecerli; ++k) {
      const auto b = static_cast<unsigned char>(metin[i + k]);
      gecerli = (b & 0xC0) == 0x80;
      kod = (kod << 6) | (b & 0x3F);
    }
    // The minimum refuses overlong forms, such as C0 80 for zero.
    if (gecerli && kod >= en_az && kod <= 0x10FFFF && !(kod >= 0xD800 && kod <= 0xDFFF)) {
      i += uzunluk;
      return kod;
    }
  }
  // Skipping one byte, not the claimed length, keeps the text after a broken sequence: E2 82 41
  // reads as two replacements and then 'A'.
  ++i;
  return kYerine;
}

bool gecerli_mi(std::string_view metin) {
  std::size_t i = 0;
  while (i < metin.size()) {
    const std::size_t once = i;
    // A replacement read from one byte is a byte that does not decode; U+FFFD itself
    // takes three.
    if (kod_noktasi_oku(metin, i) == kYerine && i - once == 1) {
      return false;
    }
  }
  return true;
}

// Stops at the lead byte after the last wanted character, so that character keeps its continuation
// bytes. The result views the caller's buffer.
std::string_view ilk_karakterler(std::string_view metin, std::size_t sayi) {
  std::size_t karakter = 0;
  std::size_t i = 0;
  for (; i < metin.size(); ++i) {
    const auto b = static_cast<unsigned char>(metin[i]);
    if ((b & 0xC0) != 0x80) {
      if (karakter == sayi) {
        break;
      }
      ++karakter;
    }
  }
  return metin.substr(0, i);
}

void ekle(std::string& hedef, char32_t kod) {
  if (kod < 0x80) {
    hedef.push_back(static_cast<char>(kod));
  } else if (kod < 0x800) {
    hedef.push_back(static_cast<char>(0xC0 | (kod >> 6)));
    hedef.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
  } else if (kod < 0x10000) {
    hedef.push_back(static_cast<char>(0xE0 | (kod >> 12)));
    hedef.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
  } else {
    hedef.push_back(static_cast<char>(0xF0 | (kod >> 18)));
    hedef.push_back(static_cast<char>(0x80 | ((kod >> 12) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
  }
}

std::size_t utf16_uzunlugu(std::string_view metin) {
  std::size_t birim = 0;
  std::size_t i = 0;
  while (i < metin.size()) {
    birim += kod_noktasi_oku(metin, i) > 0xFFFF ? 2 : 1;
  }
  return birim;
}

std::u16string utf16_yap(std::string_view metin) {
  std::u16string cikti;
  // Enough for any input, since no code point takes more UTF-16 units than UTF-8 bytes.
  cikti.reserve(metin.size());
  std::size_t i = 0;
  while (i < metin.size()) {
    const char32_t kod = kod_noktasi_oku(metin, i);
    if (kod > 0xFFFF) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      const char32_t kalan = kod - 0x10000;
      cikti.push_back(static_cast<char16_t>(0xD800 + (kalan >> 10)));
      cikti.push_back(static_cast<char16_t>(0xDC00 + (kalan & 0x3FF)));
    } else {
      cikti.push_back(static_cast<char16_t>(kod));
    }
  }
  return cikti;
}

namespace {

// Decodes one code point at `i`, advancing past it; a lone surrogate gives none.
std::optional<char32_t> utf16_oku(std::u16string_view metin, std::size_t& i) {
  const char16_t birim = metin[i++];
  if (birim < 0xD800 || birim > 0xDFFF) {
    return birim;
  }
  // A high surrogate without its partner consumes one unit, so the next unit is still read on its
  // own.
  if (birim <= 0xDBFF && i < metin.size() && metin[i] >= 0xDC00 && metin[i] <= 0xDFFF) {
    const char16_t alt = metin[i++];
    return 0x10000 + ((static_cast<char32_t>(birim) - 0xD800) << 10) + (alt - 0xDC00);
  }
  return std::nullopt;
}

}  // namespace

std::string utf16_coz(std::u16string_view metin) {
  std::string cikti;
  cikti.reserve(metin.size());
  std::size_t i = 0;
  while (i < metin.size()) {
    ekle(cikti, utf16_oku(metin, i).value_or(kYerine));
  }
  return cikti;
}

std::optional<std::string> utf16_kesin_coz(std::u16string_view metin) {
  std::string cikti;
  cikti.reserve(metin.size());
  std::size_t i = 0;
  while (i < metin.size()) {
    const auto kod = utf16_oku(metin, i);
    if (!kod) {
      return std::nullopt;
    }
    ekle(cikti, *kod);
  }
  return cikti;
}

}  // namespace utf8
