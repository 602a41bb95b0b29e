/*
 * Checks how options.txt text is validated, read, merged with a preset and compared with one.
 * secenekleri_dogrula turns a preset into ordered entries or a Manifest error,
 * options_txt_birlestir puts a preset into existing bytes, options_txt_oku takes the raw values
 * out again and secenekler_tutuyor_mu judges them against the preset. The last test closes that
 * circle: merged bytes must read back as a match and must not change in a second merge. The tests
 * work on strings in memory and share on_ayar(), so a change to it also changes the expected bytes
 * of the merge table.
 */
#include "tarvosen/cekirdek/secenek_dosyasi.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// One value of each kind the matcher tells apart: a choice, an integer, a truth value and a
// decimal, with maxFps as a second integer. The keys stand in whitelist order, which is also the
// order in which a merge appends them.
dogrula::AyarSeti on_ayar() {
  return dogrula::AyarSeti{.options = {{"graphicsPreset", "custom"},
                                       {"renderDistance", 8},
                                       {"ao", true},
                                       {"entityDistanceScaling", 1.25},
                                       {"maxFps", 120}},
                           .sodiumExtra = {}};
}

CekirdekHatasi manifest_hatasi(std::string metin) {
  return CekirdekHatasi::Manifest{std::move(metin)};
}

TEST(SecenekDosyasi, EntriesComeInWhitelistOrderAndRefusalsNameTheRule) {
  const auto girdiler = setler::secenekleri_dogrula(on_ayar().options).value();
  std::vector<std::string_view> anahtarlar;
  for (const auto& girdi : girdiler) anahtarlar.push_back(girdi.anahtar);
  EXPECT_EQ(anahtarlar, (std::vector<std::string_view>{"graphicsPreset", "renderDistance", "ao",
                                                       "entityDistanceScaling", "maxFps"}));
  EXPECT_EQ(girdiler[1].deger, dogrula::SecenekDegeri{dogrula::SecenekDegeri::Tamsayi{8}});

  // The key check runs over every key before any value is looked at.
  EXPECT_EQ(setler::secenekleri_dogrula({{"renderDistance", 99}, {"zoom", 1}, {"fov", 1}}).error(),
            manifest_hatasi("`fov` ayar beyaz listesinde değil"));
  // Both values are bad: 99 is outside 2–16 and 125 is no multiple of ten. The error names
  // renderDistance because values are checked in whitelist order; an alphabetical walk would have
  // met maxFps first.
  EXPECT_EQ(setler::secenekleri_dogrula({{"renderDistance", 99}, {"maxFps", 125}}).error(),
            manifest_hatasi("`renderDistance` 2–16 arasında tamsayı olmalı"));
  EXPECT_TRUE(setler::secenekleri_dogrula({}).value().empty());
}

TEST(SecenekDosyasi, ReadingKeepsWhitelistedRawValuesAndTheLastOfTwoLines) {
  // The version key is not whitelisted and is dropped, the spaces round 12 stay, and the second
  // maxFps replaces 60. Lines that give no whitelisted key vanish without an error.
  const std::string baytlar =
      "version:3955\r\n"
      "renderDistance: 12 \r\n"
      "maxFps:60\n"
      "maxFps:120\r\r\n"  // only one carriage return belongs to the ending
      "renderClouds:\"fa\xffst\"\n"
      "ao\n"                 // no colon
      "graphicsPreset :x\n"  // the key is "graphicsPreset "
      "particles:1:2\n"      // the value is everything after the first colon
      "\xff\xfe:1\n"         // a key that is not UTF-8
      "entityShadows:true";  // no final line feed
  // A bad byte is treated by where it stands: in a value it becomes U+FFFD and the entry stays, in
  // a key it costs the whole line. The quotes of renderClouds are kept, since the comparison deals
  // with them later.
  const setler::OkunanSecenekler beklenen{{"renderDistance", " 12 "},
                                          {"maxFps", "120\r"},
                                          {"renderClouds", "\"fa\uFFFDst\""},
                                          {"particles", "1:2"},
                                          {"entityShadows", "true"}};
  EXPECT_EQ(setler::options_txt_oku(baytlar), beklenen);
  EXPECT_TRUE(setler::options_txt_oku("").empty());
}

// The field ad becomes part of the gtest name, so it may hold just letters, digits and underscores
// and must be unique. An eski without a value means that no file exists, which is not the same as
// an empty one: the header is written in the first case alone.
struct BirlesimDurumu {
  std::string ad;
  std::optional<std::string> eski;
  std::string beklenen;
};

class Birlesim : public testing::TestWithParam<BirlesimDurumu> {};

TEST_P(Birlesim, GivesTheseBytes) {
  const auto& d = GetParam();
  const auto sonuc = setler::options_txt_birlestir(
      d.eski ? std::optional<std::string_view>(*d.eski) : std::nullopt, on_ayar(), 3955);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, d.beklenen);
}

