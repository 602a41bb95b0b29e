/*
 * Checks the manifest JSON reader against fixed tables, one hand-written pull sequence and
 * nlohmann-json as a second opinion. The table tests pass each text to the reader and compare the
 * exact message and position, or the value and its number kind. The pull test drives one reader
 * object through nested containers, where each call depends on what the calls before it consumed.
 * For the differential test, a seeded generator writes random documents and damages some of them,
 * and both parsers must then give the same verdict and the same dump. Message texts are compared
 * whole, so rewording an error in the reader means changing these rows too.
 */
#include "tarvosen/manifest/json_okuyucu.hpp"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tarvosen/manifest/kayitlar.hpp"

namespace dogrula {
namespace {

using namespace std::string_literals;

// Opens all the arrays before closing them, so a depth of 2 gives `[[]]` and a depth of 0 gives an
// empty text, which is not a JSON value.
std::string ic_ice_diziler(std::size_t derinlik) {
  return std::string(derinlik, '[') + std::string(derinlik, ']');
}

// Positions count bytes, not characters. In `"\xE2\x82"` with its quotes, the opening quote is
// column 1 and the closing quote that breaks the sequence is column 4. At the end of the input the
// position is that of the last byte read, so `[1,` fails at column 3 and an empty text at column
// 0.
TEST(JsonOkuyucu, RefusesMalformedDocumentsWithTheirPosition) {
  struct Durum {
    // Owns its bytes, because some rows hold a zero byte, kept only through the `s` literal, and
    // the nesting row is built at run time; a view of either temporary would dangle.
    std::string metin;
    std::string_view aciklama;
    // Starts at 1 and moves on after a newline has been passed. A raw newline inside a string is
    // itself the offending byte, so it is still reported on the line it ends.
    std::size_t satir;
    std::size_t sutun;
  };
  // Rows that differ by little pin down which byte is blamed. A lone leading surrogate is reported
  // at the last hex digit of its own escape (column 7) when a quote follows, but at the last digit
  // of the second escape (column 13) when that one is no trailing surrogate.
  const Durum durumlar[] = {
      {"", "EOF while parsing a value", 1, 0},
      {" \t\r\n  ", "EOF while parsing a value", 2, 2},
      {"\xEF\xBB\xBF{}", "byte-order mark is not allowed", 1, 1},
      {"{} x", "trailing characters", 1, 4},
      {"{}{}", "trailing characters", 1, 3},
      {"1\0"s, "trailing characters", 1, 2},
      {"{\f}", "key must be a string", 1, 2},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"{1:2}", "key must be a string", 1, 2},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1\n \"b\":2}", "expected `,` or `}`", 2, 2},
      {"[", "EOF while parsing a list", 1, 1},
      {"{", "EOF while parsing an object", 1, 1},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"nul", "EOF while parsing a value", 1, 3},
      {"[nulx]", "expected ident", 1, 5},
      {"True", "expected value", 1, 1},
      {"01", "trailing characters", 1, 2},
      {"-", "EOF while parsing a value", 1, 1},
      {"-a", "invalid number", 1, 2},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1.e5", "invalid number", 1, 3},
      {"1e+", "EOF while parsing a value", 1, 3},
      {".5", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {"1e400", "number out of range", 1, 5},
      {"-0.1e99999999999999999999", "number out of range", 1, 25},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\0\""s, "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\u12g4\"", "invalid escape", 1, 6},
      {"\"\\ud800\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape", 1, 7},
      {"\"\xC0\x80\"", "invalid UTF-8 in string", 1, 2},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string", 1, 3},
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string", 1, 3},
      {"\"\xE2\x82\"", "invalid UTF-8 in string", 1, 4},
      {"\"\xFF\"", "invalid UTF-8 in string", 1, 2},
      {"\"\xE2\x82", "EOF while parsing a string", 1, 3},
      {ic_ice_diziler(kAzamiIcIceDerinlik + 1), "recursion limit exceeded", 1, 128},
  };
  for (const auto& d : durumlar) {
    // Prints control and non-ASCII bytes as escapes, so the failing row can be recognised in the
    // log.
    SCOPED_TRACE(testing::PrintToString(d.metin));
    const auto sonuc = json_degeri_oku(d.metin);
    // Stops the test here, since the checks below read error(), which exists only for a refused
    // text.
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error().aciklama, d.aciklama);
    EXPECT_EQ(sonuc.error().satir, d.satir);
    EXPECT_EQ(sonuc.error().sutun, d.sutun);
  }
}

