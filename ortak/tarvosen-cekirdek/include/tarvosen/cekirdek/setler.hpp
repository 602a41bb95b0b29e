#pragma once

// Graphics sets: the three quality levels a player picks from, raised on request to
// the release's `maks` preset. Applying a set writes its preset into the game's
// option files (secenek_dosyasi, mod_ayarlari), records what was applied in the
// launcher's `set-durumu.json` and tells the companion mod in `ayar.json`. The
// companion mod may switch presets in the game and says so in `secim.json`; before
// a launch the launcher adopts that choice once the game's options show it took
// effect, re-applies the record when the release changed its preset or a file went
// missing, and otherwise leaves the player's own options alone. Nothing is kept in
// memory: every call reads the files anew, and only under the game root. The
// applying calls run inside the root's flow slot; the state reader runs outside it
// and only reads.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/mod_ayarlari.hpp"
#include "tarvosen/cekirdek/secenek_dosyasi.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace setler {

// The companion mod's settings file, relative to the game directory, and the
// format version written into it.
inline constexpr std::string_view kAyarJsonDosyasi = "config/tarvosen/ayar.json";
inline constexpr std::uint32_t kAyarJsonSemasi = 2;

// The applied-set record, in the launcher folder, and its read cap.
inline constexpr std::string_view kSetDurumuDosyasi = "set-durumu.json";
inline constexpr std::uint64_t kAzamiSetDurumuBoyutu = 65'536;  // bytes
// The companion mod's in-game choice, relative to the game directory (never written
// by the launcher), and its read cap.
inline constexpr std::string_view kSecimDosyasi = "config/tarvosen/secim.json";
inline constexpr std::uint64_t kAzamiSecimBoyutu = 4'096;  // bytes
// The game's option file, relative to the game directory, and its read cap.
inline constexpr std::string_view kOptionsDosyasi = "options.txt";
inline constexpr std::uint64_t kAzamiOptionsBoyutu = 1'048'576;  // bytes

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

// A file's last modification; the Unix epoch stands in when it cannot be read.
using Zaman = std::chrono::sys_time<std::chrono::nanoseconds>;

// What set-durumu.json records of the last application.
struct Kayit {
  Set secili = Set::Dusuk;           // the level applied (kept while maks is set)
  bool maks = false;                 // the `maks` preset was applied
  dogrula::SecenekHaritasi options;  // the applied preset's options, as the release gave them
  // The applied preset's Sodium Extra values; empty when writing them failed.
  SodiumDegerleri sodiumExtra;
  bool operator==(const Kayit&) const = default;
};

// The companion mod's in-game choice.
struct Secim {
  bool maks = false;          // `active` is "maks"
  std::optional<Set> seviye;  // `active`, or `previous` under "maks"; none when both are
  Zaman zaman{};              // when secim.json was last written
  bool operator==(const Secim&) const = default;
};

// What the preparation before a launch decided.
struct HazirlikSonucu {
  std::vector<std::string> uyarilar;  // notices, in the order they arose
  bool maks = false;
  bool ozel = false;       // the player's own options were found and left alone
  bool uygulandi = false;  // set_uygula wrote the set's files
  Set secili = Set::Dusuk;
  bool operator==(const HazirlikSonucu&) const = default;
};

// The set in force as the status shows it.
struct SetDurumu {
  Set secili = Set::Dusuk;
  bool maks = false;
  bool ozel = false;
  bool operator==(const SetDurumu&) const = default;
};

// The stored record with its modification time; none when the file is missing,
// over kAzamiSetDurumuBoyutu, no plain file, not exactly the record's four members,
// or holding options that fail their check or Sodium Extra keys outside the
// preset's twelve. A link in the path or an I/O failure is an error.
[[nodiscard]] std::expected<std::optional<std::pair<Kayit, Zaman>>, CekirdekHatasi>
set_durumu_yukle(const std::filesystem::path& kok);

// The companion mod's choice; none when the file is missing, over kAzamiSecimBoyutu,
// no plain file, not exactly `previous` and `active`, or naming anything but
// "maks", "dusuk", "orta", "yuksek". A link in the path or an I/O failure is an error.
[[nodiscard]] std::expected<std::optional<Secim>, CekirdekHatasi> secim_oku(
    const std::filesystem::path& kok);

// Applies the preset in force for (level, maks) on the player's request: merges it
// into options.txt (written only when its bytes change), writes its Sodium Extra
// values and the FPS-counter choice when one is given, records the application and
// updates ayar.json, in this order. Refuses bad presets before touching a file; an
// options.txt over kAzamiOptionsBoyutu or no plain file is an error. An unreadable
// Sodium Extra file is a notice, and the record then holds no Sodium Extra values,
// so the next launch applies the set again. Files already written stay written when
// a later step fails. Returns the notices.
[[nodiscard]] std::expected<std::vector<std::string>, CekirdekHatasi> set_uygula(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, Set set, bool maks,
    std::optional<bool> fps_gostergesi);

// Decides, before a launch, what the set files need: the managed mods' settings are
// always kept in line; without a record a fresh game folder gets the default level
// and an existing options.txt is left alone; an in-game choice newer than the record
// is adopted once the options match its preset; options the player changed are left
// alone; the recorded set is applied again when the release changed its preset or
// options.txt or the Sodium Extra file went missing. The FPS-counter choice and
// ayar.json are written whatever is decided. Unreadable files are notices; links,
// I/O failures and bad presets are errors (the notices are then dropped).
[[nodiscard]] std::expected<HazirlikSonucu, CekirdekHatasi> setleri_hazirla(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, Set varsayilan,
    std::optional<bool> fps_gostergesi);

// The set in force and whether the player's own options stand, as setleri_hazirla
// would decide them now; writes nothing. Unreadable files count as setleri_hazirla
// counts them; links and I/O failures are errors.
[[nodiscard]] std::expected<SetDurumu, CekirdekHatasi> set_durumu_oku(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, Set varsayilan);

}  // namespace setler
