/*
 * Fetches the current signed release of a channel, keeps a checked copy on disk and refuses to
 * move back behind the trust record. yayin_getir reads the cached release and the trust record
 * without the lock and hands both to deneme_yap, which downloads and verifies before it enters the
 * gate in guven_denetle. The gate rereads the record under one process-wide mutex and returns a
 * guard that owns the lock, so storing the release and calling guven_yaz happen while it is held,
 * until birak. A refused gate leads to another attempt, while an error goes to onbellege_don,
 * which may answer from the cache.
 */
#include "tarvosen/cekirdek/yayin.hpp"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kati_nesne.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace yayin {
namespace {

constexpr std::string_view kYayinKlasoru = "yayin";
constexpr std::string_view kPaketDosyasi = "yayin.json";
constexpr std::string_view kGuvenDosyasi = "guven.json";
constexpr std::string_view kManifestOneki = "manifest-";
constexpr std::string_view kManifestSoneki = ".json";
constexpr std::size_t kOzetUzunlugu = 64;  // hex characters of a SHA-256

// The one lock of the trust gate, for every game root of the process.
std::mutex& guven_kilidi() {
  // Built on first use; the language initialises a local static once even when several threads
  // arrive together.
  static std::mutex kilit;
  return kilit;
}

// A read that met no usable file (missing, too large, not a plain file) is "absent";
// anything else is the caller's error.
std::expected<std::optional<std::string>, CekirdekHatasi> yoksa_bos_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami) {
  auto okunan = atomik::sinirli_oku(kok, yol, azami);
  if (!okunan) {
    // A file over the limit is folded into the same empty result as a missing one, so callers have
    // one case to handle instead of two.
    if (okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) return std::nullopt;
    return std::unexpected(std::move(okunan).error());
  }
  // The value of the read is itself an optional, so a file that was not there passes through here
  // as an empty one.
  return std::move(*okunan);
}

// nlohmann writes the short escapes (\n, \t, \r, \", \\) and throws on bytes that are
// not UTF-8; the message of that throw is the serialiser's error.
template <typename Belge>
std::expected<std::string, std::string> yaz(const Belge& belge) {
  try {
    return belge.dump();
  } catch (const std::exception& hata) {
    return std::unexpected(std::string(hata.what()));
  }
}

// Checking the exact length first (9 + 64 + 5 = 78 characters) means the prefix, digest and suffix
// cannot overlap and the substr below stays in range. eski_manifestleri_sil deletes by this
// answer, so loosening it widens what gets deleted.
bool onbellek_manifest_adi_mi(std::string_view ad) {
  if (ad.size() != kManifestOneki.size() + kOzetUzunlugu + kManifestSoneki.size()) return false;
  if (!ad.starts_with(kManifestOneki) || !ad.ends_with(kManifestSoneki)) return false;
  return dogrula::ozet_metni_dogrula(ad.substr(kManifestOneki.size(), kOzetUzunlugu),
                                     kOzetUzunlugu);
}

}  // namespace

std::filesystem::path yayin_klasoru(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kYayinKlasoru;
}

// The digest goes into the name unchanged. The pattern is spelled out again in
// eski_manifestleri_sil and split into kManifestOneki and kManifestSoneki, and these must change
// together, or old manifests are no longer recognised or the current one is no longer spared.
std::filesystem::path manifest_yolu(const std::filesystem::path& kok, std::string_view sha256) {
  return yayin_klasoru(kok) / fmt::format("manifest-{}.json", sha256);
}

std::filesystem::path guven_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kGuvenDosyasi;
}

// ordered_json keeps insertion order, so equal packages give equal bytes. The key names must match
// those in paket_ayristir, which reads this text back.
std::expected<std::string, std::string> paket_serilestir(const Paket& paket) {
  nlohmann::ordered_json belge;
  belge["son"] = paket.son;
  belge["sonImza"] = paket.sonImza;
  belge["manifestImza"] = paket.manifestImza;
  return yaz(belge);
}

CekirdekHatasi paket_yazma_hatasi(std::string_view ileti) {
  return CekirdekHatasi::BicimOkunamadi{fmt::format("yayin.json yazılamadı: {}", ileti)};
}