TEST(JsonOkuyucu, ReadsWellFormedValuesWithTheirKinds) {
  struct Durum {
    std::string metin;
    nlohmann::json beklenen;
    // Kept apart from the expected value because nlohmann compares numbers across kinds: 10u
    // equals 10.0, so equality alone would not notice an integer read as a decimal.
    nlohmann::json::value_t tur;
  };
  using V = nlohmann::json::value_t;
  // Integers stay integers while they fit in 64 bits and become floating point one step beyond:
  // 18446744073709551615 is unsigned, 18446744073709551616 is a float. An exponent or fraction
  // also makes a float, even for a whole number such as `1e1`. Underflow gives 0.0 rather than a
  // refusal, and of two equal keys the later one wins. The last row sits exactly at the nesting
  // limit, the partner of the refused row one level deeper.
  const Durum durumlar[] = {
      {" \t\n\r10 \r\n\t", 10u, V::number_unsigned},
      {"18446744073709551615", 18446744073709551615u, V::number_unsigned},
      {"18446744073709551616", 18446744073709551616.0, V::number_float},
      {"-3", -3, V::number_integer},
      {"-0", 0, V::number_integer},
      {"-9223372036854775808", INT64_MIN, V::number_integer},
      {"-9223372036854775809", -9223372036854775809.0, V::number_float},
      {"10.0", 10.0, V::number_float},
      {"1e1", 10.0, V::number_float},
      {"-1.5E-2", -0.015, V::number_float},
      {"1e-400", 0.0, V::number_float},
      {"true", true, V::boolean},
      {"null", nullptr, V::null},
      {R"("s\u0065ma")", "sema", V::string},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t", V::string},
      {R"("\ud83d\ude00 ç")", "\xF0\x9F\x98\x80 \xC3\xA7", V::string},
      {R"("\u0000")", "\0"s, V::string},
      {"\"\x7F\"", "\x7F", V::string},
      {R"({"b":1,"a":[],"b":2})", {{"a", nlohmann::json::array()}, {"b", 2}}, V::object},
      {"[[],{},[1,[2]]]", nlohmann::json::parse("[[],{},[1,[2]]]"), V::array},
      {ic_ice_diziler(kAzamiIcIceDerinlik), nlohmann::json::parse(ic_ice_diziler(127)), V::array},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(d.metin));
    const auto sonuc = json_degeri_oku(d.metin);
    // The streamed message is evaluated only when the assertion fails, so error() is not touched
    // on a successful read.
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().aciklama;
    EXPECT_EQ(*sonuc, d.beklenen);
    EXPECT_EQ(sonuc->type(), d.tur);
  }
}

// The typed read is stricter than the generic one: `-0` is the integer 0 for json_degeri_oku but
// is refused here, and `2.0` is refused although its value is whole. Messages quote the number as
// written, so even 18446744073709551616, too large for 64 bits, appears digit for digit.
TEST(JsonOkuyucu, IntegerReadsKeepWidthAndKind) {
  struct Durum {
    std::string_view metin;
    // Largest accepted value, inclusive: with 65535 as the limit, 65535 is read and 65536 is
    // refused. It is passed separately from the type name, so the two must be kept matching in
    // each row.
    std::uint64_t azami;
    std::string_view ad;
    std::uint64_t deger;
    std::string_view hata;  // empty: read as `deger`
  };
  const Durum durumlar[] = {
      {"65535", 65535, "u16", 65535, ""},
      {"65536", 65535, "u16", 0, "invalid value: integer `65536`, expected u16"},
      {"0", 65535, "u16", 0, ""},
      {"4294967295", 4294967295, "u32", 4294967295, ""},
      {"4294967296", 4294967295, "u32", 0, "invalid value: integer `4294967296`, expected u32"},
      {"-1", 4294967295, "u32", 0, "invalid value: integer `-1`, expected u32"},
      {"-0", 4294967295, "u32", 0, "invalid value: integer `-0`, expected u32"},
      {"2.0", 4294967295, "u32", 0, "invalid type: floating point `2.0`, expected u32"},
      {"2e0", 4294967295, "u32", 0, "invalid type: floating point `2e0`, expected u32"},
      {"\"2\"", 4294967295, "u32", 0, "invalid type: string \"2\", expected u32"},
      {"true", 4294967295, "u32", 0, "invalid type: boolean `true`, expected u32"},
      {"null", 4294967295, "u32", 0, "invalid type: null, expected u32"},
      {"[2]", 4294967295, "u32", 0, "invalid type: sequence, expected u32"},
      {"{}", 4294967295, "u32", 0, "invalid type: map, expected u32"},
      {"18446744073709551615", UINT64_MAX, "u64", UINT64_MAX, ""},
      {"18446744073709551616", UINT64_MAX, "u64", 0,
       "invalid value: integer `18446744073709551616`, expected u64"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    // A reader moves forward through its text, so each row needs a new one.
    JsonOkuyucu okuyucu(d.metin);
    const auto sonuc = okuyucu.tamsayi_oku(d.azami, d.ad);
    if (d.hata.empty()) {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().aciklama;
      EXPECT_EQ(*sonuc, d.deger);
    } else {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error().aciklama, d.hata);
    }
  }
}

