#pragma once

// The release records: the release pointer `son.json` (`SonJson`), the manifest it
// names (`Manifest`) and every record nested in them, read strictly from the signed
// bytes. Reading settles shape and types only; the field rules run afterwards on
// the record that was read.
//
// Every record is a JSON object holding only its own keys, each at most once; every
// field is required unless it is a std::optional (absent and null both read as no
// value); integers are unsigned of the field's width; the first fault refuses the
// whole document. Records own all their data and keep their fields in the declared
// order of their JSON keys.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"

namespace dogrula {

// The game's default port: a server on it is reached by its host name alone.
inline constexpr std::uint16_t kVarsayilanOyunPortu = 25565;

enum class ArsivTuru { Zip, Targz };                     // "zip", "targz"
enum class DosyaTuru { Oyun, Kitaplik, Gunluk };         // "oyun", "kitaplik", "gunluk"
enum class ModKategorisi { Temel, Fps, Ses, Tarvosen };  // "temel", "fps", "ses", "tarvosen"

// The JSON text of each enumeration value.
std::string_view json_metni(ArsivTuru tur);
std::string_view json_metni(DosyaTuru tur);
std::string_view json_metni(ModKategorisi kategori);

// A free-form option object: key to any JSON value, held and walked in ascending
// byte order of the keys; a key repeated in the document keeps its last value.
using SecenekHaritasi = std::map<std::string, nlohmann::json>;

struct Arsiv {
  ArsivTuru tur = ArsivTuru::Zip;
  std::vector<std::string> urls;
  std::string sha256;
  std::uint64_t boyut = 0;
  bool operator==(const Arsiv&) const = default;
};

struct JavaDosyasi {
  std::string yol;  // relative to the runtime's folder, '/' as separator
  std::string sha256;
  std::uint64_t boyut = 0;
  bool operator==(const JavaDosyasi&) const = default;
};

struct Java {
  Arsiv arsiv;
  std::string kok;  // the runtime's folder name under `runtime`
  std::string exe;  // the Java executable, relative to that folder
  std::vector<JavaDosyasi> dosyalar;
  bool operator==(const Java&) const = default;
};

struct Dosya {
  std::string yol;  // relative to the game directory, '/' as separator
  DosyaTuru tur = DosyaTuru::Oyun;
  std::string sha256;
  std::uint64_t boyut = 0;
  std::vector<std::string> urls;
  bool classpath = false;
  std::optional<std::string> platform;  // none: used on every platform
  bool operator==(const Dosya&) const = default;
};

struct VarlikDizini {
  std::string ad;
  std::string sha1;
  std::uint64_t boyut = 0;
  std::string url;
  bool operator==(const VarlikDizini&) const = default;
};

struct Mod {
  std::string id;
  std::vector<std::string> kimlikler;
  std::string ad;
  std::string surum;
  std::string dosya;
  std::vector<std::string> urls;
  std::string sha256;
  std::uint64_t boyut = 0;
  ModKategorisi kategori = ModKategorisi::Temel;
  bool operator==(const Mod&) const = default;
};

struct AyarSeti {
  SecenekHaritasi options;
  SecenekHaritasi sodiumExtra;
  bool operator==(const AyarSeti&) const = default;
};

struct AyarSetleri {
  std::uint32_t veriSurumu = 0;
  AyarSeti maks;
  AyarSeti dusuk;
  AyarSeti orta;
  AyarSeti yuksek;
  bool operator==(const AyarSetleri&) const = default;
};

struct YonetilenAyarlar {
  std::vector<std::string> entityCullingBeyazListe;
  bool dynamicFpsYerelIndirme = false;
  bool operator==(const YonetilenAyarlar&) const = default;
};

struct BellekSatiri {
  std::optional<std::uint32_t> toplamEnCokMb;  // none: no upper bound
  std::uint32_t yiginMb = 0;
  std::uint32_t g1Mb = 0;
  bool operator==(const BellekSatiri&) const = default;
};

struct Bellek {
  std::vector<BellekSatiri> tablo;
  std::uint32_t enAz = 0;   // MB
  std::uint32_t enCok = 0;  // MB
  bool operator==(const Bellek&) const = default;
};

struct Sunucu {
  std::string ad;
  std::optional<std::string> adres;  // none: no address published yet
  std::uint16_t port = 0;
  std::vector<std::string> eskiAdresler;
  std::optional<std::string> acilis;  // UTC time; none: open once it has an address

  // The address a game client connects to: none without `adres`, `adres` alone on
  // the default port, otherwise "adres:port".
  [[nodiscard]] std::optional<std::string> baglanti_adresi() const;
  // Whether the server counts as open at `simdi` (Unix seconds, UTC): never without
  // an address, always without an opening time, otherwise from the opening second
  // on; an opening time that does not parse keeps it closed.
  [[nodiscard]] bool acildi_mi(std::uint64_t simdi) const;

