#pragma once

// The file rules every part of the core obeys under the game root: the safe-path
// rule, folder preparation, the atomic write that replaces a record file whole, the
// capped read that brings it back, and the renames that wait out a virus scanner or
// a running game holding a file for a moment. Every call blocks its thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tarvosen/cekirdek/hata.hpp"

namespace atomik {

// Retry timing of transient locks: at most this many attempts in all, and between
// two of them a sleep of kEnAzBeklemeMs plus a random 0 to kRastgeleBeklemeMs ms.
constexpr int kAzamiDeneme = 5;
constexpr std::uint64_t kEnAzBeklemeMs = 50;       // milliseconds
constexpr std::uint64_t kRastgeleBeklemeMs = 450;  // milliseconds, inclusive

// A sleep action: whole seconds and the nanoseconds beyond them.
using Uyku = std::function<void(std::uint64_t saniye, std::uint32_t nanosaniye)>;
// A source of uniformly random 64-bit values.
using RastgeleKaynagi = std::function<std::uint64_t()>;

// Sleeps the calling thread.
void sistem_uykusu(std::uint64_t saniye, std::uint32_t nanosaniye);

// Replaces this module's sleep (used by the retrying rename) and random source
// (temporary names, retry delays) for the guard's lifetime; an empty one keeps the
// system's. Process-wide, for tests.
class ZamanlamaKurulumu {
 public:
  ZamanlamaKurulumu(Uyku uyku, RastgeleKaynagi rastgele);
  ~ZamanlamaKurulumu();
  ZamanlamaKurulumu(const ZamanlamaKurulumu&) = delete;
  ZamanlamaKurulumu& operator=(const ZamanlamaKurulumu&) = delete;

 private:
  Uyku onceki_uyku_;
  RastgeleKaynagi onceki_rastgele_;
};

// A random value from 0 to n - 1 drawn from the system's random source; 0 for n = 0
// (without drawing).
std::uint64_t rastgele_al(std::uint64_t n);

// The part of the path below the root. Refuses a path that does not begin with
// every component of the root ("{} launcher kökünün dışında") and one whose rest
// holds anything but plain names ("{} olağan olmayan yol bileşeni içeriyor"), both
// as CekirdekHatasi::GecersizYol. Empty for the root itself.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> goreli_yol_al(
    const std::filesystem::path& kok, const std::filesystem::path& yol);

// The safe-path rule, applied before anything is created, written, renamed, deleted
// or read under the root: the path lies under the root, and neither the root nor any
// existing entry on the way down to the path (the path included) is a link. The walk
// stops at the first missing entry, so a missing target or root passes. A link gives
// CekirdekHatasi::KlasorBaglantisi naming the link itself; a failed attribute read
// gives CekirdekHatasi::DosyaIslemi naming the entry. A check, not a lock.
[[nodiscard]] std::expected<void, CekirdekHatasi> yol_dogrula(const std::filesystem::path& kok,
                                                              const std::filesystem::path& yol);

// Makes the folder exist with all its missing ancestors, checking the safe-path rule
// before and after. An existing entry of that name counts as made; callers that need
// a real folder check its type.
[[nodiscard]] std::expected<void, CekirdekHatasi> klasor_hazirla(
    const std::filesystem::path& kok, const std::filesystem::path& klasor);

// Replaces the target with exactly these bytes, so that readers see the old content
// or the new, never a mix: a new temporary file beside the target is written and
// put on the disk, then renamed over the target (retrying transient locks). Missing
// folders are created. On failure the old target is untouched, the temporary file
// is removed and the error is CekirdekHatasi::DosyaIslemi naming the target.
[[nodiscard]] std::expected<void, CekirdekHatasi> atomik_yaz(const std::filesystem::path& kok,
                                                             const std::filesystem::path& hedef,
                                                             std::span<const std::byte> veri);
[[nodiscard]] std::expected<void, CekirdekHatasi> atomik_yaz(const std::filesystem::path& kok,
                                                             const std::filesystem::path& hedef,
                                                             std::string_view veri);

// The limit text of a capped read that met too large a file or no plain file.
inline constexpr std::string_view kOkunanDosyaSiniri = "okunan dosyanın boyutu ya da türü";

