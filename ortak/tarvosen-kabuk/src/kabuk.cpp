/*
 * Builds the shell's shared object, loads and switches the game root, and holds the fair lock the
 * commands queue on. `kabuk_olustur` fills the object and calls `kok_yukle`, which finds the root
 * and reads its settings; `kok_degistir` then replaces everything tied to a root while the caller
 * holds the state mutex. Each switch raises the generation, by which work begun on an earlier root
 * can tell that its result is stale. The accessors at the end hand out the root context or the
 * reason there is none.
 */
#include "tarvosen/kabuk/kabuk.hpp"

#include <utility>

#include "tarvosen/cekirdek/guncelleme.hpp"
#include "tarvosen/cekirdek/kok_secimi.hpp"
#include "tarvosen/cekirdek/komut.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/varlik.hpp"

namespace kabuk {
namespace {

constexpr std::string_view kKanal = "canli";
constexpr std::string_view kLauncherYolu = "dosyalar/launcher/";
constexpr std::string_view kKokAcilamadi = "Oyun klasörü açılamadı.";

}  // namespace

std::uint64_t sistem_unix_saniyesi() {
  return varlik::unix_saniyesi(std::chrono::system_clock::now());
}

std::string_view platform_anahtari() {
  return platform::kWindowsYolBicimi ? "windows-x64" : "linux-x64";
}

Adresler varsayilan_adresler() { return {TARVOSEN_SITE_ADRESI, TARVOSEN_VARLIK_ADRESI}; }

Yapilandirma yapilandirma_olustur(dogrula::Anahtarlik anahtarlik, std::string surum,
                                  Adresler adresler) {
  // The site address must end in a slash, because paths are appended to it as they are. It is
  // copied and not moved, since the launcher address is built from it as well.
  Yapilandirma y{.anahtarlik = std::move(anahtarlik),
                 .kanal = std::string(kKanal),
                 .site_adresi = adresler.site,
                 .launcher_adresi = adresler.site + std::string(kLauncherYolu),
                 .varlik_adresi = std::move(adresler.varlik),
                 .surum = std::move(surum),
                 .platform = std::string(platform_anahtari()),
                 .surec_baslatici = std::make_shared<const akis::SurecBaslaticiIslevi>(
                     guncelleme::ayrik_surec_baslat)};
  return y;
}

yayin::LauncherDurumu GecerliYayin::launcher_durumu() const {
  if (const auto* h = std::get_if<Hazir>(&deger)) {
    // A ready release may still name a newer launcher; that update is optional. Only the other
    // alternative forces one.
    return h->yeni_surum ? yayin::LauncherDurumu::guncellemeVar : yayin::LauncherDurumu::guncel;
  }
  return yayin::LauncherDurumu::guncellemeZorunlu;
}

GecerliYayin GecerliYayin::sonuctan(const yayin::YayinSonucu& sonuc) {
  if (const auto* h = std::get_if<yayin::YayinSonucu::Hazir>(&sonuc.deger)) {
    return GecerliYayin{Hazir{h->yeni_surum, h->bilgi}};
  }
  // From a release that demands a newer launcher only that launcher's version is kept, so there is
  // no manifest to work with.
  const auto& z = std::get<yayin::YayinSonucu::LauncherGuncellenmeli>(sonuc.deger);
  return GecerliYayin{Zorunlu{z.son.son.launcher.surum}};
}

// A ticket lock, which serves callers in arrival order; a plain mutex promises no order. With
// `sira_` at 5, ticket 5 runs while 6 and 7 wait, and its unlock lets 6 in.
void SiraliKilit::lock() {
  std::unique_lock k(m_);
  const std::uint64_t bilet = sonraki_++;
  cv_.wait(k, [&] { return sira_ == bilet; });
}

void SiraliKilit::unlock() {
  {
    std::lock_guard k(m_);
    ++sira_;
  }
  // Wakes all the waiters, because each waits for its own number: waking just one could hit the
  // wrong ticket and leave the right one asleep.
  cv_.notify_all();
}

// The holder plus those waiting: `sonraki_` 8 and `sira_` 5 give 3, and a free lock gives 0.
std::uint64_t SiraliKilit::sirada() {
  std::lock_guard k(m_);
  return sonraki_ - sira_;
}

// Succeeds only when nobody holds the lock or waits, so it cannot overtake the queue. It draws a
// ticket like `lock`, so the same `unlock` fits.
bool SiraliKilit::try_lock() {
  std::lock_guard k(m_);
  if (sonraki_ != sira_) return false;
  ++sonraki_;
  return true;
}

std::shared_ptr<Kabuk> kabuk_olustur(std::shared_ptr<win::Sistem> sistem,
                                     std::shared_ptr<ArayuzKoprusu> kopru,
                                     Yapilandirma yapilandirma,
                                     std::shared_ptr<Indirici> on_indirici,
                                     std::shared_ptr<Indirici> arka_indirici, Saat saat,
                                     sunucu_durumu::OnbellekOrtami onbellek_ortami) {
  auto kabuk = std::make_shared<Kabuk>(std::move(yapilandirma),
                                       sunucu_durumu::onbellek_olustur(std::move(onbellek_ortami)));
  kabuk->sistem = std::move(sistem);
  kabuk->kopru = std::move(kopru);
  kabuk->on_indirici = std::move(on_indirici);
  kabuk->arka_indirici = std::move(arka_indirici);
  kabuk->saat = std::move(saat);
  kabuk->unix_saat = sistem_unix_saniyesi;
  kabuk->yayin_adimi = akis::yayin_yenile;
  auto veri = veri_kilitle(*kabuk);
  // Needs the system and the downloaders set above. A root that cannot be loaded does not fail the
  // construction; the reason is kept in the state.
  kok_yukle(*kabuk, *veri);
  return kabuk;
}

// The caller holds the state mutex. Failing to find the root and failing to read its settings end
// in the same branch.
void kok_yukle(Kabuk& kabuk, KabukVerisi& veri) {
  auto bulunan = kok_secimi::kok_bul(*kabuk.sistem);
  std::expected<ayarlar::OkunanAyarlar, CekirdekHatasi> okunan =
      bulunan
          ? ayarlar::ayarlar_oku(bulunan->yol)
          : std::expected<ayarlar::OkunanAyarlar, CekirdekHatasi>(std::unexpected(bulunan.error()));
  if (okunan) {
    kok_degistir(kabuk, veri, bulunan->yol, std::move(okunan->ayarlar), okunan->bozuk);
    return;
  }
  const CekirdekHatasi& hata = okunan.error();
  veri.on_baglam.reset();
  veri.arka_baglam.reset();
  // One of the two messages is set and the other cleared, so the interface shows either a request
  // to choose a folder or an obstacle.
  if (const auto* secilmeli = hata.al<CekirdekHatasi::KlasorSecilmeli>()) {
    veri.klasor_iletisi = ileti_temizle(secilmeli->metin);
    veri.kok_hatasi.reset();
  } else {
    veri.klasor_iletisi.reset();
    veri.kok_hatasi = hata_cevir(hata).ileti;
  }
}

// The caller holds the state mutex, so no reader sees the new root beside the old root's settings
// or release.
void kok_degistir(Kabuk& kabuk, KabukVerisi& veri, const std::filesystem::path& kok,
                  ayarlar::Ayarlar ayarlar, bool bozuk) {
  auto java = komut::klasor_java_denetle(*kabuk.sistem, kok);
  if (!java && java.error().tur_mu<CekirdekHatasi::KlasorSecilmeli>()) {
    // The root is still taken into use with this message set: `kok_baglami_al` hands it out, while
    // `kok_baglami_iste` refuses it.
    veri.klasor_iletisi = ileti_temizle(java.error().al<CekirdekHatasi::KlasorSecilmeli>()->metin);
  } else {
    veri.klasor_iletisi.reset();  // any other error of the check is dropped
  }
  // Both contexts share the root and differ in their downloader and progress counter, which keeps
  // background work apart from the commands.
  veri.on_baglam = kok_baglami_kur(kabuk.yapilandirma, kabuk.sistem, kok, kabuk.on_indirici);
  veri.arka_baglam = kok_baglami_kur(kabuk.yapilandirma, kabuk.sistem, kok, kabuk.arka_indirici);
  veri.kok_hatasi.reset();
  veri.ayarlar = std::move(ayarlar);
  veri.ayarlar_sifirlandi = bozuk;
  ++veri.nesil;
  veri.yayin.reset();
  veri.yayin_hatasi.reset();
  // A check of the old root may still be running, but it touches this flag only for its own
  // generation, so the new root can start one at once.
  veri.yayin_suruyor = false;
  veri.adres_zamani.reset();
  veri.haber_onbellegi.reset();
  veri.acilis_zamani.reset();
  veri.acilis_durumu = AcilisYenilemesi::Ilk;
}

std::shared_ptr<const akis::KokBaglami> kok_baglami_kur(const Yapilandirma& yapilandirma,
                                                        std::shared_ptr<win::Sistem> sistem,
                                                        const std::filesystem::path& kok,
                                                        std::shared_ptr<Indirici> indirici) {
  // The context is const and shared, so a thread can go on using it without the state mutex after
  // a switch has replaced it.
  return std::make_shared<const akis::KokBaglami>(akis::KokBaglami{
      .kok = kok,
      .anahtarlik = yapilandirma.anahtarlik,
      .kanal = yapilandirma.kanal,
      .launcher_adresi = yapilandirma.launcher_adresi,
      .varlik_adresi = yapilandirma.varlik_adresi,
      .surum = yapilandirma.surum,
      .platform = yapilandirma.platform,
      .sistem = std::move(sistem),
      .indirici = std::move(indirici),
      .surec_baslatici = yapilandirma.surec_baslatici,
      .ilerleme = std::make_shared<akis::AkisIlerlemesi>(),
  });
}

// A context wins over a stored message, so folders can be opened and settings changed even while a
// folder choice is being asked for.
std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kok_baglami_al(
    const KabukVerisi& veri) {
  if (veri.on_baglam) return veri.on_baglam;
  if (veri.kok_hatasi) return std::unexpected(hata_olustur(HataTuru::diger, *veri.kok_hatasi));
  if (veri.klasor_iletisi) {
    return std::unexpected(hata_olustur(HataTuru::klasorSecilmeli, *veri.klasor_iletisi));
  }
  return std::unexpected(hata_olustur(HataTuru::diger, kKokAcilamadi));
}

// The stricter form: a pending request to choose a folder refuses even an existing context.
std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kok_baglami_iste(
    const KabukVerisi& veri) {
  auto baglam = kok_baglami_al(veri);
  if (baglam && veri.klasor_iletisi) {
    return std::unexpected(hata_olustur(HataTuru::klasorSecilmeli, *veri.klasor_iletisi));
  }
  return baglam;
}

// The mutex is released on return; the caller's shared pointer keeps the context alive from then
// on.
std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kilitli_kok_baglami_al(Kabuk& kabuk) {
  auto veri = veri_kilitle(kabuk);
  return kok_baglami_al(*veri);
}

// Takes the state mutex itself, so the caller must not hold it. The stored message makes
// `kok_baglami_iste` refuse for as long as it is set.
Hata hata_kaydet(Kabuk& kabuk, const CekirdekHatasi& hata) {
  if (const auto* secilmeli = hata.al<CekirdekHatasi::KlasorSecilmeli>()) {
    auto veri = veri_kilitle(kabuk);
    veri->klasor_iletisi = ileti_temizle(secilmeli->metin);
  }
  return hata_cevir(hata);
}

bool acma_sinirla(Kabuk& kabuk) {
  auto veri = veri_kilitle(kabuk);
  const auto simdi = kabuk.saat();
  // Only an accepted opening is recorded, so refused clicks do not prolong the wait. With an
  // interval of 10, an opening at 0 refuses one at 9 and allows one at 10. Pages, folders and news
  // share this one clock.
  if (veri->son_acma && simdi - *veri->son_acma < kAcmaAraligi) return false;
  veri->son_acma = simdi;
  return true;
}

}  // namespace kabuk
