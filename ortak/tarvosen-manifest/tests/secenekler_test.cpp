/*
 * Pins the option whitelists, the checks on single values and whole presets, and the text form of
 * accepted values, using GoogleTest. A key and its JSON value go through `secenek_dogrula`, which
 * yields either a typed `SecenekDegeri` or an error message; `deger_metne_cevir` then turns the
 * typed value into text. `ayar_seti_dogrula` covers a whole preset and returns its first message,
 * or nothing when it passes. The tests share no state and can run in any order. Keys, bounds and
 * messages are written out again here, so changing one means changing its expected copy too.
 */
#include "tarvosen/manifest/secenekler.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dogrula {
namespace {

using nlohmann::json;
using D = SecenekDegeri;

// Compares the table row by row with a hand-written copy, so a reordered row fails as surely as a
// changed bound.
TEST(SecenekBeyazListesi, HoldsItsRowsInWritingOrder) {
  // The published table: every key with its rule and bounds, in the writing order.
  using K = SecenekKurali;
  static constexpr std::array<std::string_view, 1> kOzel{"custom"};
  static constexpr std::array<std::string_view, 3> kBulutlar{"false", "fast", "true"};
  const SecenekSatiri beklenen[] = {
      {"graphicsPreset", {K::Secim{kOzel}}},
      {"renderDistance", {K::Tamsayi{2, 16}}},
      {"ao", {K::Mantiksal{}}},
      {"renderClouds", {K::Secim{kBulutlar}}},
      {"particles", {K::Tamsayi{0, 2}}},
      {"entityDistanceScaling", {K::Ondalik{0.5, 5.0}}},
      {"entityShadows", {K::Mantiksal{}}},
      {"biomeBlendRadius", {K::Tamsayi{0, 7}}},
      {"mipmapLevels", {K::Tamsayi{0, 4}}},
      {"maxFps", {K::Tamsayi{10, 260}}},
      {"enableVsync", {K::Mantiksal{}}},
      {"cutoutLeaves", {K::Mantiksal{}}},
      {"improvedTransparency", {K::Mantiksal{}}},
      {"textureFiltering", {K::Tamsayi{0, 2}}},
      {"cloudRange", {K::Tamsayi{2, 128}}},
  };
  // Must stop the test on a mismatch: the loop below indexes both tables with the same `i`, and a
  // shorter whitelist would be read past its end.
  ASSERT_EQ(SECENEK_BEYAZ_LISTESI.size(), std::size(beklenen));
  for (std::size_t i = 0; i < std::size(beklenen); ++i) {
    SCOPED_TRACE(beklenen[i].anahtar);
    EXPECT_EQ(SECENEK_BEYAZ_LISTESI[i].anahtar, beklenen[i].anahtar);
    EXPECT_EQ(SECENEK_BEYAZ_LISTESI[i].kural, beklenen[i].kural);
    // Looking the key up by name must give the same rule as reading the row by position.
    EXPECT_EQ(secenek_kurali_bul(beklenen[i].anahtar), beklenen[i].kural);
  }
  // Every Sodium Extra key, group by group, and no other.
  const std::string_view sodium[] = {
      "detail_settings.sky",
      "detail_settings.sun",
      "detail_settings.moon",
      "detail_settings.stars",
      "animation_settings.lava",
      "animation_settings.fire",
      "animation_settings.water",
      "animation_settings.portal",
      "animation_settings.block_animations",
      "particle_settings.rain_splash",
      "particle_settings.block_break",
      "particle_settings.block_breaking",
  };
  // The size check closes the gap the loop leaves: twelve distinct keys that all pass, against a
  // list of twelve entries, leave no room for an extra or repeated one.
  EXPECT_EQ(SODIUM_EXTRA_BEYAZ_LISTESI.size(), std::size(sodium));
  for (const auto anahtar : sodium) {
    SCOPED_TRACE(anahtar);
    // Options stay empty, so the demand for `graphicsPreset` does not arise and the result depends
    // on the Sodium Extra key alone.
    AyarSeti set;
    set.sodiumExtra[std::string(anahtar)] = true;
    EXPECT_EQ(ayar_seti_dogrula(set), std::nullopt);
  }
  // Lookup is exact: a different case, an unlisted key and an empty key all find nothing.
  EXPECT_FALSE(secenek_kurali_bul("AO"));
  EXPECT_FALSE(secenek_kurali_bul("fov"));
  EXPECT_FALSE(secenek_kurali_bul(""));
}

TEST(SecenekDogrula, AcceptsOrRefusesEachValueWithItsMessage) {
  struct Durum {
    std::string_view anahtar;
    json deger;
    std::optional<D> beklenen;  // none: refused with `ileti`
    std::string_view ileti;
  };
  // One message covers both the range and the step: 255 lies within 10–260 but is no multiple of
  // 10, while 270 is a multiple but too large. The text is compared exactly, dash and backticks
  // included.
  const std::string tamsayi_fps = "`maxFps` 10–260 arasında, 10'un katı tamsayı olmalı";
  const std::string mesafe = "`renderDistance` 2–16 arasında tamsayı olmalı";
  const std::string olcek = "`entityDistanceScaling` 0.5–5 arasında, 0,25'in katı olmalı";
  // For integer rules the JSON kind matters: 60.0 and 1e1 are refused though whole and in range,
  // and with the range message; strings, null and booleans get the wrong-type message. The 64-bit
  // extremes must be refused, not wrapped into range. The decimal rule does take integers, so 1
  // becomes 1.0. There, 1.1 fails the step (1.1 / 0.25 = 4.4), while 5.25 and 0.25 fit the step
  // but fall outside 0.5–5.
  const Durum durumlar[] = {
      {"graphicsPreset", "custom", D{D::Secim{"custom"}}, ""},
      {"graphicsPreset", "fancy", {}, "`graphicsPreset` için `fancy` geçerli bir seçenek değil"},
      {"graphicsPreset", "Custom", {}, "`graphicsPreset` için `Custom` geçerli bir seçenek değil"},
      {"maxFps", 260, D{D::Tamsayi{260}}, ""},
      {"maxFps", 10, D{D::Tamsayi{10}}, ""},
      {"maxFps", 255, {}, tamsayi_fps},
      {"maxFps", 270, {}, tamsayi_fps},
      {"maxFps", 0, {}, tamsayi_fps},
      {"maxFps", 60.0, {}, tamsayi_fps},
      {"renderDistance", 16, D{D::Tamsayi{16}}, ""},
      {"renderDistance", 2, D{D::Tamsayi{2}}, ""},
      {"renderDistance", 16.0, {}, mesafe},
      {"renderDistance", 17, {}, mesafe},
      {"renderDistance", 1, {}, mesafe},
      {"renderDistance", -3, {}, mesafe},
      {"renderDistance", json(std::numeric_limits<std::uint64_t>::max()), {}, mesafe},
      {"renderDistance", json(std::numeric_limits<std::int64_t>::min()), {}, mesafe},
      {"renderDistance", 1e1, {}, mesafe},
      {"renderDistance", "8", {}, "`renderDistance` yanlış türde"},
      {"renderDistance", nullptr, {}, "`renderDistance` yanlış türde"},
      {"renderDistance", true, {}, "`renderDistance` yanlış türde"},
      {"cloudRange", 128, D{D::Tamsayi{128}}, ""},
      {"cloudRange", 129, {}, "`cloudRange` 2–128 arasında tamsayı olmalı"},
      {"particles", 0, D{D::Tamsayi{0}}, ""},
      {"entityDistanceScaling", 1, D{D::Ondalik{1.0}}, ""},
      {"entityDistanceScaling", 1.25, D{D::Ondalik{1.25}}, ""},
      {"entityDistanceScaling", 0.5, D{D::Ondalik{0.5}}, ""},
      {"entityDistanceScaling", 5, D{D::Ondalik{5.0}}, ""},
      {"entityDistanceScaling", 1.1, {}, olcek},
      {"entityDistanceScaling", 5.25, {}, olcek},
      {"entityDistanceScaling", 0.25, {}, olcek},
      {"entityDistanceScaling", "1.0", {}, "`entityDistanceScaling` yanlış türde"},
      {"ao", true, D{D::Mantiksal{true}}, ""},
      {"ao", false, D{D::Mantiksal{false}}, ""},
      {"ao", 1, {}, "`ao` yanlış türde"},
      {"ao", "true", {}, "`ao` yanlış türde"},
      {"renderClouds", "true", D{D::Secim{"true"}}, ""},
      {"renderClouds", "fast", D{D::Secim{"fast"}}, ""},
      {"renderClouds", true, {}, "`renderClouds` yanlış türde"},
      {"renderClouds", json::array({"fast"}), {}, "`renderClouds` yanlış türde"},
      {"fov", 70, {}, "`fov` beyaz listede değil"},
      {"AO", true, {}, "`AO` beyaz listede değil"},
      // Braces in a key or a value are text, never a template.
      {"{}", 1, {}, "`{}` beyaz listede değil"},
      {"graphicsPreset", "{0}", {}, "`graphicsPreset` için `{0}` geçerli bir seçenek değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.anahtar << " = " << d.deger.dump());
    const auto sonuc = secenek_dogrula(d.anahtar, d.deger);
    if (d.beklenen) {
      // Guards the dereference below. The error is streamed only when the assertion fails, which
      // is the only time it exists.
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error();
      EXPECT_EQ(*sonuc, *d.beklenen);
    } else {
      // `error()` may be read only when no value is held, so this has to end the test first.
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error(), d.ileti);
    }
  }
}

// Compares addresses, not text, since both sides read `fast`. A result that merely viewed the JSON
// string would share its `data()` pointer and dangle once that JSON was gone.
TEST(SecenekDogrula, ChoiceHoldsTheWhitelistsOwnText) {
  const json deger = "fast";
  const auto sonuc = secenek_dogrula("renderClouds", deger);
  ASSERT_TRUE(sonuc.has_value());
  const auto& secim = std::get<D::Secim>(sonuc->tur);
  // The result must outlive the preset it was checked from.
  EXPECT_NE(secim.deger.data(), deger.get_ref<const std::string&>().data());
}

// NaN compares false with every bound, so a check written as "below minimum or above maximum"
// would let it through. Only the refusal is pinned here, not its message.
TEST(SecenekDogrula, RefusesNonFiniteDecimals) {
  for (const double d :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    const auto sonuc = secenek_dogrula("entityDistanceScaling", json(d));
    ASSERT_FALSE(sonuc.has_value());
  }
}

// Options are judged before Sodium Extra keys, and a missing `graphicsPreset` is reported only
// after the options present have passed. Key order is byte order, so `AO` comes before `ao`. An
// empty options object needs no `graphicsPreset`, and Sodium Extra values are not checked: an
// array and null both pass under a listed key.
TEST(AyarSetiDogrula, ReportsTheFirstFaultInKeyOrder) {
  struct Durum {
    std::string_view ad;
    json options;
    json sodium;
    std::optional<std::string> ileti;  // none: the preset passes
  };
  const Durum durumlar[] = {
      {"empty preset", json::object(), json::object(), std::nullopt},
      {"only graphicsPreset", {{"graphicsPreset", "custom"}}, json::object(), std::nullopt},
      {"a full preset",
       {{"graphicsPreset", "custom"}, {"maxFps", 260}, {"entityDistanceScaling", 1.25}},
       {{"detail_settings.sky", json::array({1, "x"})}},
       std::nullopt},
      {"only ao", {{"ao", true}}, json::object(), "`graphicsPreset` eksik (\"custom\" olmalı)"},
      {"fancy",
       {{"graphicsPreset", "fancy"}},
       json::object(),
       "`graphicsPreset` için `fancy` geçerli bir seçenek değil"},
      {"ao before zoom",
       {{"zoom", 1}, {"ao", 1}, {"graphicsPreset", "custom"}},
       json::object(),
       "`ao` yanlış türde"},
      {"AO before ao",
       {{"ao", 1}, {"AO", true}, {"graphicsPreset", "custom"}},
       json::object(),
       "`AO` beyaz listede değil"},
      {"a faulty option before a missing graphicsPreset",
       {{"maxFps", 255}},
       json::object(),
       "`maxFps` 10–260 arasında, 10'un katı tamsayı olmalı"},
      {"an option fault before a Sodium Extra fault",
       {{"fov", 1}},
       {{"detail_settings.clouds", true}},
       "`fov` beyaz listede değil"},
      {"a missing graphicsPreset before a Sodium Extra fault",
       {{"ao", true}},
       {{"detail_settings.clouds", true}},
       "`graphicsPreset` eksik (\"custom\" olmalı)"},
      {"Sodium Extra key off the list",
       json::object(),
       {{"detail_settings.sky", nullptr}, {"detail_settings.clouds", true}},
       "`detail_settings.clouds` Sodium Extra beyaz listesinde değil"},
      {"Sodium Extra case counts",
       json::object(),
       {{"Detail_settings.sky", true}},
       "`Detail_settings.sky` Sodium Extra beyaz listesinde değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    AyarSeti set;
    // `json` keeps object members sorted by key, so the order in which a row writes them does not
    // reach the set.
    for (const auto& [anahtar, deger] : d.options.items()) set.options[anahtar] = deger;
    for (const auto& [anahtar, deger] : d.sodium.items()) set.sodiumExtra[anahtar] = deger;
    EXPECT_EQ(ayar_seti_dogrula(set), d.ileti);
  }
  // Every whitelisted Sodium Extra key passes.
  AyarSeti set;
  // Walks the whitelist itself, so a key added there is covered here without an edit.
  for (const auto anahtar : SODIUM_EXTRA_BEYAZ_LISTESI) set.sodiumExtra[std::string(anahtar)] = 0;
  EXPECT_EQ(ayar_seti_dogrula(set), std::nullopt);
}

TEST(DegerMetneCevir, RendersEachKindAsOptionFileText) {
  struct Durum {
    D deger;
    std::string_view metin;
  };
  // Decimals keep a mark that tells them from integers: 1.0 gives `1.0`, not `1`. Plain notation
  // runs from 0.0001 up to just below 1e16; 9999999999999998.0 is the last double before the
  // switch to an exponent. Negative zero keeps its sign, choices gain quotes, and the smallest
  // 64-bit integer is included because it has no positive counterpart to negate into.
  const Durum durumlar[] = {
      {D{D::Mantiksal{true}}, "true"},
      {D{D::Mantiksal{false}}, "false"},
      {D{D::Tamsayi{-3}}, "-3"},
      {D{D::Tamsayi{0}}, "0"},
      {D{D::Tamsayi{260}}, "260"},
      {D{D::Tamsayi{std::numeric_limits<std::int64_t>::min()}}, "-9223372036854775808"},
      {D{D::Ondalik{1.0}}, "1.0"},
      {D{D::Ondalik{0.25}}, "0.25"},
      {D{D::Ondalik{2.5}}, "2.5"},
      {D{D::Ondalik{-3.0}}, "-3.0"},
      {D{D::Ondalik{0.0}}, "0.0"},
      {D{D::Ondalik{-0.0}}, "-0.0"},
      {D{D::Ondalik{0.1}}, "0.1"},
      {D{D::Ondalik{100.0}}, "100.0"},
      {D{D::Ondalik{123.456}}, "123.456"},
      {D{D::Ondalik{1e16}}, "1e16"},
      {D{D::Ondalik{-1e16}}, "-1e16"},
      {D{D::Ondalik{1.5e16}}, "1.5e16"},
      {D{D::Ondalik{1e300}}, "1e300"},
      {D{D::Ondalik{1e15}}, "1000000000000000.0"},
      {D{D::Ondalik{9999999999999998.0}}, "9999999999999998.0"},
      {D{D::Ondalik{0.0001}}, "0.0001"},
      {D{D::Ondalik{0.00012}}, "0.00012"},
      {D{D::Ondalik{1e-5}}, "1e-5"},
      {D{D::Ondalik{-2.5e-7}}, "-2.5e-7"},
      {D{D::Ondalik{5e-324}}, "5e-324"},
      {D{D::Secim{"fast"}}, "\"fast\""},
      {D{D::Secim{"custom"}}, "\"custom\""},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(deger_metne_cevir(d.deger), d.metin);
  }
}

TEST(DegerMetneCevir, DecimalsReadBackAsTheSameDouble) {
  // Walk a spread of magnitudes, including every step of the scaling option.
  for (double d = 1e-7; d < 1e18; d *= 1.37) {
    // `nextafter` gives the adjacent double toward zero, which differs only in the last bit, so
    // text with too few digits would read back as the wrong neighbour.
    for (const double v : {d, -d, std::nextafter(d, 0.0)}) {
      const auto metin = deger_metne_cevir(D{D::Ondalik{v}});
      SCOPED_TRACE(metin);
      // Exact equality is intended: the text must identify one double, not come close to it.
      EXPECT_EQ(std::strtod(metin.c_str(), nullptr), v);
      EXPECT_TRUE(metin.find('.') != std::string::npos || metin.find('e') != std::string::npos);
      // Exponents are written `1e16`, never `1e+16`.
      EXPECT_EQ(metin.find('+'), std::string::npos);
    }
  }
  // 0.25 is exact in binary, so the sum never drifts and the loop reaches 5.0 itself, 19 values in
  // all.
  for (double v = 0.5; v <= 5.0; v += 0.25) {
    const auto sonuc = secenek_dogrula("entityDistanceScaling", json(v));
    ASSERT_TRUE(sonuc.has_value()) << v;
    EXPECT_EQ(std::strtod(deger_metne_cevir(*sonuc).c_str(), nullptr), v);
  }
}

}  // namespace
}  // namespace dogrula
