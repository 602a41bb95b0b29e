#pragma once

// The player's local settings in launcher/ayarlar.json under the game root: up to
// eight offline player names, the selected one and the preferences. The load, the
// save, the three player-name edits, the name rule, the warning rule for names that
// look like staff names, and the game-memory limits the settings and the status
// snapshot show and enforce. Everything works on values the caller passes; the
// file calls block their thread.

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
#include "tarvosen/manifest/kayitlar.hpp"

namespace ayarlar {

inline constexpr std::string_view kDosyaAdi = "ayarlar.json";
// An unreadable file is kept under "<kDosyaAdi><kBozukEki><Unix seconds>" before a
// save replaces it.
inline constexpr std::string_view kBozukEki = ".bozuk-";

constexpr std::uint64_t kAzamiDosyaBoyutu = 16'384;  // bytes
constexpr std::uint32_t kSemaSurumu = 1;
constexpr std::size_t kAzamiProfil = 8;           // player names
constexpr std::size_t kEnKisaAd = 3;              // bytes
constexpr std::size_t kEnUzunAd = 16;             // bytes
constexpr std::uint32_t kEnAzBellekMb = 512;      // MB, the lowest heap a player may set
constexpr std::uint32_t kEnCokBellekMb = 65'536;  // MB, the highest

// Memory limits (MB = 2^20 bytes, as the system reports the RAM): the system keeps
// kSistemPayiMb of the RAM for itself, the ceiling never falls below kEnAzTavanMb
// (unless the release's own maximum is lower), and the G1 region size grows with the
// heap: kKucukBolgeMb below kOrtaBolgeEsigiMb, kOrtaBolgeMb below kBuyukBolgeEsigiMb,
// kBuyukBolgeMb from there up.
constexpr std::uint64_t kSistemPayiMb = 2048;
constexpr std::uint32_t kEnAzTavanMb = 1536;
constexpr std::uint32_t kOrtaBolgeEsigiMb = 3072;
constexpr std::uint32_t kBuyukBolgeEsigiMb = 6144;
constexpr std::uint32_t kKucukBolgeMb = 8;
constexpr std::uint32_t kOrtaBolgeMb = 16;
constexpr std::uint32_t kBuyukBolgeMb = 32;

// What the launcher window should do when the game starts. Stored and returned
// only: the launcher exits after every successful start.
enum class PencereDavranisi { AcikKal, Kucult, Kapat };  // "acikKal", "kucult", "kapat"

// The JSON text of the value.
std::string_view json_metni(PencereDavranisi davranis);

struct Tercihler {
  std::optional<std::uint32_t> bellekMb;  // heap in MB; none: automatic
  PencereDavranisi pencere = PencereDavranisi::Kucult;
  bool dogrudanBaglan = false;  // start the game joined to the game server
  bool fpsGostergesi = false;   // the game's frame-rate counter
  bool gucluEkranKarti = true;  // prefer the high-performance graphics adapter
  bool operator==(const Tercihler&) const = default;
};

// The settings document; a fresh one holds the defaults. In the file the fields of
// Tercihler follow these at the same level.
struct Ayarlar {
  std::uint32_t sema = kSemaSurumu;
  std::vector<std::string> profiller;  // in the order they were added
  std::optional<std::string> secili;   // exactly one of profiller, or none
  Tercihler tercihler;
  bool operator==(const Ayarlar&) const = default;
};

// The result of a load: the settings in force, and whether a file existed but was
// unusable, so that the defaults replaced it.
struct OkunanAyarlar {
  Ayarlar ayarlar;
  bool bozuk = false;
  bool operator==(const OkunanAyarlar&) const = default;
};

// A heap size with the G1 region size that goes with it, both in MB.
struct BellekSecimi {
  std::uint32_t yiginMb = 0;
  std::uint32_t g1Mb = 0;
  bool operator==(const BellekSecimi&) const = default;
};

// root/launcher/ayarlar.json.
std::filesystem::path ayarlar_yolu(const std::filesystem::path& kok);

// A refusal of the settings rules: CekirdekHatasi::BicimOkunamadi with
// "ayarlar.json: <ileti>".
CekirdekHatasi ayar_hatasi(std::string_view ileti);

// Loads the settings. A missing file gives the defaults; a file that is too large,
// no plain file, no readable settings document or fails ayarlar_denetle gives the
// defaults with bozuk set. Any other failure of the capped read (a link on the path,
// an I/O error) is returned. Never rewrites, moves or deletes the file.
[[nodiscard]] std::expected<OkunanAyarlar, CekirdekHatasi> ayarlar_oku(
    const std::filesystem::path& kok);

// Validates the settings (a refusal is returned and nothing is written) and replaces
// the file with their exact text by the atomic write. When the file in place would
// load with bozuk set, its bytes are first moved beside it as
// "ayarlar.json.bozuk-<simdi_unix>", so a save never destroys a file the launcher
// could not read; a failed move gives CekirdekHatasi::DosyaIslemi naming the backup.
// A file that cannot even be read (a link, an I/O error) gives that error and is
// left alone. The two-argument form takes the system clock.
[[nodiscard]] std::expected<void, CekirdekHatasi> ayarlar_yaz(const std::filesystem::path& kok,
                                                              const Ayarlar& ayarlar);
[[nodiscard]] std::expected<void, CekirdekHatasi> ayarlar_yaz(const std::filesystem::path& kok,
                                                              const Ayarlar& ayarlar,
                                                              std::uint64_t simdi_unix);

// The exact file text: two-space indentation, keys in the document's order, no final
// line break. The settings are expected to pass ayarlar_denetle.
std::string ayarlar_metni(const Ayarlar& ayarlar);

// The settings rules, in this order, the first failure reported through ayar_hatasi:
// the format version, at most kAzamiProfil names, each name passing ad_gecerli_mi, no
// two names equal ignoring ASCII case, secili none or exactly one of the names, and
// bellekMb none or within kEnAzBellekMb to kEnCokBellekMb.
[[nodiscard]] std::expected<void, CekirdekHatasi> ayarlar_denetle(const Ayarlar& ayarlar);

// Appends a new name and selects it. Refuses, in this order, a name that fails the
// name rule, one already present ignoring ASCII case (both
// CekirdekHatasi::BicimOkunamadi) and a ninth name (CekirdekHatasi::SinirAsildi).
[[nodiscard]] std::expected<void, CekirdekHatasi> profil_ekle(Ayarlar& ayarlar,
                                                              std::string_view ad);
// Selects a name present exactly (letter case included); otherwise changes nothing
// and refuses with CekirdekHatasi::BicimOkunamadi.
[[nodiscard]] std::expected<void, CekirdekHatasi> profil_sec(Ayarlar& ayarlar, std::string_view ad);
// Removes a name present exactly, keeping the others' order; when it was selected,
// the first remaining name (or none) is selected. Otherwise changes nothing and
// refuses with CekirdekHatasi::BicimOkunamadi.
[[nodiscard]] std::expected<void, CekirdekHatasi> profil_sil(Ayarlar& ayarlar, std::string_view ad);

// The player-name rule: kEnKisaAd to kEnUzunAd bytes, each an ASCII letter, a digit
// or '_'.
bool ad_gecerli_mi(std::string_view ad);
// The rule's text, for a refused name.
inline constexpr std::string_view kAdKurali =
    "oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi";

// The warning rule: the name in ASCII lower case equals one of the forbidden names
// (expected in lower case) or contains "admin" or "yetkili". Nothing is refused.
bool ad_riskli_mi(std::string_view ad, std::span<const std::string> yasakli);

// The highest heap for a machine with this RAM: the RAM less kSistemPayiMb, at least
// kEnAzTavanMb, and at most the policy's enCok.
std::uint32_t bellek_tavani(const dogrula::Bellek& politika, std::uint64_t ram_mb);

// A requested heap held to the policy and the machine: below the policy's enAz it
// becomes enAz, and it never exceeds bellek_tavani, even when enAz does. The G1
// region size follows from the heap.
BellekSecimi bellek_sinirla(const dogrula::Bellek& politika, std::uint64_t ram_mb,
                            std::uint32_t istenen_mb);

// The automatic heap: the table row for this RAM (the first whose bound is missing
// or at least the RAM, else the last; the smallest heap when the RAM is unknown;
// enAz for an empty table), held to the limits as in bellek_sinirla (enCok standing
// for the ceiling when the RAM is unknown). The row's G1 size is kept unless the
// limits changed the heap.
BellekSecimi bellek_otomatik(const dogrula::Bellek& politika, std::optional<std::uint64_t> ram_mb);

}  // namespace ayarlar
