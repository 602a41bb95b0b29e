#pragma once

// Graphics sets: the three quality levels a player picks from, raised on request to
// the release's `maks` preset, and the companion mod's settings file that tells the
// game which presets exist, which one is in force and which server to offer. The
// option files the presets are written into live in secenek_dosyasi and
// mod_ayarlari.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/mod_ayarlari.hpp"
#include "tarvosen/cekirdek/secenek_dosyasi.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace setler {

// The companion mod's settings file, relative to the game directory, and the
// format version written into it.
inline constexpr std::string_view kAyarJsonDosyasi = "config/tarvosen/ayar.json";
inline constexpr std::uint32_t kAyarJsonSemasi = 2;

// A quality level, ordered low to high; JSON "dusuk", "orta", "yuksek".
enum class Set : std::uint8_t { Dusuk = 0, Orta = 1, Yuksek = 2 };

// The level's JSON text.
std::string_view set_metni(Set set);
// The level of a JSON text; none for anything but the three texts.
std::optional<Set> set_ayristir(std::string_view metin);

// The preset in force for a level: the `maks` preset when maks is set, else the
// level's own.
const dogrula::AyarSeti& gecerli_on_ayar(const dogrula::AyarSetleri& setler, Set set, bool maks);

// Checks the four presets in the order `maks`, `dusuk`, `orta`, `yuksek` by the
// release rules; the first refusal is CekirdekHatasi::Manifest with the rule's text.
// A Sodium Extra value that is no truth value is refused too ("`{}` Sodium Extra
// değeri true ya da false olmalı"): the option files take truth values only.
[[nodiscard]] std::expected<void, CekirdekHatasi> on_ayarlari_denetle(
    const dogrula::AyarSetleri& setler);

// Writes the companion mod's settings file: the level and maks flag in force, the
// format version, the four presets' `options` and, when the server has a connect
// address, that address and the opening time if one is published. Compact JSON with
// sorted members; the file is replaced only when its bytes differ (a damaged,
// foreign or over-large file is simply replaced). Refuses presets that fail
// on_ayarlari_denetle before touching anything.
[[nodiscard]] std::expected<void, CekirdekHatasi> ayar_json_yaz(const std::filesystem::path& kok,
                                                                const dogrula::Manifest& manifest,
                                                                Set set, bool maks);

}  // namespace setler
