#pragma once

// The operating system as the core sees it: two interfaces that the decision code
// takes as objects and never bypasses, so it runs against a fake in tests and against
// the real system in the product.
//
// `Sistem` answers questions about the machine (folders, memory, graphics adapters,
// process liveness, whether Java can read a path, the environment) and hands out the
// current user's registry, `KayitDefteri`. The shell creates the real `Sistem` once
// with `yerel_sistem()` and passes it down by reference.
//
// On Windows the registry is the real one under HKEY_CURRENT_USER. On Linux it is a
// file-backed store in the user's configuration folder that keeps the registry's
// rules (case-insensitive names, text values only, the same size limits), so the
// code above it behaves alike on both.
//
// Also here: `kabukla_ac`, which opens a web address, a file or a folder with the
// handler the desktop associates with it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tarvosen/cekirdek/gc_hatasi.hpp"

namespace win {

// Registry data is read into a buffer of this many bytes (UTF-16 units and their
// terminator); longer data is refused by deger_oku and skipped by degerleri_listele.
constexpr std::size_t kAzamiDegerBaytlari = 4096;  // bytes
// A written value text, terminator included, must stay below this many UTF-16 units.
constexpr std::uint64_t kAzamiYazilanBirim = std::uint64_t{1} << 31;  // UTF-16 units
// degerleri_listele looks at no more value indices than this.
constexpr std::size_t kAzamiListelenenDeger = 10'000;  // values
// ekran_kartlari reports at most this many adapters.
constexpr std::size_t kAzamiEkranKarti = 16;  // adapters

// The fixed I/O errors of this module; each is the whole text of the error.
// Invalid input: a key path, value name, value text or shell target holds a NUL.
inline constexpr std::string_view kNulVar = "metin NUL karakteri içeriyor";
// Invalid input: the value text is 2^31 UTF-16 units or longer, terminator included.
inline constexpr std::string_view kDegerCokUzun = "değer çok uzun";
// Invalid data: the stored data is larger than kAzamiDegerBaytlari.
inline constexpr std::string_view kDegerBeklenendenUzun = "kayıt defteri değeri beklenenden uzun";
// Invalid data: the value is not of the plain text type.
inline constexpr std::string_view kDegerMetinDegil = "kayıt defteri değeri metin (REG_SZ) değil";
// Invalid data: the stored data does not decode as UTF-16.
inline constexpr std::string_view kDegerUtf16Degil = "kayıt defteri değeri geçerli UTF-16 değil";
// The shell-open thread ended abnormally.
inline constexpr std::string_view kKabukCoktu = "kabuk iş parçacığı çöktü";

// I/O results: a system error (its text and code) or one of the fixed errors above.
template <typename T>
using GcSonucu = std::expected<T, hata::GcHatasi>;

// One graphics adapter.
struct EkranKarti {
  std::string ad;                  // the adapter's description
  std::uint64_t ozelBellekMb = 0;  // dedicated video memory, MiB
  bool yazilim = false;            // a software adapter (no hardware behind it)
  bool operator==(const EkranKarti&) const = default;
};

// One (name, text) pair: a registry value or an environment variable.
using AdDeger = std::pair<std::string, std::string>;

// The current user's registry. Key paths are relative to the user's hive and written
// with backslashes ("Software\\Tarvosen"); no other hive can be reached. Key paths
// and value names compare without regard to letter case. Only text values (REG_SZ)
// are read and written. Every text in and out is UTF-8. Implementations keep no key
// open between calls and may be used from any number of threads.
class KayitDefteri {
 public:
  virtual ~KayitDefteri() = default;

  // The value's text; none when the key or the value does not exist. An empty value
  // is an empty text, not none. Refuses NUL in the key path or name (kNulVar), data
  // above kAzamiDegerBaytlari (kDegerBeklenendenUzun), a value of another type
  // (kDegerMetinDegil) and data that is not UTF-16 (kDegerUtf16Degil).
  [[nodiscard]] virtual GcSonucu<std::optional<std::string>> deger_oku(
      std::string_view anahtar, std::string_view ad) const = 0;

  // Writes the value as text, creating the key when missing. Refuses NUL in any of
  // the three texts (kNulVar) and a text of kAzamiYazilanBirim UTF-16 units or more
  // with its terminator (kDegerCokUzun).
  [[nodiscard]] virtual GcSonucu<void> deger_yaz(std::string_view anahtar, std::string_view ad,
                                                 std::string_view metin) const = 0;

  // Deletes the value; a missing key or value is success. The key itself stays.
  // Refuses NUL in the key path or name (kNulVar).
  [[nodiscard]] virtual GcSonucu<void> deger_sil(std::string_view anahtar,
                                                 std::string_view ad) const = 0;

