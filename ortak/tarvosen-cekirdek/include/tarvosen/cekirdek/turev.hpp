#pragma once

// The files the mod loader derives into oyun/.fabric while the game runs (processed
// copies of the game and mod archives). The launcher does not list them; it keeps
// the record launcher/turev.json of the SHA-256 and size of every such file it has
// seen intact for one manifest, deletes what changed since (the loader makes it
// again), records what is new, and empties the whole folder when the release
// changed, the record is unusable or the folder breaks a limit. Every call blocks
// its thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace turev {

// The record's name in the launcher folder.
inline constexpr std::string_view kKayitDosyasi = "turev.json";
// A stored record larger than this counts as absent.
constexpr std::uint64_t kAzamiKayitBoyutu = 1'048'576;  // bytes
// Paths a stored record may hold.
constexpr std::size_t kAzamiKayitliDosya = 4'096;
// A relative name under oyun/.fabric, in a record or on disk.
constexpr std::size_t kAzamiAdBoyutu = 400;  // bytes
// The walk of oyun/.fabric; a folder beyond it is reset, not refused.
inline constexpr agac::AgacSiniri kTaramaSiniri{.azami_girdi = 4'096, .azami_derinlik = 8};
// All files of oyun/.fabric together; more resets the folder.
constexpr std::uint64_t kAzamiToplamBoyut = 1'073'741'824;  // bytes
// The walk of a reset, which deletes the whole folder.
inline constexpr agac::AgacSiniri kSilmeSiniri{.azami_girdi = 200'000, .azami_derinlik = 32};

// One recorded file.
struct Girdi {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t boyut = 0;
  bool operator==(const Girdi&) const = default;
};

// The content of turev.json.
struct Kayit {
  std::string manifestSha256;  // 64 lower-case hex digits
  // Relative path under oyun/.fabric ('/' separators, exact case) to its file; the
  // map's order is the byte order the record is written in.
  std::map<std::string, Girdi> dosyalar;
  bool operator==(const Kayit&) const = default;
};

// What one check did.
struct TurevSonucu {
  // Display names of deleted files: the relative name, or the full path as display
  // text when the name is not valid UTF-8. In deletion order.
  std::vector<std::string> silinen;
  std::uint64_t tutan = 0;    // files that matched their record
  std::uint64_t eklenen = 0;  // files recorded for the first time
  std::uint64_t kayip = 0;    // recorded paths no longer in the new record
  bool sifirlandi = false;    // the folder was reset (everything else empty)
  bool operator==(const TurevSonucu&) const = default;
};

// A file's digest as dosya_ozetle reads it.
struct DosyaOzeti {
  std::string sha256;        // lower-case hex of what was read
  std::uint64_t okunan = 0;  // bytes read: at most boyut + 1
  std::uint64_t boyut = 0;   // the size the open file reports
  bool operator==(const DosyaOzeti&) const = default;
};

// Brings oyun/.fabric in line with the record of the manifest with this digest (64
// lower-case hex digits, else CekirdekHatasi::Manifest before anything is touched).
// A link on the way to the folder or the record, or inside the folder, fails with
// KlasorBaglantisi before anything is deleted. A missing, invalid or foreign
// record, a folder that is no folder, holds more than 4,096 entries, goes 8 levels
// deep or more than 1 GiB resets it. Otherwise each file is kept when it matches
// its record, recorded when it is new and sound, and deleted when it changed, is
// empty, unreadable, a temporary ".tmp" file, has no usable name, or is a new
// ".jar" that is no zip with entries. The record is written only when it changed.
// A failed deletion ends the check: what was deleted stays deleted, the record is
// not written.
[[nodiscard]] std::expected<TurevSonucu, CekirdekHatasi> turev_denetle(
    const std::filesystem::path& kok, std::string_view manifest_ozeti);

// The manifest digest the stored record belongs to, or none when the record is
// absent or invalid. Only a link on the way to the record is an error.
[[nodiscard]] std::expected<std::optional<std::string>, CekirdekHatasi> kayitli_manifest_ozeti(
    const std::filesystem::path& kok);

// The valid record stored at the path, or none: the path must name a plain file (no
// link) of 1 byte to kAzamiKayitBoyutu holding exactly one JSON object with the two
// members and nothing but white space after it; each recorded file an object of
// exactly `sha256` and `boyut`; no member twice; at most kAzamiKayitliDosya paths of
// 1 to kAzamiAdBoyutu bytes; every digest 64 lower-case hex digits. Never fails.
[[nodiscard]] std::optional<Kayit> turev_json_oku(const std::filesystem::path& yol);

// Writes the record to launcher/turev.json by an atomic write, as compact JSON:
// `manifestSha256` first, then `dosyalar` in byte order of the paths, each file
// `sha256` then `boyut`. A record that cannot be JSON text (a path that is not
// UTF-8) gives GecersizYol "türev kaydı yazılamadı: {}" and writes nothing.
[[nodiscard]] std::expected<void, CekirdekHatasi> turev_json_yaz(const std::filesystem::path& kok,
                                                                 const Kayit& kayit);

// Deletes the whole oyun/.fabric tree, then writes a record of the digest without
// files. The result says sifirlandi and nothing else; the first failure ends it.
[[nodiscard]] std::expected<TurevSonucu, CekirdekHatasi> sifirla(const std::filesystem::path& kok,
                                                                 std::string_view manifest_ozeti);

// Whether the file opens as a zip archive (its central directory found and read)
// that lists at least one entry. False on any failure.
[[nodiscard]] bool jar_gecerli_mi(const std::filesystem::path& yol);

// The SHA-256 of the open file's content, read up to one byte beyond the size the
// handle reports (so a file that grew shows as okunan > boyut); the file is closed
// afterwards. A read or attribute failure comes back unwrapped.
[[nodiscard]] std::expected<DosyaOzeti, hata::GcHatasi> dosya_ozetle(platform::Dosya dosya);

}  // namespace turev