// The keys must match those in guven_ayristir. The error is the serialiser's own text, which
// guven_yaz wraps into a CekirdekHatasi.
std::expected<std::string, std::string> guven_serilestir(const dogrula::Guven& guven) {
  nlohmann::ordered_json belge;
  belge["enYuksekBuild"] = guven.enYuksekBuild;
  belge["sonSha256"] = guven.sonSha256;
  belge["manifestSha256"] = guven.manifestSha256;
  return yaz(belge);
}

std::optional<Paket> paket_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 3> kAnahtarlar{"son", "sonImza", "manifestImza"};
  Paket paket;
  // Runs parallel to kAnahtarlar: the index the reader passes picks the target field, so a
  // reordering of one array must be repeated in the other.
  std::array<std::string*, 3> alanlar{&paket.son, &paket.sonImza, &paket.manifestImza};
  bool tamam =
      kati_nesne::oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
        auto deger = okuyucu.metin_oku();
        if (!deger) return false;
        *alanlar[i] = std::move(*deger);
        return true;
      });
  if (!tamam) return std::nullopt;
  return paket;
}

std::optional<dogrula::Guven> guven_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 3> kAnahtarlar{"enYuksekBuild", "sonSha256",
                                                               "manifestSha256"};
  dogrula::Guven guven;
  bool tamam =
      kati_nesne::oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
        // Index 0 is the one numeric key; 1 and 2 are digests. The branches depend on the order of
        // kAnahtarlar.
        if (i == 0) {
          auto build = okuyucu.tamsayi_oku(UINT64_MAX, "u64");
          if (!build) return false;
          guven.enYuksekBuild = *build;
          return true;
        }
        auto deger = okuyucu.metin_oku();
        if (!deger) return false;
        (i == 1 ? guven.sonSha256 : guven.manifestSha256) = std::move(*deger);
        return true;
      });
  // A record with build 0 or with a malformed digest is dropped whole, and guven_oku then reports
  // it just like a missing one. No half-filled Guven reaches the comparisons.
  if (!tamam || guven.enYuksekBuild == 0 ||
      !dogrula::ozet_metni_dogrula(guven.sonSha256, kOzetUzunlugu) ||
      !dogrula::ozet_metni_dogrula(guven.manifestSha256, kOzetUzunlugu)) {
    return std::nullopt;
  }
  return guven;
}

// Has three outcomes. An error means that a read failed; nullopt means there is no record, or one
// that does not parse or verify; a value without a manifest means the pointer is verified but its
// manifest is missing, too large or did not verify.
std::expected<std::optional<OnbellekYayini>, CekirdekHatasi> yayin_json_oku(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    const dogrula::AdresIzinleri& izinler) {
  const auto paket_yolu = yayin_klasoru(kok) / kPaketDosyasi;
  auto metin = TRY(yoksa_bos_oku(kok, paket_yolu, kAzamiPaketBoyutu));
  // The record and its manifest are two files read without the gate: a release stored
  // between the two reads deletes the manifest the first record named. Then the
  // record is read once more and, when it changed, taken instead.
  for (int okuma = 0; okuma < 2; ++okuma) {
    if (!metin) return std::nullopt;
    auto paket = paket_ayristir(*metin);
    if (!paket) return std::nullopt;
    // No trust record is passed, so an old but properly signed release is still returned. Callers
    // compare it themselves through guvenle_karsilastir.
    auto dogrulanmis =
        dogrula::son_dogrula(paket->son, paket->sonImza, anahtarlik, kanal, std::nullopt);
    if (!dogrulanmis) return std::nullopt;

    // Moves son out of the package but leaves manifestImza, which the manifest check below still
    // needs.
    OnbellekYayini onbellek{std::move(paket->son), std::move(*dogrulanmis), std::nullopt};
    // Must refer into onbellek, because dogrulanmis has just been moved from.
    const auto& isaret = onbellek.dogrulanmis.son.manifest;
    auto manifest_okunan =
        atomik::sinirli_oku(kok, manifest_yolu(kok, isaret.sha256), kAzamiManifestBoyutu);
    if (!manifest_okunan) {
      if (manifest_okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) return onbellek;
      return std::unexpected(std::move(manifest_okunan).error());
    }
    if (!*manifest_okunan) {
      // For example, the first record names manifest A, and another thread stores B and deletes A
      // before the read above. The reread text differs, so the second pass follows B. If the text
      // is unchanged, or this is already the second pass, the release is returned without a
      // manifest.
      if (okuma == 0) {
        auto yeniden = TRY(yoksa_bos_oku(kok, paket_yolu, kAzamiPaketBoyutu));
        if (yeniden && *yeniden != *metin) {
          metin = std::move(yeniden);
          continue;
        }
      }
      return onbellek;
    }
    auto manifest = dogrula::manifest_dogrula(**manifest_okunan, paket->manifestImza, anahtarlik,
                                              onbellek.dogrulanmis.son, izinler);
    // A manifest that fails verification is left out without an error. The verified pointer still
    // counts when trust records are merged.
    if (manifest) onbellek.manifest = std::move(*manifest);
    return onbellek;
  }
  return std::nullopt;  // not reached: the second pass always returns
}

