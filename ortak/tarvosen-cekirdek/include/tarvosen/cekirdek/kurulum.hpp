#pragma once

// The install plan of a release and the bulk download of its files.
//
// The plan lists every file the manifest expects on this platform, where it belongs, its
// size and digest, and (except for the Java runtime's own files, which only come out of
// the runtime archive) where it is downloaded from. Beside it, the names the managed
// folders may hold, which the managed-tree clean-up judges what it finds by.
//
// The bulk download brings a list of planned files in passes: every file of a pass is
// prepared before any byte moves, then a bounded set of the call's own threads runs the
// transfers, and the download engine's permits decide how many really run at once. The
// first failure stops the rest of the call.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kurulum_plani.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace kurulum {

// Folder of the managed mods under `oyun`.
inline constexpr std::string_view kYonetilenModlar = "yonetilen-modlar";
// Largest file a pass downloads beside other entries of the same content, in bytes;
// above it one entry per content goes in each pass (they share a digest-named part
// file).
inline constexpr std::uint64_t kBuyukDosyaSiniri = indirici::kAzamiKucukDosya;
// Files one bulk download keeps in flight (one thread each): more than the engine's 12
// permits, so that while some files are being written out others are transferring.
inline constexpr unsigned kUcustakiDosya = 48;

// One file to check by size and digest.
using DenetimDosyasi = DenetlenecekDosya;

// Every file the manifest expects, two lists index by index about the same file:
// `indirmeler[i]` says how to download `denetlenecekler[i]`, and is empty for the Java
// runtime's files. Order: the runtime's files, the game files, the managed mods.
struct KurulumPlani {
  std::vector<DenetimDosyasi> denetlenecekler;
  std::vector<std::optional<PlanDosyasi>> indirmeler;
};

// Whether a game file belongs to this platform (no `platform`, or this one), and whether
// a managed mod is installed (voice-chat mods only with `politika.sesliSohbet`).
[[nodiscard]] bool platformda_mi(const dogrula::Dosya& dosya, std::string_view platform);
[[nodiscard]] bool kurulacak_mi(const dogrula::Mod& mod, const dogrula::Politika& politika);

// The plan of the manifest for the platform under the game root. Every target is joined
// from the manifest's relative text with `klasorler::manifest_yolu_birlestir`, so the
// first unsafe text fails the whole plan with that error, before anything is read. A
// platform the manifest has no Java runtime for gives CekirdekHatasi::Manifest
// "`{}` için Java tanımı yok".
[[nodiscard]] std::expected<KurulumPlani, CekirdekHatasi> kurulum_plani_kur(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, std::string_view platform);

// (digest kind, digest): what a large content is known by.
using IcerikAnahtari = std::pair<OzetTuru, std::string>;

// A list split for one pass: `simdi` downloads now, `sonra` waits for a later pass.
struct Ayrim {
  std::vector<PlanDosyasi> simdi;
  std::vector<PlanDosyasi> sonra;
};

// Splits the list, keeping its order in both halves: every file up to 2 MiB goes now; a
// larger one goes now when its content is new to `gorulen` (and is added to it), later
// when an earlier entry already brings that content.
[[nodiscard]] Ayrim buyuk_dosyalari_ayir(std::vector<PlanDosyasi> dosyalar,
                                         std::set<IcerikAnahtari>& gorulen);

// Downloads every file of the list onto its target, in passes of `buyuk_dosyalari_ayir`.
// Each pass first prepares all its files (their checks, their sizes into the engine's
// `toplam`), then transfers them on at most kUcustakiDosya threads of this call. The
// call has one cancellation signal: the first failure fires it, so the other transfers
// stop, and is what the call returns; later errors are dropped, a pass always waits for
// all its threads, and no later pass starts. A stop request on `durdur` fires the same
// signal. A thread whose work throws counts as "arka plan görevi çöktü: {}". Blocks the
// calling thread, which must not be one of the engine's blocking pool.
[[nodiscard]] std::expected<void, CekirdekHatasi> dosyalari_indir(
    const std::filesystem::path& kok, const std::shared_ptr<Indirici>& indirici,
    std::vector<PlanDosyasi> dosyalar, std::stop_token durdur = {});

// The error of a background or blocking task that did not complete (it threw, or it
// was dropped unrun): CekirdekHatasi::Ag "arka plan görevi çöktü: {}" with the reason.
[[nodiscard]] CekirdekHatasi gorev_cokusu(std::string_view neden);

// Runs `govde` on the process's blocking pool, holding the game root's running-operation
// entries while it runs, and waits for it: its own result unchanged, or `gorev_cokusu`
// when it threw or was dropped unrun. Never call it from a task of that pool.
[[nodiscard]] std::expected<void, CekirdekHatasi> gorev_hatasi(
    const std::filesystem::path& kok,
    std::move_only_function<std::expected<void, CekirdekHatasi>()> govde);

}  // namespace kurulum

namespace java {

// The manifest's runtime for the platform (the key matched exactly), or
// CekirdekHatasi::Manifest "`{}` için Java tanımı yok".
[[nodiscard]] std::expected<const dogrula::Java*, CekirdekHatasi> java_tanimi(
    const dogrula::Manifest& manifest, std::string_view platform);

// The expected names of the platform's Java runtime and of the managed folders, under
// the platform's name rule (`kurulum::platform_ad_kurali`), or
// CekirdekHatasi::Manifest "`{}` için Java tanımı yok" when the manifest has no runtime
// for the platform (the key is matched exactly).
[[nodiscard]] std::expected<kurulum::BeklenenDosyalar, CekirdekHatasi> java_tanimi_bul(
    const dogrula::Manifest& manifest, std::string_view platform);

}  // namespace java