  // The key's text values as (name, text) in the store's order; a missing key gives
  // an empty list. Values that deger_oku would refuse (too long, another type, not
  // UTF-16) are skipped without a word; at most kAzamiListelenenDeger are looked at.
  // Refuses NUL in the key path (kNulVar).
  [[nodiscard]] virtual GcSonucu<std::vector<AdDeger>> degerleri_listele(
      std::string_view anahtar) const = 0;
};

// The operating-system interface. Its queries never fail: a question the system
// cannot answer gives none (or false, or an empty list), and the caller decides what
// that means. Implementations may be used from any number of threads.
class Sistem {
 public:
  virtual ~Sistem() = default;

  // 1. The local application-data folder (Windows: %LOCALAPPDATA%; Linux:
  //    $XDG_DATA_HOME when absolute, else $HOME/.local/share).
  [[nodiscard]] virtual std::optional<std::filesystem::path> yerel_uygulama_verisi() const = 0;
  // 2. The user's own folder (Windows: USERPROFILE; Linux: $HOME), only when absolute.
  [[nodiscard]] virtual std::optional<std::filesystem::path> kullanici_klasoru() const = 0;
  // 3. Whether Java can open the path by its name as is: on Windows, whether it
  //    passes the ANSI code page unchanged; on Linux, whether it is valid UTF-8 under
  //    a UTF-8 locale, or plain ASCII under any other. The empty path gives true; a
  //    path with a NUL or longer than 32767 UTF-16 units gives false.
  [[nodiscard]] virtual bool ansi_okunur_mu(const std::filesystem::path& yol) const = 0;
  // 4. The 8.3 short form of the path (Windows only; Linux has none).
  [[nodiscard]] virtual std::optional<std::filesystem::path> kisa_yol(
      const std::filesystem::path& yol) const = 0;
  // 5. The folder of the system's own programs, as text (Windows: System32; Linux:
  //    /usr/bin). The game's PATH is this folder alone.
  [[nodiscard]] virtual std::optional<std::string> sistem_klasoru() const = 0;
  // 6. Total physical memory, MiB.
  [[nodiscard]] virtual std::optional<std::uint64_t> toplam_bellek_mb() const = 0;
  // 7. The graphics adapters, at most kAzamiEkranKarti; none when the system cannot
  //    list them, an empty list when it lists none.
  [[nodiscard]] virtual std::optional<std::vector<EkranKarti>> ekran_kartlari() const = 0;
  // 8. A value that identifies the start of a running process: equal for the same
  //    process whenever it is asked (across launcher runs and clock changes), and
  //    different for another process that later receives the same number. None for
  //    process number 0, a process that has ended (a zombie included) or one the
  //    system will not describe. On Windows it is the creation time as a FILETIME.
  [[nodiscard]] virtual std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) const = 0;
  // 9. The current user's registry.
  [[nodiscard]] virtual const KayitDefteri& kayit_defteri() const = 0;
  // 10. The process environment in its own order; pairs whose name or value is not
  //     valid UTF-8 (and, on Linux, entries without '=') are left out.
  [[nodiscard]] virtual std::vector<AdDeger> ortam_degiskenleri() const = 0;
};

// The checks every registry implementation makes, in one place.
// True when the text holds a NUL character (the registry's texts end at one).
[[nodiscard]] bool nul_var_mi(std::string_view metin);
[[nodiscard]] bool nul_var_mi(std::u16string_view metin);
// The text as Windows takes it: UTF-16 with a terminating NUL appended. A NUL inside
// the text is refused (kNulVar), before any Windows call sees a shortened text.
[[nodiscard]] GcSonucu<std::u16string> genis_metin(std::string_view metin);
// Registry text data as the system hands it over: whole 16-bit little-endian units (a
// final odd byte ignored), ending before the first NUL unit, decoded strictly; a
// surrogate without its partner is refused (kDegerUtf16Degil).
[[nodiscard]] GcSonucu<std::string> reg_sz_coz(std::span<const std::byte> veri);
// The bytes the text takes as REG_SZ data: its UTF-16 units and the terminator, two
// bytes each.
[[nodiscard]] std::uint64_t reg_sz_baytlari(std::string_view metin);
// The write rule of deger_yaz: no NUL in the three texts (kNulVar), and the value text
// with its terminator below kAzamiYazilanBirim UTF-16 units (kDegerCokUzun).
[[nodiscard]] GcSonucu<void> yazma_denetle(std::string_view anahtar, std::string_view ad,
                                           std::string_view metin);

// The real system of this platform. Lives for the whole program; stateless apart
// from what it asks the system, so one instance serves every thread.
const Sistem& yerel_sistem();

