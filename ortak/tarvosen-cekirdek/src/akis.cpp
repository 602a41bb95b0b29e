/*
 * Carries a launch through its steps and computes the progress shown meanwhile. `akis_baslat`
 * claims the slot for a root and notes the downloader's counters as a baseline, `asama_yaz` marks
 * the phase, and `ilerleme_oku` reports the counters less that baseline. `hazirlik_gorevi` covers
 * settings, server list and mods folder, turning lesser errors into notices; `baslatma_gorevi`
 * chooses the memory, builds the command and starts the game. `set_degistir` claims a slot the
 * same way, so it cannot run alongside a launch of the same root.
 */
#include "tarvosen/cekirdek/akis.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/varlik.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace akis {
namespace {

constexpr std::string_view kAkisEtiketi = "açılış";

// Errors of the set and server-list steps that stop a launch: the rest only cost
// the player a setting and become notices.
bool hazirligi_durdurur(const CekirdekHatasi& hata) {
  return hata.tur_mu<CekirdekHatasi::KlasorBaglantisi>() ||
         hata.tur_mu<CekirdekHatasi::Manifest>() || hata.tur_mu<CekirdekHatasi::GuvenZinciri>();
}

// The ids the managed mods claim; voice-chat mods count only while voice chat is on
// (otherwise they are not installed, and a player's own copy is no clash).
std::set<std::string> yonetilen_kimlikler(const dogrula::Manifest& manifest) {
  std::set<std::string> kimlikler;
  for (const auto& mod : manifest.mods) {
    if (!kurulum::kurulacak_mi(mod, manifest.politika)) continue;
    kimlikler.insert(mod.kimlikler.begin(), mod.kimlikler.end());
  }
  return kimlikler;
}

// The natives folder's name: 8 random bytes, most significant first, as 16 lower-case
// hex digits.
std::expected<std::string, CekirdekHatasi> natives_adi_uret(const RastgeleKaynak& rastgele) {
  std::array<std::byte, 8> baytlar{};
  // A failing random source ends the launch; otherwise the zeroed array would give every such
  // launch the same folder name.
  if (auto dolu = rastgele(baytlar); !dolu) {
    return std::unexpected(kurulum::gorev_cokusu(dolu.error().metin()));
  }
  std::uint64_t sayi = 0;
  // Bytes 00 00 00 00 00 00 01 02 become 0x102, and the zero padding turns that into
  // "0000000000000102", so the name keeps its length.
  for (const std::byte bayt : baytlar) sayi = (sayi << 8) | std::to_integer<std::uint64_t>(bayt);
  return fmt::format("{:016x}", sayi);
}

// Puts every jar that could not be disabled into one message, as "a.jar (reason), b.jar (reason)",
// so a single attempt names them all.
CekirdekHatasi cakisma_hatasi(const std::vector<mod_tarama::JarNotu>& basarisiz) {
  std::string liste;
  for (const auto& not_ : basarisiz) {
    if (!liste.empty()) liste += ", ";
    liste += fmt::format("{} ({})", not_.ad, not_.neden);
  }
  return CekirdekHatasi::GecersizYol{fmt::format(
      "`mods` klasöründeki şu dosyalar Tarvosen'un kendi modlarıyla çakışıyor ve devre dışı "
      "bırakılamadı: {}. Dosyayı klasörden kaldır ya da \"Modsuz başlat\"ı kullan.",
      liste)};
}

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
  // Reached by a value that is none of the enumerators, which a cast from a number can produce.
  return "bos";
}

std::expected<kilit::IslemYuvasi, CekirdekHatasi> akis_baslat(const KokBaglami& baglam,
                                                              kilit::IslemDefteri& defter) {
  // The release action runs under the registry's lock: it only stores the phase byte.
  auto birakma = [ilerleme = baglam.ilerleme] {
    // The action keeps its own copy of the pointer because it runs when the slot is released,
    // after this function has returned.
    ilerleme->asama.store(static_cast<std::uint8_t>(Asama::bos), std::memory_order_relaxed);
  };
  auto yuva = defter.kaydet(kilit::IslemTuru::Akis, baglam.kok, std::move(birakma));
  // Returning before the baselines are written keeps the progress of the flow that already holds
  // the slot intact.
  if (!yuva) return std::unexpected(CekirdekHatasi::ZatenSuruyor{kAkisEtiketi});
  const Indirici& motor = *baglam.indirici;
  // The downloader's counters are not reset for a new flow, so their present values are remembered
  // instead. If 500 of 500 bytes stand here and the counters later read 600 of 900, the flow shows
  // 100 of 400.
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
  // The counters are unsigned and read one after another while downloads go on, so a value below
  // its baseline must give 0; a plain subtraction would wrap to a huge number.
  sonuc.toplam = toplam >= toplam_taban ? toplam - toplam_taban : 0;
  const std::uint64_t yapilan = alinan + hazir;
  const std::uint64_t fark = yapilan >= tamamlanan_taban ? yapilan - tamamlanan_taban : 0;
  // Keeps the done part from passing the total, for instance when the total was read a moment
  // before it grew.
  sonuc.tamamlanan = std::min(fark, sonuc.toplam);
  const std::uint8_t bayt = ilerleme.asama.load(std::memory_order_relaxed);
  // A byte above the last phase is shown as `bos`. This relies on `baslatma` being the highest
  // enumerator, so a phase added after it must replace it here.
  sonuc.asama =
      bayt <= static_cast<std::uint8_t>(Asama::baslatma) ? static_cast<Asama>(bayt) : Asama::bos;
  return sonuc;
}

