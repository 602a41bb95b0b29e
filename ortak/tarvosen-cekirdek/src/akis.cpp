#include "tarvosen/cekirdek/akis.hpp"

#include <utility>

#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace akis {
namespace {

constexpr std::string_view kAkisEtiketi = "açılış";

}  // namespace

std::string_view asama_adi(Asama asama) {
  switch (asama) {
    case Asama::bos:
      return "bos";
    case Asama::yayin:
      return "yayin";
    case Asama::launcherGuncellemesi:
      return "launcherGuncellemesi";
    case Asama::dosyalar:
      return "dosyalar";
    case Asama::ayarlar:
      return "ayarlar";
    case Asama::baslatma:
      return "baslatma";
  }
  return "bos";
}

std::expected<kilit::IslemYuvasi, CekirdekHatasi> akis_baslat(const KokBaglami& baglam,
                                                              kilit::IslemDefteri& defter) {
  // The release action runs under the registry's lock: it only stores the phase byte.
  auto birakma = [ilerleme = baglam.ilerleme] {
    ilerleme->asama.store(static_cast<std::uint8_t>(Asama::bos), std::memory_order_relaxed);
  };
  auto yuva = defter.kaydet(kilit::IslemTuru::Akis, baglam.kok, std::move(birakma));
  if (!yuva) return std::unexpected(CekirdekHatasi::ZatenSuruyor{kAkisEtiketi});
  const Indirici& motor = *baglam.indirici;
  baglam.ilerleme->tamamlanan_taban.store(
      motor.alinan.load(std::memory_order_relaxed) + motor.hazir.load(std::memory_order_relaxed),
      std::memory_order_relaxed);
  baglam.ilerleme->toplam_taban.store(motor.toplam.load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
  return yuva;
}

void asama_yaz(AkisIlerlemesi& ilerleme, Asama asama) {
  ilerleme.asama.store(static_cast<std::uint8_t>(asama), std::memory_order_relaxed);
}

Ilerleme ilerleme_hesapla(const AkisIlerlemesi& ilerleme, std::uint64_t alinan, std::uint64_t hazir,
                          std::uint64_t toplam) {
  const std::uint64_t toplam_taban = ilerleme.toplam_taban.load(std::memory_order_relaxed);
  const std::uint64_t tamamlanan_taban = ilerleme.tamamlanan_taban.load(std::memory_order_relaxed);
  Ilerleme sonuc;
  sonuc.toplam = toplam >= toplam_taban ? toplam - toplam_taban : 0;
  const std::uint64_t yapilan = alinan + hazir;
  const std::uint64_t fark = yapilan >= tamamlanan_taban ? yapilan - tamamlanan_taban : 0;
  sonuc.tamamlanan = std::min(fark, sonuc.toplam);
  const std::uint8_t bayt = ilerleme.asama.load(std::memory_order_relaxed);
  sonuc.asama =
      bayt <= static_cast<std::uint8_t>(Asama::baslatma) ? static_cast<Asama>(bayt) : Asama::bos;
  return sonuc;
}

Ilerleme ilerleme_oku(const AkisIlerlemesi& ilerleme, const Indirici& indirici) {
  return ilerleme_hesapla(ilerleme, indirici.alinan.load(std::memory_order_relaxed),
                          indirici.hazir.load(std::memory_order_relaxed),
                          indirici.toplam.load(std::memory_order_relaxed));
}

std::optional<std::uint64_t> ekran_bellegi_en_buyuk(
    const std::optional<std::vector<win::EkranKarti>>& kartlar) {
  if (!kartlar) return std::nullopt;
  std::optional<std::uint64_t> en_buyuk;
  for (const auto& kart : *kartlar) {
    if (kart.yazilim) continue;
    if (!en_buyuk || kart.ozelBellekMb > *en_buyuk) en_buyuk = kart.ozelBellekMb;
  }
  return en_buyuk;
}

setler::Set varsayilan_set(std::optional<std::uint64_t> ekran_bellegi_mb,
                           std::optional<std::uint64_t> toplam_bellek_mb) {
  if (ekran_bellegi_mb && *ekran_bellegi_mb < kDusukEkranBellegiMb) return setler::Set::Dusuk;
  if (!toplam_bellek_mb) return setler::Set::Orta;
  if (*toplam_bellek_mb <= kDusukBellekMb) return setler::Set::Dusuk;
  if (*toplam_bellek_mb <= kOrtaBellekMb) return setler::Set::Orta;
  return setler::Set::Yuksek;
}

std::expected<yayin::YayinSonucu, CekirdekHatasi> yayin_yenile(const KokBaglami& baglam) {
  TRY(oyunlar::ilk_oyun_pid(baglam.kok, *baglam.sistem));
  return yayin::yayin_getir(baglam);
}

}  // namespace akis
