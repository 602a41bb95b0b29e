#pragma once

// The managed mods' JSON settings files under the game directory that a graphics
// set keeps in line: Sodium Extra's options (a preset's values and the FPS counter),
// Entity Culling's whitelist and Dynamic FPS's natives switch. These files belong to
// the mods and the player: only the members named here change, everything else is
// kept, and a file is replaced only when its content changes. A file that cannot be
// read as a JSON object is never repaired; callers turn it into a notice.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace setler {

// Settings files are read whole up to this size.
inline constexpr std::uint64_t kAzamiAyarDosyasiBoyutu = 1'048'576;  // bytes

// The files, relative to the game directory.
inline constexpr std::string_view kSodiumExtraDosyasi = "config/sodium-extra-options.json";
inline constexpr std::string_view kEntityCullingDosyasi = "config/entityculling.json";
inline constexpr std::string_view kDynamicFpsDosyasi = "config/dynamic_fps.json";

// The launcher's own Sodium Extra key: the FPS counter. Never part of a preset.
inline constexpr std::string_view kFpsGostergesiAnahtari = "extra_settings.show_fps";

// Sodium Extra keys ("group.name") to truth values, in ascending byte order.
using SodiumDegerleri = std::map<std::string, bool, std::less<>>;

// The JSON object in the file at the game-directory path (with '/' separators);
// none when the file is missing. A file over kAzamiAyarDosyasiBoyutu or not a plain
// file gives CekirdekHatasi::BicimOkunamadi ("{}: dosya çok büyük ya da olağan dosya
// değil"), one that is no JSON object or nests deeper than the strict reader allows
// gives CekirdekHatasi::BicimOkunamadi ("{}: geçerli bir JSON nesnesi değil"), both
// naming the relative path. A link on the way and I/O failures are returned as the
// capped read gives them.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, CekirdekHatasi> json_nesnesi_oku(
    const std::filesystem::path& kok, std::string_view goreli);

// Sets the values in the Sodium Extra file and says whether the file was written.
// An empty map reads and writes nothing. Refuses, before reading, a key that is
// neither one of the twelve preset keys nor the FPS counter (CekirdekHatasi::Manifest,
// "`{}` Sodium Extra beyaz listesinde değil"), and leaves the file as it was when a
// key's group is there but no object (CekirdekHatasi::BicimOkunamadi naming the file
// and "`{}` bir nesne değil"). The read's errors come back unchanged. Other members
// stay; the file is written with sorted members, two-space indentation and a final
// line feed, only when something changed.
[[nodiscard]] std::expected<bool, CekirdekHatasi> sodium_ayarlarini_yaz(
    const std::filesystem::path& kok, const SodiumDegerleri& degerler);

// Writes the player's FPS-counter choice into the Sodium Extra file; without a
// choice does nothing. An unreadable file (CekirdekHatasi::BicimOkunamadi) is added
// to the notices as its text; other errors are returned.
[[nodiscard]] std::expected<void, CekirdekHatasi> fps_gostergesi_yaz(
    const std::filesystem::path& kok, std::optional<bool> fps_gostergesi,
    std::vector<std::string>& uyarilar);

// Whether the object differs from the values: a key whose group or member is
// missing, whose group is no object, or whose value is no truth value or another
// one, differs.
bool sodium_farkli_mi(const SodiumDegerleri& degerler, const nlohmann::json& nesne);

// Keeps the Entity Culling and Dynamic FPS files in line with the manifest: the
// manifest's whitelist entries are added to `entityWhitelist` (never removing the
// player's), `forceDisplayCulling` becomes false and `download_natives` the
// manifest's choice. Both files are always tried. A file that cannot be read as an
// object, or a whitelist that is no array, is left alone and becomes a notice (its
// text); the first other error is returned and the notices dropped.
[[nodiscard]] std::expected<std::vector<std::string>, CekirdekHatasi> mod_ayarlarini_yaz(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest);

}  // namespace setler
