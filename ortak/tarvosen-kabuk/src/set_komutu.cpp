/*
 * Switches the set in the current root using the manifest of the release the shell holds.
 * Everything needed is copied under one hold of the data lock, so root, release and preference
 * belong together, and the change then runs without it.
 */
#include "tarvosen/kabuk/set_komutu.hpp"

#include <memory>

#include "tarvosen/cekirdek/akis.hpp"

namespace kabuk {

std::expected<Durum, Hata> set_sec(Kabuk& kabuk, setler::Set set, bool maks) {
  std::shared_ptr<const akis::KokBaglami> baglam;
  std::shared_ptr<const GecerliYayin> gecerli;
  bool fps = false;
  {
    auto veri = veri_kilitle(kabuk);
    auto b = kok_baglami_iste(*veri);
    if (!b) return std::unexpected(b.error());
    baglam = *b;
    gecerli = veri->yayin;
    fps = veri->ayarlar.tercihler.fpsGostergesi;
  }
  // No release yet and a release that is not Hazir are told apart: the second asks for the
  // launcher update first.
  if (!gecerli) return std::unexpected(hata_olustur(HataTuru::diger, kSurumBilgisiYok));
  const auto* hazir = std::get_if<GecerliYayin::Hazir>(&gecerli->deger);
  if (!hazir) return std::unexpected(hata_olustur(HataTuru::guncellenmeli, kOnceLauncher));
  // `gecerli` keeps this release alive: a release check meanwhile only puts another
  // one in its place.
  const auto& manifest = hazir->bilgi.manifest;
  auto sonuc =
      gorev_hatasi_cevir([&] { return akis::set_degistir(*baglam, manifest, set, maks, fps); });
  if (!sonuc) return std::unexpected(sonuc.error());
  if (!*sonuc) return std::unexpected(hata_cevir(sonuc->error()));
  return durum_olustur(kabuk);
}

}  // namespace kabuk
