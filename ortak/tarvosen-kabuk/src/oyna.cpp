/*
 * Starts the game for the selected profile and closes the launcher once it runs. oyna copies the
 * root context and the request out under the data lock, oyun_akisi then takes the flow slot and
 * goes through prepare, settings and launch using the replaceable steps in `adimlar`, and
 * oyna_uyarilari turns the collected notices into the player's warnings. A launcher update found
 * while preparing ends the flow early with its version. Failures leave the launcher open and
 * trigger a release check.
 */
#include "tarvosen/kabuk/oyna.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/kabuk/yenileme.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kabuk {

namespace {

// The detailed server-list notice of the prepare phase; the short one replaces it.
constexpr std::string_view kSunucuAyrintisi = "sunucu listesi okunamadı";

// What the flow leaves for the answer once its slot is free again.
struct Baslatilan {
  akis::BaslatmaRaporu baslatma;
  std::optional<mod_tarama::TaramaSonucu> tarama;
  std::optional<std::string> sunucu_yedegi;
  std::vector<std::string> genel;
};
using AkisSonucu = std::variant<Baslatilan, kurulum::HazirlikSonucu::LauncherGuncelleniyor>;

// A blocking phase inline, holding the root's live running-operation entries (the flow
// slot among them) until it returns; one that throws did not complete.
template <typename Islev>
auto asama_calistir(const std::filesystem::path& kok, Islev&& islev) -> decltype(islev()) {
  // Not read again: it is a local so that the entries live until after `islev` has returned or
  // thrown.
  const auto girdiler = kilit::islemleri_bul(kok);
  try {
    return islev();
  } catch (const std::exception& e) {
    // An exception becomes an ordinary error here, so the TRY around the phase leaves oyun_akisi
    // and frees the slot in the usual way.
    return std::unexpected(kurulum::gorev_cokusu(e.what()));
  } catch (...) {
    return std::unexpected(kurulum::gorev_cokusu("bilinmeyen hata"));
  }
}

// Everything from the name rule on, under the flow slot; the slot is free again when
// this returns.
std::expected<AkisSonucu, CekirdekHatasi> oyun_akisi(const akis::KokBaglami& b,
                                                     const akis::OynaIstegi& istek,
                                                     const OynaAdimlari& adimlar) {
  // Checked before the slot is taken, so an invalid name starts no flow.
  if (!ayarlar::ad_gecerli_mi(istek.ad)) {
    return std::unexpected(CekirdekHatasi::Manifest{std::string(ayarlar::kAdKurali)});
  }
  auto yuva = TRY(akis::akis_baslat(b));
  // Asked with the slot already held, and before the pipeline does any work for a name that cannot
  // be used.
  TRY(oyunlar::ayni_ad_denetle(b.kok, *b.sistem, istek.ad));
  auto hazirlanan = TRY(adimlar.hazirla(b));
  if (auto* l = std::get_if<kurulum::HazirlikSonucu::LauncherGuncelleniyor>(&hazirlanan.deger)) {
    return AkisSonucu{std::move(*l)};
  }
  auto& hazir = std::get<kurulum::HazirlikSonucu::Hazir>(hazirlanan.deger);
  // The phases see the release the pipeline gave this flow, whatever a release check
  // puts in the shell meanwhile.
  const auto& manifest = hazir.bilgi.manifest;
  const auto& kok = b.kok;

  // The phase is written before its step runs, so whoever reads the progress meanwhile sees the
  // step in hand.
  akis::asama_yaz(*b.ilerleme, akis::Asama::ayarlar);
  auto hazirlik = TRY(asama_calistir(kok, [&] {
    return adimlar.hazirlik(kok, *b.sistem, manifest, istek.modsuz, istek.fps_gostergesi,
                            std::chrono::system_clock::now());
  }));

  akis::asama_yaz(*b.ilerleme, akis::Asama::baslatma);
  auto baslatma = TRY(asama_calistir(
      kok, [&] { return adimlar.baslatma(kok, *b.sistem, manifest, b.platform, b.surum, istek); }));

  Baslatilan sonuc{.baslatma = std::move(baslatma),
                   .tarama = std::move(hazirlik.tarama),
                   .sunucu_yedegi = std::move(hazirlik.sunucu_yedegi),
                   .genel = std::move(hazirlik.uyarilar)};
  // Order matters, since oyna_uyarilari cuts the list from its end: prepare notices come first,
  // then launch notices, then the offline one.
  sonuc.genel.insert(sonuc.genel.end(), std::make_move_iterator(sonuc.baslatma.uyarilar.begin()),
                     std::make_move_iterator(sonuc.baslatma.uyarilar.end()));
  // The moved-from strings are dropped, leaving `genel` as the one place that holds these notices.
  sonuc.baslatma.uyarilar.clear();
  if (hazir.bilgi.cevrimdisi_nedeni && !hazir.oyun_acik) {
    sonuc.genel.push_back(
        fmt::format(fmt::runtime(std::string(kCevrimdisiAcilis)), *hazir.bilgi.cevrimdisi_nedeni));
  }
  return AkisSonucu{std::move(sonuc)};
}

}  // namespace