// Takes no lock itself. guven_denetle calls it with the lock held, while the other callers get a
// snapshot that may be outdated by the time they use it.
std::expected<std::optional<dogrula::Guven>, CekirdekHatasi> guven_oku(
    const std::filesystem::path& kok) {
  auto metin = TRY(yoksa_bos_oku(kok, guven_yolu(kok), kAzamiGuvenBoyutu));
  if (!metin) return std::nullopt;
  return guven_ayristir(*metin);
}

// The higher build wins and a tie keeps the first argument: builds 7 and 9 give the second, 7 and
// 7 the first. Callers pass the stored record first so that it decides a tie.
std::optional<dogrula::Guven> guven_birlestir(const std::optional<dogrula::Guven>& birinci,
                                              const std::optional<dogrula::Guven>& ikinci) {
  if (!birinci) return ikinci;
  if (!ikinci) return birinci;
  return ikinci->enYuksekBuild > birinci->enYuksekBuild ? ikinci : birinci;
}

// The cached pointer takes part even when its manifest is empty, so a missing guven.json does not
// drop the lower bound while yayin.json still verifies.
std::optional<dogrula::Guven> guven_birlestir(const std::optional<dogrula::Guven>& kayitli,
                                              const std::optional<OnbellekYayini>& onbellek) {
  std::optional<dogrula::Guven> ikinci;
  if (onbellek) ikinci = dogrula::guven_olustur(onbellek->dogrulanmis);
  return guven_birlestir(kayitli, ikinci);
}

// True means newer or nothing to compare with, false means the very same release, and an error
// means older or conflicting. With build 9 known, 10 gives true, 9 with both digests equal gives
// false, 9 with another digest gives AyniBuildFarkliIcerik and 8 gives EskiSurum. Callers that
// write !guvenle_karsilastir(...) test for the error and not for the bool inside.
std::expected<bool, dogrula::DogrulamaHatasi> guvenle_karsilastir(
    const dogrula::DogrulanmisSon& son, const std::optional<dogrula::Guven>& guven) {
  if (!guven) return true;
  const std::uint64_t build = son.son.build;
  if (build < guven->enYuksekBuild) {
    return std::unexpected(dogrula::DogrulamaHatasi::EskiSurum{build, guven->enYuksekBuild});
  }
  if (build == guven->enYuksekBuild) {
    if (son.sha256 == guven->sonSha256 && son.son.manifest.sha256 == guven->manifestSha256) {
      return false;
    }
    return std::unexpected(dogrula::DogrulamaHatasi::AyniBuildFarkliIcerik{});
  }
  return true;
}

// Returns an error when the record cannot be read, an empty optional when the release is refused,
// and otherwise a guard that owns the lock. std::mutex is not recursive, so a thread holding a
// guard must not call this again before birak.
std::expected<std::optional<GuvenKoruyucu>, CekirdekHatasi> guven_denetle(
    const std::filesystem::path& kok, const dogrula::DogrulanmisSon& son,
    const std::optional<dogrula::Guven>& bilinen) {
  std::unique_lock kilit(guven_kilidi());
  // The record is read again under the lock because bilinen was read earlier, before the download,
  // and another thread may have moved the record forward since.
  auto kayitli = TRY(guven_oku(kok));  // an error unlocks on the way out
  const auto birlesik = guven_birlestir(kayitli, bilinen);
  // Accepts the same cases as guvenle_karsilastir accepts: no record, a higher build, or an equal
  // build with both digests equal.
  const bool kabul =
      !birlesik || son.son.build > birlesik->enYuksekBuild ||
      (son.son.build == birlesik->enYuksekBuild && son.sha256 == birlesik->sonSha256 &&
       son.son.manifest.sha256 == birlesik->manifestSha256);
  if (!kabul) return std::optional<GuvenKoruyucu>{};
  // The lock moves into the guard together with the record read under it, so guven_yaz can compare
  // against that record without another read.
  return std::optional<GuvenKoruyucu>(std::in_place, std::move(kilit), std::move(kayitli), kok);
}

