/*
 * Merges launcher-managed values into JSON settings files of mods under the game folder, leaving
 * the other members as the player had them. Each writer takes the same path: json_nesnesi_oku
 * loads the file, the managed members are set on a copy, and json_dosyasi_yaz replaces the file
 * only when the copy differs from what was read. A missing file counts as an empty object and is
 * created. Malformed content becomes a BicimOkunamadi error, which mod_ayarlarini_yaz and
 * fps_gostergesi_yaz turn into a warning text, while other errors stop the call.
 */
#include "tarvosen/cekirdek/mod_ayarlari.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/secenekler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace setler {

namespace {

using nlohmann::json;

// The relative path is part of the text because callers hand on `metin` alone as a warning, and it
// must still tell which file is meant.
CekirdekHatasi bicim_hatasi(std::string_view goreli, std::string_view metin) {
  return CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", goreli, metin)};
}

std::expected<std::filesystem::path, CekirdekHatasi> oyun_yolu(const std::filesystem::path& kok,
                                                               std::string_view goreli) {
  return klasorler::manifest_yolu_birlestir(kok, klasorler::oyun_klasoru(kok), goreli);
}

// Two-space indentation, sorted members (the object type keeps them so), a final
// line feed; replaced atomically.
std::expected<void, CekirdekHatasi> json_dosyasi_yaz(const std::filesystem::path& kok,
                                                     std::string_view goreli, const json& nesne) {
  const auto yol = TRY(oyun_yolu(kok, goreli));
  std::string metin;
  // nlohmann's dump throws on a string that is not valid UTF-8; caught here, it stays within the
  // error type that callers can turn into a warning.
  try {
    metin = nesne.dump(2);
  } catch (const json::exception& e) {
    return std::unexpected(bicim_hatasi(goreli, e.what()));
  }
  metin += '\n';
  return atomik::atomik_yaz(kok, yol, metin);
}

// The FPS display key is accepted on its own, in addition to the whitelist, because
// fps_gostergesi_yaz goes through the same writer.
bool sodium_anahtari_mi(std::string_view anahtar) {
  return anahtar == kFpsGostergesiAnahtari ||
         std::ranges::find(dogrula::SODIUM_EXTRA_BEYAZ_LISTESI, anahtar) !=
             dogrula::SODIUM_EXTRA_BEYAZ_LISTESI.end();
}

std::expected<void, CekirdekHatasi> entity_culling_yaz(const std::filesystem::path& kok,
                                                       const dogrula::YonetilenAyarlar& ayarlar) {
  const auto okunan = TRY(json_nesnesi_oku(kok, kEntityCullingDosyasi));
  // Works on a copy, so `okunan` keeps the file's state for the comparison at the end.
  json nesne = okunan ? *okunan : json::object();
  if (!nesne.contains("entityWhitelist")) {
    nesne["entityWhitelist"] = json::array();
  }
  json& liste = nesne["entityWhitelist"];
  // A member of another type is refused and not replaced, so the player's value is not lost.
  if (!liste.is_array()) {
    return std::unexpected(bicim_hatasi(kEntityCullingDosyasi, "`entityWhitelist` liste değil"));
  }
  for (const auto& girdi : ayarlar.entityCullingBeyazListe) {
    const json deger = girdi;
    // Adds what is absent and removes nothing: a file with [a, b] and managed entries [b, c] ends
    // as [a, b, c]. The search also sees entries pushed in this loop, so a repeated managed entry
    // goes in once.
    if (std::find(liste.begin(), liste.end(), deger) == liste.end()) {
      liste.push_back(deger);
    }
  }
  nesne["forceDisplayCulling"] = false;
  // Compares values, not text, so a file that differs only in layout is left alone. The test of
  // `okunan` makes sure a missing file is still created.
  if (okunan && nesne == *okunan) {
    return {};
  }
  return json_dosyasi_yaz(kok, kEntityCullingDosyasi, nesne);
}

std::expected<void, CekirdekHatasi> dynamic_fps_yaz(const std::filesystem::path& kok,
                                                    const dogrula::YonetilenAyarlar& ayarlar) {
  const auto okunan = TRY(json_nesnesi_oku(kok, kDynamicFpsDosyasi));
  json nesne = okunan ? *okunan : json::object();
  nesne["download_natives"] = ayarlar.dynamicFpsYerelIndirme;
  if (okunan && nesne == *okunan) {
    return {};
  }
  return json_dosyasi_yaz(kok, kDynamicFpsDosyasi, nesne);
}

}  // namespace

// Has three outcomes: an error, an empty optional for a file that is not there, and otherwise a
// value that is certain to be an object. The writers rely on the last, since indexing by key
// throws on other JSON types.
std::expected<std::optional<nlohmann::json>, CekirdekHatasi> json_nesnesi_oku(
    const std::filesystem::path& kok, std::string_view goreli) {
  const auto yol = TRY(oyun_yolu(kok, goreli));
  auto baytlar = atomik::sinirli_oku(kok, yol, kAzamiAyarDosyasiBoyutu);
  if (!baytlar) {
    // The size limit is reported as a format error so that one oversized settings file leads to a
    // warning and does not stop the whole run.
    if (baytlar.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return std::unexpected(bicim_hatasi(goreli, "dosya çok büyük ya da olağan dosya değil"));
    }
    return std::unexpected(std::move(baytlar).error());
  }
  if (!*baytlar) {
    return std::optional<json>();
  }
  // The strict reader caps the nesting, so comparing and writing the value later
  // cannot run out of stack on a hostile file.
  auto deger = dogrula::json_degeri_oku(**baytlar);
  if (!deger || !deger->is_object()) {
    return std::unexpected(bicim_hatasi(goreli, "geçerli bir JSON nesnesi değil"));
  }
  return std::optional<json>(std::move(*deger));
}

