/*
 * Tests the signature layer from the bottom up: the signature file format, the key ring that
 * admits public keys, and imza_dogrula, which joins the two with a context line and a document.
 * Signatures come mostly from TestAnahtari; where a special one is needed, it is computed from
 * curve operations by hand. Keys are vetted when the ring is built, so verification works only
 * with admitted points. The Wycheproof vectors at the end run through the same calls.
 */
#include "tarvosen/manifest/imza.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>
#include <nlohmann/json.hpp>

#include "destek/test_anahtari.hpp"

namespace dogrula {
namespace {

using deneme::TestAnahtari;
using H = DogrulamaHatasi;

// Reads two hex digits per byte; a single digit left at the end is dropped, and empty text gives
// no bytes.
std::vector<std::uint8_t> hex_coz(std::string_view hex) {
  std::vector<std::uint8_t> baytlar;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    baytlar.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return baytlar;
}

// Takes at most 64 hex digits, since the copy runs for the length of the input; shorter text
// leaves the remaining bytes zero.
AcikAnahtar anahtar_hex(std::string_view hex) {
  const auto baytlar = hex_coz(hex);
  AcikAnahtar anahtar{};
  std::copy(baytlar.begin(), baytlar.end(), anahtar.begin());
  return anahtar;
}

// Builds the string from the range and not from a C string, so zero bytes inside a message are
// kept.
std::string baytlar_metin(std::span<const std::uint8_t> baytlar) {
  return std::string(baytlar.begin(), baytlar.end());
}

const TestAnahtari& anahtar_t1() {
  // Built on the first call and then shared, so tests can compare against the same key without
  // deriving it again.
  static const TestAnahtari anahtar("tarvosen test anahtari t1");
  return anahtar;
}
const TestAnahtari& anahtar_t2() {
  static const TestAnahtari anahtar("tarvosen test anahtari t2");
  return anahtar;
}

// Holds t1 and t2 in this order; the tests below refer to the keys by these ids.
Anahtarlik test_anahtarligi() {
  const std::vector<AnahtarBaytlari> girdiler = {{"t1", anahtar_t1().acik()},
                                                 {"t2", anahtar_t2().acik()}};
  auto anahtarlik = anahtarlik_kur(girdiler);
  EXPECT_TRUE(anahtarlik.has_value());
  return std::move(anahtarlik).value();
}

H kural(std::string_view alan, std::string_view ileti) { return H::kural_disi(alan, ileti); }

// The group order L, little-endian.
constexpr std::string_view kGrupMertebesiHex =
    "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

// S + L is still a valid scalar for the equation but not a canonical one.
Imza s_arti_l(Imza imza) {
  const auto l = hex_coz(kGrupMertebesiHex);
  unsigned elde = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned toplam = imza[32 + i] + l[i] + elde;
    imza[32 + i] = static_cast<std::uint8_t>(toplam & 0xff);
    elde = toplam >> 8;
  }
  return imza;
}

// These bytes are part of each signed message, so changing a line makes signatures issued under it
// fail. The two lines differ from the first byte, so a message signed for one role can never equal
// one signed for the other.
TEST(BaglamSatirlari, AreFixedAsciiLinesEndingInOneLineFeed) {
  EXPECT_EQ(kSonBaglamSatiri, "smbsqorq-nmz-h9\n");
  EXPECT_EQ(kSonBaglamSatiri.size(), 16u);
  EXPECT_EQ(kManifestBaglamSatiri, "wbmzvzwf-nvlrcpqz-g9\n");
  EXPECT_EQ(kManifestBaglamSatiri.size(), 21u);
}

TEST(ImzaDosyasiAyristir, Table) {
  const Imza imza = anahtar_t1().imzala("belge");
  // 64 bytes are 21 groups of three plus one byte: 84 characters, then two more and "==", 88 in
  // all.
  const std::string b64 = deneme::base64_yaz(imza);
  ASSERT_EQ(b64.size(), 88u);
  ASSERT_TRUE(b64.ends_with("=="));
  const std::string govde = "v2.t1." + b64;

  // Replaces one Base64 character and keeps the length, so the refusal comes from the character
  // and not from the size.
  auto degistir = [&](std::size_t konum, char yeni) {
    std::string m = b64;
    m[konum] = yeni;
    return "v2.t1." + m;
  };
  // The character before "==" carries 2 bits of the last byte and 4 unused bits.
  const char son_karakter = b64[85];
  // In a correct encoding this character is A, Q, g or w, whose low four bits are zero. Both
  // branches give 'B', value 1, which sets one of the unused bits. A lenient decoder would ignore
  // that bit, and one signature would have several spellings.
  const std::string kullanilmayan_bitler = degistir(85, son_karakter == 'A' ? 'B' : 'A' + 1);
  // 65 and 66 bytes also encode to 88 characters, with one "=" and with none. The text length
  // alone therefore does not prove a 64-byte signature.
  const std::array<std::uint8_t, 65> altmis_bes{};
  const std::array<std::uint8_t, 66> altmis_alti{};

  struct Durum {
    std::string ad;
    std::string metin;
    std::optional<std::string_view> kimlik;  // none: refused
  };
  // The longest accepted form: 3 for "v2.", 8 for the id, 1 for the full stop, 88 for the Base64
  // and 2 for CRLF give 102, as checked at the end.
  const std::string uzun_kimlik = "v2.abcdefg9." + b64 + "\r\n";
  // At most one line end, LF or CRLF, may follow the Base64; other trailing bytes are refused and
  // never trimmed. The id takes one to eight lower-case letters or digits.
  const std::vector<Durum> durumlar = {
      {"no line end", govde, "t1"},
      {"LF", govde + "\n", "t1"},
      {"CRLF", govde + "\r\n", "t1"},
      {"longest valid file", uzun_kimlik, "abcdefg9"},
      {"one-digit id", "v2.0." + b64, "0"},
      {"two LFs", govde + "\n\n", std::nullopt},
      {"lone CR", govde + "\r", std::nullopt},
      {"LF CR", govde + "\n\r", std::nullopt},
      {"CRLF LF", govde + "\r\n\n", std::nullopt},
      {"trailing blank", govde + " ", std::nullopt},
      {"trailing tab", govde + "\t\n", std::nullopt},
      {"leading line feed", "\n" + govde, std::nullopt},
      {"trailing NUL", govde + std::string(1, '\0'), std::nullopt},
      {"128 bytes", govde + std::string(128 - govde.size(), '\n'), std::nullopt},
      {"129 bytes", govde + "\r\n" + std::string(129 - govde.size() - 2, ' '), std::nullopt},
      {"tag v3", "v3.t1." + b64, std::nullopt},
      {"tag V2", "V2.t1." + b64, std::nullopt},
      {"empty tag", ".t1." + b64, std::nullopt},
      {"upper-case id", "v2.T1." + b64, std::nullopt},
      {"empty id", "v2.." + b64, std::nullopt},
      {"nine-byte id", "v2.abcdefghi." + b64, std::nullopt},
      {"id with a dash", "v2.t-1." + b64, std::nullopt},
      {"id with a non-ASCII letter", "v2.\xc3\xa7." + b64, std::nullopt},
      {"two parts", "v2." + b64, std::nullopt},
      {"four parts", govde + ".x", std::nullopt},
      {"trailing full stop", govde + ".", std::nullopt},
      {"leading full stop", "." + govde, std::nullopt},
      {"empty text", "", std::nullopt},
      {"no == (66 bytes)", "v2.t1." + deneme::base64_yaz(altmis_alti), std::nullopt},
      {"one = (65 bytes)", "v2.t1." + deneme::base64_yaz(altmis_bes), std::nullopt},
      {"non-zero unused bits", kullanilmayan_bitler, std::nullopt},
      {"87 characters", "v2.t1." + b64.substr(0, 87), std::nullopt},
      {"89 characters", govde + "=", std::nullopt},
      {"padding in the middle", "v2.t1." + b64.substr(2, 43) + "==" + b64.substr(45, 41) + "A",
       std::nullopt},
      {"URL-safe dash", degistir(10, '-'), std::nullopt},
      {"URL-safe underscore", degistir(10, '_'), std::nullopt},
      {"blank inside", degistir(10, ' '), std::nullopt},
      {"line feed inside", degistir(10, '\n'), std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = imza_dosyasi_ayristir(d.metin);
    if (d.kimlik) {
      ASSERT_TRUE(sonuc.has_value());
      EXPECT_EQ(sonuc->anahtar_kimligi, *d.kimlik);
      EXPECT_EQ(sonuc->imza, imza);
    } else {
      ASSERT_FALSE(sonuc.has_value());
      // All malformed files share one error that does not say which part was wrong.
      EXPECT_EQ(sonuc.error(), H(H::ImzaBicimiGecersiz{}));
      EXPECT_EQ(sonuc.error().ileti(), "imza dosyasının biçimi geçersiz");
    }
  }
  EXPECT_EQ(uzun_kimlik.size(), 102u);
}

// The documents only have to be bytes: imza_dogrula does not parse them, so their JSON content
// plays no part in these tests.
class ImzaDogrula : public ::testing::Test {
 protected:
  const Anahtarlik anahtarlik_ = test_anahtarligi();
  const std::string son_ = R"({"sema":2,"kanal":"stable","build":42})";
  const std::string manifest_ = R"({"sema":1,"build":42,"mods":[]})";
};

TEST_F(ImzaDogrula, AcceptsBothDocumentsWithTheirOwnContextLine) {
  const std::string son_imzasi = anahtar_t1().imza_dosyasi("t1", kSonBaglamSatiri, son_);
  const auto son = imza_dogrula(kSonBaglamSatiri, son_, son_imzasi, anahtarlik_);
  ASSERT_TRUE(son.has_value()) << son.error().ileti();
  EXPECT_EQ(*son, "t1");
  // The id is borrowed from the signature file's text.
  EXPECT_GE(son->data(), son_imzasi.data());
  EXPECT_LT(son->data(), son_imzasi.data() + son_imzasi.size());

  const std::string manifest_imzasi =
      anahtar_t2().imza_dosyasi("t2", kManifestBaglamSatiri, manifest_);
  const std::vector<std::uint8_t> manifest_baytlari(manifest_.begin(), manifest_.end());
  const auto manifest =
      imza_dogrula(kManifestBaglamSatiri, manifest_baytlari, manifest_imzasi, anahtarlik_);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().ileti();
  EXPECT_EQ(*manifest, "t2");
}

// Each row changes one thing about an otherwise good signature. A format error comes before the
// key lookup, and the lookup before the signature check, so the error shows how far a row got.
TEST_F(ImzaDogrula, RefusesEverySignatureThatDoesNotCoverThisDocumentInThisRole) {
  const TestAnahtari yabanci("ring disi anahtar");
  // Signed over context line plus document, exactly as imza_dosyasi does, but kept as raw bytes so
  // that rows can pair it with other documents or alter it.
  const Imza iyi = anahtar_t1().imzala(std::string(kSonBaglamSatiri) + son_);
  std::string degismis = son_;
  // Flips the lowest bit of the 'a' in "sema", from 0x61 to 0x60; the length stays the same.
  degismis[5] ^= 0x01;

  struct Durum {
    std::string ad;
    std::string_view baglam;
    std::string belge;
    std::string imza_dosyasi;
    H hata;
  };
  // In "signed by t2, named t1" both keys are in the ring, yet only the named one is tried, so the
  // row is refused. In the last row the file has an unknown id and a second line feed, and the
  // format error must win.
  const std::vector<Durum> durumlar = {
      {"document alone, no context line", kSonBaglamSatiri, son_,
       anahtar_t1().imza_dosyasi("t1", "", son_), H::ImzaGecersiz{}},
      {"pointer's context line on a manifest", kManifestBaglamSatiri, manifest_,
       anahtar_t1().imza_dosyasi("t1", kSonBaglamSatiri, manifest_), H::ImzaGecersiz{}},
      {"manifest's context line on the pointer", kSonBaglamSatiri, son_,
       anahtar_t1().imza_dosyasi("t1", kManifestBaglamSatiri, son_), H::ImzaGecersiz{}},
      {"context line without its line feed", kSonBaglamSatiri, son_,
       anahtar_t1().imza_dosyasi("t1", "smbsqorq-nmz-h9", son_), H::ImzaGecersiz{}},
      {"one bit of the document changed", kSonBaglamSatiri, degismis,
       deneme::imza_dosyasi_yaz("t1", iyi), H::ImzaGecersiz{}},
      {"a byte appended to the document", kSonBaglamSatiri, son_ + " ",
       deneme::imza_dosyasi_yaz("t1", iyi), H::ImzaGecersiz{}},
      {"signed by t2, named t1", kSonBaglamSatiri, son_,
       anahtar_t2().imza_dosyasi("t1", kSonBaglamSatiri, son_), H::ImzaGecersiz{}},
      {"S + L", kSonBaglamSatiri, son_, deneme::imza_dosyasi_yaz("t1", s_arti_l(iyi)),
       H::ImzaGecersiz{}},
      {"key outside the ring", kSonBaglamSatiri, son_,
       yabanci.imza_dosyasi("zz", kSonBaglamSatiri, son_), H::BilinmeyenAnahtar{"zz"}},
      {"upper-case id is a format error", kSonBaglamSatiri, son_,
       anahtar_t1().imza_dosyasi("T1", kSonBaglamSatiri, son_), H::ImzaBicimiGecersiz{}},
      {"other tag is a format error", kSonBaglamSatiri, son_,
       "v3" + anahtar_t1().imza_dosyasi("t1", kSonBaglamSatiri, son_).substr(2),
       H::ImzaBicimiGecersiz{}},
      {"malformed file with an unknown id", kSonBaglamSatiri, son_,
       anahtar_t1().imza_dosyasi("zz", kSonBaglamSatiri, son_) + "\n", H::ImzaBicimiGecersiz{}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = imza_dogrula(d.baglam, d.belge, d.imza_dosyasi, anahtarlik_);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.hata);
  }
  // The good signature itself passes, so every refusal above is the change it names.
  EXPECT_TRUE(imza_dogrula(kSonBaglamSatiri, son_, deneme::imza_dosyasi_yaz("t1", iyi), anahtarlik_)
                  .has_value());
  EXPECT_EQ(H(H::ImzaGecersiz{}).ileti(), "imza GEÇERSİZ: dosya Tarvosen tarafından yayınlanmamış");
  EXPECT_EQ(H(H::BilinmeyenAnahtar{"zz"}).ileti(), "imza bilinmeyen bir anahtarla atılmış: zz");
}

// The eight encodings of the points of order 1, 2, 4 and 8.
const std::array<std::string_view, 8> kKucukMertebeliler = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
};

// Checks the table itself before other tests lean on it. A point whose order divides 8 becomes the
// identity after three doublings, P to 2P to 4P to 8P.
TEST(KucukMertebeliNoktalar, AreEightDistinctPointsThatEightTimesGiveTheIdentity) {
  const AcikAnahtar birim = anahtar_hex(kKucukMertebeliler[0]);
  for (std::size_t i = 0; i < kKucukMertebeliler.size(); ++i) {
    SCOPED_TRACE(kKucukMertebeliler[i]);
    AcikAnahtar nokta = anahtar_hex(kKucukMertebeliler[i]);
    for (int kez = 0; kez < 3; ++kez) {
      ASSERT_EQ(crypto_core_ed25519_add(nokta.data(), nokta.data(), nokta.data()), 0);
    }
    EXPECT_EQ(nokta, birim);
    // Compares with the earlier entries only, which covers all 28 pairs once.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(kKucukMertebeliler[i], kKucukMertebeliler[j]);
    }
  }
}