// Asking for the guard ties the write to a passed gate: the build was checked against the record
// while the same lock was held.
std::expected<void, CekirdekHatasi> guven_yaz(const GuvenKoruyucu& koruyucu,
                                              const dogrula::DogrulanmisSon& son) {
  const dogrula::Guven yeni = dogrula::guven_olustur(son);
  // An unchanged record is not rewritten, so fetching the same release again leaves guven.json
  // untouched.
  if (koruyucu.kayit() && *koruyucu.kayit() == yeni) return {};
  auto metin = guven_serilestir(yeni);
  if (!metin) {
    return std::unexpected(
        CekirdekHatasi::BicimOkunamadi{fmt::format("guven.json yazılamadı: {}", metin.error())});
  }
  return atomik::atomik_yaz(koruyucu.kok(), guven_yolu(koruyucu.kok()), *metin);
}

// Runs under the gate, after the new record is on disk. Failures are ignored because a leftover
// manifest does no harm to the stored release, and a later store scans the folder again.
void eski_manifestleri_sil(const std::filesystem::path& kok, std::string_view sha256) {
  const std::string guncel = fmt::format("manifest-{}.json", sha256);
  auto girdiler = agac::agac_tara(kok, yayin_klasoru(kok), kYayinKlasoruSiniri);
  if (!girdiler) return;
  for (const auto& girdi : *girdiler) {
    if (girdi.klasor || !girdi.goreli_ad) continue;
    const std::string& ad = *girdi.goreli_ad;
    // The current manifest and names outside the exact cache pattern stay, which includes
    // yayin.json.
    if (ad == guncel || !onbellek_manifest_adi_mi(ad)) continue;
    (void)agac::dosya_sil(kok, girdi.yol);  // the next entry is tried regardless
  }
}

// ---------------------------------------------------------------------------------
// Fetching the current release.