// Lines already present keep their place and ending, and a preset key gets its new value there;
// keys not met are appended in whitelist order. Appended lines, and a last line without an ending,
// take CR LF if the old text has one CR LF anywhere, else LF. In the last row ao:false becomes
// ao:true, the lone carriage return stays in front of the added LF, and the appended lines get
// plain LF.
INSTANTIATE_TEST_SUITE_P(
    SecenekDosyasi, Birlesim,
    testing::Values(
        BirlesimDurumu{"MissingFileGetsTheHeader", std::nullopt,
                       "version:3955\nlang:tr_tr\nguiScale:3\nonboardAccessibility:false\n"
                       "graphicsPreset:\"custom\"\nrenderDistance:8\nao:true\n"
                       "entityDistanceScaling:1.25\nmaxFps:120\n"},
        BirlesimDurumu{"EmptyFileGetsOnlyThePreset", "",
                       "graphicsPreset:\"custom\"\nrenderDistance:8\nao:true\n"
                       "entityDistanceScaling:1.25\nmaxFps:120\n"},
        BirlesimDurumu{"CrlfEverywhere", "version:3955\r\nrenderDistance:12\r\nlang:tr_tr\r\n",
                       "version:3955\r\nrenderDistance:8\r\nlang:tr_tr\r\n"
                       "graphicsPreset:\"custom\"\r\nao:true\r\n"
                       "entityDistanceScaling:1.25\r\nmaxFps:120\r\n"},
        BirlesimDurumu{"OneCrlfLineDecidesAppendedEndings",
                       "version:3955\nao:false\nlang:tr_tr\r\nfov:0.5\n",
                       "version:3955\nao:true\nlang:tr_tr\r\nfov:0.5\n"
                       "graphicsPreset:\"custom\"\r\nrenderDistance:8\r\n"
                       "entityDistanceScaling:1.25\r\nmaxFps:120\r\n"},
        BirlesimDurumu{"LastLineWithoutEndingGetsTheDetectedOne", "version:3955\r\nfov:0.5",
                       "version:3955\r\nfov:0.5\r\n"
                       "graphicsPreset:\"custom\"\r\nrenderDistance:8\r\nao:true\r\n"
                       "entityDistanceScaling:1.25\r\nmaxFps:120\r\n"},
        BirlesimDurumu{"ReplacedLastLineWithoutEnding",
                       "graphicsPreset:\"custom\"\nrenderDistance:8\nao:true\n"
                       "entityDistanceScaling:1\nmaxFps:60",
                       "graphicsPreset:\"custom\"\nrenderDistance:8\nao:true\n"
                       "entityDistanceScaling:1.25\nmaxFps:120\n"},
        BirlesimDurumu{"AKeyTwiceIsReplacedTwiceAndNotAppended",
                       "renderDistance:12\nfov:0.5\nrenderDistance:4\r\n",
                       "renderDistance:8\nfov:0.5\nrenderDistance:8\r\n"
                       "graphicsPreset:\"custom\"\r\nao:true\r\n"
                       "entityDistanceScaling:1.25\r\nmaxFps:120\r\n"},
        BirlesimDurumu{"ASpaceBeforeTheColonIsAnotherKey", "renderDistance :12\n",
                       "renderDistance :12\ngraphicsPreset:\"custom\"\nrenderDistance:8\n"
                       "ao:true\nentityDistanceScaling:1.25\nmaxFps:120\n"},
        BirlesimDurumu{"ForeignAndNonUtf8LinesKeepTheirBytes",
                       "key_key.forward:key.keyboard.w\n\xff\xfe\r\n:\n\n\r\nlang:\xc3(\n"
                       "ao:\xff\n",
                       "key_key.forward:key.keyboard.w\n\xff\xfe\r\n:\n\n\r\nlang:\xc3(\n"
                       "ao:true\ngraphicsPreset:\"custom\"\r\nrenderDistance:8\r\n"
                       "entityDistanceScaling:1.25\r\nmaxFps:120\r\n"},
        BirlesimDurumu{"ABareCarriageReturnIsNoLineEnding", "ao:false\r",
                       "ao:true\r\ngraphicsPreset:\"custom\"\nrenderDistance:8\n"
                       "entityDistanceScaling:1.25\nmaxFps:120\n"}),
    [](const testing::TestParamInfo<BirlesimDurumu>& bilgi) { return bilgi.param.ad; });

TEST(SecenekDosyasi, MergeRefusesABadPresetAndWritesAnEmptyOneAsTheOldText) {
  dogrula::AyarSeti kotu = on_ayar();
  kotu.options["renderClouds"] = "fancy";
  EXPECT_EQ(setler::options_txt_birlestir("ao:false\n", kotu, 1).error(),
            manifest_hatasi("`renderClouds` için `fancy` geçerli bir seçenek değil"));

  // An empty preset keeps the text, but the last line still gets an ending: the first line ends in
  // CR LF, so fov:1 does too. The version number 1 leaves no trace, because the header is for an
  // absent file.
  const std::string eski = "ao:false\r\nfov:1";
  EXPECT_EQ(setler::options_txt_birlestir(eski, {}, 1).value(), "ao:false\r\nfov:1\r\n");
}