// Two messages separate two reasons: "zayıf anahtar" for a proper point of small order, "geçersiz
// nokta" for bytes that are no canonical point. With a small-order key, signatures can be made
// that hold without any secret, so such keys must not enter the ring.
TEST(AnahtarlikKur, RefusesKeysThatAreNoPointOrOfSmallOrder) {
  struct Durum {
    std::string ad;
    std::string_view hex;
    std::string_view ileti;
  };
  std::vector<Durum> durumlar;
  for (const auto hex : kKucukMertebeliler) {
    durumlar.push_back({std::string(hex), hex, "zayıf anahtar"});
  }
  // p is 2^255 - 19, and y must be below it. The encodings of p and p + 1 would reduce to 0 and 1,
  // both belonging to small-order points, yet they are reported as invalid; so the canonical check
  // comes before the small-order check. Where x is 0 there is no second x, and a set sign bit is
  // invalid.
  const std::vector<Durum> digerleri = {
      {"y = 2 has no x", "0200000000000000000000000000000000000000000000000000000000000000",
       "geçersiz nokta"},
      {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "geçersiz nokta"},
      {"y = p + 1 (the identity, not canonical)",
       "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "geçersiz nokta"},
      {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "geçersiz nokta"},
      {"y = 2^255 - 1, sign set",
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "geçersiz nokta"},
      {"identity with the sign bit (x = 0)",
       "0100000000000000000000000000000000000000000000000000000000000080", "geçersiz nokta"},
      {"(0, -1) with the sign bit (x = 0)",
       "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "geçersiz nokta"},
  };
  durumlar.insert(durumlar.end(), digerleri.begin(), digerleri.end());
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const std::vector<AnahtarBaytlari> girdiler = {{"k1", anahtar_hex(d.hex)}};
    const auto sonuc = anahtarlik_kur(girdiler);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), kural("açık anahtar", d.ileti));
  }
}