namespace {

constexpr std::string_view kSonDosyasi = "son.json";
constexpr std::string_view kImzaUzantisi = ".sig";
constexpr std::string_view kSurumEtiketi = "sürüm bilgisinin alınması";
constexpr std::string_view kAcikOyunNedeni = "açık oyun var";

CekirdekHatasi surum_hatasi(std::string_view metin) {
  return CekirdekHatasi::Manifest{
      fmt::format("sürüm `{}` `sayı.sayı.sayı` biçiminde değil", metin)};
}

// Keeps the message but changes the kind, and onbellege_don passes that kind on instead of falling
// back to the cache.
CekirdekHatasi guncellenmeli(const CekirdekHatasi& neden) {
  return CekirdekHatasi::LauncherGuncellenmeli{neden.ileti()};
}

// An attempt either ends the flow (a result or an error) or asks to be repeated.
using DenemeSonucu = std::expected<std::optional<YayinSonucu>, CekirdekHatasi>;

YayinSonucu hazir(YayinSonucu::Hazir h) { return YayinSonucu{std::move(h)}; }

DenemeSonucu deneme_yap(const akis::KokBaglami& b, const std::optional<OnbellekYayini>& onbellek,
                        const std::optional<dogrula::Guven>& bilinen) {
  // The pointer is checked against bilinen here, before the manifest is downloaded, and once more
  // under the lock in guven_denetle.
  auto alinan = TRY(son_json_al(b, bilinen));
  const auto& dogrulanmis = alinan.dogrulanmis;
  auto durum = launcher_surumu_karsilastir(dogrulanmis.son.launcher, b.surum);
  if (!durum) return std::unexpected(guncellenmeli(durum.error()));

  // Decided before the manifest is fetched: a launcher below the minimum gets the pointer alone,
  // and yayin.json is not touched.
  if (*durum == LauncherDurumu::guncellemeZorunlu) {
    // The trust record still moves forward; its failures do not stop the update, but a
    // link on the path is never overlooked.
    auto gecis = guven_denetle(b.kok, dogrulanmis, bilinen);
    if (!gecis) {
      if (gecis.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) {
        return std::unexpected(std::move(gecis).error());
      }
    } else if (!*gecis) {
      // A refusal asks for a new attempt here too, since the record has moved past this pointer in
      // the meantime.
      return std::nullopt;
    } else {
      auto yazildi = guven_yaz(**gecis, dogrulanmis);
      (*gecis)->birak();
      if (!yazildi && yazildi.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) {
        return std::unexpected(std::move(yazildi).error());
      }
    }
    return YayinSonucu{YayinSonucu::LauncherGuncellenmeli{dogrulanmis}};
  }

  // When the downloaded pointer text equals the cached one and the cached manifest was verified,
  // no manifest download is needed. The gate and guven_yaz still run, which writes guven.json
  // again if it was missing or behind.
  if (onbellek && onbellek->manifest && onbellek->son_metni == alinan.metin) {
    auto gecis = TRY(guven_denetle(b.kok, dogrulanmis, bilinen));
    if (!gecis) return std::nullopt;
    TRY(guven_yaz(*gecis, dogrulanmis));
    gecis->birak();
    return hazir(yayin_bilgisi_kur(dogrulanmis, *onbellek->manifest, std::nullopt, *durum));
  }

  const auto& isaret = dogrulanmis.son.manifest;
  const std::string adres = b.launcher_adresi + isaret.ad;
  // The smaller of the declared size and the fixed cap is the limit, so a pointer that declares a
  // huge size cannot raise it.
  auto manifest_baytlari =
      TRY(indirici::kaynak_getir(b.indirici, adres, std::min(isaret.boyut, kAzamiManifestGetirme)));
  auto imza =
      TRY(metne_cevir(TRY(indirici::kaynak_getir(b.indirici, adres + std::string(kImzaUzantisi),
                                                 kAzamiImzaGetirme)),
                      "imza"));
  auto manifest = TRY(dogrula::manifest_dogrula(manifest_baytlari, imza, b.anahtarlik,
                                                dogrulanmis.son, b.indirici->ortam().izinler));

  // The lock is taken after the downloads and the verification, so a slow network does not block
  // other threads at the gate.
  auto gecis = TRY(guven_denetle(b.kok, dogrulanmis, bilinen));
  if (!gecis) return std::nullopt;
  // The order of the writes matters. The manifest comes before the yayin.json that names it, so a
  // stop in between leaves the previous record with its own manifest. The trust record follows,
  // because moving it first could leave a cache that is behind it and therefore refused. Old
  // manifests go last, once nothing on disk names them.
  TRY(atomik::atomik_yaz(b.kok, manifest_yolu(b.kok, isaret.sha256), manifest_baytlari));
  auto paket = paket_serilestir({alinan.metin, alinan.imza, imza});
  if (!paket) return std::unexpected(paket_yazma_hatasi(paket.error()));
  TRY(atomik::atomik_yaz(b.kok, yayin_klasoru(b.kok) / kPaketDosyasi, *paket));
  TRY(guven_yaz(*gecis, dogrulanmis));
  eski_manifestleri_sil(b.kok, isaret.sha256);
  gecis->birak();
  return hazir(yayin_bilgisi_kur(dogrulanmis, std::move(manifest), std::nullopt, *durum));
}

// A failed attempt falls back to the cached release when it is usable: it holds a
// verified manifest and its pointer is not behind the known trust record.
std::expected<YayinSonucu, CekirdekHatasi> onbellege_don(const akis::KokBaglami& b,
                                                         CekirdekHatasi hata) {
  // These two kinds end the flow at once; a cached release must not hide a link on the path or a
  // required launcher update.
  if (hata.tur_mu<CekirdekHatasi::KlasorBaglantisi>() ||
      hata.tur_mu<CekirdekHatasi::LauncherGuncellenmeli>()) {
    return std::unexpected(std::move(hata));
  }
  auto onbellek = TRY(yayin_json_oku(b.kok, b.anahtarlik, b.kanal, b.indirici->ortam().izinler));
  // Without a usable cache the caller gets the error of the attempt. A read error from the cache
  // or the trust record replaces it, through TRY.
  if (!onbellek) return std::unexpected(std::move(hata));
  auto kayitli = TRY(guven_oku(b.kok));
  const auto bilinen = guven_birlestir(kayitli, onbellek);
  if (!onbellek->manifest || !guvenle_karsilastir(onbellek->dogrulanmis, bilinen)) {
    return std::unexpected(std::move(hata));
  }
  auto durum = launcher_surumu_karsilastir(onbellek->dogrulanmis.son.launcher, b.surum);
  if (!durum) return std::unexpected(guncellenmeli(durum.error()));
  if (*durum == LauncherDurumu::guncellemeZorunlu) {
    return YayinSonucu{YayinSonucu::LauncherGuncellenmeli{onbellek->dogrulanmis}};
  }
  // The message of the failed attempt becomes the offline reason, which tells this result apart
  // from a freshly fetched one.
  return hazir(yayin_bilgisi_kur(onbellek->dogrulanmis, std::move(*onbellek->manifest),
                                 hata.ileti(), *durum));
}

}  // namespace

