#pragma once

// The field rules of the release pointer: run on a `SonJson` that has already passed
// its signature check and its reading, they decide whether its values may be used.

#include <cstdint>
#include <expected>
#include <string_view>

#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace dogrula {

inline constexpr std::uint32_t kSonSemasi = 2;
inline constexpr std::uint64_t kAzamiManifestBoyutu = 2'097'152;    // bytes, 2 MiB
inline constexpr std::uint64_t kAzamiLauncherBoyutu = 314'572'800;  // bytes, 300 MiB
inline constexpr std::size_t kSha256MetinUzunlugu = 64;             // hex characters
inline constexpr std::size_t kAzamiLauncherDosyaAdi = 100;          // bytes

// Checks the pointer's fields in a fixed order and returns the first failure: schema
// 2, the expected channel byte for byte, build at least 1, a UTC creation time, the
// manifest's digest and the name it fixes ("manifest/<sha256>.json"), the manifest's
// size, both launcher versions and their order, the installer's single ".exe" name,
// digest and size. The record is never changed.
[[nodiscard]] std::expected<void, DogrulamaHatasi> son_alanlari_dogrula(
    const SonJson& son, std::string_view beklenen_kanal);

}  // namespace dogrula