// Compares the stored affine coordinates with the known base point, so an error in the square root
// or in the choice of sign shows up here and not as a puzzling signature failure.
TEST(AnahtarlikKur, DecompressesThePointAsTheCurveDefinesIt) {
  // The base point: y = 4/5, x even; with the sign bit set the other x.
  const auto taban =
      anahtar_hex("5866666666666666666666666666666666666666666666666666666666666666");
  // The last byte is 0xe6 instead of 0x66: the top bit of the encoding is the sign of x, and y is
  // unchanged.
  const auto ters = anahtar_hex("58666666666666666666666666666666666666666666666666666666666666e6");
  const std::vector<AnahtarBaytlari> girdiler = {{"b1", taban}, {"b2", ters}};
  const auto anahtarlik = anahtarlik_kur(girdiler);
  ASSERT_TRUE(anahtarlik.has_value()) << anahtarlik.error().ileti();
  // The constants are written with the highest byte first, as numbers are usually printed, while
  // the stored coordinates are little-endian.
  auto le = [](std::string_view hex_be) {
    auto b = hex_coz(hex_be);
    std::reverse(b.begin(), b.end());
    std::array<std::uint8_t, 32> a{};
    std::copy(b.begin(), b.end(), a.begin());
    return a;
  };
  const auto y = le("6666666666666666666666666666666666666666666666666666666666666658");
  const auto x = le("216936d3cd6e53fec0a4e231fdd6dc5c692cc7609525a7b2c9562d608f25d51a");
  // x and its negative add up to p; the lowest bytes show it, 0x1a + 0xd3 = 0xed.
  const auto eksi_x = le("5e96c92c3291ac013f5b1dce022923a396d3389f6ada584d36a9d29f70da2ad3");
  const auto g = anahtarlik->girdiler();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].nokta, (EgriNoktasi{x, y}));
  EXPECT_EQ(g[1].nokta, (EgriNoktasi{eksi_x, y}));
  // The encoded key is kept next to the decoded point, because the signature hash takes the
  // encoded bytes.
  EXPECT_EQ(g[0].anahtar, taban);
}