std::string_view launcher_durumu_adi(LauncherDurumu durum) {
  switch (durum) {
    case LauncherDurumu::guncel:
      return "guncel";
    case LauncherDurumu::guncellemeVar:
      return "guncellemeVar";
    case LauncherDurumu::guncellemeZorunlu:
      return "guncellemeZorunlu";
  }
  return "guncel";
}

// The minimum is tested first, so a version below both limits is a mandatory update. With surum
// 2.3.0 and enAz 2.1.0, 2.0.9 gives guncellemeZorunlu, 2.2.0 gives guncellemeVar, and 2.3.0 or
// 2.4.0 gives guncel.
std::expected<LauncherDurumu, CekirdekHatasi> launcher_surumu_karsilastir(
    const dogrula::LauncherSurumu& launcher, std::string_view calisan_surum) {
  const auto calisan = dogrula::surum_ayristir(calisan_surum);
  if (!calisan) return std::unexpected(surum_hatasi(calisan_surum));
  const auto yayinlanan = dogrula::surum_ayristir(launcher.surum);
  if (!yayinlanan) return std::unexpected(surum_hatasi(launcher.surum));
  const auto en_az = dogrula::surum_ayristir(launcher.enAz);
  if (!en_az) return std::unexpected(surum_hatasi(launcher.enAz));
  if (*calisan < *en_az) return LauncherDurumu::guncellemeZorunlu;
  if (*calisan < *yayinlanan) return LauncherDurumu::guncellemeVar;
  return LauncherDurumu::guncel;
}

// Returns the bytes unchanged or an error naming them by ad. The texts are later written into
// yayin.json, and the serialiser throws on invalid UTF-8.
std::expected<std::string, CekirdekHatasi> metne_cevir(std::string bayt, std::string_view ad) {
  if (!utf8::gecerli_mi(bayt)) {
    return std::unexpected(dogrula::DogrulamaHatasi{
        dogrula::DogrulamaHatasi::Okunamadi{fmt::format("{} UTF-8 değil", ad)}});
  }
  return bayt;
}

// yeni_surum is set for an optional update and stays empty otherwise. An empty cevrimdisi_nedeni
// marks a release obtained online.
YayinSonucu::Hazir yayin_bilgisi_kur(const dogrula::DogrulanmisSon& son, dogrula::Manifest manifest,
                                     std::optional<std::string> cevrimdisi_nedeni,
                                     LauncherDurumu durum) {
  YayinSonucu::Hazir sonuc;
  if (durum == LauncherDurumu::guncellemeVar) sonuc.yeni_surum = son.son.launcher.surum;
  // The initialisers are positional, so they must follow the field order of YayinBilgisi.
  sonuc.bilgi = YayinBilgisi{son.son,
                             son.sha256,
                             son.anahtar,
                             std::move(manifest),
                             son.son.manifest.sha256,
                             std::move(cevrimdisi_nedeni)};
  return sonuc;
}