struct EslesmeDurumu {
  std::string ad;
  std::string anahtar;
  json deger;
  std::string saklanan;
  bool tutuyor;
};

TEST(SecenekDosyasi, StoredTextsMatchByKind) {
  // The kind of the key decides how texts compare. Integers compare as numbers, so 1.2e2 equals
  // 120; choices match bare or in a full pair of quotes; truth values need the exact lower-case
  // word. Decimals have a tolerance: 1.2500009 is off by 0.0000009 and passes, 1.2500011 is off by
  // 0.0000011 and fails.
  const std::vector<EslesmeDurumu> durumlar{
      {"integer", "maxFps", 120, "120", true},
      {"integer as decimal", "maxFps", 120, "120.0", true},
      {"integer padded", "maxFps", 120, " 120 ", true},
      {"integer with plus", "maxFps", 120, "+120", true},
      {"integer in exponent form", "maxFps", 120, "1.2e2", true},
      {"integer, another", "maxFps", 120, "130", false},
      {"integer, fraction", "maxFps", 120, "120.5", false},
      {"integer, two signs", "maxFps", 120, "+-120", false},
      {"integer, text", "maxFps", 120, "\"120\"", false},
      {"integer, empty", "maxFps", 120, "", false},
      {"choice quoted", "graphicsPreset", "custom", "\"custom\"", true},
      {"choice bare", "graphicsPreset", "custom", "custom", true},
      {"choice one quote", "graphicsPreset", "custom", "\"custom", false},
      {"choice other case", "graphicsPreset", "custom", "Custom", false},
      {"choice quotes only", "renderClouds", "fast", "\"", false},
      {"truth value", "ao", true, "true", true},
      {"truth value capitalised", "ao", true, "True", false},
      {"truth value, other", "ao", true, "false", false},
      {"decimal exact", "entityDistanceScaling", 1.25, "1.25", true},
      {"decimal within 1e-6", "entityDistanceScaling", 1.25, "1.2500009", true},
      {"decimal beyond 1e-6", "entityDistanceScaling", 1.25, "1.2500011", false},
      {"decimal from an integer text", "entityDistanceScaling", 2, "2", true},
      {"decimal, not a number", "entityDistanceScaling", 1.25, "nan", false},
      {"decimal, unreadable", "entityDistanceScaling", 1.25, "1,25", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const dogrula::SecenekHaritasi options{{"graphicsPreset", "custom"}, {d.anahtar, d.deger}};
    setler::OkunanSecenekler okunan{{d.anahtar, d.saklanan}};
    // emplace keeps an entry that is already there, so in the rows about graphicsPreset the text
    // under test survives. In the other rows this entry agrees with the preset, and the row's own
    // key decides.
    okunan.emplace("graphicsPreset", "custom");
    EXPECT_EQ(setler::secenekler_tutuyor_mu(okunan, options), d.tutuyor);
  }
}

TEST(SecenekDosyasi, MatchNeedsEveryKeyAndAValidPreset) {
  const auto okunan = setler::options_txt_oku(
      "graphicsPreset:\"custom\"\nrenderDistance:8\nao:true\nentityDistanceScaling:1.25\n"
      "maxFps:120\nfov:0.5\n");
  EXPECT_TRUE(setler::secenekler_tutuyor_mu(okunan, on_ayar().options));
  EXPECT_TRUE(setler::secenekler_tutuyor_mu({}, {}));

  auto fazla = on_ayar().options;
  fazla["particles"] = 1;
  EXPECT_FALSE(setler::secenekler_tutuyor_mu(okunan, fazla));

  auto kotu = on_ayar().options;
  kotu["renderDistance"] = 40;
  setler::OkunanSecenekler kotuya_uyan = okunan;
  // Text and preset now agree on 40, yet the answer must be no: 40 is outside 2–16, and an invalid
  // preset is no match even then.
  kotuya_uyan["renderDistance"] = "40";
  EXPECT_FALSE(setler::secenekler_tutuyor_mu(kotuya_uyan, kotu));
}

TEST(SecenekDosyasi, AMergedFileMatchesItsPresetWhateverItHeldBefore) {
  for (const std::optional<std::string>& eski :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("maxFps:60\r\nao:false\r\nrenderDistance :2\r\n\xff:")}) {
    const auto yeni = setler::options_txt_birlestir(eski, on_ayar(), 3955).value();
    EXPECT_TRUE(setler::secenekler_tutuyor_mu(setler::options_txt_oku(yeni), on_ayar().options))
        << yeni;
    // Without this, applying the same preset again would keep changing the file.
    EXPECT_EQ(setler::options_txt_birlestir(yeni, on_ayar(), 3955).value(), yeni);
  }
}

}  // namespace