// Entries are checked one after another, and within an entry the order is id, point, then repeat.
// The first fault ends the work, and no partial ring is returned.
TEST(AnahtarlikKur, IdRulesDuplicatesAndOrder) {
  const auto a1 = anahtar_t1().acik();
  const auto a2 = anahtar_t2().acik();
  const auto zayif = anahtar_hex(kKucukMertebeliler[0]);
  const auto kimlik_hatasi = kural("anahtar kimliği", "biçim ^[a-z0-9]{1,8}$ olmalı");
  const auto yineleme = kural("açık anahtar", "kimlik ya da anahtar yineleniyor");
  struct Durum {
    std::string ad;
    std::vector<AnahtarBaytlari> girdiler;
    std::optional<H> hata;
  };
  // "first failure wins" has a repeat in the second entry and a bad id in the third, and the
  // repeat is reported. Repeated ids and repeated keys share one message.
  const std::vector<Durum> durumlar = {
      {"two good keys", {{"t1", a1}, {"t2", a2}}, std::nullopt},
      {"eight-byte id", {{"abcdefg9", a1}}, std::nullopt},
      {"empty list", {}, kural("açık anahtar", "en az bir anahtar gerekli")},
      {"empty id", {{"", a1}}, kimlik_hatasi},
      {"upper-case id", {{"T1", a1}}, kimlik_hatasi},
      {"nine-byte id", {{"abcdefghi", a1}}, kimlik_hatasi},
      {"id with a dash", {{"t-1", a1}}, kimlik_hatasi},
      {"id is checked before the key", {{"T1", zayif}}, kimlik_hatasi},
      {"duplicate id", {{"t1", a1}, {"t1", a2}}, yineleme},
      {"two ids for one key", {{"t1", a1}, {"t2", a1}}, yineleme},
      {"first failure wins", {{"t1", a1}, {"t1", a2}, {"X", a2}}, yineleme},
      {"the id is checked before the repeat", {{"t1", a1}, {"", a1}}, kimlik_hatasi},
      {"the point is checked before the repeat (y = 2)",
       {{"t1", a1},
        {"t1", anahtar_hex("0200000000000000000000000000000000000000000000000000000000000000")}},
       kural("açık anahtar", "geçersiz nokta")},
      {"a later weak key fails the whole ring",
       {{"t1", a1}, {"t2", zayif}},
       kural("açık anahtar", "zayıf anahtar")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = anahtarlik_kur(d.girdiler);
    if (!d.hata) {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
      ASSERT_EQ(sonuc->girdiler().size(), d.girdiler.size());
      for (std::size_t i = 0; i < d.girdiler.size(); ++i) {
        EXPECT_EQ(sonuc->girdiler()[i].kimlik, d.girdiler[i].kimlik);
        EXPECT_EQ(sonuc->girdiler()[i].anahtar, d.girdiler[i].anahtar);
        // bul must return the address of the ring's own entry, not of a copy.
        EXPECT_EQ(sonuc->bul(d.girdiler[i].kimlik), &sonuc->girdiler()[i]);
      }
    } else {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error(), *d.hata);
    }
  }
}