// Reads a plain file whole (its bytes in a string), never more than azami bytes.
// A missing file is absent (nullopt). A link gives CekirdekHatasi::KlasorBaglantisi;
// a folder, a FIFO or any other entry that is no plain file, or a file above the cap,
// gives CekirdekHatasi::SinirAsildi with kOkunanDosyaSiniri; other failures give
// CekirdekHatasi::DosyaIslemi naming the path. Never blocks on a FIFO.
[[nodiscard]] std::expected<std::optional<std::string>, CekirdekHatasi> sinirli_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami);

// True for the transient-lock class (access denied, sharing violation) that the
// retrying operations wait out; the platform layer decides which system errors
// belong to it.
bool gecici_kilit_mi(const hata::GcHatasi& hata);

// Renames the source over the target once, replacing it. When access is denied and
// the target is a plain read-only entry, clears its read-only attribute and renames
// once more. The I/O error comes back unwrapped, for the caller to name its file.
[[nodiscard]] std::expected<void, hata::GcHatasi> tek_yeniden_adlandir(
    const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// tek_yeniden_adlandir with up to kAzamiDeneme attempts while it meets a transient
// lock, sleeping 50 to 500 ms between attempts; returns the last error unwrapped.
[[nodiscard]] std::expected<void, hata::GcHatasi> yeniden_adlandir(
    const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// The delay before the next attempt of a retry, in milliseconds: 50 to 500.
std::uint64_t bekleme_suresi_ms();

// Runs the operation (returning std::expected<T, hata::GcHatasi>) up to kAzamiDeneme
// times while the predicate calls its error retryable, calling the sleep action
// (seconds, nanoseconds) with 50 to 500 ms between attempts. Returns the last result.
template <typename Islem, typename Yuklem, typename UykuEylemi>
auto tekrar_dene(Islem&& islem, Yuklem&& tekrar_edilir_mi, UykuEylemi&& uyku)
    -> std::invoke_result_t<Islem&> {
  auto sonuc = islem();
  for (int deneme = 1; deneme < kAzamiDeneme && !sonuc && tekrar_edilir_mi(sonuc.error());
       ++deneme) {
    const std::uint64_t ms = bekleme_suresi_ms();
    uyku(ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000));
    sonuc = islem();
  }
  return sonuc;
}

// The temporary file path for a target: "<name>.<16 lower-case hex digits>.tmp"
// beside it, from a fresh random value. A target without a file name, or with one
// that is not valid UTF-8, gives CekirdekHatasi::GecersizYol ("{} dosya adı
// taşımıyor").
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> gecici_ad_olustur(
    const std::filesystem::path& hedef);

// Owns the path of one temporary file, or nothing. While it owns one, ending the
// guard deletes that file, ignoring failures; the owner takes the path out with
// birak() once the file has been moved into place.
class GeciciDosya {
 public:
  GeciciDosya() = default;
  explicit GeciciDosya(std::filesystem::path yol) : yol_(std::move(yol)) {}
  ~GeciciDosya();
  GeciciDosya(GeciciDosya&& diger) noexcept : yol_(std::exchange(diger.yol_, std::nullopt)) {}
  GeciciDosya& operator=(GeciciDosya&& diger) noexcept;
  GeciciDosya(const GeciciDosya&) = delete;
  GeciciDosya& operator=(const GeciciDosya&) = delete;

  [[nodiscard]] const std::optional<std::filesystem::path>& yol() const { return yol_; }
  // Takes the path out: the guard no longer deletes the file.
  std::optional<std::filesystem::path> birak() { return std::exchange(yol_, std::nullopt); }

 private:
  friend void gecici_dosya_temizle(GeciciDosya& dosya);
  std::optional<std::filesystem::path> yol_;
};

// Deletes the guard's file if it still owns one (ignoring failures); afterwards the
// guard owns nothing.
void gecici_dosya_temizle(GeciciDosya& dosya);

// The parent folder by path components, or nothing for a path that has none (the
// root or a prefix alone, or an empty path).
std::optional<std::filesystem::path> ust_klasor(const std::filesystem::path& yol);

}  // namespace atomik
