/*
 * Pins the byte-level text helpers to plain ASCII: decimal reading, case folding, hex digit values
 * and the test for visible text. The inputs sit at the edges of the accepted ranges, so a switch
 * to locale-aware or Unicode-aware functions would show up here.
 */
#include "tarvosen/manifest/ascii.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, DecimalsAreDigitsOnlyAndFitIn64Bits) {
  struct Durum {
    std::string_view metin;
    std::optional<std::uint64_t> deger;
  };
  const Durum durumlar[] = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // one above the largest
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& d : durumlar) {
    // The printed form is quoted and escaped, so the empty text and the ones with a space at an
    // edge stay readable in a failure.
    SCOPED_TRACE(testing::PrintToString(std::string(d.metin)));
    EXPECT_EQ(ascii::ondalik_oku(d.metin), d.deger);
  }
}

TEST(Ascii, CaseAndHexLookOnlyAtAsciiLetters) {
  EXPECT_TRUE(ascii::harf_farksiz_esit("Content-Range", "content-RANGE"));
  EXPECT_FALSE(ascii::harf_farksiz_esit("Content-Range", "Content-Rang"));
  // The Kelvin sign and a dotted capital I are not ASCII letters: never folded.
  EXPECT_FALSE(ascii::harf_farksiz_esit("\xe2\x84\xaa", "k"));
  EXPECT_FALSE(ascii::harf_farksiz_esit("\xc4\xb0", "i"));
  EXPECT_EQ(ascii::kucult('Z'), 'z');
  EXPECT_EQ(ascii::kucult('['), '[');  // just past 'Z'
  EXPECT_EQ(ascii::kucult('@'), '@');  // just before 'A'
  EXPECT_EQ(ascii::onaltilik_degeri('0'), 0);
  EXPECT_EQ(ascii::onaltilik_degeri('f'), 15);
  EXPECT_EQ(ascii::onaltilik_degeri('F'), 15);
  // Not a hex digit is -1, because 0 is the value of '0'; a caller must not test the result for
  // zero.
  EXPECT_EQ(ascii::onaltilik_degeri('g'), -1);
  EXPECT_EQ(ascii::onaltilik_degeri('G'), -1);
  EXPECT_EQ(ascii::onaltilik_degeri('/'), -1);
}

TEST(Ascii, VisibleTextIsPrintableAsciiAndTabs) {
  EXPECT_TRUE(ascii::gorunur_mu("bytes 0-9/10\t~ "));
  EXPECT_TRUE(ascii::gorunur_mu(""));
  EXPECT_FALSE(ascii::gorunur_mu("a\nb"));
  EXPECT_FALSE(ascii::gorunur_mu("\x7f"));
  EXPECT_FALSE(ascii::gorunur_mu("ç"));
}

}  // namespace