std::expected<Sonuc, Hata> oyna(Kabuk& kabuk, bool modsuz, const OynaAdimlari& adimlar) {
  std::shared_ptr<const akis::KokBaglami> baglam;
  akis::OynaIstegi istek;
  {
    auto veri = veri_kilitle(kabuk);
    auto b = kok_baglami_iste(*veri);
    if (!b) return std::unexpected(b.error());
    if (!veri->ayarlar.secili) {
      return std::unexpected(hata_olustur(HataTuru::gecersiz, kAdSecilmedi));
    }
    baglam = *std::move(b);
    const auto& t = veri->ayarlar.tercihler;
    // The request is a copy, so preferences changed while the flow runs do not reach this launch.
    istek = akis::OynaIstegi{.ad = *veri->ayarlar.secili,
                             .bellek_mb = t.bellekMb,
                             .modsuz = modsuz,
                             .dogrudan_baglan = t.dogrudanBaglan,
                             .guclu_ekran_karti = t.gucluEkranKarti,
                             .fps_gostergesi = t.fpsGostergesi};
  }

  auto sonuc = gorev_hatasi_cevir([&] { return oyun_akisi(*baglam, istek, adimlar); });
  if (sonuc && *sonuc) {
    auto& akis_sonucu = **sonuc;
    if (auto* l = std::get_if<kurulum::HazirlikSonucu::LauncherGuncelleniyor>(&akis_sonucu)) {
      kabuk.kopru->uygulamayi_gecikmeli_kapat();
      return Sonuc{Sonuc::LauncherGuncelleniyor{std::move(l->surum)}};
    }
    auto& b = std::get<Baslatilan>(akis_sonucu);
    // The game runs on by itself; only the launcher's handles to it close here.
    { const auto surec = std::move(b.baslatma.surec); }
    // Closed after the flow has returned and its slot is free; the warnings travel in the answer.
    kabuk.kopru->uygulamayi_kapat();
    return Sonuc{Sonuc::Baslatildi{oyna_uyarilari(b.tarama, b.sunucu_yedegi, b.genel)}};
  }
  yayin_yenilemesi_tetikle(kabuk);
  if (!sonuc) return std::unexpected(sonuc.error());
  // The inner error is the flow's own and goes through hata_kaydet, while the outer one above is
  // already an Hata.
  return std::unexpected(hata_kaydet(kabuk, sonuc->error()));
}

// Builds the list by importance: a line per disabled mod, one line for the unreadable files
// together, one for the server-list backup, then the general notices. Two disabled mods, three
// unreadable files and a backup make 2 + 1 + 1 = 4 entries, and general notices get the places
// left under the limit.
std::vector<std::string> oyna_uyarilari(const std::optional<mod_tarama::TaramaSonucu>& tarama,
                                        const std::optional<std::string>& sunucu_yedegi,
                                        const std::vector<std::string>& genel) {
  std::vector<std::string> uyarilar;
  if (tarama) {
    for (const auto& mod : tarama->devreDisi) {
      uyarilar.push_back(
          fmt::format("“{}” Tarvosen'un kendi modlarıyla çakıştığı için devre dışı bırakıldı "
                      "(çakışan mod: {}).",
                      mod.ad, mod.kimlik));
    }
    if (!tarama->atlanan.empty()) {
      uyarilar.push_back(
          fmt::format("Modlar klasöründeki {} dosya okunamadı; o dosyalara dokunulmadı.",
                      tarama->atlanan.size()));
    }
  }
  if (sunucu_yedegi) {
    uyarilar.emplace_back("Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.");
  }
  for (const auto& metin : genel) {
    // Matched by its beginning, so whatever detail follows the fixed text does not matter.
    if (metin.starts_with(kSunucuAyrintisi)) continue;
    uyarilar.push_back(ilk_harfi_buyut(metin));
  }
  // Drops entries from the end, so general notices go before the mod and backup lines.
  if (uyarilar.size() > kAzamiOynaUyarisi) uyarilar.resize(kAzamiOynaUyarisi);
  // Runs after the cut and over the finished texts, so mod names and error details placed into
  // them are cleaned as well.
  for (auto& u : uyarilar) u = ileti_temizle(u);
  return uyarilar;
}

}  // namespace kabuk
