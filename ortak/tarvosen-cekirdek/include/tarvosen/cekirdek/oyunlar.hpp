#pragma once

// The games the launcher started and that still run. Each start is recorded with its
// process number and the start value the OS interface gave for that process right
// after the start; a game counts as running only while a process with that number
// exists and still gives the same start value, so a number the system later hands to
// another program never counts as the game.
//
// The record is `oyunlar.json` in the root's `launcher` folder. The older
// single-record file `oyun.json` beside it is still read, and never written, moved or
// deleted.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/win.hpp"

namespace oyunlar {

inline constexpr std::string_view kListeDosyasi = "oyunlar.json";
inline constexpr std::string_view kEskiKayitDosyasi = "oyun.json";
constexpr std::uint64_t kAzamiListeBoyutu = 262'144;   // bytes, oyunlar.json
constexpr std::uint64_t kAzamiEskiKayitBoyutu = 4096;  // bytes, oyun.json
// Entries the record keeps; the oldest go first.
constexpr std::size_t kAzamiOyun = 1024;  // entries

// The busy tags of the two gates.
inline constexpr std::string_view kOyunEtiketi = "oyun";
inline constexpr std::string_view kAyniAdEtiketi = "ayni-ad";

// One started game.
struct ListeKaydi {
  std::uint32_t pid = 0;
  std::uint64_t basladi = 0;  // Sistem::surec_baslangici right after the start
  std::string ad;             // the player name it was started with
  bool operator==(const ListeKaydi&) const = default;
};

// The document of oyunlar.json: its games, oldest first.
struct Liste {
  std::vector<ListeKaydi> oyunlar;
  bool operator==(const Liste&) const = default;
};

// The older document of oyun.json: one game, without a player name.
struct Kayit {
  std::uint32_t pid = 0;
  std::uint64_t basladi = 0;
  bool operator==(const Kayit&) const = default;
};

// The record's games. A missing file, one above kAzamiListeBoyutu, a folder in its
// place and a document that is not exactly {"oyunlar":[{"pid","basladi","ad"}...]}
// (an extra, missing or repeated key, a wrong type, trailing text) all give an empty
// list; other failures of the read (a link on the path, an I/O error) are returned.
[[nodiscard]] std::expected<std::vector<ListeKaydi>, CekirdekHatasi> liste_oku(
    const std::filesystem::path& kok);

// The record as written: compact JSON, keys in the order of the record types.
[[nodiscard]] std::string liste_metni(const Liste& liste);

}  // namespace oyunlar

// A running game as the queries report it; no name for one known only from oyun.json.
struct AcikOyun {
  std::optional<std::string> ad;
  std::uint32_t pid = 0;
  bool operator==(const AcikOyun&) const = default;
};

namespace oyunlar {

// The recorded games that are alive: those of oyunlar.json in file order (the first
// of several entries with one process number), then the game of oyun.json when it is
// alive and its number is not taken yet. A failed read of either file that is not
// about its content fails the whole query.
[[nodiscard]] std::expected<std::vector<AcikOyun>, CekirdekHatasi> acik_oyunlar(
    const std::filesystem::path& kok, const win::Sistem& sistem);

// Refuses with CekirdekHatasi::ZatenSuruyor "oyun" while any recorded game runs.
[[nodiscard]] std::expected<void, CekirdekHatasi> acik_oyun_denetle(
    const std::filesystem::path& kok, const win::Sistem& sistem);

// Refuses with CekirdekHatasi::ZatenSuruyor "ayni-ad" while a game runs under a name
// equal to `ad` ignoring ASCII case; a game without a name never matches.
[[nodiscard]] std::expected<void, CekirdekHatasi> ayni_ad_denetle(const std::filesystem::path& kok,
                                                                  const win::Sistem& sistem,
                                                                  std::string_view ad);

// The process number of the first running game, none when no game runs.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, CekirdekHatasi> ilk_oyun_pid(
    const std::filesystem::path& kok, const win::Sistem& sistem);

// Records a game that has just started. Entries under the same process number and
// entries no longer alive are dropped, the new one is appended, and only the newest
// kAzamiOyun are kept; the file is replaced whole by the atomic write. The caller
// serialises starts (the launch lock), so no two of these overlap.
[[nodiscard]] std::expected<void, CekirdekHatasi> oyun_ekle(const std::filesystem::path& kok,
                                                            const win::Sistem& sistem,
                                                            std::uint32_t pid,
                                                            std::uint64_t basladi,
                                                            std::string_view ad);

}  // namespace oyunlar
