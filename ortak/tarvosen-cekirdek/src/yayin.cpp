#include "tarvosen/cekirdek/yayin.hpp"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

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
  static std::mutex kilit;
  return kilit;
}

// A read that met no usable file (missing, too large, not a plain file) is "absent";
// anything else is the caller's error.
std::expected<std::optional<std::string>, CekirdekHatasi> yoksa_bos_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami) {
  auto okunan = atomik::sinirli_oku(kok, yol, azami);
  if (!okunan) {
    if (okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) return std::nullopt;
    return std::unexpected(std::move(okunan).error());
  }
  return std::move(*okunan);
}

// Reads an object whose keys are all strings or numbers the caller takes; every key
// once, no other key, nothing after the object. The caller's `uye` reads one value
// for a known key index and says whether it was acceptable.
template <std::size_t N, typename UyeOku>
bool kati_nesne_oku(std::string_view metin, const std::array<std::string_view, N>& anahtarlar,
                    UyeOku&& uye_oku) {
  dogrula::JsonOkuyucu okuyucu(metin);
  if (!okuyucu.nesne_ac("a record")) return false;
  std::array<bool, N> goruldu{};
  while (true) {
    auto anahtar = okuyucu.sonraki_anahtar();
    if (!anahtar) return false;
    if (!*anahtar) break;
    std::size_t sira = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (**anahtar == anahtarlar[i]) sira = i;
    }
    if (sira == N || goruldu[sira]) return false;
    goruldu[sira] = true;
    if (!uye_oku(okuyucu, sira)) return false;
  }
  for (bool var : goruldu) {
    if (!var) return false;
  }
  return okuyucu.bitir().has_value();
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

std::filesystem::path manifest_yolu(const std::filesystem::path& kok, std::string_view sha256) {
  return yayin_klasoru(kok) / fmt::format("manifest-{}.json", sha256);
}

std::filesystem::path guven_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kGuvenDosyasi;
}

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
  std::array<std::string*, 3> alanlar{&paket.son, &paket.sonImza, &paket.manifestImza};
  bool tamam =
      kati_nesne_oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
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
      kati_nesne_oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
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
  if (!tamam || guven.enYuksekBuild == 0 ||
      !dogrula::ozet_metni_dogrula(guven.sonSha256, kOzetUzunlugu) ||
      !dogrula::ozet_metni_dogrula(guven.manifestSha256, kOzetUzunlugu)) {
    return std::nullopt;
  }
  return guven;
}

std::expected<std::optional<OnbellekYayini>, CekirdekHatasi> yayin_json_oku(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    const dogrula::AdresIzinleri& izinler) {
  auto metin = TRY(yoksa_bos_oku(kok, yayin_klasoru(kok) / kPaketDosyasi, kAzamiPaketBoyutu));
  if (!metin) return std::nullopt;
  auto paket = paket_ayristir(*metin);
  if (!paket) return std::nullopt;
  auto dogrulanmis =
      dogrula::son_dogrula(paket->son, paket->sonImza, anahtarlik, kanal, std::nullopt);
  if (!dogrulanmis) return std::nullopt;

  OnbellekYayini onbellek{std::move(paket->son), std::move(*dogrulanmis), std::nullopt};
  const auto& isaret = onbellek.dogrulanmis.son.manifest;
  auto manifest_metni =
      TRY(yoksa_bos_oku(kok, manifest_yolu(kok, isaret.sha256), kAzamiManifestBoyutu));
  if (manifest_metni) {
    auto manifest = dogrula::manifest_dogrula(*manifest_metni, paket->manifestImza, anahtarlik,
                                              onbellek.dogrulanmis.son, izinler);
    if (manifest) onbellek.manifest = std::move(*manifest);
  }
  return onbellek;
}

std::expected<std::optional<dogrula::Guven>, CekirdekHatasi> guven_oku(
    const std::filesystem::path& kok) {
  auto metin = TRY(yoksa_bos_oku(kok, guven_yolu(kok), kAzamiGuvenBoyutu));
  if (!metin) return std::nullopt;
  return guven_ayristir(*metin);
}

std::optional<dogrula::Guven> guven_birlestir(const std::optional<dogrula::Guven>& birinci,
                                              const std::optional<dogrula::Guven>& ikinci) {
  if (!birinci) return ikinci;
  if (!ikinci) return birinci;
  return ikinci->enYuksekBuild > birinci->enYuksekBuild ? ikinci : birinci;
}

std::optional<dogrula::Guven> guven_birlestir(const std::optional<dogrula::Guven>& kayitli,
                                              const std::optional<OnbellekYayini>& onbellek) {
  std::optional<dogrula::Guven> ikinci;
  if (onbellek) ikinci = dogrula::guven_olustur(onbellek->dogrulanmis);
  return guven_birlestir(kayitli, ikinci);
}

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

std::expected<std::optional<GuvenKoruyucu>, CekirdekHatasi> guven_denetle(
    const std::filesystem::path& kok, const dogrula::DogrulanmisSon& son,
    const std::optional<dogrula::Guven>& bilinen) {
  std::unique_lock kilit(guven_kilidi());
  auto kayitli = TRY(guven_oku(kok));  // an error unlocks on the way out
  const auto birlesik = guven_birlestir(kayitli, bilinen);
  const bool kabul =
      !birlesik || son.son.build > birlesik->enYuksekBuild ||
      (son.son.build == birlesik->enYuksekBuild && son.sha256 == birlesik->sonSha256 &&
       son.son.manifest.sha256 == birlesik->manifestSha256);
  if (!kabul) return std::optional<GuvenKoruyucu>{};
  return std::optional<GuvenKoruyucu>(std::in_place, std::move(kilit), std::move(kayitli), kok);
}

std::expected<void, CekirdekHatasi> guven_yaz(const GuvenKoruyucu& koruyucu,
                                              const dogrula::DogrulanmisSon& son) {
  const dogrula::Guven yeni = dogrula::guven_olustur(son);
  if (koruyucu.kayit() && *koruyucu.kayit() == yeni) return {};
  auto metin = guven_serilestir(yeni);
  if (!metin) {
    return std::unexpected(
        CekirdekHatasi::BicimOkunamadi{fmt::format("guven.json yazılamadı: {}", metin.error())});
  }
  return atomik::atomik_yaz(koruyucu.kok(), guven_yolu(koruyucu.kok()), *metin);
}

void eski_manifestleri_sil(const std::filesystem::path& kok, std::string_view sha256) {
  const std::string guncel = fmt::format("manifest-{}.json", sha256);
  auto girdiler = agac::agac_tara(kok, yayin_klasoru(kok), kYayinKlasoruSiniri);
  if (!girdiler) return;
  for (const auto& girdi : *girdiler) {
    if (girdi.klasor || !girdi.goreli_ad) continue;
    const std::string& ad = *girdi.goreli_ad;
    if (ad == guncel || !onbellek_manifest_adi_mi(ad)) continue;
    (void)agac::dosya_sil(kok, girdi.yol);  // the next entry is tried regardless
  }
}

}  // namespace yayin
