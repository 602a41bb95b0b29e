#include "tarvosen/cekirdek/win.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/sahte_sistem.hpp"
#include "destek/sistem_defteri.hpp"

namespace {

using testing::ElementsAre;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr std::string_view kAnahtar = "Software\\Tarvosen";

using destek::DefterOrtami;

// Owns the registry by value, so the reference from defter() is valid for as long as the
// environment lives.
struct SahteOrtam final : DefterOrtami {
  destek::SahteKayitDefteri sahte;
  [[nodiscard]] const win::KayitDefteri& defter() const override { return sahte; }
};

// Carries a factory rather than a ready registry: gtest creates the parameters once and shares
// them among tests, while each test needs its own environment. The name becomes the suffix of the
// test name, so it must be unique and made of letters, digits or underscores.
struct DefterTuru {
  std::string ad;
  std::function<std::unique_ptr<DefterOrtami>()> olustur;
};

std::string hata_metni(const hata::GcHatasi& hata) { return hata.metin(); }

// A read as one text to compare: the value, "<yok>" for none, "<hata: ...>" for an error.
std::string okunan(const win::GcSonucu<std::optional<std::string>>& sonuc) {
  if (!sonuc) {
    return "<hata: " + sonuc.error().metin() + ">";
  }
  // The outer result says whether the call worked, the inner optional whether the value exists. A
  // stored empty text comes back as "" and so stays distinct from "<yok>".
  return sonuc->value_or("<yok>");
}

// The rules every registry keeps, whatever stands behind it.
class KayitDefteriSozlesmesi : public testing::TestWithParam<DefterTuru> {
 protected:
  // The tests count on finding no values under their keys, so a factory must deliver an
  // environment that starts empty.
  void SetUp() override { ortam_ = GetParam().olustur(); }
  [[nodiscard]] const win::KayitDefteri& defter() const { return ortam_->defter(); }

 private:
  std::unique_ptr<DefterOrtami> ortam_;
};

TEST_P(KayitDefteriSozlesmesi, MissingKeyOrValueIsAbsenceNotAnError) {
  // Nothing has been written yet, so this read meets a missing key; the read after the write of
  // "Baska" meets an existing key without the value.
  auto oku = defter().deger_oku(kAnahtar, "OyunKlasoru");
  ASSERT_TRUE(oku.has_value()) << hata_metni(oku.error());
  EXPECT_EQ(*oku, std::nullopt);
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_TRUE(liste->empty());

  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Baska", "x").has_value());
  oku = defter().deger_oku(kAnahtar, "OyunKlasoru");
  ASSERT_TRUE(oku.has_value());
  EXPECT_EQ(*oku, std::nullopt);

  // Deleting what is not there succeeds, under a missing key too; the key stays.
  EXPECT_TRUE(defter().deger_sil(kAnahtar, "OyunKlasoru").has_value());
  EXPECT_TRUE(defter().deger_sil("Software\\Yok", "OyunKlasoru").has_value());
  EXPECT_TRUE(defter().deger_sil(kAnahtar, "Baska").has_value());
  oku = defter().deger_oku(kAnahtar, "Baska");
  ASSERT_TRUE(oku.has_value());
  EXPECT_EQ(*oku, std::nullopt);
}

TEST_P(KayitDefteriSozlesmesi, WrittenTextReadsBackAndAnEmptyValueIsEmptyText) {
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "D:\\Oyunlar\\Tarvosen").has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Bos", "").has_value());
  // The name as well as the data is non-ASCII, so both must survive the conversion, including a
  // character that takes a surrogate pair.
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Türkçe", "çğıöşü İ 😀").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "D:\\Oyunlar\\Tarvosen");
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Bos")), "");
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Türkçe")), "çğıöşü İ 😀");

  // A second write replaces the text.
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "E:\\Tarvosen").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "E:\\Tarvosen");
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  // Listing order is not part of the rules, hence the unordered match.
  EXPECT_THAT(*liste, UnorderedElementsAre(Pair("OyunKlasoru", "E:\\Tarvosen"), Pair("Bos", ""),
                                           Pair("Türkçe", "çğıöşü İ 😀")));

  ASSERT_TRUE(defter().deger_sil(kAnahtar, "Bos").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Bos")), "<yok>");
}

TEST_P(KayitDefteriSozlesmesi, NamesAndKeyPathsIgnoreLetterCase) {
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "a").has_value());
  EXPECT_EQ(okunan(defter().deger_oku("SOFTWARE\\tarvosen", "oyunklasoru")), "a");

  // Writing under another spelling replaces the one value rather than adding one.
  ASSERT_TRUE(defter().deger_yaz("software\\TARVOSEN", "OYUNKLASORU", "b").has_value());
  // Folding only A to Z would pass the checks above but miss this name.
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "ĞÜŞ", "c").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "ğüş")), "c");
  auto liste = defter().degerleri_listele("Software\\TarVosen");
  ASSERT_TRUE(liste.has_value());
  // Two values: the one rewritten as OYUNKLASORU and "ĞÜŞ". Case-sensitive names would give three.
  // The names themselves are not compared, so the spelling kept after a rewrite is left open.
  ASSERT_EQ(liste->size(), 2u);
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "b");

  ASSERT_TRUE(defter().deger_sil(kAnahtar, "oYUNkLASORU").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "<yok>");
}

