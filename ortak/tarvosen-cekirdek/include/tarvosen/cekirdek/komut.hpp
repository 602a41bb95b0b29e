#pragma once

// The game's Java command line. A verified manifest supplies the JVM arguments,
// the main class and the game arguments; every one of them is checked against a
// fixed policy, a small set of variables is filled in, and the launcher adds its
// own arguments (native-library folders, logging configuration, the empty mods
// folder, quick play). Pure functions: no file, clock or environment is read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace komut {

// Longest command line the builder hands on, in bytes as counted by komut_uzunlugu.
// Windows refuses command lines above 32767 UTF-16 units; the rest is left for the
// quoted path of the Java executable.
constexpr std::uint64_t kAzamiKomutUzunlugu = 32'000;  // bytes

// One launch, as the play flow fills it in. Borrowed: nothing here outlives the call.
struct BaslatmaIstegi {
  std::string_view platform;     // "windows-x64" or "linux-x64"
  std::string_view ad;           // player name
  std::string_view surum;        // the launcher's own version
  std::string_view natives_adi;  // 16 lower-case hex digits, fresh for each launch
  std::int64_t simdi = 0;        // Unix seconds, 0 before 1970
  const dogrula::Manifest& manifest;
  std::uint32_t yigin_mb = 0;    // Java heap, MB
  std::uint32_t g1_mb = 0;       // G1 region size, MB
  bool modsuz = false;           // start without the player's own mods
  bool dogrudan_baglan = false;  // join the game server on start
};

// The finished command: the executable, the natives folder and every argument after
// the executable. Owns all its texts.
struct OyunKomutu {
  std::string java_yolu;     // relative to the game root, '/' separated
  std::string natives_yolu;  // relative to the game folder, '/' separated
  std::vector<std::string> argumanlar;

  bool operator==(const OyunKomutu&) const = default;
};

// Builds the whole argument list for one launch. Refuses an unknown platform, a bad
// player name, natives folder name, heap or G1 size or launcher version, a platform
// without a Java runtime, an empty class path, any manifest argument the policy
// refuses (before and after its variables are filled in), any argument that is empty
// or not printable ASCII, and a list longer than kAzamiKomutUzunlugu. On failure
// nothing is returned but the first error met.
[[nodiscard]] std::expected<OyunKomutu, CekirdekHatasi> oyun_komutu_olustur(
    const BaslatmaIstegi& istek);

// The JVM argument policy: refuses Java argument files ('@...'), the properties the
// launcher sets itself, the forbidden flags (agents, boot class path, error hooks,
// option files) and every Log4j property but the one that turns message lookups off.
// The empty argument passes here; the builder refuses it at the end.
[[nodiscard]] std::expected<void, CekirdekHatasi> jvm_argumani_denetle(std::string_view arguman);

// The game argument policy: refuses argument files and the arguments that would
// steer the game to another folder, world or server. The empty argument passes here.
[[nodiscard]] std::expected<void, CekirdekHatasi> oyun_argumani_denetle(std::string_view arguman);

// The offline-mode UUID the game gives a player name: name-based version 3 over the
// UTF-8 bytes of "OfflinePlayer:" and the name exactly as typed, lower-case hex in
// 8-4-4-4-12 groups.
[[nodiscard]] std::string cevrimdisi_uuid(std::string_view ad);

// A property name reduced to the key the Log4j rule compares: ASCII capitals made
// small, every '-', '.', '/' and '_' dropped, everything else kept.
[[nodiscard]] std::string secenek_adi_sadelestir(std::string_view ad);

// A '/'-separated manifest path with every '/' replaced by the given separator.
[[nodiscard]] std::string yol_ayiricisi_uygula(char ayirici, std::string_view yol);

// Length the command-line rule counts: per argument its bytes plus 3 (the separating
// space and a pair of quotes).
[[nodiscard]] std::uint64_t komut_uzunlugu(std::span<const std::string> argumanlar);

// One argument quoted for a Windows command line, so that the C runtime's parser
// (and CommandLineToArgvW) gives back exactly the same text: always in double
// quotes, a double quote as \", and backslashes doubled where they precede a quote
// or the closing quote. Arguments are joined with one blank.
[[nodiscard]] std::string arguman_tirnakla(std::string_view arguman);

}  // namespace komut