std::expected<AlinanSon, CekirdekHatasi> son_json_al(const akis::KokBaglami& baglam,
                                                     const std::optional<dogrula::Guven>& bilinen) {
  // Joined without a separator, so launcher_adresi must already end with one. The signature lives
  // at the same address with .sig added.
  const std::string adres = baglam.launcher_adresi + std::string(kSonDosyasi);
  auto metin = TRY(metne_cevir(
      TRY(indirici::kaynak_getir(baglam.indirici, adres, kAzamiSonGetirme)), kSonDosyasi));
  auto imza =
      TRY(metne_cevir(TRY(indirici::kaynak_getir(
                          baglam.indirici, adres + std::string(kImzaUzantisi), kAzamiImzaGetirme)),
                      "imza"));
  auto dogrulanmis =
      TRY(dogrula::son_dogrula(metin, imza, baglam.anahtarlik, baglam.kanal, bilinen));
  // The raw text travels with the parsed form because deneme_yap compares it with the cache and
  // stores it, and the signature is verified against this text again when the cache is read.
  return AlinanSon{std::move(metin), std::move(imza), std::move(dogrulanmis)};
}

// Both reads happen outside the gate, so the result is a snapshot that guven_denetle has to
// confirm. The returned trust is the higher of the stored record and the cached pointer.
std::expected<BilinenYayin, CekirdekHatasi> bilinen_yayin_oku(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    const dogrula::AdresIzinleri& izinler) {
  auto onbellek = TRY(yayin_json_oku(kok, anahtarlik, kanal, izinler));
  auto kayitli = TRY(guven_oku(kok));
  auto guven = guven_birlestir(kayitli, onbellek);
  return BilinenYayin{std::move(onbellek), std::move(guven)};
}

std::expected<YayinSonucu, CekirdekHatasi> yayin_getir(const akis::KokBaglami& baglam) {
  // Rejecting a malformed running version here means that later failures of
  // launcher_surumu_karsilastir come from the published versions, which is why those are reported
  // as a required launcher update.
  if (!dogrula::surum_ayristir(baglam.surum)) return std::unexpected(surum_hatasi(baglam.surum));
  const auto& izinler = baglam.indirici->ortam().izinler;
  for (int deneme = 0; deneme < kAzamiYayinDenemesi; ++deneme) {
    // Read afresh in each round, since a refused gate means that the values of the previous round
    // were out of date.
    const auto bilinen =
        TRY(bilinen_yayin_oku(baglam.kok, baglam.anahtarlik, baglam.kanal, izinler));
    auto sonuc = deneme_yap(baglam, bilinen.onbellek, bilinen.guven);
    // An error is not retried; only a refused gate repeats the loop.
    if (!sonuc) return onbellege_don(baglam, std::move(sonuc).error());
    if (*sonuc) return std::move(**sonuc);
  }
  // Reached when the gate refused in each permitted attempt. The cache is not consulted in this
  // case.
  return std::unexpected(CekirdekHatasi::ZatenSuruyor{kSurumEtiketi});
}

// Answers from disk alone, with the same acceptance rules as onbellege_don. An unusable cache
// becomes ZatenSuruyor with the repair label, since there is no earlier error to report.
std::expected<YayinSonucu, CekirdekHatasi> cevrimdisi_yayin_al(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    std::string_view calisan_surum, const dogrula::AdresIzinleri& izinler) {
  if (!dogrula::surum_ayristir(calisan_surum)) return std::unexpected(surum_hatasi(calisan_surum));
  auto bilinen = TRY(bilinen_yayin_oku(kok, anahtarlik, kanal, izinler));
  auto& onbellek = bilinen.onbellek;
  if (!onbellek || !onbellek->manifest ||
      !guvenle_karsilastir(onbellek->dogrulanmis, bilinen.guven)) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{kurulum::kOnarimEtiketi});
  }
  auto durum = launcher_surumu_karsilastir(onbellek->dogrulanmis.son.launcher, calisan_surum);
  if (!durum) return std::unexpected(guncellenmeli(durum.error()));
  if (*durum == LauncherDurumu::guncellemeZorunlu) {
    return YayinSonucu{YayinSonucu::LauncherGuncellenmeli{onbellek->dogrulanmis}};
  }
  return hazir(yayin_bilgisi_kur(onbellek->dogrulanmis, std::move(*onbellek->manifest),
                                 std::string(kAcikOyunNedeni), *durum));
}

}  // namespace yayin
