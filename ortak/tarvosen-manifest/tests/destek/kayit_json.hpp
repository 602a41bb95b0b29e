/*
 * Turns the release records into JSON values through one to_json overload per record, which
 * nlohmann-json finds by argument-dependent lookup. A record that holds other records hands them
 * to their own overloads, so converting a Manifest or a SonJson walks the whole tree down to
 * enums, optionals and plain values. json_yaz starts that walk and returns the text. Records are
 * only written here; no reading function for them is defined, so the text goes back in through the
 * real readers.
 */
#pragma once

// Test support: the release records written back as JSON (nlohmann-json), so a test
// can build a record in code, change one value and hand the bytes to the readers.
// The JSON keys come from the member names, which are the keys themselves.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tarvosen/manifest/kayitlar.hpp"

namespace nlohmann {
// An absent optional value is written as null, which the readers take as absent.
template <typename T>
struct adl_serializer<std::optional<T>> {
  // std::optional lives in namespace std, so a to_json placed beside the records would not be
  // found for it. Specialising the library's adl_serializer is the way in, and it must be visible
  // before a record with an optional member is converted.
  static void to_json(json& j, const std::optional<T>& deger) {
    if (deger) {
      // The held value is converted by its own rules, so an optional record comes out as an
      // object.
      j = *deger;
    } else {
      j = nullptr;
    }
  }
};
}  // namespace nlohmann

