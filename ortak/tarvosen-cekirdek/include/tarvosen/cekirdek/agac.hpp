#pragma once

// Lists and deletes folder trees under the game root. Every walk is bounded in
// entries and depth, refuses links and junctions instead of following them, and
// checks the safe-path rule before it touches anything. A tree delete walks the
// whole tree first, so a link found anywhere means nothing is deleted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

namespace agac {

// The limit texts of a walk.
inline constexpr std::string_view kDerinlikSiniri = "klasör derinliği";
inline constexpr std::string_view kGirdiSiniri = "klasördeki giriş sayısı";

// The limits of one walk, chosen by the caller (for example 200,000 entries and
// depth 32 for the managed game folders, 256 and 1 for a flat folder). The start
// folder has depth 0; a folder inside a folder of depth d has depth d + 1, and only
// folders of a depth below azami_derinlik are listed.
struct AgacSiniri {
  std::uint64_t azami_girdi = 0;     // entries in the whole result
  std::uint64_t azami_derinlik = 0;  // folder depth
};

// One entry found by a walk; size and time are the folder listing's.
struct AgacGirdisi {
  std::filesystem::path yol;
  // The path below the start folder, names joined with '/'; absent when the entry's
  // name, or a folder name above it, is not valid UTF-8.
  std::optional<std::string> goreli_ad;
  std::uint64_t boyut = 0;  // bytes
  std::filesystem::file_time_type degisme{};
  bool klasor = false;
  // The last modification exactly (see platform::Ozellikler): seconds since 1970 and
  // the nanoseconds beyond them, for ages that must not depend on the file clock.
  std::int64_t degisme_saniye = 0;
  std::uint32_t degisme_nanosaniye = 0;
};

// Every file and folder below `baslangic`, sorted by path component by component
// (a folder before everything inside it). A missing start gives an empty list; a
// start that is no plain folder gives GecersizYol "{} klasör değil". A link anywhere
// gives KlasorBaglantisi naming it; too many entries or too deep a tree gives
// SinirAsildi. Any failure ends the walk: no partial list.
[[nodiscard]] std::expected<std::vector<AgacGirdisi>, CekirdekHatasi> agac_tara(
    const std::filesystem::path& kok, const std::filesystem::path& baslangic,
    const AgacSiniri& sinir);

// Deletes a file, or a folder with everything in it, and returns the number of files
// deleted (0 for a missing path). A folder is walked whole first with the limits, so
// a link or a limit stops it before anything is deleted. A failure halfway is
// reported; what was deleted stays deleted and a second call continues. A folder
// that something new appeared in meanwhile stays, without an error.
[[nodiscard]] std::expected<std::uint64_t, CekirdekHatasi> agac_sil(
    const std::filesystem::path& kok, const std::filesystem::path& yol, const AgacSiniri& sinir);

// Deletes one file; a missing file is success, a read-only one loses the attribute
// and is deleted. A link at the path (or above it) is refused, never deleted.
[[nodiscard]] std::expected<void, CekirdekHatasi> dosya_sil(const std::filesystem::path& kok,
                                                            const std::filesystem::path& dosya);

// Removes one folder: true when it is gone (removed now or already missing), false
// when it stays because it is not empty.
[[nodiscard]] std::expected<bool, CekirdekHatasi> klasor_sil(const std::filesystem::path& kok,
                                                             const std::filesystem::path& klasor);

}  // namespace agac
