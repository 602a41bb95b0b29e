/*
 * Prepares a game root: looks for open games, obtains the release, then either runs the installer
 * or only checks what is on disk. A release that demands a newer launcher ends the run early with
 * a self-update. While a game is open the installer is not run; the recorded manifest digest and
 * the files must already match the release, and a mismatch comes back as ZatenSuruyor with the
 * label of the update or the repair. The installer is passed in as a callable, and the short
 * overload supplies the real one.
 */
#include "tarvosen/cekirdek/hazirlik.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/guncelleme.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kurulum {

namespace {

constexpr std::string_view kYeniDegil = "yayınlanan sürüm kurulu sürümden yeni değil";

// The self-update of a launcher below the published minimum, its outcome in the
// pipeline's terms.
std::expected<HazirlikSonucu, CekirdekHatasi> launcher_guncelle(
    const akis::KokBaglami& baglam, const dogrula::DogrulanmisSon& son) {
  akis::asama_yaz(*baglam.ilerleme, akis::Asama::launcherGuncellemesi);
  auto surum = guncelleme::guncelleme_kur(baglam.kok, baglam.indirici, baglam.surum,
                                          baglam.launcher_adresi, baglam.surec_baslatici, son);
  if (!surum) {
    // A folder link error is passed on unchanged so that the caller can still recognise its type.
    // Other failures are folded into LauncherGuncellenmeli, which keeps only their message text.
    if (surum.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) {
      return std::unexpected(std::move(surum.error()));
    }
    return std::unexpected(CekirdekHatasi::LauncherGuncellenmeli{surum.error().ileti()});
  }
  // Success without a version means there was nothing newer to install. The launcher is still
  // below the required minimum, so this is an error too.
  if (!surum->has_value()) {
    return std::unexpected(CekirdekHatasi::LauncherGuncellenmeli{std::string(kYeniDegil)});
  }
  return HazirlikSonucu{HazirlikSonucu::LauncherGuncelleniyor{std::move(**surum)}};
}

}  // namespace

std::expected<void, CekirdekHatasi> kurulu_durumu_denetle(const std::filesystem::path& kok,
                                                          const dogrula::Manifest& manifest,
                                                          std::string_view manifest_sha256,
                                                          std::string_view platform) {
  const auto kayit = kilit::islem_kaydet(kilit::IslemTuru::Kurulum, kok);
  if (!kayit) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{kKurulumEtiketi});
  }
  const auto kayitli = TRY(turev::kayitli_manifest_ozeti(kok));
  // A root without a recorded digest is treated like one with a different digest: both need an
  // update, which cannot be done here.
  if (!kayitli || *kayitli != manifest_sha256) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{kGuncellemeEtiketi});
  }
  auto beklenen = TRY(java::java_tanimi_bul(manifest, platform));
  auto plan = TRY(kurulum_plani_kur(kok, manifest, platform));
  // The task owns what it uses: the root is copied, the Java definition and the file list are
  // moved in. It therefore refers to nothing in this frame or in the manifest.
  return gorev_hatasi(
      kok,
      [kok, beklenen = std::move(beklenen),
       denetlenecekler = std::move(plan.denetlenecekler)]() -> std::expected<void, CekirdekHatasi> {
        // The managed folders are checked first, and a failure there returns before any file is
        // verified.
        TRY(yonetilen_klasorleri_denetle(kok, beklenen));
        const auto sonuclar = ozet::dosyalari_dogrula(denetlenecekler);
        // One file that does not match is enough to ask for a repair. An empty list passes.
        if (std::ranges::any_of(sonuclar,
                                [](DenetimSonucu s) { return s != DenetimSonucu::Tutuyor; })) {
          return std::unexpected(CekirdekHatasi::ZatenSuruyor{kOnarimEtiketi});
        }
        return {};
      });
}

std::expected<HazirlikSonucu, CekirdekHatasi> oyun_hazirla(const akis::KokBaglami& baglam,
                                                           bool onarim,
                                                           const KurulumCalistirici& kur) {
  const bool oyun_acik = !TRY(oyunlar::acik_oyunlar(baglam.kok, *baglam.sistem)).empty();
  // A repair rewrites files, so it is refused before the release is even asked for. An ordinary
  // start goes on with a game open, but only to the check below.
  if (onarim && oyun_acik) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{oyunlar::kOyunEtiketi});
  }
  akis::asama_yaz(*baglam.ilerleme, akis::Asama::yayin);
  auto yayin_sonucu =
      oyun_acik ? TRY(yayin::cevrimdisi_yayin_al(baglam.kok, baglam.anahtarlik, baglam.kanal,
                                                 baglam.surum, baglam.indirici->ortam().izinler))
                : TRY(yayin::yayin_getir(baglam));
  if (auto* zorunlu = std::get_if<yayin::YayinSonucu::LauncherGuncellenmeli>(&yayin_sonucu.deger)) {
    return launcher_guncelle(baglam, zorunlu->son);
  }
  auto& hazir = std::get<yayin::YayinSonucu::Hazir>(yayin_sonucu.deger);
  akis::asama_yaz(*baglam.ilerleme, akis::Asama::dosyalar);
  const KurulumSecenekleri secenekler{
      .platform = baglam.platform, .varlik_adresi = baglam.varlik_adresi, .onarim = onarim};
  HazirlikSonucu::Hazir sonuc;
  // The release's parts are moved out of the variant here, so the steps below must read them from
  // the result and no longer from `hazir`.
  sonuc.yeni_surum = std::move(hazir.yeni_surum);
  sonuc.bilgi = std::move(hazir.bilgi);
  sonuc.oyun_acik = oyun_acik;
  if (oyun_acik) {
    TRY(kurulu_durumu_denetle(baglam.kok, sonuc.bilgi.manifest, sonuc.bilgi.manifest_sha256,
                              secenekler.platform));
  } else {
    sonuc.kurulum_sonucu = TRY(kur(baglam, baglam.indirici, sonuc.bilgi.manifest, secenekler,
                                   sonuc.bilgi.manifest_sha256));
  }
  return HazirlikSonucu{std::move(sonuc)};
}

std::expected<HazirlikSonucu, CekirdekHatasi> oyun_hazirla(const akis::KokBaglami& baglam,
                                                           bool onarim) {
  return oyun_hazirla(baglam, onarim,
                      [](const akis::KokBaglami& b, const std::shared_ptr<Indirici>& indirici,
                         const dogrula::Manifest& manifest, const KurulumSecenekleri& secenekler,
                         std::string_view manifest_sha256) {
                        return kurulum_calistir(b, indirici, manifest, secenekler, manifest_sha256);
                      });
}

}  // namespace kurulum