// Builds a key that has a small-order part without being of small order, and a signature that is
// valid for it. The ring must admit such a key: the rule is to refuse small order only, not
// everything outside the prime-order group.
TEST(AnahtarlikKur, AdmitsAMixedOrderKeyThatThenVerifiesAValidSignature) {
  // A = aB + T with T of order 8: not of small order, but outside the prime-order group.
  std::array<std::uint8_t, 64> genis{};
  crypto_hash_sha512(genis.data(), reinterpret_cast<const unsigned char*>("karisik"), 7);
  std::array<std::uint8_t, 32> a{}, ab{};
  // Brings the 64 hash bytes below L, which gives the secret scalar a.
  crypto_core_ed25519_scalar_reduce(a.data(), genis.data());
  // The variant without clamping is needed: clamping would change a before the multiplication, and
  // the S computed later from the plain a would no longer fit the key.
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(ab.data(), a.data()), 0);
  const auto t = anahtar_hex(kKucukMertebeliler[4]);
  AcikAnahtar karisik{};
  ASSERT_EQ(crypto_core_ed25519_add(karisik.data(), ab.data(), t.data()), 0);
  // libsodium's own point check refuses it, which is why admission decodes by hand.
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(karisik.data()), 0);

  // Cofactorless verification holds for such a key when the challenge k is a
  // multiple of 8 (then [k]T vanishes); pick the nonce until it is.
  const std::string belge = "karisik mertebeli anahtarla imzali belge";
  const std::string ileti = std::string(kManifestBaglamSatiri) + belge;
  // Signing is done by hand because the library's signing works from a seed and cannot produce a
  // key with the extra part T.
  Imza imza{};
  bool bulundu = false;
  // About one nonce in eight fits, so 1000 tries practically always suffice; bulundu stops the
  // search at the first hit.
  for (std::uint32_t deneme_no = 0; deneme_no < 1000 && !bulundu; ++deneme_no) {
    std::array<std::uint8_t, 64> tohum{};
    crypto_hash_sha512(tohum.data(), reinterpret_cast<const unsigned char*>(&deneme_no),
                       sizeof deneme_no);
    std::array<std::uint8_t, 32> r{}, rb{}, k{}, s{};
    crypto_core_ed25519_scalar_reduce(r.data(), tohum.data());
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(rb.data(), r.data()), 0);
    crypto_hash_sha512_state durum;
    // The challenge is SHA-512 over R, the encoded key and the message, in this order. The message
    // starts with the context line, as imza_dogrula will put it there.
    crypto_hash_sha512_init(&durum);
    crypto_hash_sha512_update(&durum, rb.data(), rb.size());
    crypto_hash_sha512_update(&durum, karisik.data(), karisik.size());
    crypto_hash_sha512_update(&durum, reinterpret_cast<const unsigned char*>(ileti.data()),
                              ileti.size());
    std::array<std::uint8_t, 64> ozet{};
    crypto_hash_sha512_final(&durum, ozet.data());
    crypto_core_ed25519_scalar_reduce(k.data(), ozet.data());
    // Scalars are little-endian, so the low three bits of the first byte decide: 0x28 is a
    // multiple of 8 and is used, 0x29 is skipped.
    if ((k[0] & 7) != 0) {
      continue;
    }
    // S = k·a + r modulo L. Then S·B equals R + k·(aB), and this equals R + k·A because k·T is the
    // identity.
    crypto_core_ed25519_scalar_mul(s.data(), k.data(), a.data());
    crypto_core_ed25519_scalar_add(s.data(), s.data(), r.data());
    std::copy(rb.begin(), rb.end(), imza.begin());
    std::copy(s.begin(), s.end(), imza.begin() + 32);
    bulundu = true;
  }
  ASSERT_TRUE(bulundu);

  const std::vector<AnahtarBaytlari> girdiler = {{"m8", karisik}};
  const auto anahtarlik = anahtarlik_kur(girdiler);
  ASSERT_TRUE(anahtarlik.has_value()) << anahtarlik.error().ileti();
  const std::string dosya = deneme::imza_dosyasi_yaz("m8", imza);
  const auto sonuc = imza_dogrula(kManifestBaglamSatiri, belge, dosya, *anahtarlik);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, "m8");
  // A changed document gives another challenge, so the signature must fail; acceptance above was
  // not blind.
  EXPECT_FALSE(imza_dogrula(kManifestBaglamSatiri, belge + "!", dosya, *anahtarlik).has_value());
}

