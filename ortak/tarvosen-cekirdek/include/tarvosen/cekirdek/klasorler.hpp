#pragma once

// The folders of the game root, its preparation, the joining of a manifest's
// relative paths onto a folder under the root, and path keys that compare two
// spellings of one folder. Only the two preparations touch the disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tarvosen/cekirdek/hata.hpp"

namespace klasorler {

inline constexpr std::string_view kOyun = "oyun";
inline constexpr std::string_view kFabric = ".fabric";
inline constexpr std::string_view kLauncher = "launcher";
inline constexpr std::string_view kRuntime = "runtime";
inline constexpr std::string_view kIndirme = "indirme";
inline constexpr std::string_view kEkranGoruntuleri = "screenshots";
inline constexpr std::string_view kKayitlar = "logs";
inline constexpr std::string_view kModlar = "mods";

// The folders the player may open, in the order of the targets that open them.
enum class AcilacakKlasor : std::uint8_t {
  EkranGoruntuleri = 0,  // oyun/screenshots
  Kayitlar = 1,          // launcher/logs
  Modlar = 2,            // oyun/mods
};

// root/oyun: the game directory.
std::filesystem::path oyun_klasoru(const std::filesystem::path& kok);
// root/oyun/.fabric: the derived Fabric files.
std::filesystem::path fabric_klasoru(const std::filesystem::path& kok);
// root/runtime: the Java runtimes, one folder each.
std::filesystem::path runtime_klasoru(const std::filesystem::path& kok);
// root/launcher: the launcher's own state files.
std::filesystem::path launcher_klasoru(const std::filesystem::path& kok);
// root/launcher/indirme: part files of downloads and the Java runtime archive.
std::filesystem::path indirme_klasoru(const std::filesystem::path& kok);
// The folder a player-visible target opens.
std::filesystem::path acilacak_klasor(const std::filesystem::path& kok, AcilacakKlasor tur);

// Makes the folder of the target exist (safe-path rule before and after) and checks
// that it is a real folder: anything else gives CekirdekHatasi::GecersizYol
// ("{} bir klasör değil"); a failed attribute read, CekirdekHatasi::DosyaIslemi.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> acilacak_klasor_hazirla(
    const std::filesystem::path& kok, AcilacakKlasor tur);

// Makes the game root exist and returns it. Refuses a relative path without touching
// the disk ("{} mutlak yol değil") and a root that is itself a link (before or after
// creating it); folders above the root are not examined.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> kok_hazirla(
    std::filesystem::path kok);

// Joins a manifest's '/'-separated relative path onto a base folder under the root.
// Refuses a text that is no safe relative path ("`{}` güvenli yol değil") and a base
// outside the root. Makes no link walk: the caller applies the safe-path rule
// before it uses the result.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> manifest_yolu_birlestir(
    const std::filesystem::path& kok, const std::filesystem::path& taban, std::string_view goreli);

// A text that two paths share exactly when they name the same place up to
// separators (and, with kucuk_harf, letter case): rebuilt from the path's components
// with the platform separator, without repeated or trailing separators or inner
// ".", as UTF-8 with U+FFFD for what does not convert, and with kucuk_harf every
// character replaced by its full locale-free Unicode lower-case mapping ("İ" becomes
// "i" and a combining dot above).
std::string yol_anahtari(const std::filesystem::path& yol, bool kucuk_harf);

// The text with every character replaced by its full locale-free Unicode lower-case
// mapping (the one yol_anahtari uses); bytes that do not decode become U+FFFD.
std::string kucuk_harfe_cevir(std::string_view metin);

}  // namespace klasorler