TEST_P(KayitDefteriSozlesmesi, NulIsRefusedInEveryTextBeforeAnythingChanges) {
  using namespace std::string_literals;
  // The s suffix keeps all three characters. Built from a plain literal, the string would end at
  // the NUL and hold just "a", which has nothing to refuse.
  const std::string nullu = "a\0b"s;
  const std::string nul_metni(win::kNulVar);
  // Generic because writes, reads and lists return different result types. A call that wrongly
  // succeeds yields "başarı", which then shows up in the failed comparison.
  auto metni = [](const auto& sonuc) {
    return sonuc ? std::string("başarı") : sonuc.error().metin();
  };

  EXPECT_EQ(metni(defter().deger_yaz(nullu, "ad", "x")), nul_metni);
  EXPECT_EQ(metni(defter().deger_yaz(kAnahtar, nullu, "x")), nul_metni);
  EXPECT_EQ(metni(defter().deger_yaz(kAnahtar, "ad", nullu)), nul_metni);
  EXPECT_EQ(metni(defter().deger_oku(nullu, "ad")), nul_metni);
  EXPECT_EQ(metni(defter().deger_oku(kAnahtar, nullu)), nul_metni);
  EXPECT_EQ(metni(defter().deger_sil(nullu, "ad")), nul_metni);
  EXPECT_EQ(metni(defter().deger_sil(kAnahtar, nullu)), nul_metni);
  EXPECT_EQ(metni(defter().degerleri_listele(nullu)), nul_metni);

  // A write that cut its text at the NUL, or stored the value before checking it, would leave an
  // entry here.
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_TRUE(liste->empty());
}

TEST_P(KayitDefteriSozlesmesi, DataOfFourKibibytesWithItsTerminatorReadsAndTwoBytesMoreDoNot) {
  // 2047 units and the terminator are 4096 bytes; a character above U+FFFF counts two.
  const std::string tam(2047, 'a');
  const std::string uzun(2048, 'a');
  std::string cift;
  // 1023 pairs are 2046 units; the "b" makes 2047, and the terminator brings the data to exactly
  // 4096 bytes. Adding "c" later gives 4098. Counting characters instead of units would let that
  // longer text through, and counting UTF-8 bytes as units would refuse the shorter one.
  for (int i = 0; i < 1023; ++i) {
    cift += "😀";
  }
  cift += "b";
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Tam", tam).has_value());
  // The limit applies on reading: the overlong write itself succeeds.
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Uzun", uzun).has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Cift", cift).has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "CiftUzun", cift + "c").has_value());

  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Tam")), tam);
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Cift")), cift);
  // An overlong value gives an error rather than a shortened text, while the listing below leaves
  // it out and still succeeds.
  for (const char* ad : {"Uzun", "CiftUzun"}) {
    auto oku = defter().deger_oku(kAnahtar, ad);
    ASSERT_FALSE(oku.has_value()) << ad;
    EXPECT_EQ(oku.error().metin(), win::kDegerBeklenendenUzun);
  }
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_THAT(*liste, UnorderedElementsAre(Pair("Tam", tam), Pair("Cift", cift)));
}

TEST_P(KayitDefteriSozlesmesi, KeysAreSeparate) {
  ASSERT_TRUE(defter().deger_yaz("Software\\A", "ad", "1").has_value());
  ASSERT_TRUE(defter().deger_yaz("Software\\B", "ad", "2").has_value());
  EXPECT_EQ(okunan(defter().deger_oku("Software\\A", "ad")), "1");
  EXPECT_EQ(okunan(defter().deger_oku("Software\\B", "ad")), "2");
  // Both keys hold the same value name, so a delete that ignored the key would also empty the
  // second one.
  ASSERT_TRUE(defter().deger_sil("Software\\A", "ad").has_value());
  auto b = defter().degerleri_listele("Software\\B");
  ASSERT_TRUE(b.has_value());
  EXPECT_THAT(*b, ElementsAre(Pair("ad", "2")));
}

// The stand-in, and this system's own registry kept apart from the user's values.
INSTANTIATE_TEST_SUITE_P(Tum, KayitDefteriSozlesmesi,
                         testing::Values(DefterTuru{"Sahte",
                                                    [] { return std::make_unique<SahteOrtam>(); }},
                                         DefterTuru{"Sistem", &destek::sistem_defteri_ortami}),
                         [](const auto& bilgi) { return bilgi.param.ad; });

