/*
 * Repairs the installation by running the prepare pipeline in the flow slot and turning its result
 * into an answer for the shell. The root context is copied out under the data lock, and the long
 * work then runs without that lock.
 */
#include "tarvosen/kabuk/onar.hpp"

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hazirlik.hpp"
#include "tarvosen/kabuk/yenileme.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kabuk {
namespace {

// The pipeline under the slot; the slot is free again when this returns.
std::expected<kurulum::HazirlikSonucu, CekirdekHatasi> onarim_akisi(const akis::KokBaglami& b) {
  auto yuva = TRY(akis::akis_baslat(b));
  return kurulum::oyun_hazirla(b, true);
}

}  // namespace

std::expected<Sonuc, Hata> onar(Kabuk& kabuk) {
  std::shared_ptr<const akis::KokBaglami> baglam;
  {
    auto veri = veri_kilitle(kabuk);
    auto b = kok_baglami_iste(*veri);
    if (!b) return std::unexpected(b.error());
    baglam = *b;
  }
  auto sonuc = gorev_hatasi_cevir([&] { return onarim_akisi(*baglam); });
  if (sonuc && *sonuc) {
    if (const auto* l =
            std::get_if<kurulum::HazirlikSonucu::LauncherGuncelleniyor>(&(*sonuc)->deger)) {
      // The pipeline can end in a launcher update instead of a repaired game; the application then
      // closes and no release check is started.
      kabuk.kopru->uygulamayi_gecikmeli_kapat();
      return Sonuc{Sonuc::LauncherGuncelleniyor{l->surum}};
    }
  }
  yayin_yenilemesi_tetikle(kabuk);
  if (!sonuc) return std::unexpected(sonuc.error());
  if (!*sonuc) return std::unexpected(hata_kaydet(kabuk, sonuc->error()));
  // The other alternative was ruled out above, so std::get finds Hazir here.
  const auto& hazir = std::get<kurulum::HazirlikSonucu::Hazir>((*sonuc)->deger);
  Sonuc::Onarildi onarildi;
  // A repair done offline still counts as a success, with a warning attached.
  if (hazir.bilgi.cevrimdisi_nedeni) onarildi.uyarilar.emplace_back(kCevrimdisiOnarim);
  return Sonuc{std::move(onarildi)};
}

}  // namespace kabuk
