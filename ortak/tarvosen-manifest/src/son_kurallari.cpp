/*
 * Checks the small record that points to the current manifest and launcher, and returns the first
 * rule it breaks. son_alanlari_dogrula goes from schema and channel through the manifest's hash,
 * name and size to the launcher's versions, file name, hash and size. The order matters in places:
 * the manifest hash is checked before the expected name is built from it, and both versions are
 * parsed before they are compared.
 */
#include "tarvosen/manifest/son_kurallari.hpp"

#include <string>

#include "tarvosen/manifest/ascii.hpp"
#include "tarvosen/manifest/degerler.hpp"

namespace dogrula {

namespace {

constexpr std::string_view kManifestAdOneki = "manifest/";
constexpr std::string_view kManifestAdSoneki = ".json";
constexpr std::string_view kLauncherSoneki = ".exe";

std::unexpected<DogrulamaHatasi> kural_disi(std::string_view alan, std::string_view ileti) {
  return std::unexpected(DogrulamaHatasi::kural_disi(alan, ileti));
}

// The empty test comes first so that front() is valid. The leading dot rule also refuses a bare
// ".exe", and the ending is matched with letter case, so "a.EXE" fails.
bool launcher_dosya_adi_mi(std::string_view ad) {
  if (ad.empty() || ad.size() > kAzamiLauncherDosyaAdi || ad.front() == '.' ||
      !ad.ends_with(kLauncherSoneki)) {
    return false;
  }
  for (char c : ad) {
    const bool izinli = ascii::harf_mi(c) || ascii::rakam_mi(c) || c == '-' || c == '.' || c == '_';
    if (!izinli) {
      return false;
    }
  }
  return guvenli_ad_dogrula(ad);
}

}  // namespace

std::expected<void, DogrulamaHatasi> son_alanlari_dogrula(const SonJson& son,
                                                          std::string_view beklenen_kanal) {
  if (son.sema != kSonSemasi) {
    return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::SemaTaninmiyor{son.sema}));
  }
  // The caller states which channel it asked for, so a well-formed record of another channel is
  // refused.
  if (son.kanal != beklenen_kanal) {
    return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::KanalBeklenmedik{}));
  }
  if (son.build < 1) {
    return kural_disi("build", "1 ya da daha büyük olmalı");
  }
  if (!zaman_damgasi_ayristir(son.uretildi)) {
    return kural_disi("uretildi", "UTC zaman damgası olmalı");
  }
  const auto& manifest = son.manifest;
  if (!ozet_metni_dogrula(manifest.sha256, kSha256MetinUzunlugu)) {
    return kural_disi("manifest.sha256", "64 karakterlik özet olmalı");
  }
  // The name is derived from the hash and not checked on its own. As the hash has passed its test,
  // the name can contain nothing but the fixed prefix, the hash text and the suffix.
  std::string beklenen_ad = std::string(kManifestAdOneki);
  beklenen_ad += manifest.sha256;
  beklenen_ad += kManifestAdSoneki;
  if (manifest.ad != beklenen_ad) {
    return kural_disi("manifest.ad", "`manifest/<sha256>.json` olmalı");
  }
  if (manifest.boyut < 1 || manifest.boyut > kAzamiManifestBoyutu) {
    return kural_disi("manifest.boyut", "1 bayt – 2 MiB arasında olmalı");
  }
  const auto& launcher = son.launcher;
  auto surum = surum_ayristir(launcher.surum);
  auto en_az = surum_ayristir(launcher.enAz);
  if (!surum || !en_az) {
    // Both versions are reported under the published one.
    return kural_disi("launcher.surum", "`sayı.sayı.sayı` olmalı");
  }
  // Compares the parsed versions, not their text: as text "1.10.0" would sort before "1.9.0".
  // Equal versions pass.
  if (*en_az > *surum) {
    return kural_disi("launcher.enAz", "yayınlanan sürümden büyük olamaz");
  }
  if (!launcher_dosya_adi_mi(launcher.dosya)) {
    return kural_disi("launcher.dosya", "tek parça `….exe` adı olmalı (noktayla başlayamaz)");
  }
  if (!ozet_metni_dogrula(launcher.sha256, kSha256MetinUzunlugu)) {
    return kural_disi("launcher.sha256", "64 karakterlik özet olmalı");
  }
  if (launcher.boyut < 1 || launcher.boyut > kAzamiLauncherBoyutu) {
    return kural_disi("launcher.boyut", "boyut 1 bayt – 300 MiB arasında olmalı");
  }
  return {};
}

}  // namespace dogrula