// Shows the call order a caller must follow: open a container, ask for the next key or element,
// read that value, and ask again until the answer is nothing.
TEST(JsonOkuyucu, PullsObjectsAndArraysTokenByToken) {
  JsonOkuyucu okuyucu(R"({"a" : [1, "x"], "b\u0065":{}} )");
  ASSERT_TRUE(okuyucu.nesne_ac("a map").has_value());
  EXPECT_EQ(okuyucu.sonraki_anahtar().value(), "a");
  ASSERT_TRUE(okuyucu.dizi_ac("a sequence").has_value());
  // Asked before each element, the first included. The false answer after "x" also consumes the
  // closing bracket, which lets the next call go straight on to the following key.
  EXPECT_TRUE(okuyucu.sonraki_oge().value());
  EXPECT_EQ(okuyucu.tamsayi_oku(9, "u8").value(), 1u);
  EXPECT_TRUE(okuyucu.sonraki_oge().value());
  EXPECT_EQ(okuyucu.metin_oku().value(), "x");
  EXPECT_FALSE(okuyucu.sonraki_oge().value());
  EXPECT_EQ(okuyucu.sonraki_anahtar().value(), "be");
  // A false answer leaves the value in place, so the object can still be opened on the next line.
  EXPECT_FALSE(okuyucu.bos_ise_atla().value());
  ASSERT_TRUE(okuyucu.nesne_ac("a map").has_value());
  // The first empty answer ends the inner object and the second ends the outer one; bitir then
  // accepts the trailing space.
  EXPECT_EQ(okuyucu.sonraki_anahtar().value(), std::nullopt);
  EXPECT_EQ(okuyucu.sonraki_anahtar().value(), std::nullopt);
  EXPECT_TRUE(okuyucu.bitir().has_value());
}

// The wording changes with the count: a single name stands alone, two are joined by "or", and
// three are introduced by "one of".
TEST(JsonOkuyucu, ExpectedNamesAreListedByCount) {
  const std::string_view bir[] = {"yasakli"};
  const std::string_view iki[] = {"zip", "targz"};
  const std::string_view uc[] = {"a", "b", "c"};
  EXPECT_EQ(beklenenler_metni(bir), "`yasakli`");
  EXPECT_EQ(beklenenler_metni(iki), "`zip` or `targz`");
  EXPECT_EQ(beklenenler_metni(uc), "one of `a`, `b`, `c`");
}

// Random JSON texts, well formed or slightly broken, for the differential test.
class Uretici {
 public:
  // One seed gives one sequence of texts with a given standard library. The distribution's
  // algorithm is not fixed by the standard, so another library may produce other texts from the
  // same seed.
  explicit Uretici(std::uint64_t tohum) : rastgele_(tohum) {}

  std::string belge() {
    std::string metin;
    bosluk(metin);
    deger(metin, 0);
    bosluk(metin);
    return metin;
  }

