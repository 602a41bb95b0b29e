#pragma once

// The first half that play and repair share: make sure the current release is known
// and the installed game matches it, or, when the running launcher is below the
// published minimum, start the launcher's own update instead.
//
// While a game started by the launcher runs, nothing may change on disk: the release
// comes from the cache and the installed files are only checked, and anything that
// would have to be installed or repaired is refused with a busy tag.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/kurulum_calistir.hpp"
#include "tarvosen/cekirdek/turev.hpp"
#include "tarvosen/cekirdek/varlik.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

class Indirici;

namespace kurulum {

// Busy tag of the installed-state check for a game of another release. Repair while a
// game runs is oyunlar::kOyunEtiketi, a file to repair kOnarimEtiketi.
inline constexpr std::string_view kGuncellemeEtiketi = "oyun-guncelleme";

// The pipeline's result.
struct HazirlikSonucu {
  // The game matches the release (or, with `oyun_acik`, was found to match it).
  struct Hazir {
    KurulumSonucu kurulum_sonucu;
    std::optional<std::string> yeni_surum;  // a newer published launcher, when offered
    yayin::YayinBilgisi bilgi;              // the release worked with
    bool oyun_acik = false;                 // a launcher-started game ran; only the check ran
  };
  // The launcher installer was started; nothing was installed.
  struct LauncherGuncelleniyor {
    std::string surum;  // the published launcher version
  };
  std::variant<Hazir, LauncherGuncelleniyor> deger;
};

// The install run as the pipeline calls it: (root context, its download engine, the
// release's manifest, the options, the manifest's SHA-256).
using KurulumCalistirici = std::function<std::expected<KurulumSonucu, CekirdekHatasi>(
    const akis::KokBaglami& baglam, const std::shared_ptr<Indirici>& indirici,
    const dogrula::Manifest& manifest, const KurulumSecenekleri& secenekler,
    std::string_view manifest_sha256)>;

// Checks, writing, deleting and downloading nothing, that the installed game is the
// release's: another install or check on the root gives ZatenSuruyor "kurulum" (the
// root's install entry is held until the check ends); a derived-files record that is
// missing, invalid or for another manifest gives "oyun-guncelleme"; a file in a
// managed folder that does not belong there, or a planned file missing or damaged,
// gives "oyun-onarim". An unreadable record, a plan error or a walk error is returned
// as it is. The tree walk and the file checks are one task of the blocking pool; one
// that does not complete gives Ag "arka plan görevi çöktü: {}". Blocking; never call
// it from a task of that pool.
[[nodiscard]] std::expected<void, CekirdekHatasi> kurulu_durumu_denetle(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest,
    std::string_view manifest_sha256, std::string_view platform);

// The update pipeline on the context, inside the flow slot the caller holds (it is
// neither taken nor released here). In order: the running games (their error ends it);
// repair while a game runs gives ZatenSuruyor "oyun" with no phase written; phase
// `yayin` and the release (from the cache alone while a game runs, else the release
// flow, which falls back to the cache itself); when the launcher must update, phase
// `launcherGuncellemesi` and the self-update, whether or not a game runs
// (LauncherGuncelleniyor, or LauncherGuncellenmeli "yayınlanan sürüm kurulu sürümden
// yeni değil" when nothing newer is published, a link error unchanged, any other
// error's text as LauncherGuncellenmeli); otherwise phase `dosyalar` and the install
// run through `kur` (its error unchanged), or while a game runs the installed-state
// check. The last phase written stays, also on failure. Blocking.
[[nodiscard]] std::expected<HazirlikSonucu, CekirdekHatasi> oyun_hazirla(
    const akis::KokBaglami& baglam, bool onarim, const KurulumCalistirici& kur);
// The pipeline with the launcher's own install run.
[[nodiscard]] std::expected<HazirlikSonucu, CekirdekHatasi> oyun_hazirla(
    const akis::KokBaglami& baglam, bool onarim);

}  // namespace kurulum
