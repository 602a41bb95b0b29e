#pragma once

// The graphics preset check: which game options and Sodium Extra keys a release may
// set, what each game option value may be, and how a checked value is written into
// the game's option file. Pure: no state, the tables are constant.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "tarvosen/manifest/kayitlar.hpp"

namespace dogrula {

// The rule of one whitelisted game option.
struct SecenekKurali {
  // A JSON boolean.
  struct Mantiksal {
    bool operator==(const Mantiksal&) const = default;
  };
  // A JSON number written as an integer, both bounds inclusive.
  struct Tamsayi {
    std::int64_t en_az = 0;
    std::int64_t en_cok = 0;
    bool operator==(const Tamsayi&) const = default;
  };
  // Any JSON number (integers converted to the nearest double), both bounds inclusive.
  struct Ondalik {
    double en_az = 0;
    double en_cok = 0;
    bool operator==(const Ondalik&) const = default;
  };
  // A JSON string equal, byte for byte, to one of the allowed texts.
  struct Secim {
    std::span<const std::string_view> secenekler;
    bool operator==(const Secim& diger) const {
      return std::equal(secenekler.begin(), secenekler.end(), diger.secenekler.begin(),
                        diger.secenekler.end());
    }
  };

  using Tur = std::variant<Mantiksal, Tamsayi, Ondalik, Secim>;
  Tur tur;

  bool operator==(const SecenekKurali&) const = default;
};

// The checked value of one game option, of the same kind as its rule.
struct SecenekDegeri {
  struct Mantiksal {
    bool deger = false;
    bool operator==(const Mantiksal&) const = default;
  };
  struct Tamsayi {
    std::int64_t deger = 0;
    bool operator==(const Tamsayi&) const = default;
  };
  struct Ondalik {
    double deger = 0;
    bool operator==(const Ondalik&) const = default;
  };
  // The whitelist's own text (static storage), not the preset's copy.
  struct Secim {
    std::string_view deger;
    bool operator==(const Secim&) const = default;
  };

  using Tur = std::variant<Mantiksal, Tamsayi, Ondalik, Secim>;
  Tur tur;

  bool operator==(const SecenekDegeri&) const = default;
};

struct SecenekSatiri {
  std::string_view anahtar;
  SecenekKurali kural;
};

// A step that a whitelisted option's value must be a whole multiple of, with the
// text that the range message appends for it.
struct KatKosulu {
  std::string_view anahtar;
  double adim = 0;
  std::string_view metin;
};

namespace secenek_tablolari {
inline constexpr std::array<std::string_view, 1> kGrafikOnAyari{"custom"};
inline constexpr std::array<std::string_view, 3> kBulutlar{"false", "fast", "true"};
}  // namespace secenek_tablolari

// The game options a preset may set, in the order the option file is written.
inline constexpr std::array<SecenekSatiri, 15> SECENEK_BEYAZ_LISTESI{{
    {"graphicsPreset", {SecenekKurali::Secim{secenek_tablolari::kGrafikOnAyari}}},
    {"renderDistance", {SecenekKurali::Tamsayi{2, 16}}},
    {"ao", {SecenekKurali::Mantiksal{}}},
    {"renderClouds", {SecenekKurali::Secim{secenek_tablolari::kBulutlar}}},
    {"particles", {SecenekKurali::Tamsayi{0, 2}}},
    {"entityDistanceScaling", {SecenekKurali::Ondalik{0.5, 5.0}}},
    {"entityShadows", {SecenekKurali::Mantiksal{}}},
    {"biomeBlendRadius", {SecenekKurali::Tamsayi{0, 7}}},
    {"mipmapLevels", {SecenekKurali::Tamsayi{0, 4}}},
    {"maxFps", {SecenekKurali::Tamsayi{10, 260}}},
    {"enableVsync", {SecenekKurali::Mantiksal{}}},
    {"cutoutLeaves", {SecenekKurali::Mantiksal{}}},
    {"improvedTransparency", {SecenekKurali::Mantiksal{}}},
    {"textureFiltering", {SecenekKurali::Tamsayi{0, 2}}},
    {"cloudRange", {SecenekKurali::Tamsayi{2, 128}}},
}};

// Applied by key name after the range check of that key's rule.
inline constexpr std::array<KatKosulu, 2> KAT_KOSULLARI{{
    {"maxFps", 10.0, "10'un katı"},
    {"entityDistanceScaling", 0.25, "0,25'in katı"},
}};

// The keys `sodiumExtra` may hold; their values are not examined.
inline constexpr std::array<std::string_view, 12> SODIUM_EXTRA_BEYAZ_LISTESI{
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

// The rule of a whitelisted game option; none for any other key (case counts).
std::optional<SecenekKurali> secenek_kurali_bul(std::string_view anahtar);

// Checks one game option and returns the value to write, or the Turkish message of
// the first fault (not whitelisted, wrong JSON type, not an allowed choice, out of
// range or not a multiple of its step). Never throws.
[[nodiscard]] std::expected<SecenekDegeri, std::string> secenek_dogrula(
    std::string_view anahtar, const nlohmann::json& deger);

// The text that follows "key:" on the option's line: true/false, decimal integers,
// the shortest decimal that reads back as the same double with at least one digit
// after the point (exponent form from 1e16 up and below 1e-4), a choice in double
// quotes.
std::string deger_metne_cevir(const SecenekDegeri& deger);

// Checks a whole preset: every game option in ascending key order, then that a
// non-empty option set names `graphicsPreset`, then the Sodium Extra keys (their
// values are free). Returns the first fault's message, or none when the preset
// passes.
std::optional<std::string> ayar_seti_dogrula(const AyarSeti& ayar_seti);

}  // namespace dogrula