// The texts of all keys are decoded in a first pass, and only then do the ring's own rules apply.
// A bad id in the first entry is therefore outranked by a bad key text in the second.
TEST(AnahtarlikYukle, DecodesEveryKeyBeforeLookingAtAnyId) {
  const std::string iyi1 = anahtar_t1().acik_base64();
  const std::string iyi2 = anahtar_t2().acik_base64();
  ASSERT_EQ(iyi1.size(), 44u);
  // 32 bytes end in a group of two bytes: the last character before "=" carries
  // 2 unused bits.
  std::string bitli = iyi1;
  // As in the signature file test, 'B' sets an unused bit at the end, and the strict decoder must
  // refuse it.
  bitli[42] = static_cast<char>(bitli[42] == 'A' ? 'B' : 'A' + 1);
  // 31 and 33 bytes also give 44 characters, so the decoded size has to be checked and not the
  // length of the text.
  const std::array<std::uint8_t, 31> otuz_bir{};
  const std::array<std::uint8_t, 33> otuz_uc{};
  const auto base64_hatasi = kural("açık anahtar", "32 baytlık base64 olmalı");

  struct Durum {
    std::string ad;
    std::vector<std::pair<std::string, std::string>> girdiler;
    std::optional<H> hata;
  };
  const std::vector<Durum> durumlar = {
      {"two good keys", {{"t1", iyi1}, {"t2", iyi2}}, std::nullopt},
      {"43 characters without =", {{"t1", iyi1.substr(0, 43)}}, base64_hatasi},
      {"non-zero unused bits", {{"t1", bitli}}, base64_hatasi},
      {"31 bytes", {{"t1", deneme::base64_yaz(otuz_bir)}}, base64_hatasi},
      {"33 bytes", {{"t1", deneme::base64_yaz(otuz_uc)}}, base64_hatasi},
      {"trailing line feed", {{"t1", iyi1 + "\n"}}, base64_hatasi},
      {"leading blank", {{"t1", " " + iyi1}}, base64_hatasi},
      {"empty text", {{"t1", ""}}, base64_hatasi},
      {"bad id, later bad key: the key text wins", {{"BAD", iyi1}, {"t2", "x"}}, base64_hatasi},
      {"bad id alone", {{"BAD", iyi1}}, kural("anahtar kimliği", "biçim ^[a-z0-9]{1,8}$ olmalı")},
      {"empty list", {}, kural("açık anahtar", "en az bir anahtar gerekli")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::vector<AnahtarMetni> metinler;
    for (const auto& [kimlik, anahtar] : d.girdiler) {
      metinler.push_back({kimlik, anahtar});
    }
    const auto sonuc = anahtarlik_yukle(metinler);
    if (!d.hata) {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
      // The accepted rows are expected to hold t1 and t2 in this order; a new accepted row with
      // other keys would need its own expectation.
      ASSERT_EQ(sonuc->girdiler().size(), 2u);
      EXPECT_EQ(sonuc->girdiler()[0].anahtar, anahtar_t1().acik());
      EXPECT_EQ(sonuc->girdiler()[1].anahtar, anahtar_t2().acik());
    } else {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error(), *d.hata);
    }
  }
  EXPECT_EQ(base64_hatasi.ileti(), "kural dışı alan `açık anahtar`: 32 baytlık base64 olmalı");
}

