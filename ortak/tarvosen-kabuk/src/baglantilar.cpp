/*
 * Opens site pages, game folders and news items through the interface bridge, and serves the news
 * list behind a timed cache. A site target becomes an address under the configured site; another
 * target becomes a folder prepared under the current root. Both then pass the debounce on their
 * way to the bridge. A news miss is downloaded under its own lock, so the state mutex stays free
 * meanwhile, and the list is cached only if the root generation has not moved.
 */
#include "tarvosen/kabuk/baglantilar.hpp"

#include <fmt/format.h>

#include <mutex>

#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace kabuk {
namespace {

// No value means the target is a folder, which `ac` then resolves against the root.
std::optional<std::string_view> site_yolu(Hedef hedef) {
  switch (hedef) {
    case Hedef::kayit:
      return "kayit";
    case Hedef::site:
      return "";
    case Hedef::indir:
      return "indir";
    case Hedef::discord:
      return "discord";
    case Hedef::wiki_ses:
      return "wiki/sesli-sohbet";
    case Hedef::wiki_ekran_karti:
      return "wiki/ekran-karti";
    default:
      return std::nullopt;
  }
}

// Falls back to Modlar, so a new site target left out of `site_yolu` would end up opening that
// folder.
klasorler::AcilacakKlasor klasor_turu(Hedef hedef) {
  switch (hedef) {
    case Hedef::ekran_goruntuleri:
      return klasorler::AcilacakKlasor::EkranGoruntuleri;
    case Hedef::kayitlar:
      return klasorler::AcilacakKlasor::Kayitlar;
    default:
      return klasorler::AcilacakKlasor::Modlar;
  }
}

// Opens after the debounce; a refused open answers nothing and opens nothing.
std::expected<void, Hata> sinirla_ve_ac(Kabuk& kabuk, const std::string& metin) {
  if (!acma_sinirla(kabuk)) return {};
  return hedefi_ac(kabuk, metin);
}

}  // namespace

std::expected<void, Hata> hedefi_ac(Kabuk& kabuk, const std::string& metin) {
  // Two layers of failure: the outer one is the task itself breaking down, the inner one the
  // bridge reporting that it could not open the target.
  auto sonuc = gorev_hatasi_cevir([&] { return kabuk.kopru->hedef_ac(metin); });
  if (!sonuc) return std::unexpected(sonuc.error());
  if (!*sonuc) {
    return std::unexpected(hata_olustur(
        HataTuru::diger,
        fmt::format("Açılamadı. (Ayrıntı: {})", ileti_temizle(sonuc->error().metin()))));
  }
  return {};
}

std::expected<void, Hata> ac(Kabuk& kabuk, Hedef hedef) {
  if (const auto yol = site_yolu(hedef)) {
    return sinirla_ve_ac(kabuk, kabuk.yapilandirma.site_adresi + std::string(*yol));
  }
  // Only folders need a root; the site links above work without one.
  auto baglam = kilitli_kok_baglami_al(kabuk);
  if (!baglam) return std::unexpected(baglam.error());
  const auto kok = (*baglam)->kok;
  // Runs before the debounce, so a failure here does not use up the debounce interval.
  auto klasor = gorev_hatasi_cevir(
      [&] { return klasorler::acilacak_klasor_hazirla(kok, klasor_turu(hedef)); });
  if (!klasor) return std::unexpected(klasor.error());
  if (!*klasor) return std::unexpected(hata_cevir(klasor->error()));
  // The folder's own bytes: a Linux name need not be UTF-8.
  return sinirla_ve_ac(kabuk, (*klasor)->string());
}

std::expected<void, Hata> haber_ac(Kabuk& kabuk, std::string_view slug) {
  if (!haberler::slug_gecerli_mi(slug)) {
    return std::unexpected(hata_olustur(HataTuru::gecersiz, kHaberAcilamiyor));
  }
  return sinirla_ve_ac(kabuk, fmt::format("{}haberler/{}", kabuk.yapilandirma.site_adresi, slug));
}

std::optional<std::vector<haberler::Haber>> haber_onbellegi_al(
    const Yapilandirma& yapilandirma, const KabukVerisi& veri,
    std::chrono::steady_clock::time_point simdi) {
  // The caller holds the state mutex. An entry exactly `haber_omru` old already counts as expired.
  if (!veri.haber_onbellegi || simdi - veri.haber_onbellegi->first >= yapilandirma.haber_omru) {
    return std::nullopt;
  }
  return veri.haber_onbellegi->second;
}

std::vector<haberler::Haber> akis(Kabuk& kabuk) {
  {
    auto veri = veri_kilitle(kabuk);
    if (auto liste = haber_onbellegi_al(kabuk.yapilandirma, *veri, kabuk.saat())) return *liste;
  }
  // Concurrent misses queue here, and the second look at the cache lets the later ones reuse the
  // first one's list. This lock is taken before the state mutex, never while holding it; the
  // opposite order could deadlock.
  std::lock_guard haber(kabuk.haber_kilidi);
  std::shared_ptr<const akis::KokBaglami> baglam;
  std::uint64_t nesil = 0;
  {
    auto veri = veri_kilitle(kabuk);
    if (auto liste = haber_onbellegi_al(kabuk.yapilandirma, *veri, kabuk.saat())) return *liste;
    if (!veri->arka_baglam) return {};
    baglam = veri->arka_baglam;
    nesil = veri->nesil;
  }
  std::optional<std::string> indirilen;
  // A failed download leaves `indirilen` empty and is still handed to `akis_isle`.
  if (auto bayt = indirici::kaynak_getir(baglam->indirici, baglam->launcher_adresi + "akis.json",
                                         haberler::kAzamiAkisBoyutu)) {
    indirilen = std::move(*bayt);
  }
  std::vector<haberler::Haber> liste;
  auto islenen = gorev_hatasi_cevir([&] { return haberler::akis_isle(baglam->kok, indirilen); });
  if (islenen && *islenen) liste = std::move((*islenen)->haberler);
  auto veri = veri_kilitle(kabuk);
  // An empty list is cached too, so a failure is not retried until `haber_omru` has passed. After
  // a root switch the caller still gets the list, but it is not kept.
  if (veri->nesil == nesil) veri->haber_onbellegi.emplace(kabuk.saat(), liste);
  return liste;
}

}  // namespace kabuk
