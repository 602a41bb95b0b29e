#pragma once

// The install run: brings a game root in line with a verified manifest. It checks every
// planned file, cleans the managed folders, checks the loader's derived files,
// reinstalls the Java runtime from its archive when any runtime file is wrong, downloads
// every other wrong file in one bulk download and ends with the asset step. The steps run
// one after another on the caller's thread; the checks and the runtime installation run
// as tasks of the blocking pool, the downloads on the engine.

#include <cstdint>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/turev.hpp"
#include "tarvosen/cekirdek/varlik.hpp"
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace kurulum {

// The busy tag of a second install run (or installed-state check) on the same root.
inline constexpr std::string_view kKurulumEtiketi = "kurulum";

// What the pipeline tells the run.
struct KurulumSecenekleri {
  std::string platform;       // the root context's platform, "windows-x64"
  std::string varlik_adresi;  // asset-object base address, ends with "/"
  bool onarim = false;        // repair: oyun/.fabric is deleted, every asset hashed
  bool operator==(const KurulumSecenekleri&) const = default;
};

// What the run found and did.
struct KurulumSonucu {
  TemizlikSonucu temizlik_sonucu;
  turev::TurevSonucu turev_sonucu;
  varlik::VarlikSonucu varlik_sonucu;
  std::uint64_t dosya_sayisi = 0;      // planned files
  std::uint64_t bozuk_sayisi = 0;      // planned files whose check did not hold
  std::uint64_t indirilen_sayisi = 0;  // planned files handed to the bulk download
  std::uint64_t alinan_bayt = 0;       // bytes the engine received during the run
  bool java_kuruldu = false;           // the runtime was reinstalled from its archive
  bool operator==(const KurulumSonucu&) const = default;
};

// Runs the install for the root of `baglam` with `indirici` (the context's engine).
// Holds the root's install registration from start to end: a second run, or an
// installed-state check, on the same root meanwhile fails at once with ZatenSuruyor
// "kurulum" and does nothing. A missing Java definition or an unsafe manifest path fails
// before any file is read; a failed check, clean-up or derived-files check before
// anything is downloaded; a failed runtime download before the runtime is touched; a
// failed bulk download before the asset step. The runtime archive
// launcher/indirme/java-<sha256>.arsiv is deleted after its installation, whatever that
// returned. A task of the pool that throws or is dropped gives CekirdekHatasi::Ag
// "arka plan görevi çöktü: {}". A stop request on `durdur` ends the run at its next
// wait with that error ("bekleyen bırakıldı"): transfers in flight are cancelled, a pool
// task already running finishes by itself and keeps the root registered until then.
// Blocks the calling thread, which must not be a thread of the blocking pool.
[[nodiscard]] std::expected<KurulumSonucu, CekirdekHatasi> kurulum_calistir(
    const akis::KokBaglami& baglam, const std::shared_ptr<Indirici>& indirici,
    const dogrula::Manifest& manifest, const KurulumSecenekleri& secenekler,
    std::string_view manifest_sha256, std::stop_token durdur = {});

}  // namespace kurulum
