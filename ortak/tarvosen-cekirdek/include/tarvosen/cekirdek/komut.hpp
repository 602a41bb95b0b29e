#pragma once

// The game's Java command line. A verified manifest supplies the JVM arguments,
// the main class and the game arguments; every one of them is checked against a
// fixed policy, a small set of variables is filled in, and the launcher adds its
// own arguments (native-library folders, logging configuration, the empty mods
// folder, quick play). The builder is pure: no file, clock or environment is read.
//
// Starting the game from a finished command is here too: a Java path Java can open,
// the command-line check, the natives folder, the child's environment, the log file,
// the process and its record among the running games.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/win.hpp"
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

// One argument for a Windows command line, so that the C runtime's parser (and
// CommandLineToArgvW) gives back exactly the same text. A non-empty argument without
// blank, tab, line feed, vertical tab, double quote, '*' or '?' stays as it is; any
// other goes in double quotes, a double quote as \", and backslashes doubled where
// they precede a quote or the closing quote. Arguments are joined with one blank.
[[nodiscard]] std::string arguman_tirnakla(std::string_view arguman);

// --- Starting the game ----------------------------------------------------------------

// Longest command line Windows hands to a new process, terminator excluded.
constexpr std::uint64_t kAzamiKomutSatiriBirimi = 32'766;  // UTF-16 units
// Old game logs kept beside the new one.
constexpr std::size_t kKalanEskiGunluk = 4;  // files
// Names tried for one second's log: the plain one, then "-2" to "-9".
constexpr int kAyniSaniyeGunlukSayisi = 9;  // files
// Entries of the logs folder looked at; the rest are ignored.
constexpr std::size_t kAzamiGunlukGirdisi = 10'000;  // entries

// The folder-choice text shown when Java could not open the game root by its name.
inline constexpr std::string_view kJavaOkuyamazMetni =
    "Windows kullanıcı klasörünün adı bu bilgisayarın dil ayarında Java'nın okuyamadığı "
    "harfler içeriyor ve kısa klasör adları kapalı. Adı yalnız İngilizce harflerden oluşan "
    "bir klasör seç (örnek: D:\\Oyunlar).";

// The Java executable as it will be started.
struct JavaYolu {
  std::filesystem::path yol;      // the path to start: the full path or its short form
  std::filesystem::path tam_yol;  // the full path under the root
  bool kisa_yol = false;          // the short form is used
  bool operator==(const JavaYolu&) const = default;
};

// The started game, owned by the caller.
struct OyunSureci {
  platform::Surec surec;  // dropping it does not end the game
  std::filesystem::path gunluk_yolu;
  std::vector<std::string> uyarilar;  // failed deletions of old logs, a failed record
  std::uint32_t pid = 0;
  bool kisa_yol = false;  // the executable was reached through its short path
};

// A fresh game log, open for writing, and the notices of clearing old ones.
struct GunlukDosyasi {
  std::filesystem::path yol;
  platform::Dosya dosya;
  std::vector<std::string> uyarilar;
};

// Starts the game of the command for the player, holding the process-wide launch
// lock throughout: refuses a game already running under the name (busy tag
// "ayni-ad"), a natives folder other than "natives/<16 lower-case hex>", an
// executable Java cannot open by its name, that is no plain file, that is no UTF-8 or
// cannot be written on a command line, and a missing system folder; then creates the
// natives folder (and checks the empty mods folder when the command uses it), builds
// the environment, opens a fresh log, starts the process with its output in the log
// and records the game. A failure before the start leaves no process; the only one
// after it, the record, becomes a notice. Nothing created before a failure is undone.
[[nodiscard]] std::expected<OyunSureci, CekirdekHatasi> oyunu_baslat(
    const std::filesystem::path& kok, const win::Sistem& sistem, const OyunKomutu& komut,
    std::string_view ad, std::chrono::system_clock::time_point simdi);

// The executable of a root-relative '/' path, in the form Java can open: the full
// path when the system says Java reads it, else its short form when that is a
// non-empty printable-ASCII absolute path, else CekirdekHatasi::KlasorSecilmeli with
// kJavaOkuyamazMetni. A path that is not a safe relative path is refused first.
[[nodiscard]] std::expected<JavaYolu, CekirdekHatasi> java_yolu_coz(
    const win::Sistem& sistem, const std::filesystem::path& kok, std::string_view goreli);

// The same test for a whole folder, used before switching to a new game root.
[[nodiscard]] std::expected<void, CekirdekHatasi> klasor_java_denetle(
    const win::Sistem& sistem, const std::filesystem::path& klasor);

// Whether the command can be written as one command line: the executable non-empty,
// without NUL or double quote and not ending in a backslash; with exe_gerekli ending
// in ".exe" (any case); no NUL in an argument; komut_metni within
// kAzamiKomutSatiriBirimi UTF-16 units.
[[nodiscard]] std::expected<void, CekirdekHatasi> komut_satiri_denetle(
    std::string_view calistirilabilir, std::span<const std::string> argumanlar, bool exe_gerekli);

// The command line as Windows receives it: the executable in double quotes, then
// each argument after one blank, as arguman_tirnakla writes it.
[[nodiscard]] std::string komut_metni(std::string_view calistirilabilir,
                                      std::span<const std::string> argumanlar);

// The game's environment: the pairs in their order without CLASSPATH, PATH and the
// three Java option variables (and TMP and TEMP when a temporary folder is given),
// compared ignoring ASCII case; then PATH as the system folder alone, then TEMP and
// TMP as the temporary folder when there is one.
[[nodiscard]] std::vector<win::AdDeger> cocuk_ortami(std::span<const win::AdDeger> ortam,
                                                     std::string_view sistem_klasoru,
                                                     std::optional<std::string_view> gecici);

// Opens a new game log "oyun-YYYYMMDD-HHMMSS.log" (UTC; "-2" to "-9" before ".log"
// for later ones of the same second) in launcher/logs, after deleting the oldest old
// logs (by last write, then name) so that kKalanEskiGunluk remain; a failed deletion
// is a notice. Never opens an existing file; nine logs in one second are
// CekirdekHatasi::SinirAsildi.
[[nodiscard]] std::expected<GunlukDosyasi, CekirdekHatasi> gunluk_dosyasi_ac(
    const std::filesystem::path& kok, std::chrono::system_clock::time_point simdi);

// Makes oyun/launcher-bos-mods exist and refuses it with CekirdekHatasi::GecersizYol
// when anything is inside, naming the first entry.
[[nodiscard]] std::expected<void, CekirdekHatasi> bos_mods_denetle(
    const std::filesystem::path& kok);

}  // namespace komut
