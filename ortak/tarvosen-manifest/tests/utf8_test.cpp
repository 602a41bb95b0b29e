/*
 * Tests the utf8 functions that decode, encode, check, cut and measure text and convert it to and
 * from UTF-16. The lenient ones share a rule: each byte that does not decode becomes its own
 * U+FFFD. The strict ones, gecerli_mi and utf16_kesin_coz, refuse such input instead.
 */
#include "tarvosen/manifest/utf8.hpp"

#include <gtest/gtest.h>

namespace {

// Decodes the whole text and encodes it again.
std::string yeniden_yaz(std::string_view metin) {
  std::string cikti;
  std::size_t i = 0;
  while (i < metin.size()) {
    // The read moves i itself, so it has to advance by at least one byte even on bad input, or
    // this loop would not end.
    utf8::ekle(cikti, utf8::kod_noktasi_oku(metin, i));
  }
  return cikti;
}

TEST(Utf8, WellFormedTextSurvivesAndEveryBadByteBecomesOneReplacement) {
  struct Durum {
    std::string_view girdi;
    std::string_view cikti;
  };
  // In the last row E2 opens a three-byte sequence, but 0x28 does not continue it: E2 is replaced,
  // "(" survives, and the stray A1 is replaced as well. Some literals are split because a
  // following "b" or "a" would be read as part of the hex escape.
  const Durum durumlar[] = {
      {"", ""},
      {"çğİş€😀", "çğİş€😀"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the end
      {"\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(std::string(d.girdi)));
    EXPECT_EQ(yeniden_yaz(d.girdi), d.cikti);
  }
}

TEST(Utf8, ValidityRefusesEveryMalformedSequenceAndAcceptsTheReplacementCharacter) {
  struct Durum {
    std::string_view metin;
    bool gecerli;
  };
  // A written-out U+FFFD is valid, so validity cannot be judged by looking for that character in
  // decoded text.
  const Durum durumlar[] = {
      {"", true},
      {"çğİş€😀", true},
      {"\xEF\xBF\xBD", true},      // U+FFFD written out
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"a\xff", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"x\xE2\x82", false},         // cut short
      {"\x80", false},              // a lone continuation byte
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(std::string(d.metin)));
    EXPECT_EQ(utf8::gecerli_mi(d.metin), d.gecerli);
  }
}

// The count is in characters, not bytes: two characters of "çğı" take four bytes. A count beyond
// the end returns the whole text.
TEST(Utf8, TheFirstCharactersKeepWholeCharacters) {
  EXPECT_EQ(utf8::ilk_karakterler("çğı", 2), "çğ");
  EXPECT_EQ(utf8::ilk_karakterler("çğı", 3), "çğı");
  EXPECT_EQ(utf8::ilk_karakterler("çğı", 9), "çğı");
  EXPECT_EQ(utf8::ilk_karakterler("abc", 0), "");
  EXPECT_EQ(utf8::ilk_karakterler("😀x", 1), "😀");
}

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  // The pairs are the first and last code points of the one, two, three and four byte forms.
  for (const char32_t kod :
       {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string metin;
    utf8::ekle(metin, kod);
    std::size_t i = 0;
    EXPECT_EQ(utf8::kod_noktasi_oku(metin, i), kod);
    // Shows that the read consumed exactly the bytes ekle wrote.
    EXPECT_EQ(i, metin.size());
  }
}

TEST(Utf8, Utf16LengthCountsPairsAboveTheBasicPlaneAndBadBytesAsOne) {
  struct Durum {
    std::string_view metin;
    std::size_t birim;
  };
  const Durum durumlar[] = {
      {"", 0},
      {"abc", 3},
      {"çğ€", 3},
      {"\xEF\xBF\xBD", 1},  // a written U+FFFD
      {"😀x", 3},            // above U+FFFF: a surrogate pair
      {"a\xff", 2},         // a stray byte counts as one U+FFFD
      {"\xED\xA0\x80", 3},  // an encoded surrogate: three bad bytes
      {"x\xE2\x82", 3},     // cut short
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(std::string(d.metin)));
    EXPECT_EQ(utf8::utf16_uzunlugu(d.metin), d.birim);
  }
}

TEST(Utf8, Utf16RoundTripsAndOnlyTheStrictFormRefusesALoneSurrogate) {
  struct Durum {
    std::u16string birimler;
    std::string_view gorunen;
    // True when the strict decoder accepts the units; gorunen is what the lenient one returns
    // either way.
    bool kesin;
  };
  // In the last row the first 0xD83D has no partner and is replaced, while the second pairs with
  // 0xDE00 to form the emoji.
  const Durum durumlar[] = {
      {u"", "", true},
      {u"Türkçe İğne", "Türkçe İğne", true},
      {u"a\U0001F600b", "a😀b", true},                          // a surrogate pair
      {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD", false},  // high surrogate at the end
      {std::u16string{0xDE00, u'a'},
       "\xEF\xBF\xBD"
       "a",
       false},  // low surrogate alone
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD😀", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(std::string(d.gorunen));
    EXPECT_EQ(utf8::utf16_coz(d.birimler), d.gorunen);
    EXPECT_EQ(utf8::utf16_kesin_coz(d.birimler),
              d.kesin ? std::optional<std::string>(d.gorunen) : std::nullopt);
    // Only well-formed units can come back unchanged, since a replaced surrogate would be encoded
    // as 0xFFFD.
    if (d.kesin) {
      EXPECT_EQ(utf8::utf16_yap(d.gorunen), d.birimler);
    }
  }
  // Bytes that do not decode become one U+FFFD each.
  EXPECT_EQ(utf8::utf16_yap("a\xff\xC0\xAF"), (std::u16string{u'a', 0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