// Opens the target (a web address, a file or a folder) exactly as given, with the
// handler the desktop associates with it, on a short-lived thread "kabukla-ac"; the
// caller waits for it. Refuses a NUL in the target (kNulVar) before anything starts.
// On Linux the target is handed to /usr/bin/xdg-open as one argument (no shell, no
// search of PATH), a target that begins with '-' is refused, and the opener's
// failure gives "Windows hedefi açamadı (kod {})" with its exit status.
[[nodiscard]] GcSonucu<void> kabukla_ac(std::string_view hedef);

// --- GPU preference -----------------------------------------------------------------
// Windows keeps a per-application graphics preference under kGpuTercihleri: one text
// value per executable, named by its full path. Before every game start the launcher
// makes the value of the game's Java executable agree with the player's preference,
// clears the values left for older runtimes under the root's runtime folder, and
// carries a value the player set for an older runtime over to the new one. The name
// of the value it wrote itself is kept in a marker, so a value the player set is
// never taken for its own. Only Windows reads the preference; elsewhere the same
// values live in the registry store of this platform, so the rule runs everywhere.

inline constexpr std::string_view kGpuTercihleri =
    "Software\\Microsoft\\DirectX\\UserGpuPreferences";
inline constexpr std::string_view kIsaretAnahtari = "Software\\Tarvosen";
inline constexpr std::string_view kIsaretDegeri = "EkranKartiKaydi";
// The data of the launcher's own value: the high-performance adapter.
inline constexpr std::string_view kGucluKartVerisi = "GpuPreference=2;";
// The launcher writes its value only on a machine with at least this many hardware
// adapters.
constexpr std::size_t kGerekenDonanimKarti = 2;  // adapters
// An older value is carried over only when its data is 1 to this many bytes of
// printable ASCII.
constexpr std::size_t kAzamiTasinanVeri = 256;  // bytes

// Whether two paths name the same value: both lower-cased with the mapping of the path
// keys (klasorler::kucuk_harfe_cevir), then compared byte for byte.
[[nodiscard]] bool yol_esit_mi(std::string_view a, std::string_view b);

// What the plan is made from.
struct EkranKartiGirdisi {
  bool kartlarOkundu = false;         // ekran_kartlari gave a list
  std::size_t donanimKartSayisi = 0;  // its entries that are no software adapter
  std::vector<AdDeger> degerler;      // the values of kGpuTercihleri as listed
  std::string exeYolu;                // the Java executable's full path: the value to manage
  std::string runtimeOnEki;           // the root's runtime folder and a separator
  std::optional<std::string> isaret;  // the marker's text, when there is one
  bool gucluEkranKarti = false;       // the player's preference
};

// What to do with the marker.
struct IsaretIslemi {
  struct Yaz {
    std::string metin;  // the name of the value the launcher writes
    bool operator==(const Yaz&) const = default;
  };
  struct Sil {
    bool operator==(const Sil&) const = default;
  };
  struct Dokunma {
    bool operator==(const Dokunma&) const = default;
  };
  using Deger = std::variant<Dokunma, Yaz, Sil>;

  template <typename Tur>
  requires std::is_constructible_v<Deger, Tur&&> IsaretIslemi(Tur&& tur)
      : deger(std::forward<Tur>(tur)) {}  // NOLINT: implicit by design
  IsaretIslemi() = default;

  Deger deger;
  bool operator==(const IsaretIslemi&) const = default;
};

// The plan: deletions in order, at most one value to write, the older value whose data
// that write carries over, and the marker's fate.
struct EkranKartiPlani {
  std::vector<std::string> silinecekler;
  std::optional<AdDeger> yazilacak;
  std::optional<std::string> tasinan;
  IsaretIslemi isaret;
  bool operator==(const EkranKartiPlani&) const = default;
};

// The pure decision. A value the player set for the current executable is never
// changed or deleted. Values of older executables under the runtime folder are
// deleted, the last of them (by name, then data) that carries a short printable
// setting of the player's being carried over to the current executable first. The
// launcher writes its own value, with the marker, only for a player who wants the
// strong adapter on a machine with at least two hardware adapters, and deletes it once
// that no longer holds; without an adapter list it leaves its value as it is.
[[nodiscard]] EkranKartiPlani ekran_karti_plani(const EkranKartiGirdisi& girdi);

// Applies the plan for the game's Java executable under the root and returns the
// notices of whatever went wrong (none when all went well); it never stops a launch.
// `java` is the executable's full path, never its 8.3 short form: the preference is
// looked up by the full path, and only that lies under the runtime folder's prefix.
// The marker is written before the value and never left out: a failed marker write
// writes no value. A carried value whose copy failed is kept, and the marker is
// deleted only after every deletion succeeded.
[[nodiscard]] std::vector<std::string> ekran_karti_tercihi_uygula(const Sistem& sistem,
                                                                  const std::filesystem::path& kok,
                                                                  const std::filesystem::path& java,
                                                                  bool guclu_ekran_karti);

}  // namespace win