  // Applies one to three random edits to its own copy. The result is not certain to be malformed:
  // an inserted space, for instance, may leave the text valid, which is why the caller asks
  // nlohmann for the verdict.
  std::string bozulmus(std::string metin) {
    static constexpr std::string_view kBaytlar =
        "{}[]:,\"\\ -+.eE0123456789tfnulrsa/\t\n\r\x01\x1F\x7F\x80\xBF\xC0\xC3\xE2\xED\xF0\xF4\xFF";
    const int adet = sayi(1, 3);
    for (int i = 0; i < adet; ++i) {
      // An earlier truncation can leave the text empty. Position 0 is then used directly, because
      // drawing from 0 to -1 would break the distribution's precondition.
      const std::size_t konum = metin.empty() ? 0 : sayi(0, static_cast<int>(metin.size()) - 1);
      const char bayt = kBaytlar[sayi(0, static_cast<int>(kBaytlar.size()) - 1)];
      switch (sayi(0, 4)) {
        case 0:
          metin.insert(metin.begin() + static_cast<std::ptrdiff_t>(konum), bayt);
          break;
        case 1:
          if (!metin.empty()) metin.erase(konum, 1);
          break;
        case 2:
          if (!metin.empty()) metin[konum] = bayt;
          break;
        case 3:
          // Keeps only the bytes before the position, possibly none, which yields unfinished
          // strings, numbers and containers.
          metin.resize(konum);
          break;
        default:
          // Repeats up to eight bytes in place: `[1]` at position 1 with length 2 becomes `[1]1]`.
          // substr returns a separate string and stops at the end of the text, so neither overlap
          // nor a long length matters.
          metin.insert(konum, metin.substr(konum, sayi(0, 8)));
          break;
      }
    }
    return metin;
  }

 private:
  // Both bounds are inclusive, and alt must not exceed ust. Each draw advances the shared engine,
  // so adding, removing or reordering draws changes all later texts for the same seed.
  int sayi(int alt, int ust) { return std::uniform_int_distribution<int>(alt, ust)(rastgele_); }

  // Adds a further byte with a chance of one in four, so most calls add nothing and long runs are
  // rare.
  void bosluk(std::string& metin) {
    static constexpr std::string_view kBosluklar = " \t\n\r";
    while (sayi(0, 3) == 0) metin.push_back(kBosluklar[sayi(0, 3)]);
  }

  // The pieces are already in source form, each a whole escape or a whole UTF-8 character, so any
  // concatenation is a valid string. Brackets and colons are included to check that they carry no
  // structure inside quotes.
  void metin_degeri(std::string& metin) {
    static constexpr std::string_view kParcalar[] = {"a",
                                                     "Z",
                                                     " ",
                                                     "\\\"",
                                                     "\\\\",
                                                     "\\/",
                                                     "\\n",
                                                     "\\t",
                                                     "\\u0041",
                                                     "\\u00e7",
                                                     "\\ud83d\\ude00",
                                                     "\xC3\xA7",
                                                     "\xE2\x82\xAC",
                                                     "\xF0\x9F\x98\x80",
                                                     "{",
                                                     "]",
                                                     ":",
                                                     "\x7F"};
    metin.push_back('"');
    const int uzunluk = sayi(0, 6);
    for (int i = 0; i < uzunluk; ++i) metin += kParcalar[sayi(0, std::size(kParcalar) - 1)];
    metin.push_back('"');
  }

  // `1e400` follows the grammar but overflows a double, so even an undamaged document can be one
  // that both parsers must refuse.
  void sayi_degeri(std::string& metin) {
    static constexpr std::string_view kSayilar[] = {"0",
                                                    "-0",
                                                    "7",
                                                    "-12",
                                                    "65535",
                                                    "4294967296",
                                                    "18446744073709551616",
                                                    "1.5",
                                                    "-0.0",
                                                    "2e10",
                                                    "3E-2",
                                                    "1e400",
                                                    "1e-400",
                                                    "123456789012345678901234",
                                                    "0.25",
                                                    "10",
                                                    "-9223372036854775809"};
    metin += kSayilar[sayi(0, std::size(kSayilar) - 1)];
  }