  bool operator==(const Sunucu&) const = default;
};

struct Politika {
  bool kullaniciModlari = false;
  bool sesliSohbet = false;
  bool operator==(const Politika&) const = default;
};

struct AdKurallari {
  std::vector<std::string> yasakli;
  bool operator==(const AdKurallari&) const = default;
};

struct ManifestIsareti {
  std::string ad;  // "manifest/<sha256>.json"
  std::string sha256;
  std::uint64_t boyut = 0;
  bool operator==(const ManifestIsareti&) const = default;
};

struct LauncherSurumu {
  std::string surum;
  std::string enAz;
  std::string dosya;
  std::string sha256;
  std::uint64_t boyut = 0;
  bool operator==(const LauncherSurumu&) const = default;
};

struct SonJson {
  std::uint32_t sema = 0;
  std::string kanal;
  std::uint64_t build = 0;
  std::string uretildi;
  ManifestIsareti manifest;
  LauncherSurumu launcher;
  bool operator==(const SonJson&) const = default;
};

struct Manifest {
  std::uint32_t sema = 0;
  std::string kanal;
  std::uint64_t build = 0;
  std::string minecraft;
  std::string fabricLoader;
  std::string anaSinif;
  std::vector<std::string> jvmArgs;
  std::vector<std::string> oyunArgs;
  std::map<std::string, Java> java;  // by platform key, ascending byte order
  std::vector<Dosya> dosyalar;
  VarlikDizini varlikDizini;
  std::vector<Mod> mods;
  AyarSetleri ayarSetleri;
  YonetilenAyarlar yonetilenAyarlar;
  Bellek bellek;
  Sunucu server;
  Politika politika;
  AdKurallari adKurallari;
  bool operator==(const Manifest&) const = default;
};

// Reads one record of type `Kayit` from a reader placed before a value: unknown and
// repeated keys are refused as they are met, before their values; once the closing
// brace is read, the first required field absent in declared order is refused.
// Defined for every record above.
template <typename Kayit>
[[nodiscard]] std::expected<Kayit, JsonHatasi> kayit_oku(JsonOkuyucu& okuyucu);

// The whole release pointer: one `SonJson` and nothing but white space after it.
[[nodiscard]] std::expected<SonJson, JsonHatasi> son_json_oku(std::string_view bayt);
[[nodiscard]] std::expected<SonJson, JsonHatasi> son_json_oku(std::span<const std::uint8_t> bayt);

// The whole manifest: one `Manifest` and nothing but white space after it.
[[nodiscard]] std::expected<Manifest, JsonHatasi> manifest_json_oku(std::string_view bayt);
[[nodiscard]] std::expected<Manifest, JsonHatasi> manifest_json_oku(
    std::span<const std::uint8_t> bayt);

#define TARVOSEN_KAYIT_OKU_BILDIR(Kayit) \
  extern template std::expected<Kayit, JsonHatasi> kayit_oku<Kayit>(JsonOkuyucu&);
TARVOSEN_KAYIT_OKU_BILDIR(Arsiv)
TARVOSEN_KAYIT_OKU_BILDIR(JavaDosyasi)
TARVOSEN_KAYIT_OKU_BILDIR(Java)
TARVOSEN_KAYIT_OKU_BILDIR(Dosya)
TARVOSEN_KAYIT_OKU_BILDIR(VarlikDizini)
TARVOSEN_KAYIT_OKU_BILDIR(Mod)
TARVOSEN_KAYIT_OKU_BILDIR(AyarSeti)
TARVOSEN_KAYIT_OKU_BILDIR(AyarSetleri)
TARVOSEN_KAYIT_OKU_BILDIR(YonetilenAyarlar)
TARVOSEN_KAYIT_OKU_BILDIR(BellekSatiri)
TARVOSEN_KAYIT_OKU_BILDIR(Bellek)
TARVOSEN_KAYIT_OKU_BILDIR(Sunucu)
TARVOSEN_KAYIT_OKU_BILDIR(Politika)
TARVOSEN_KAYIT_OKU_BILDIR(AdKurallari)
TARVOSEN_KAYIT_OKU_BILDIR(ManifestIsareti)
TARVOSEN_KAYIT_OKU_BILDIR(LauncherSurumu)
TARVOSEN_KAYIT_OKU_BILDIR(SonJson)
TARVOSEN_KAYIT_OKU_BILDIR(Manifest)
#undef TARVOSEN_KAYIT_OKU_BILDIR

}  // namespace dogrula