TEST(SahteKayitDefteri, ValuesOfAnotherTypeOrBadDataAreRefusedOnReadAndSkippedInTheList) {
  destek::SahteKayitDefteri defter;
  defter.metin_disi_koy(kAnahtar, "Genis");
  defter.bozuk_koy(kAnahtar, "Bozuk");
  ASSERT_TRUE(defter.deger_yaz(kAnahtar, "Iyi", "x").has_value());
  // The lower-case spelling shows that planted values follow the same case rule as written ones.
  auto genis = defter.deger_oku(kAnahtar, "genis");
  ASSERT_FALSE(genis.has_value());
  EXPECT_EQ(genis.error().metin(), win::kDegerMetinDegil);
  auto bozuk = defter.deger_oku(kAnahtar, "Bozuk");
  ASSERT_FALSE(bozuk.has_value());
  EXPECT_EQ(bozuk.error().metin(), win::kDegerUtf16Degil);
  EXPECT_THAT(*defter.degerleri_listele(kAnahtar), ElementsAre(Pair("Iyi", "x")));
}

TEST(SahteKayitDefteri, AnInjectedErrorIsTheResultAndChangesNothing) {
  destek::SahteKayitDefteri defter;
  const auto kod = hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
  // The hook sees the operation, key and name; an error it returns becomes the call's result, and
  // nullopt lets the call proceed. It holds kod by reference, so kod must outlive every call made
  // through it.
  defter.enjektor_kur([&](destek::KayitIslemi islem, std::string_view,
                          std::string_view ad) -> std::optional<hata::GcHatasi> {
    if (islem == destek::KayitIslemi::Yaz && ad == "Kilitli") {
      return kod;
    }
    return std::nullopt;
  });
  auto yaz = defter.deger_yaz(kAnahtar, "Kilitli", "x");
  ASSERT_FALSE(yaz.has_value());
  EXPECT_EQ(yaz.error(), kod);
  // The hook matches writes alone, so this read goes through and shows that the refused text was
  // not stored.
  EXPECT_EQ(okunan(defter.deger_oku(kAnahtar, "Kilitli")), "<yok>");
  EXPECT_TRUE(defter.deger_yaz(kAnahtar, "Acik", "x").has_value());
  // Only the "Acik" write counts as a change; neither the refused write nor the read does.
  EXPECT_EQ(defter.degisiklik_sayisi(), 1u);
}

TEST(KayitDefteriDenetimi, DataBytesCountUtf16UnitsAndTheTerminator) {
  EXPECT_EQ(win::reg_sz_baytlari(""), 2u);
  // One unit for "a", two for the emoji, one for "ç" and one for the terminator: five units of two
  // bytes.
  EXPECT_EQ(win::reg_sz_baytlari("a😀ç"), 10u);
}

TEST(KayitDefteriDenetimi, TextGoesToWindowsWithItsTerminatorAndNeverWithAnInnerNul) {
  using namespace std::string_literals;
  // The terminator is part of the returned string's length, so the expected value lists it as an
  // element of its own.
  EXPECT_EQ(win::genis_metin("a😀ç"), (std::u16string{u'a', 0xD83D, 0xDE00, u'ç', u'\0'}));
  EXPECT_EQ(win::genis_metin(""), std::u16string(1, u'\0'));
  const auto nul = win::genis_metin("a\0b"s);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().metin(), win::kNulVar);
  // The explicit length keeps the inner NUL in the view; built from the pointer alone, it would
  // end after "a".
  EXPECT_TRUE(win::nul_var_mi(std::u16string_view(u"a\0b", 3)));
  EXPECT_FALSE(win::nul_var_mi(std::u16string_view(u"ab")));
}

// Units are stored low byte first, so 0x3D, 0xD8 is the unit 0xD83D. The text is cut at the first
// NUL unit before decoding, which is why a stray surrogate matters ahead of it and not behind it.
TEST(KayitDefteriDenetimi, RegistryDataIsWholeUnitsUpToTheFirstNulDecodedStrictly) {
  struct Durum {
    std::vector<unsigned char> baytlar;
    std::optional<std::string> metin;  // none: refused as not UTF-16
  };
  const Durum durumlar[] = {
      {{'a', 0, 0xE7, 0, 0, 0}, "aç"},
      {{'a', 0, 'b', 0}, "ab"},                    // no terminator stored
      {{'a', 0, 0, 0, 'b', 0}, "a"},               // the text ends at the first NUL
      {{'a', 0, 'b'}, "a"},                        // a final odd byte is ignored
      {{}, ""},                                    // empty data: an empty text
      {{0x3D, 0xD8, 0x00, 0xDE, 0, 0}, "😀"},       // a surrogate pair
      {{'a', 0, 0x3D, 0xD8, 0, 0}, std::nullopt},  // a high surrogate alone
      {{0x00, 0xDE, 'a', 0}, std::nullopt},        // a low surrogate alone
      {{0x00, 0xDE, 0, 0, 'a', 0}, std::nullopt},  // before the NUL counts
      {{'a', 0, 0, 0, 0x00, 0xDE}, "a"},           // after it, nothing is read
  };
  for (const auto& d : durumlar) {
    // All cases share the same assertions, so the bytes in the trace tell which one failed.
    SCOPED_TRACE(testing::PrintToString(d.baytlar));
    const auto sonuc = win::reg_sz_coz(std::as_bytes(std::span(d.baytlar)));
    if (d.metin) {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().metin();
      EXPECT_EQ(*sonuc, *d.metin);
    } else {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error().metin(), win::kDegerUtf16Degil);
    }
  }
}

}  // namespace