// Checks the keys compiled into the library: two entries, each with an id of one letter and one
// digit, that pass the ring's admission rules and keep their order.
TEST(GomuluAnahtarlar, FormTheRingAndAreNotTheTestKeys) {
  const auto gomulu = gomulu_anahtarlar();
  for (const auto& g : gomulu) {
    SCOPED_TRACE(g.kimlik);
    ASSERT_EQ(g.kimlik.size(), 2u);
    EXPECT_TRUE(g.kimlik[0] >= 'a' && g.kimlik[0] <= 'z');
    EXPECT_TRUE(g.kimlik[1] >= '0' && g.kimlik[1] <= '9');
    EXPECT_EQ(g.anahtar.size(), 44u);
  }
  const auto anahtarlik = gomulu_anahtarlik();
  ASSERT_TRUE(anahtarlik.has_value()) << anahtarlik.error().ileti();
  ASSERT_EQ(anahtarlik->girdiler().size(), 2u);
  EXPECT_EQ(anahtarlik->girdiler()[0].kimlik, gomulu[0].kimlik);
  EXPECT_EQ(anahtarlik->girdiler()[1].kimlik, gomulu[1].kimlik);
  for (const auto& girdi : anahtarlik->girdiler()) {
    EXPECT_NE(girdi.anahtar, anahtar_t1().acik());
    EXPECT_NE(girdi.anahtar, anahtar_t2().acik());
  }
  // A release signed with a test key never verifies against the built-in ring.
  const std::string belge = "{}";
  for (const auto& g : gomulu) {
    // The file names a built-in id although t1 signed it, so the lookup succeeds and the refusal
    // must come from the signature itself.
    const auto dosya = anahtar_t1().imza_dosyasi(g.kimlik, kSonBaglamSatiri, belge);
    EXPECT_EQ(imza_dogrula(kSonBaglamSatiri, belge, dosya, *anahtarlik).error(),
              H(H::ImzaGecersiz{}));
  }
}