// Returns true only when the file was really written; an empty map or values already in place give
// false.
std::expected<bool, CekirdekHatasi> sodium_ayarlarini_yaz(const std::filesystem::path& kok,
                                                          const SodiumDegerleri& degerler) {
  if (degerler.empty()) {
    return false;
  }
  // All keys are checked before the file is touched. A refused key gives a Manifest error, which
  // fps_gostergesi_yaz does not soften into a warning.
  for (const auto& [anahtar, deger] : degerler) {
    if (!sodium_anahtari_mi(anahtar)) {
      return std::unexpected(CekirdekHatasi::Manifest{
          fmt::format("`{}` Sodium Extra beyaz listesinde değil", anahtar)});
    }
  }
  const auto okunan = TRY(json_nesnesi_oku(kok, kSodiumExtraDosyasi));
  json nesne = okunan ? *okunan : json::object();
  for (const auto& [anahtar, deger] : degerler) {
    // Splits at the first point: `a.b.c` sets member `b.c` in group `a`. Without the npos check,
    // `nokta + 1` would wrap to 0 and the whole key would serve as both group and member.
    const auto nokta = anahtar.find('.');
    if (nokta == std::string::npos) {
      return std::unexpected(bicim_hatasi(kSodiumExtraDosyasi,
                                          fmt::format("`{}` `grup.ad` biçiminde değil", anahtar)));
    }
    const std::string grup = anahtar.substr(0, nokta);
    if (!nesne.contains(grup)) {
      nesne[grup] = json::object();
    }
    json& grup_nesnesi = nesne[grup];
    if (!grup_nesnesi.is_object()) {
      return std::unexpected(
          bicim_hatasi(kSodiumExtraDosyasi, fmt::format("`{}` bir nesne değil", grup)));
    }
    grup_nesnesi[anahtar.substr(nokta + 1)] = deger;
  }
  if (okunan && nesne == *okunan) {
    return false;
  }
  TRY(json_dosyasi_yaz(kok, kSodiumExtraDosyasi, nesne));
  return true;
}

// No value means the setting is not managed, and the file is not even read. Whether the file
// changed is not passed on.
std::expected<void, CekirdekHatasi> fps_gostergesi_yaz(const std::filesystem::path& kok,
                                                       std::optional<bool> fps_gostergesi,
                                                       std::vector<std::string>& uyarilar) {
  if (!fps_gostergesi) {
    return {};
  }
  auto yazildi = sodium_ayarlarini_yaz(
      kok, SodiumDegerleri{{std::string(kFpsGostergesiAnahtari), *fps_gostergesi}});
  if (!yazildi) {
    if (const auto* bicim = yazildi.error().al<CekirdekHatasi::BicimOkunamadi>()) {
      uyarilar.push_back(bicim->metin);
      return {};
    }
    return std::unexpected(std::move(yazildi).error());
  }
  return {};
}

// The read-only counterpart of sodium_ayarlarini_yaz: true as soon as one wanted value is absent
// or different. An empty map gives false whatever `nesne` holds.
bool sodium_farkli_mi(const SodiumDegerleri& degerler, const nlohmann::json& nesne) {
  for (const auto& [anahtar, deger] : degerler) {
    const auto nokta = anahtar.find('.');
    if (nokta == std::string::npos || !nesne.is_object()) {
      return true;
    }
    const auto grup = nesne.find(anahtar.substr(0, nokta));
    if (grup == nesne.end() || !grup->is_object()) {
      return true;
    }
    const auto uye = grup->find(anahtar.substr(nokta + 1));
    // The type test must come before get<bool>(), which throws on a value that is not a boolean.
    if (uye == grup->end() || !uye->is_boolean() || uye->get<bool>() != deger) {
      return true;
    }
  }
  return false;
}

std::expected<std::vector<std::string>, CekirdekHatasi> mod_ayarlarini_yaz(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest) {
  // Both writers run before either result is looked at, so a failure in the first does not keep
  // the second file from being brought up to date.
  const std::expected<void, CekirdekHatasi> sonuclar[] = {
      entity_culling_yaz(kok, manifest.yonetilenAyarlar),
      dynamic_fps_yaz(kok, manifest.yonetilenAyarlar),
  };
  std::vector<std::string> uyarilar;
  for (const auto& sonuc : sonuclar) {
    if (sonuc) {
      continue;
    }
    if (const auto* bicim = sonuc.error().al<CekirdekHatasi::BicimOkunamadi>()) {
      uyarilar.push_back(bicim->metin);
    } else {
      // The first error of another kind is returned in place of the warnings gathered so far.
      return std::unexpected(sonuc.error());
    }
  }
  return uyarilar;
}

}  // namespace setler