Ilerleme ilerleme_oku(const AkisIlerlemesi& ilerleme, const Indirici& indirici) {
  return ilerleme_hesapla(ilerleme, indirici.alinan.load(std::memory_order_relaxed),
                          indirici.hazir.load(std::memory_order_relaxed),
                          indirici.toplam.load(std::memory_order_relaxed));
}

// Gives the largest dedicated memory among the adapters not marked `yazilim`: 128 and 8192 give
// 8192. No value means that the list could not be had or held no such adapter. An adapter
// reporting 0 does count, so 0 and no value differ for `varsayilan_set`.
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
  // Little graphics memory decides first, however much main memory there is; an unknown amount is
  // not taken as little. The limit itself is already enough here, while main memory exactly at a
  // limit below still falls into the lower set.
  if (ekran_bellegi_mb && *ekran_bellegi_mb < kDusukEkranBellegiMb) return setler::Set::Dusuk;
  if (!toplam_bellek_mb) return setler::Set::Orta;
  if (*toplam_bellek_mb <= kDusukBellekMb) return setler::Set::Dusuk;
  if (*toplam_bellek_mb <= kOrtaBellekMb) return setler::Set::Orta;
  return setler::Set::Yuksek;
}

std::expected<yayin::YayinSonucu, CekirdekHatasi> yayin_yenile(const KokBaglami& baglam) {
  // The process id found is not used; an error of the lookup ends the refresh before the release
  // is fetched.
  TRY(oyunlar::ilk_oyun_pid(baglam.kok, *baglam.sistem));
  return yayin::yayin_getir(baglam);
}

std::expected<HazirlikRaporu, CekirdekHatasi> hazirlik_gorevi(
    const std::filesystem::path& kok, const win::Sistem& sistem, const dogrula::Manifest& manifest,
    bool modsuz, bool fps_gostergesi, std::chrono::system_clock::time_point simdi,
    const HazirlikAdimlari& adimlar) {
  HazirlikRaporu rapor;

  const setler::Set varsayilan =
      varsayilan_set(ekran_bellegi_en_buyuk(sistem.ekran_kartlari()), sistem.toplam_bellek_mb());
  auto set_sonucu = adimlar.set_hazirla(kok, manifest, varsayilan, fps_gostergesi);
  // Three outcomes: success may still bring notices, a grave error ends the preparation, and any
  // other error becomes a notice while the server list step still runs.
  if (set_sonucu) {
    rapor.uyarilar.insert(rapor.uyarilar.end(), set_sonucu->uyarilar.begin(),
                          set_sonucu->uyarilar.end());
  } else if (hazirligi_durdurur(set_sonucu.error())) {
    return std::unexpected(std::move(set_sonucu).error());
  } else {
    rapor.uyarilar.push_back(fmt::format("ayarlar yazılamadı: {}", set_sonucu.error().ileti()));
  }

  auto liste = adimlar.sunucu_listesi(kok, manifest.server, varlik::unix_saniyesi(simdi));
  if (!liste) {
    if (hazirligi_durdurur(liste.error())) return std::unexpected(std::move(liste).error());
    rapor.uyarilar.push_back(
        fmt::format("sunucu listesi güncellenemedi: {}", liste.error().ileti()));
  } else if (const auto* yedek = std::get_if<sunucular::Yedeklendi>(&*liste)) {
    rapor.uyarilar.push_back(fmt::format(
        "sunucu listesi okunamadı; `{}` adıyla yedeklendi ve yenisi yazıldı", yedek->yedek_adi));
    rapor.sunucu_yedegi = yedek->yedek_adi;
  }

  // Without this scan `rapor.tarama` stays empty, which sets a skipped scan apart from one that
  // found nothing.
  if (!modsuz && manifest.politika.kullaniciModlari) {
    auto tarama =
        TRY(mod_tarama::mod_klasoru_tara(kok, yonetilen_kimlikler(manifest), kJarTaramaSuresi,
                                         kToplamTaramaSuresi, &mod_tarama::jar_kimlikleri_oku));
    // A clashing jar that is still enabled would be loaded next to the managed mod with the same
    // id, so the launch ends here.
    if (!tarama.basarisiz.empty()) return std::unexpected(cakisma_hatasi(tarama.basarisiz));
    rapor.tarama = std::move(tarama);
  }
  return rapor;
}

