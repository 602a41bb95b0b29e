#pragma once

// What every operation on one game root takes (the per-root context), the exclusive
// flow slot of a root, and the progress a running flow leaves for the status
// snapshot. Nothing is pushed anywhere: the flows write their phase and byte
// baselines, the snapshot reads them whenever the page polls.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/manifest/imza.hpp"

class Indirici;
namespace yayin {
struct YayinSonucu;
}

namespace akis {

// The phase of a flow, stored as one byte; the names are its text form.
enum class Asama : std::uint8_t {
  bos = 0,
  yayin = 1,
  launcherGuncellemesi = 2,
  dosyalar = 3,
  ayarlar = 4,
  baslatma = 5,
};

// The text form of a phase ("bos", "yayin", ...).
[[nodiscard]] std::string_view asama_adi(Asama asama);

// The progress of the flow running on one root. Each field is written and read on its
// own, without a lock; the three are not updated together, so a reader may see a new
// phase with old baselines for one poll.
struct AkisIlerlemesi {
  std::atomic<std::uint64_t> tamamlanan_taban{0};  // engine alinan + hazir when the slot was taken
  std::atomic<std::uint64_t> toplam_taban{0};      // engine toplam when the slot was taken
  std::atomic<std::uint8_t> asama{0};              // an Asama byte
};

// Progress as the snapshot shows it: bytes done and planned since the slot was taken.
struct Ilerleme {
  Asama asama = Asama::bos;
  std::uint64_t tamamlanan = 0;
  std::uint64_t toplam = 0;
  bool operator==(const Ilerleme&) const = default;
};

// Starts a detached process from a program file that the caller opened and verified:
// the path (for the argument vector and its folder), the arguments, and the open file
// itself, so that exactly the verified file runs. Gives the process id. Shared and
// safe to call from any thread.
using SurecBaslaticiIslevi = std::function<std::expected<std::uint32_t, hata::GcHatasi>(
    const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
    const platform::Dosya& acik_dosya)>;
using SurecBaslatici = std::shared_ptr<const SurecBaslaticiIslevi>;

// Everything an operation on one game root needs. Shared and immutable, but for its
// progress object; the shell builds two per root (foreground and background).
struct KokBaglami {
  std::filesystem::path kok{};
  dogrula::Anahtarlik anahtarlik;
  std::string kanal{};            // "canli"
  std::string launcher_adresi{};  // launcher-files base address, ends with "/"
  std::string varlik_adresi{};    // asset-object base address, ends with "/"
  std::string surum{};            // the running launcher's version
  std::string platform{};         // "windows-x64", "linux-x64"
  std::shared_ptr<win::Sistem> sistem{};
  std::shared_ptr<Indirici> indirici{};
  SurecBaslatici surec_baslatici{};
  std::shared_ptr<AkisIlerlemesi> ilerleme = std::make_shared<AkisIlerlemesi>();
};

// Claims the flow slot of the context's root and records the byte baselines from its
// engine. A slot already held gives ZatenSuruyor "açılış" and changes nothing. When the
// last holder lets go the phase returns to `bos`, unless a successor already holds the
// slot of the same root. `defter` is the process's registry but in tests.
[[nodiscard]] std::expected<kilit::IslemYuvasi, CekirdekHatasi> akis_baslat(
    const KokBaglami& baglam, kilit::IslemDefteri& defter = kilit::IslemDefteri::surec());

// Stores the phase of the flow.
void asama_yaz(AkisIlerlemesi& ilerleme, Asama asama);

// Bytes done and planned since the baselines, from the engine's counters: each
// difference stops at 0, done never above planned; a stored byte of no phase reads
// as `bos`.
[[nodiscard]] Ilerleme ilerleme_oku(const AkisIlerlemesi& ilerleme, const Indirici& indirici);
[[nodiscard]] Ilerleme ilerleme_hesapla(const AkisIlerlemesi& ilerleme, std::uint64_t alinan,
                                        std::uint64_t hazir, std::uint64_t toplam);

// Below this much dedicated video memory a machine gets the low graphics level.
inline constexpr std::uint64_t kDusukEkranBellegiMb = 1'024;
// Total memory up to which the low, then the middle level is chosen.
inline constexpr std::uint64_t kDusukBellekMb = 6'144;
inline constexpr std::uint64_t kOrtaBellekMb = 12'288;

// The largest dedicated video memory of the adapters that are not software ones; none
// without such an adapter or without a list.
[[nodiscard]] std::optional<std::uint64_t> ekran_bellegi_en_buyuk(
    const std::optional<std::vector<win::EkranKarti>>& kartlar);

// The graphics level a machine starts with: low below 1 GiB of video memory; else by
// total memory, low up to 6 GiB, middle up to 12 GiB, high above; middle when the
// memory is unknown.
[[nodiscard]] setler::Set varsayilan_set(std::optional<std::uint64_t> ekran_bellegi_mb,
                                         std::optional<std::uint64_t> toplam_bellek_mb);

// The background release check's core step: the running-games record must be
// readable (its error ends the step), then the release flow runs on the context,
// whether or not a game started by the launcher is running.
[[nodiscard]] std::expected<yayin::YayinSonucu, CekirdekHatasi> yayin_yenile(
    const KokBaglami& baglam);

}  // namespace akis
