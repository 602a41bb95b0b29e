/*
 * Keeps the shell's release data fresh through background checks and plans when they run. At most
 * one check is marked as running per root, by `yayin_suruyor`, and a generation number lets a
 * finished check see that the root has changed since it began. The two planners are meant to be
 * called repeatedly: they keep their timing in the shared data, and like the other functions
 * taking KabukVerisi they expect the caller to hold its lock.
 */
#include "tarvosen/kabuk/yenileme.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/manifest/degerler.hpp"

namespace kabuk {
namespace {

using std::chrono::milliseconds;

// A whole number of milliseconds from 0 to `ust` inclusive.
milliseconds rastgele_bekleme(std::chrono::nanoseconds ust) {
  const auto ms = std::chrono::duration_cast<milliseconds>(ust).count();
  // The bound passed on is exclusive, hence the 1: for 100 ms it is 101, giving 0 to 100.
  return milliseconds(atomik::rastgele_al(static_cast<std::uint64_t>(ms) + 1));
}

// The pointer leads into `veri.yayin`, so it holds only until the lock is released or the release
// is replaced.
const dogrula::Sunucu* sunucu_kaydi(const KabukVerisi& veri) {
  if (!veri.yayin) return nullptr;
  const auto* hazir = std::get_if<GecerliYayin::Hazir>(&veri.yayin->deger);
  return hazir ? &hazir->bilgi.manifest.server : nullptr;
}

void baslat(Kabuk& kabuk, KabukVerisi& veri) {
  // Set before the thread exists and under the caller's lock, so a second start sees it. The
  // detached thread owns references to the context and the shell, which keeps both alive until it
  // ends.
  veri.yayin_suruyor = true;
  std::thread(yayin_yenilemesi, veri.arka_baglam, kabuk.shared_from_this(), veri.nesil).detach();
}

}  // namespace

void yayin_yenilemesi(std::shared_ptr<const akis::KokBaglami> baglam, std::shared_ptr<Kabuk> kabuk,
                      std::uint64_t nesil) {
  auto sonuc = gorev_hatasi_cevir([&] { return kabuk->yayin_adimi(*baglam); });
  auto veri = veri_kilitle(*kabuk);
  // A result for a former root is dropped, and the running flag is left alone because it now
  // belongs to the new root's check.
  if (veri->nesil != nesil) return;
  veri->yayin_suruyor = false;
  if (!sonuc) {
    // Failures record a message but keep the release from an earlier check in use.
    veri->yayin_hatasi = sonuc.error().ileti;
  } else if (!*sonuc) {
    veri->yayin_hatasi = hata_cevir(sonuc->error()).ileti;
  } else {
    veri->yayin = std::make_shared<const GecerliYayin>(GecerliYayin::sonuctan(**sonuc));
    veri->yayin_hatasi.reset();
  }
}

void yayin_yenilemesi_baslat(Kabuk& kabuk, KabukVerisi& veri) {
  if (!veri.arka_baglam || veri.yayin_suruyor) return;
  baslat(kabuk, veri);
}

// For callers that do not hold the data lock, as it takes the lock itself.
void yayin_yenilemesi_tetikle(Kabuk& kabuk) {
  auto veri = veri_kilitle(kabuk);
  yayin_yenilemesi_baslat(kabuk, *veri);
}

// Repeats the check while the opening time has passed but the release still has no server address.
// An unreadable opening time counts as nothing to wait for.
void adres_yenilemesi_planla(Kabuk& kabuk, KabukVerisi& veri, bool pencere_gorunur,
                             std::uint64_t unix_saniye) {
  const dogrula::Sunucu* sunucu = sunucu_kaydi(veri);
  if (!sunucu || sunucu->adres || !sunucu->acilis) {
    veri.adres_zamani.reset();
    return;
  }
  const auto acilis = dogrula::zaman_damgasi_ayristir(*sunucu->acilis);
  if (!acilis || unix_saniye < *acilis) {
    veri.adres_zamani.reset();
    return;
  }
  if (!pencere_gorunur || veri.yayin_suruyor) return;
  const auto simdi = kabuk.saat();
  if (!veri.adres_zamani) {
    // The first call only picks a random start, so launchers do not all ask at the same moment.
    veri.adres_zamani = simdi + rastgele_bekleme(kabuk.yapilandirma.adres_bekleme);
    return;
  }
  if (simdi < *veri.adres_zamani) return;
  const auto aralik = kabuk.yapilandirma.adres_araligi;
  // With an interval of 60 s the next check falls 60 to 75 s from now.
  veri.adres_zamani = simdi + aralik + rastgele_bekleme(aralik / 4);
  yayin_yenilemesi_baslat(kabuk, veri);
}

// Sees to one check after the server opens and returns true once that is settled. An opening
// watched live goes Bekliyor, Zamanli, Basladi, Bitti over several calls.
bool acilis_yenilemesi_planla(Kabuk& kabuk, KabukVerisi& veri, bool pencere_gorunur,
                              std::uint64_t unix_saniye) {
  const dogrula::Sunucu* sunucu = sunucu_kaydi(veri);
  if (!sunucu) return veri.acilis_durumu == AcilisYenilemesi::Bitti;
  if (!sunucu->acildi_mi(unix_saniye)) {
    // Also leaves Bitti again when a newer release moves the opening into the future.
    veri.acilis_durumu = AcilisYenilemesi::Bekliyor;
    return false;
  }
  switch (veri.acilis_durumu) {
    case AcilisYenilemesi::Ilk:
      // Already open when first looked at, so there is no opening moment to wait for.
      veri.acilis_durumu = AcilisYenilemesi::Bitti;
      return true;
    case AcilisYenilemesi::Bekliyor:
      veri.acilis_durumu = AcilisYenilemesi::Zamanli;
      veri.acilis_zamani = kabuk.saat() + rastgele_bekleme(kabuk.yapilandirma.acilis_bekleme);
      return false;
    case AcilisYenilemesi::Zamanli:
      if (pencere_gorunur && veri.acilis_zamani && kabuk.saat() >= *veri.acilis_zamani) {
        veri.acilis_durumu = AcilisYenilemesi::Basladi;
        yayin_yenilemesi_baslat(kabuk, veri);  // a check already running counts
      }
      return false;
    case AcilisYenilemesi::Basladi:
      // The end of the check is what counts; a failed one settles the opening too.
      if (veri.yayin_suruyor) return false;
      veri.acilis_durumu = AcilisYenilemesi::Bitti;
      return true;
    case AcilisYenilemesi::Bitti:
      return true;
  }
  return false;
}

}  // namespace kabuk