  void deger(std::string& metin, int derinlik) {
    // Beyond depth 6 only the scalar cases 0 to 4 can be drawn, which ends the recursion after at
    // most seven nested containers, far below the reader's nesting limit. Strings own two cases
    // and so come up twice as often as the other kinds.
    const int tur = sayi(0, derinlik > 6 ? 4 : 6);
    switch (tur) {
      case 0:
        metin += "null";
        break;
      case 1:
        metin += sayi(0, 1) ? "true" : "false";
        break;
      case 2:
      case 3:
        metin_degeri(metin);
        break;
      case 4:
        sayi_degeri(metin);
        break;
      case 5: {
        metin.push_back('[');
        const int adet = sayi(0, 4);
        for (int i = 0; i < adet; ++i) {
          // The comma goes before every element but the first, so undamaged output has no trailing
          // comma.
          if (i) metin.push_back(',');
          bosluk(metin);
          deger(metin, derinlik + 1);
          bosluk(metin);
        }
        metin.push_back(']');
        break;
      }
      default: {
        metin.push_back('{');
        const int adet = sayi(0, 4);
        for (int i = 0; i < adet; ++i) {
          if (i) metin.push_back(',');
          bosluk(metin);
          // Keys come from the same small stock as string values and may be empty, so duplicate
          // keys do occur, and both parsers must resolve them alike.
          metin_degeri(metin);
          bosluk(metin);
          metin.push_back(':');
          bosluk(metin);
          deger(metin, derinlik + 1);
        }
        metin.push_back('}');
        break;
      }
    }
  }

  std::mt19937_64 rastgele_;
};

// The reader and nlohmann-json agree on whether a text is well formed, and on the
// value when it is. Excluded: a leading byte-order mark (nlohmann skips it) and a
// zero byte (nlohmann takes it as the end of the input); the reader must refuse
// both. Every text also goes through the record readers, which must simply refuse
// it or read it, never crash (the asan preset watches reads past the input).
TEST(JsonOkuyucu, AgreesWithNlohmannOnGeneratedAndMutatedTexts) {
  constexpr std::uint64_t kTohum = 20261221;
  constexpr int kAzamiDeneme = 40'000;
  // Whichever limit is reached first ends the loop. A slow machine therefore tests a shorter run
  // from the start of the same sequence, not different texts.
  constexpr auto kSureSiniri = std::chrono::seconds(3);
  Uretici uretici(kTohum);
  const auto bas = std::chrono::steady_clock::now();
  int iyi = 0;
  int bozuk = 0;
  for (int i = 0; i < kAzamiDeneme && std::chrono::steady_clock::now() - bas < kSureSiniri; ++i) {
    std::string metin = uretici.belge();
    // Every third text stays as generated, to keep enough well-formed input among the damaged
    // ones.
    if (i % 3 != 0) metin = uretici.bozulmus(std::move(metin));
    // Added after any damage, so the mark is sure to be at the very front; this happens for i = 0,
    // 97, 194 and so on.
    if (i % 97 == 0) metin = "\xEF\xBB\xBF" + metin;
    SCOPED_TRACE(testing::PrintToString(metin));

    const auto bizim = json_degeri_oku(metin);
    static_cast<void>(son_json_oku(metin));
    static_cast<void>(manifest_json_oku(metin));
    if (metin.starts_with("\xEF\xBB\xBF") || metin.find('\0') != std::string::npos) {
      EXPECT_FALSE(bizim.has_value());
      // Skips the comparison, so these texts count neither as good nor as broken.
      continue;
    }
    // accept gives its verdict without throwing, so parse below runs only on text already known to
    // be well formed.
    const bool onlarin = nlohmann::json::accept(metin);
    // A mismatch can go either way, so the message reads error() only when this reader was the one
    // that refused. Once the verdicts agree, the value can be used below.
    ASSERT_EQ(bizim.has_value(), onlarin) << (bizim ? "" : bizim.error().aciklama);
    if (onlarin) {
      // dump() tells integers from decimals, so the number kinds must agree too.
      ASSERT_EQ(bizim->dump(), nlohmann::json::parse(metin).dump());
      ++iyi;
    } else {
      ++bozuk;
    }
  }
  // Both kinds of text must have been seen in numbers, or the test proves little.
  EXPECT_GT(iyi, 500);
  EXPECT_GT(bozuk, 500);
}

}  // namespace
}  // namespace dogrula
