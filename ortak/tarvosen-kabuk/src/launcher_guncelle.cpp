/*
 * Runs a launcher self-update as a flow of its own and reports either the version being installed
 * or that the launcher is current. guncelle takes the flow slot, reads the known release, fetches
 * the latest one against its trust and hands the verified result to the installer.
 */
#include "tarvosen/kabuk/launcher_guncelle.hpp"

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/guncelleme.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/kabuk/yenileme.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kabuk {
namespace {

// The flow itself, under the slot; none when no newer launcher is published.
std::expected<std::optional<std::string>, CekirdekHatasi> guncelle(const akis::KokBaglami& b) {
  // Held by name until guncelle returns; an error from any later TRY frees it too.
  auto yuva = TRY(akis::akis_baslat(b));
  akis::asama_yaz(*b.ilerleme, akis::Asama::yayin);
  const auto& izinler = b.indirici->ortam().izinler;
  const auto bilinen = TRY(yayin::bilinen_yayin_oku(b.kok, b.anahtarlik, b.kanal, izinler));
  auto alinan = TRY(yayin::son_json_al(b, bilinen.guven));
  akis::asama_yaz(*b.ilerleme, akis::Asama::launcherGuncellemesi);
  return guncelleme::guncelleme_kur(b.kok, b.indirici, b.surum, b.launcher_adresi,
                                    b.surec_baslatici, alinan.dogrulanmis);
}

}  // namespace

std::expected<Sonuc, Hata> launcher_guncelle(Kabuk& kabuk) {
  auto baglam = kilitli_kok_baglami_al(kabuk);
  if (!baglam) return std::unexpected(baglam.error());
  auto sonuc = gorev_hatasi_cevir([&] { return guncelle(**baglam); });  // the slot is free again
  // Task completed, flow succeeded, and a version came back: the three layers are tested in that
  // order.
  if (sonuc && *sonuc && **sonuc) {
    kabuk.kopru->uygulamayi_gecikmeli_kapat();
    return Sonuc{Sonuc::LauncherGuncelleniyor{***sonuc}};
  }
  // Reached without an update or after a failure; the shell stays open, so its release data is
  // refreshed.
  yayin_yenilemesi_tetikle(kabuk);
  if (!sonuc) return std::unexpected(sonuc.error());
  if (!*sonuc) return std::unexpected(hata_cevir(sonuc->error()));
  return Sonuc{Sonuc::Guncel{}};
}

}  // namespace kabuk