// Runs the published Ed25519 vectors through the same path as real files: a ring of one key per
// group, a signature file built from the raw signature, and imza_dogrula.
TEST(Wycheproof, EveryValidCaseIsAcceptedAndEveryInvalidOneRefused) {
  std::ifstream dosya(std::string(TARVOSEN_TEST_VERI) + "/wycheproof/ed25519_test.json");
  ASSERT_TRUE(dosya.is_open());
  const auto json = nlohmann::json::parse(dosya);
  std::size_t sayi = 0;
  for (const auto& grup : json.at("testGroups")) {
    const std::vector<AnahtarBaytlari> girdiler = {
        {"w", anahtar_hex(grup.at("publicKey").at("pk").get<std::string>())}};
    const auto anahtarlik = anahtarlik_kur(girdiler);
    ASSERT_TRUE(anahtarlik.has_value()) << anahtarlik.error().ileti();
    for (const auto& durum : grup.at("tests")) {
      ++sayi;
      const auto no = durum.at("tcId").get<int>();
      SCOPED_TRACE(fmt::format("tcId {}: {}", no, durum.at("comment").get<std::string>()));
      const auto imza = hex_coz(durum.at("sig").get<std::string>());
      const auto ileti = baytlar_metin(hex_coz(durum.at("msg").get<std::string>()));
      // The empty context line leaves the message as the vector gives it; a context would make the
      // valid cases fail.
      const auto sonuc = imza_dogrula("", ileti, deneme::imza_dosyasi_yaz("w", imza), *anahtarlik);
      const auto beklenen = durum.at("result").get<std::string>();
      // A third kind of result would have no defined expectation here, so it stops the test
      // instead of being counted as a refusal.
      ASSERT_TRUE(beklenen == "valid" || beklenen == "invalid") << beklenen;
      if (beklenen == "valid") {
        EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
      } else {
        ASSERT_FALSE(sonuc.has_value());
        // A signature that is not 64 bytes long already fails as a file format, before any curve
        // arithmetic; the others must fail as signatures.
        if (imza.size() != kImzaBoyutu) {
          EXPECT_EQ(sonuc.error(), H(H::ImzaBicimiGecersiz{}));
        } else {
          EXPECT_EQ(sonuc.error(), H(H::ImzaGecersiz{}));
        }
      }
    }
  }
  // Guards against groups or cases being passed over: the count must equal the one the vector file
  // states about itself.
  EXPECT_EQ(sayi, json.at("numberOfTests").get<std::size_t>());
}

}  // namespace
}  // namespace dogrula
