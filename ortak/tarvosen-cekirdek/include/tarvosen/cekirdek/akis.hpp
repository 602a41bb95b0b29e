#pragma once

// What every operation on one game root takes (the per-root context), the exclusive
// flow slot of a root, and the progress a running flow leaves for the status
// snapshot. Nothing is pushed anywhere: the flows write their phase and byte
// baselines, the snapshot reads them whenever the page polls.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/komut.hpp"
#include "tarvosen/cekirdek/mod_tarama.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/cekirdek/sunucular.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/manifest/imza.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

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

// --- The prepare and launch phases of play -------------------------------------------

// Time the user-mod scan waits for one jar, and for all of them.
inline constexpr std::chrono::milliseconds kJarTaramaSuresi{1'000};
inline constexpr std::chrono::milliseconds kToplamTaramaSuresi{5'000};
// A manual heap with unknown RAM is limited as on a machine with this much.
inline constexpr std::uint64_t kBilinmeyenRamMb = 4'096;
// While another game started by the launcher runs, an automatic heap stays at or below
// this, and a heap that had to shrink gets the small G1 region.
inline constexpr std::uint32_t kAcikOyunlaYiginMb = 2'048;

// What the player asked for with one press of the play button, copied out of the
// settings by the play command.
struct OynaIstegi {
  std::string ad;                          // the selected player name
  std::optional<std::uint32_t> bellek_mb;  // manual heap, MB; none: automatic
  bool modsuz = false;                     // without any mods, and without the user-mod scan
  bool dogrudan_baglan = false;            // join the game server on start
  bool guclu_ekran_karti = true;           // prefer the high-performance graphics adapter
  bool fps_gostergesi = false;             // the game's frame counter
  bool operator==(const OynaIstegi&) const = default;
};

// The result of the prepare phase.
struct HazirlikRaporu {
  std::vector<std::string> uyarilar;               // notices, in the order they arose
  std::optional<mod_tarama::TaramaSonucu> tarama;  // none when the scan did not run
  std::optional<std::string> sunucu_yedegi;        // backup name of an unreadable server list
  bool operator==(const HazirlikRaporu&) const = default;
};

// The two file-writing steps of the prepare phase. They are parameters so that a
// test can make either fail with any kind of error; the play flow uses the defaults.
using SetAdimi = std::function<std::expected<setler::HazirlikSonucu, CekirdekHatasi>(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, setler::Set varsayilan,
    std::optional<bool> fps_gostergesi)>;
using SunucuListesiAdimi = std::function<std::expected<SunucuListesiSonucu, CekirdekHatasi>(
    const std::filesystem::path& kok, const dogrula::Sunucu& sunucu, std::uint64_t simdi)>;
struct HazirlikAdimlari {
  SetAdimi set_hazirla = &setler::setleri_hazirla;
  SunucuListesiAdimi sunucu_listesi = &sunucular::sunucu_listesi_guncelle;
};

// The prepare phase of play, blocking: the graphics set (applied or re-checked with
// the machine's default level and the frame-counter choice), the game's server list,
// and, unless `modsuz` or the release forbids the player's own mods, the user-mod scan
// that disables jars clashing with the managed ones. A failure of the set or the
// server-list step is a notice and the phase goes on, except a link on the way, a
// refused manifest value or a broken trust chain, which end it. A failed scan ends
// it, and so do clashing jars that could not be renamed (CekirdekHatasi::GecersizYol
// naming them). What was written before an error stays.
[[nodiscard]] std::expected<HazirlikRaporu, CekirdekHatasi> hazirlik_gorevi(
    const std::filesystem::path& kok, const win::Sistem& sistem, const dogrula::Manifest& manifest,
    bool modsuz, bool fps_gostergesi, std::chrono::system_clock::time_point simdi,
    const HazirlikAdimlari& adimlar = {});

// The result of the launch phase.
struct BaslatmaRaporu {
  komut::OyunSureci surec;            // the started game; its own warnings moved to uyarilar
  std::vector<std::string> uyarilar;  // the GPU-preference warnings, then those of the start
};

// Where the natives folder's random name comes from: fills the buffer or fails.
using RastgeleKaynak = std::function<platform::Sonuc<void>(std::span<std::byte> tampon)>;

// The launch phase of play, blocking: the memory plan (with the running games counted),
// a fresh natives folder named by 16 lower-case hex digits from 8 bytes of
// `rastgele`, the checked command line of the release for `platform_adi`, the Java
// executable Java can open, the GPU preference for it and the process start with its
// log and record. A failing random source is reported as a task that did not complete
// (kurulum::gorev_cokusu) before anything is made. Unreadable running games, a refused command,
// an unusable Java path and a failed start end the phase; what was applied before (the
// GPU preference) stays.
[[nodiscard]] std::expected<BaslatmaRaporu, CekirdekHatasi> baslatma_gorevi(
    const std::filesystem::path& kok, const win::Sistem& sistem, const dogrula::Manifest& manifest,
    std::string_view platform_adi, std::string_view surum, const OynaIstegi& istek,
    const RastgeleKaynak& rastgele = &platform::rastgele_doldur);

// The heap and G1 region of a launch. Without other games it is exactly what the
// settings show: ayarlar::bellek_sinirla for a manual size (unknown RAM counting as
// kBilinmeyenRamMb), ayarlar::bellek_otomatik otherwise. With `acik_oyun` other
// games running, an automatic heap is held to kAcikOyunlaYiginMb (the small region
// when it shrank); a manual size is the player's and stays.
[[nodiscard]] ayarlar::BellekSecimi bellek_plani(const dogrula::Bellek& politika,
                                                 std::optional<std::uint64_t> ram_mb,
                                                 std::optional<std::uint32_t> bellek_mb,
                                                 std::size_t acik_oyun);

// Applies a graphics set to the context's root under its flow slot: refused with
// "açılış" while another flow holds it and with "oyun" while a game started by the
// launcher runs (a failed read of the running games is returned); otherwise the set
// step's notices. The slot is free again when it returns.
[[nodiscard]] std::expected<std::vector<std::string>, CekirdekHatasi> set_degistir(
    const KokBaglami& baglam, const dogrula::Manifest& manifest, setler::Set set, bool maks,
    bool fps_gostergesi);

}  // namespace akis
