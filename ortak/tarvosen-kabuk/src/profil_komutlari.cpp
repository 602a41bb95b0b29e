/*
 * Changes profiles and preferences in the current root's settings. The commands each pass a small
 * edit to ayarlari_degistir, which applies it to a copy, writes the file and only then publishes
 * the copy in the shell. Edits are serialized by the operation lock, and the data lock is not held
 * during the disk write.
 */
#include "tarvosen/kabuk/profil_komutlari.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace kabuk {
namespace {

using Sonuc = std::expected<Durum, Hata>;

// The heap size held to the ready release's policy and the machine's memory; without
// a ready release (or with no size asked for) as given.
std::optional<std::uint32_t> bellegi_sinirla(const Kabuk& kabuk,
                                             const std::shared_ptr<const GecerliYayin>& yayin,
                                             std::optional<std::uint32_t> istenen) {
  if (!istenen || !yayin) return istenen;
  const auto* hazir = std::get_if<GecerliYayin::Hazir>(&yayin->deger);
  if (!hazir) return istenen;
  // Of the plan only the heap size is used; the other values it works out are left aside.
  return akis::bellek_plani(hazir->bilgi.manifest.bellek, kabuk.sistem->toplam_bellek_mb(), istenen,
                            0)
      .yiginMb;
}

}  // namespace

Sonuc ayarlari_degistir(Kabuk& kabuk, const AyarDegisikligi& degisiklik) {
  // Waits its turn: two edits starting from the same copy would lose the first one when the second
  // is published.
  std::lock_guard islem(kabuk.islem_kilidi);

  std::shared_ptr<const akis::KokBaglami> baglam;
  std::uint64_t nesil = 0;
  ayarlar::Ayarlar kopya;
  {
    auto veri = veri_kilitle(kabuk);
    auto alinan = kok_baglami_al(*veri);
    if (!alinan) return std::unexpected(std::move(alinan.error()));
    baglam = std::move(*alinan);
    // The generation marks which root the copy came from and is compared again before publishing.
    nesil = veri->nesil;
    kopya = veri->ayarlar;
  }

  // A refused edit has touched just the copy, so neither the file nor the shell changes.
  if (auto d = degisiklik(kopya); !d) return std::unexpected(profil_hatasi_cevir(d.error()));

  auto yazim =
      gorev_hatasi_cevir([kok = baglam->kok, &kopya] { return ayarlar::ayarlar_yaz(kok, kopya); });
  if (!yazim) return std::unexpected(std::move(yazim.error()));
  if (!*yazim) return std::unexpected(profil_hatasi_cevir(yazim->error()));

  {
    auto veri = veri_kilitle(kabuk);
    // The root was switched during the write. The file of the old root keeps the edit, but its
    // settings must not replace those of the new root.
    if (veri->nesil != nesil) return std::unexpected(hata_olustur(HataTuru::mesgul, kKokDegisti));
    veri->ayarlar = std::move(kopya);
    veri->ayarlar_sifirlandi = false;
  }
  return durum_olustur(kabuk);
}

Sonuc profil_ekle(Kabuk& kabuk, std::string_view ad) {
  return ayarlari_degistir(kabuk,
                           [ad](ayarlar::Ayarlar& a) { return ayarlar::profil_ekle(a, ad); });
}

Sonuc profil_sec(Kabuk& kabuk, std::string_view ad) {
  return ayarlari_degistir(kabuk, [ad](ayarlar::Ayarlar& a) { return ayarlar::profil_sec(a, ad); });
}

Sonuc profil_sil(Kabuk& kabuk, std::string_view ad) {
  return ayarlari_degistir(kabuk, [ad](ayarlar::Ayarlar& a) { return ayarlar::profil_sil(a, ad); });
}

Sonuc ayar_kaydet(Kabuk& kabuk, ayarlar::Tercihler tercihler) {
  // Read before the lock: a release that arrives while this waits does not change the
  // clamp.
  std::shared_ptr<const GecerliYayin> yayin = veri_kilitle(kabuk)->yayin;
  // Clamped before the edit, so the file and the shell get the same limited size.
  tercihler.bellekMb = bellegi_sinirla(kabuk, yayin, tercihler.bellekMb);
  return ayarlari_degistir(
      kabuk, [&tercihler](ayarlar::Ayarlar& a) -> std::expected<void, CekirdekHatasi> {
        a.tercihler = tercihler;
        return {};
      });
}

}  // namespace kabuk