namespace dogrula {

// The macro writes a value that has no row as the table's first entry, so a new enumerator added
// without a row would silently come out as "zip". Keep one row per enumerator in each of these
// tables.
NLOHMANN_JSON_SERIALIZE_ENUM(ArsivTuru, {{ArsivTuru::Zip, "zip"}, {ArsivTuru::Targz, "targz"}})
NLOHMANN_JSON_SERIALIZE_ENUM(DosyaTuru, {{DosyaTuru::Oyun, "oyun"},
                                         {DosyaTuru::Kitaplik, "kitaplik"},
                                         {DosyaTuru::Gunluk, "gunluk"}})
NLOHMANN_JSON_SERIALIZE_ENUM(ModKategorisi, {{ModKategorisi::Temel, "temel"},
                                             {ModKategorisi::Fps, "fps"},
                                             {ModKategorisi::Ses, "ses"},
                                             {ModKategorisi::Tarvosen, "tarvosen"}})

inline void to_json(nlohmann::json& j, const Arsiv& k) {
  // A braced list whose items are all pairs starting with a string becomes an object. A misspelt
  // key still compiles and is noticed only when a reader misses it.
  j = {{"tur", k.tur}, {"urls", k.urls}, {"sha256", k.sha256}, {"boyut", k.boyut}};
}
inline void to_json(nlohmann::json& j, const JavaDosyasi& k) {
  j = {{"yol", k.yol}, {"sha256", k.sha256}, {"boyut", k.boyut}};
}
inline void to_json(nlohmann::json& j, const Java& k) {
  j = {{"arsiv", k.arsiv}, {"kok", k.kok}, {"exe", k.exe}, {"dosyalar", k.dosyalar}};
}
inline void to_json(nlohmann::json& j, const Dosya& k) {
  j = {{"yol", k.yol},          {"tur", k.tur},   {"sha256", k.sha256},
       {"boyut", k.boyut},      {"urls", k.urls}, {"classpath", k.classpath},
       {"platform", k.platform}};
}
inline void to_json(nlohmann::json& j, const VarlikDizini& k) {
  j = {{"ad", k.ad}, {"sha1", k.sha1}, {"boyut", k.boyut}, {"url", k.url}};
}
inline void to_json(nlohmann::json& j, const Mod& k) {
  j = {{"id", k.id},         {"kimlikler", k.kimlikler}, {"ad", k.ad},
       {"surum", k.surum},   {"dosya", k.dosya},         {"urls", k.urls},
       {"sha256", k.sha256}, {"boyut", k.boyut},         {"kategori", k.kategori}};
}
inline void to_json(nlohmann::json& j, const AyarSeti& k) {
  j = {{"options", k.options}, {"sodiumExtra", k.sodiumExtra}};
}
inline void to_json(nlohmann::json& j, const AyarSetleri& k) {
  j = {{"veriSurumu", k.veriSurumu},
       {"maks", k.maks},
       {"dusuk", k.dusuk},
       {"orta", k.orta},
       {"yuksek", k.yuksek}};
}
inline void to_json(nlohmann::json& j, const YonetilenAyarlar& k) {
  j = {{"entityCullingBeyazListe", k.entityCullingBeyazListe},
       {"dynamicFpsYerelIndirme", k.dynamicFpsYerelIndirme}};
}
inline void to_json(nlohmann::json& j, const BellekSatiri& k) {
  // Keys come out sorted, not in the order written here, because nlohmann::json keeps objects in a
  // sorted map: this row dumps as g1Mb, toplamEnCokMb, yiginMb.
  j = {{"toplamEnCokMb", k.toplamEnCokMb}, {"yiginMb", k.yiginMb}, {"g1Mb", k.g1Mb}};
}
inline void to_json(nlohmann::json& j, const Bellek& k) {
  j = {{"tablo", k.tablo}, {"enAz", k.enAz}, {"enCok", k.enCok}};
}
inline void to_json(nlohmann::json& j, const Sunucu& k) {
  j = {{"ad", k.ad},
       {"adres", k.adres},
       {"port", k.port},
       {"eskiAdresler", k.eskiAdresler},
       {"acilis", k.acilis}};
}
inline void to_json(nlohmann::json& j, const Politika& k) {
  j = {{"kullaniciModlari", k.kullaniciModlari}, {"sesliSohbet", k.sesliSohbet}};
}
// Both pairs of braces matter: the outer is the member list, the inner its single pair. With one
// pair of braces the result would be a two-element array.
inline void to_json(nlohmann::json& j, const AdKurallari& k) { j = {{"yasakli", k.yasakli}}; }
inline void to_json(nlohmann::json& j, const ManifestIsareti& k) {
  j = {{"ad", k.ad}, {"sha256", k.sha256}, {"boyut", k.boyut}};
}
inline void to_json(nlohmann::json& j, const LauncherSurumu& k) {
  j = {{"surum", k.surum},
       {"enAz", k.enAz},
       {"dosya", k.dosya},
       {"sha256", k.sha256},
       {"boyut", k.boyut}};
}
inline void to_json(nlohmann::json& j, const SonJson& k) {
  j = {{"sema", k.sema},         {"kanal", k.kanal},       {"build", k.build},
       {"uretildi", k.uretildi}, {"manifest", k.manifest}, {"launcher", k.launcher}};
}
inline void to_json(nlohmann::json& j, const Manifest& k) {
  j = {{"sema", k.sema},
       {"kanal", k.kanal},
       {"build", k.build},
       {"minecraft", k.minecraft},
       {"fabricLoader", k.fabricLoader},
       {"anaSinif", k.anaSinif},
       {"jvmArgs", k.jvmArgs},
       {"oyunArgs", k.oyunArgs},
       {"java", k.java},
       {"dosyalar", k.dosyalar},
       {"varlikDizini", k.varlikDizini},
       {"mods", k.mods},
       {"ayarSetleri", k.ayarSetleri},
       {"yonetilenAyarlar", k.yonetilenAyarlar},
       {"bellek", k.bellek},
       {"server", k.server},
       {"politika", k.politika},
       {"adKurallari", k.adKurallari}};
}

// The record as the JSON text a release would carry.
template <typename Kayit>
std::string json_yaz(const Kayit& kayit) {
  // dump() without arguments gives one compact line with no line end, and throws if a string is
  // not valid UTF-8.
  return nlohmann::json(kayit).dump();
}

}  // namespace dogrula
