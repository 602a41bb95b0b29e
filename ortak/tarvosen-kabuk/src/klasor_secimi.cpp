/*
 * Moves the shell to a root folder the player picks, which it allows while the shell holds a
 * folder message. klasor_sec makes its refusals first, then asks through the bridge, has
 * yeni_kok_hazirla settle the folder's settings and registration, and last swaps the root in the
 * shared data and starts a release check. The operation lock is held through all of this, the data
 * lock just for short reads and the final swap, so the shell's data stays reachable while the
 * picker is open.
 */
#include "tarvosen/kabuk/klasor_secimi.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kok_secimi.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/kabuk/yenileme.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kabuk {
namespace {

// The busy tag of a flow running on the root.
constexpr std::string_view kAkisEtiketi = "açılış";

}  // namespace

// A settings file already in the folder wins over `mevcut`, which is written and used only when
// that file is not found. Failures come back before the shell's own data is touched, so the caller
// can simply drop the result.
std::expected<YeniKok, CekirdekHatasi> yeni_kok_hazirla(const std::filesystem::path& secilen,
                                                        ayarlar::Ayarlar mevcut,
                                                        const win::Sistem& sistem) {
  const kok_secimi::HazirKok hazir = TRY(kok_secimi::kok_hazirla(secilen));
  const std::filesystem::path dosya = ayarlar::ayarlar_yolu(hazir.yol);

  YeniKok yeni{.kok = hazir.yol, .ayarlar = {}, .bozuk = false};
  bool yazildi = false;
  if (auto ozellik = platform::ozellik_oku(dosya); ozellik) {
    ayarlar::OkunanAyarlar okunan = TRY(ayarlar::ayarlar_oku(hazir.yol));
    yeni.ayarlar = std::move(okunan.ayarlar);
    yeni.bozuk = okunan.bozuk;
  } else if (ozellik.error().sinif == hata::GcSinifi::Bulunamadi) {
    TRY(ayarlar::ayarlar_yaz(hazir.yol, mevcut));
    yeni.ayarlar = std::move(mevcut);
    yazildi = true;
  } else {
    // An attribute read that fails for another reason does not prove the file is missing, so
    // nothing is written over it.
    return std::unexpected(CekirdekHatasi::DosyaIslemi{dosya, ozellik.error()});
  }

  // Registered last, so a folder whose settings could not be read or written is not recorded as
  // the root.
  if (auto kayit = kok_secimi::secim_kaydet(sistem, hazir); !kayit) {
    // The root stays unregistered: a file written for it only now goes again. A failed
    // delete leaves a valid settings file, which a later choice of this folder adopts.
    if (yazildi) (void)agac::dosya_sil(hazir.yol, dosya);
    return std::unexpected(std::move(kayit.error()));
  }
  return yeni;
}

std::expected<Durum, Hata> klasor_sec(Kabuk& kabuk) {
  // A second call is answered as busy at once instead of queueing behind an open picker.
  std::unique_lock islem(kabuk.islem_kilidi, std::try_to_lock);
  if (!islem.owns_lock()) return std::unexpected(hata_olustur(HataTuru::mesgul, kSecimSuruyor));

  std::shared_ptr<const akis::KokBaglami> baglam;
  {
    auto veri = veri_kilitle(kabuk);
    if (!veri->klasor_iletisi) {
      return std::unexpected(hata_olustur(HataTuru::gecersiz, kSecimGerekmiyor));
    }
    baglam = veri->on_baglam;
  }

  if (baglam) {
    // A flow past `bos` is still working in the current root, which must not be swapped under it.
    if (akis::ilerleme_oku(*baglam->ilerleme, *baglam->indirici).asama != akis::Asama::bos) {
      return std::unexpected(hata_cevir(CekirdekHatasi::ZatenSuruyor{kAkisEtiketi}));
    }
    auto oyun =
        gorev_hatasi_cevir([&] { return oyunlar::acik_oyun_denetle(baglam->kok, *kabuk.sistem); });
    if (!oyun) return std::unexpected(std::move(oyun.error()));
    if (!*oyun) return std::unexpected(hata_cevir(oyun->error()));
  }

  auto secim = gorev_hatasi_cevir([&] { return kabuk.kopru->klasor_sor(); });
  if (!secim) return std::unexpected(std::move(secim.error()));
  // A picker closed without a choice is no error: the state goes back as it is.
  if (!*secim) return durum_olustur(kabuk);

  // Copied only now: what the player had before the picker opened may not be all.
  ayarlar::Ayarlar kopya = veri_kilitle(kabuk)->ayarlar;
  auto yeni = gorev_hatasi_cevir(
      [&] { return yeni_kok_hazirla(**secim, std::move(kopya), *kabuk.sistem); });
  if (!yeni) return std::unexpected(std::move(yeni.error()));
  if (!*yeni) return std::unexpected(hata_cevir(yeni->error()));

  {
    // One hold of the lock for both: the check takes its context and generation from this data and
    // has to find those of the new root.
    auto veri = veri_kilitle(kabuk);
    kok_degistir(kabuk, *veri, (*yeni)->kok, std::move((*yeni)->ayarlar), (*yeni)->bozuk);
    yayin_yenilemesi_baslat(kabuk, *veri);
  }
  return durum_olustur(kabuk);
}

}  // namespace kabuk