std::expected<BaslatmaRaporu, CekirdekHatasi> baslatma_gorevi(
    const std::filesystem::path& kok, const win::Sistem& sistem, const dogrula::Manifest& manifest,
    std::string_view platform_adi, std::string_view surum, const OynaIstegi& istek,
    const RastgeleKaynak& rastgele) {
  const auto ram = sistem.toplam_bellek_mb();
  // Counted before the new game starts, so the count covers the other games alone.
  const std::size_t acik_oyun = TRY(oyunlar::acik_oyunlar(kok, sistem)).size();
  const ayarlar::BellekSecimi bellek =
      bellek_plani(manifest.bellek, ram, istek.bellek_mb, acik_oyun);
  const std::string natives_adi = TRY(natives_adi_uret(rastgele));
  // Read once, so the command and the process record carry the same moment.
  const auto simdi = std::chrono::system_clock::now();

  const komut::BaslatmaIstegi baslatma{
      .platform = platform_adi,
      .ad = istek.ad,
      .surum = surum,
      .natives_adi = natives_adi,
      .simdi = static_cast<std::int64_t>(varlik::unix_saniyesi(simdi)),
      .manifest = manifest,
      .yigin_mb = bellek.yiginMb,
      .g1_mb = bellek.g1Mb,
      .modsuz = istek.modsuz,
      .dogrudan_baglan = istek.dogrudan_baglan,
  };
  const komut::OyunKomutu oyun_komutu = TRY(komut::oyun_komutu_olustur(baslatma));
  const komut::JavaYolu java = TRY(komut::java_yolu_coz(sistem, kok, oyun_komutu.java_yolu));
  // The preference is keyed by the full path, never by its short form.
  std::vector<std::string> uyarilar =
      win::ekran_karti_tercihi_uygula(sistem, kok, java.tam_yol, istek.guclu_ekran_karti);

  // Started after the graphics preference was applied, so the new process finds it in place.
  komut::OyunSureci surec = TRY(komut::oyunu_baslat(kok, sistem, oyun_komutu, istek.ad, simdi));
  std::ranges::move(surec.uyarilar, std::back_inserter(uyarilar));
  // `std::ranges::move` moves the strings but leaves as many emptied-out elements behind; clearing
  // drops them, so the report holds each notice once.
  surec.uyarilar.clear();
  return BaslatmaRaporu{std::move(surec), std::move(uyarilar)};
}

ayarlar::BellekSecimi bellek_plani(const dogrula::Bellek& politika,
                                   std::optional<std::uint64_t> ram_mb,
                                   std::optional<std::uint32_t> bellek_mb, std::size_t acik_oyun) {
  // The player's own figure is fitted to the policy's limits but not lowered for games already
  // open. When the main memory is unknown, a fixed figure stands in for it.
  if (bellek_mb) {
    return ayarlar::bellek_sinirla(politika, ram_mb.value_or(kBilinmeyenRamMb), *bellek_mb);
  }
  ayarlar::BellekSecimi secim = ayarlar::bellek_otomatik(politika, ram_mb);
  // Another open game caps the automatic choice. A heap at or below the cap keeps its own region
  // size; a larger one gets both values replaced as a pair.
  if (acik_oyun > 0 && secim.yiginMb > kAcikOyunlaYiginMb) {
    secim = {kAcikOyunlaYiginMb, ayarlar::kKucukBolgeMb};
  }
  return secim;
}

std::expected<std::vector<std::string>, CekirdekHatasi> set_degistir(
    const KokBaglami& baglam, const dogrula::Manifest& manifest, setler::Set set, bool maks,
    bool fps_gostergesi) {
  // The slot is held until the function returns and is taken before the games are counted, so no
  // flow on this root can start between the count and the write.
  auto yuva = TRY(akis_baslat(baglam));
  const auto oyunlar = TRY(oyunlar::acik_oyunlar(baglam.kok, *baglam.sistem));
  if (!oyunlar.empty()) return std::unexpected(CekirdekHatasi::ZatenSuruyor{oyunlar::kOyunEtiketi});
  return setler::set_uygula(baglam.kok, manifest, set, maks, fps_gostergesi);
}

}  // namespace akis
