/*
 * Turns JSON text into typed records by means of tables. Each Tanim specialization ties field
 * names to the members of one struct, and each SecenekTanimi lists the texts of one enum.
 * kayit_oku() hands the work to kayit_oku_genel(), and belge_oku() wraps it for a whole document,
 * so that the public readers differ just in record type and input form. The tables have to stand
 * before the code that instantiates the reader with them. At the end come the reverse mapping from
 * enum to text and two small queries on Sunucu.
 */
#include "tarvosen/manifest/kayitlar.hpp"

#include "tarvosen/manifest/kayit_okuma.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace dogrula {

// The tables are tuples and not arrays because an Alan's type depends on the member it points to,
// which differs from field to field. Everything is constexpr, so no table is built at run time.
template <>
struct Tanim<Arsiv> {
  static constexpr std::string_view ad = "struct Arsiv";
  static constexpr std::tuple alanlar{Alan{"tur", &Arsiv::tur}, Alan{"urls", &Arsiv::urls},
                                      Alan{"sha256", &Arsiv::sha256}, Alan{"boyut", &Arsiv::boyut}};
};

template <>
struct Tanim<JavaDosyasi> {
  static constexpr std::string_view ad = "struct JavaDosyasi";
  static constexpr std::tuple alanlar{Alan{"yol", &JavaDosyasi::yol},
                                      Alan{"sha256", &JavaDosyasi::sha256},
                                      Alan{"boyut", &JavaDosyasi::boyut}};
};

// The names here match the C++ members, but the text is a separate literal: renaming a member does
// not change the name in the document.
template <>
struct Tanim<Java> {
  static constexpr std::string_view ad = "struct Java";
  static constexpr std::tuple alanlar{Alan{"arsiv", &Java::arsiv}, Alan{"kok", &Java::kok},
                                      Alan{"exe", &Java::exe}, Alan{"dosyalar", &Java::dosyalar}};
};

template <>
struct Tanim<Dosya> {
  static constexpr std::string_view ad = "struct Dosya";
  static constexpr std::tuple alanlar{
      Alan{"yol", &Dosya::yol},          Alan{"tur", &Dosya::tur},
      Alan{"sha256", &Dosya::sha256},    Alan{"boyut", &Dosya::boyut},
      Alan{"urls", &Dosya::urls},        Alan{"classpath", &Dosya::classpath},
      Alan{"platform", &Dosya::platform}};
};

// Differs from the other tables with a checksum: the field is sha1 and not sha256, and there is a
// single url where Arsiv, Dosya and Mod have urls.
template <>
struct Tanim<VarlikDizini> {
  static constexpr std::string_view ad = "struct VarlikDizini";
  static constexpr std::tuple alanlar{
      Alan{"ad", &VarlikDizini::ad}, Alan{"sha1", &VarlikDizini::sha1},
      Alan{"boyut", &VarlikDizini::boyut}, Alan{"url", &VarlikDizini::url}};
};

template <>
struct Tanim<Mod> {
  static constexpr std::string_view ad = "struct Mod";
  static constexpr std::tuple alanlar{Alan{"id", &Mod::id},
                                      Alan{"kimlikler", &Mod::kimlikler},
                                      Alan{"ad", &Mod::ad},
                                      Alan{"surum", &Mod::surum},
                                      Alan{"dosya", &Mod::dosya},
                                      Alan{"urls", &Mod::urls},
                                      Alan{"sha256", &Mod::sha256},
                                      Alan{"boyut", &Mod::boyut},
                                      Alan{"kategori", &Mod::kategori}};
};

template <>
struct Tanim<AyarSeti> {
  static constexpr std::string_view ad = "struct AyarSeti";
  static constexpr std::tuple alanlar{Alan{"options", &AyarSeti::options},
                                      Alan{"sodiumExtra", &AyarSeti::sodiumExtra}};
};

// veriSurumu stands on the same level as maks, dusuk, orta and yuksek, so this record is not a
// plain list of sets.
template <>
struct Tanim<AyarSetleri> {
  static constexpr std::string_view ad = "struct AyarSetleri";
  static constexpr std::tuple alanlar{
      Alan{"veriSurumu", &AyarSetleri::veriSurumu}, Alan{"maks", &AyarSetleri::maks},
      Alan{"dusuk", &AyarSetleri::dusuk}, Alan{"orta", &AyarSetleri::orta},
      Alan{"yuksek", &AyarSetleri::yuksek}};
};

template <>
struct Tanim<YonetilenAyarlar> {
  static constexpr std::string_view ad = "struct YonetilenAyarlar";
  static constexpr std::tuple alanlar{
      Alan{"entityCullingBeyazListe", &YonetilenAyarlar::entityCullingBeyazListe},
      Alan{"dynamicFpsYerelIndirme", &YonetilenAyarlar::dynamicFpsYerelIndirme}};
};

template <>
struct Tanim<BellekSatiri> {
  static constexpr std::string_view ad = "struct BellekSatiri";
  static constexpr std::tuple alanlar{Alan{"toplamEnCokMb", &BellekSatiri::toplamEnCokMb},
                                      Alan{"yiginMb", &BellekSatiri::yiginMb},
                                      Alan{"g1Mb", &BellekSatiri::g1Mb}};
};

template <>
struct Tanim<Bellek> {
  static constexpr std::string_view ad = "struct Bellek";
  static constexpr std::tuple alanlar{Alan{"tablo", &Bellek::tablo}, Alan{"enAz", &Bellek::enAz},
                                      Alan{"enCok", &Bellek::enCok}};
};

// adres and acilis may be empty, and the Sunucu methods at the end of the namespace give each case
// a meaning; keep them in step when changing these fields.
template <>
struct Tanim<Sunucu> {
  static constexpr std::string_view ad = "struct Sunucu";
  static constexpr std::tuple alanlar{
      Alan{"ad", &Sunucu::ad}, Alan{"adres", &Sunucu::adres}, Alan{"port", &Sunucu::port},
      Alan{"eskiAdresler", &Sunucu::eskiAdresler}, Alan{"acilis", &Sunucu::acilis}};
};

template <>
struct Tanim<Politika> {
  static constexpr std::string_view ad = "struct Politika";
  static constexpr std::tuple alanlar{Alan{"kullaniciModlari", &Politika::kullaniciModlari},
                                      Alan{"sesliSohbet", &Politika::sesliSohbet}};
};

// One entry still makes a tuple, so this table has the same shape as the longer ones.
template <>
struct Tanim<AdKurallari> {
  static constexpr std::string_view ad = "struct AdKurallari";
  static constexpr std::tuple alanlar{Alan{"yasakli", &AdKurallari::yasakli}};
};

template <>
struct Tanim<ManifestIsareti> {
  static constexpr std::string_view ad = "struct ManifestIsareti";
  static constexpr std::tuple alanlar{Alan{"ad", &ManifestIsareti::ad},
                                      Alan{"sha256", &ManifestIsareti::sha256},
                                      Alan{"boyut", &ManifestIsareti::boyut}};
};

template <>
struct Tanim<LauncherSurumu> {
  static constexpr std::string_view ad = "struct LauncherSurumu";
  static constexpr std::tuple alanlar{
      Alan{"surum", &LauncherSurumu::surum}, Alan{"enAz", &LauncherSurumu::enAz},
      Alan{"dosya", &LauncherSurumu::dosya}, Alan{"sha256", &LauncherSurumu::sha256},
      Alan{"boyut", &LauncherSurumu::boyut}};
};

// sema, kanal and build also appear in the Manifest table below. Each table is independent, so a
// change to one of these names has to be made in both.
template <>
struct Tanim<SonJson> {
  static constexpr std::string_view ad = "struct SonJson";
  static constexpr std::tuple alanlar{
      Alan{"sema", &SonJson::sema},         Alan{"kanal", &SonJson::kanal},
      Alan{"build", &SonJson::build},       Alan{"uretildi", &SonJson::uretildi},
      Alan{"manifest", &SonJson::manifest}, Alan{"launcher", &SonJson::launcher}};
};

// A new member of Manifest has to be added here as well, since the table is the only link between
// its name and the struct.
template <>
struct Tanim<Manifest> {
  static constexpr std::string_view ad = "struct Manifest";
  static constexpr std::tuple alanlar{Alan{"sema", &Manifest::sema},
                                      Alan{"kanal", &Manifest::kanal},
                                      Alan{"build", &Manifest::build},
                                      Alan{"minecraft", &Manifest::minecraft},
                                      Alan{"fabricLoader", &Manifest::fabricLoader},
                                      Alan{"anaSinif", &Manifest::anaSinif},
                                      Alan{"jvmArgs", &Manifest::jvmArgs},
                                      Alan{"oyunArgs", &Manifest::oyunArgs},
                                      Alan{"java", &Manifest::java},
                                      Alan{"dosyalar", &Manifest::dosyalar},
                                      Alan{"varlikDizini", &Manifest::varlikDizini},
                                      Alan{"mods", &Manifest::mods},
                                      Alan{"ayarSetleri", &Manifest::ayarSetleri},
                                      Alan{"yonetilenAyarlar", &Manifest::yonetilenAyarlar},
                                      Alan{"bellek", &Manifest::bellek},
                                      Alan{"server", &Manifest::server},
                                      Alan{"politika", &Manifest::politika},
                                      Alan{"adKurallari", &Manifest::adKurallari}};
};

// The order is part of the contract: json_metni() uses the enum's numeric value as the index, so
// value 0 gives "zip" and value 1 gives "targz". Reordering either side alone would swap the texts
// without a compile error.
template <>
struct SecenekTanimi<ArsivTuru> {
  static constexpr std::string_view ad = "enum ArsivTuru";
  static constexpr std::array<std::string_view, 2> metinler{"zip", "targz"};
};

// The array size is written out. A fourth text would not compile until it is raised, while raising
// it without adding a text leaves an empty entry at the end.
template <>
struct SecenekTanimi<DosyaTuru> {
  static constexpr std::string_view ad = "enum DosyaTuru";
  static constexpr std::array<std::string_view, 3> metinler{"oyun", "kitaplik", "gunluk"};
};

// Same positional rule: the enumerator with value 2 is written as "ses".
template <>
struct SecenekTanimi<ModKategorisi> {
  static constexpr std::string_view ad = "enum ModKategorisi";
  static constexpr std::array<std::string_view, 4> metinler{"temel", "fps", "ses", "tarvosen"};
};

// The body lives in this source file and not in a header, so other translation units can link just
// to the types instantiated below.
template <typename Kayit>
std::expected<Kayit, JsonHatasi> kayit_oku(JsonOkuyucu& okuyucu) {
  return kayit_oku_genel<Kayit>(okuyucu);
}

// Emits one explicit instantiation. A new record type needs both its Tanim table and a line in
// this list; without the line, a use from another source file fails at link time.
#define TARVOSEN_KAYIT_OKU_TANIMLA(Kayit) \
  template std::expected<Kayit, JsonHatasi> kayit_oku<Kayit>(JsonOkuyucu&);
TARVOSEN_KAYIT_OKU_TANIMLA(Arsiv)
TARVOSEN_KAYIT_OKU_TANIMLA(JavaDosyasi)
TARVOSEN_KAYIT_OKU_TANIMLA(Java)
TARVOSEN_KAYIT_OKU_TANIMLA(Dosya)
TARVOSEN_KAYIT_OKU_TANIMLA(VarlikDizini)
TARVOSEN_KAYIT_OKU_TANIMLA(Mod)
TARVOSEN_KAYIT_OKU_TANIMLA(AyarSeti)
TARVOSEN_KAYIT_OKU_TANIMLA(AyarSetleri)
TARVOSEN_KAYIT_OKU_TANIMLA(YonetilenAyarlar)
TARVOSEN_KAYIT_OKU_TANIMLA(BellekSatiri)
TARVOSEN_KAYIT_OKU_TANIMLA(Bellek)
TARVOSEN_KAYIT_OKU_TANIMLA(Sunucu)
TARVOSEN_KAYIT_OKU_TANIMLA(Politika)
TARVOSEN_KAYIT_OKU_TANIMLA(AdKurallari)
TARVOSEN_KAYIT_OKU_TANIMLA(ManifestIsareti)
TARVOSEN_KAYIT_OKU_TANIMLA(LauncherSurumu)
TARVOSEN_KAYIT_OKU_TANIMLA(SonJson)
TARVOSEN_KAYIT_OKU_TANIMLA(Manifest)
#undef TARVOSEN_KAYIT_OKU_TANIMLA

namespace {

// Reads one record as the entire document. bitir() has to come after the record: it lets white
// space pass but refuses further text, so two records in a row are an error.
template <KayitTuru Kayit>
[[nodiscard]] std::expected<Kayit, JsonHatasi> belge_oku(std::string_view bayt) {
  JsonOkuyucu okuyucu(bayt);
  auto kayit = TRY(kayit_oku<Kayit>(okuyucu));
  TRY(okuyucu.bitir());
  return kayit;
}

// Views the same bytes as characters without copying, so the result is valid only as long as the
// caller's buffer. Reading through const char* is allowed by the aliasing rules.
std::string_view metin_gorunumu(std::span<const std::uint8_t> bayt) {
  return {reinterpret_cast<const char*>(bayt.data()), bayt.size()};
}

}  // namespace

std::expected<SonJson, JsonHatasi> son_json_oku(std::string_view bayt) {
  return belge_oku<SonJson>(bayt);
}

// Ends in the same belge_oku() call as the text overload, so both accept and refuse the same
// input.
std::expected<SonJson, JsonHatasi> son_json_oku(std::span<const std::uint8_t> bayt) {
  return belge_oku<SonJson>(metin_gorunumu(bayt));
}

std::expected<Manifest, JsonHatasi> manifest_json_oku(std::string_view bayt) {
  return belge_oku<Manifest>(bayt);
}

// Byte form of the reader above; the view it makes lasts for the duration of the call, which is as
// long as the parser needs it.
std::expected<Manifest, JsonHatasi> manifest_json_oku(std::span<const std::uint8_t> bayt) {
  return belge_oku<Manifest>(metin_gorunumu(bayt));
}

// The index is not checked, so tur must be a declared enumerator. The returned view refers to a
// string literal and stays valid for the whole run.
std::string_view json_metni(ArsivTuru tur) {
  return SecenekTanimi<ArsivTuru>::metinler[static_cast<std::size_t>(tur)];
}

std::string_view json_metni(DosyaTuru tur) {
  return SecenekTanimi<DosyaTuru>::metinler[static_cast<std::size_t>(tur)];
}

// For ModKategorisi the value must lie between 0 and 3, the bounds of its table.
std::string_view json_metni(ModKategorisi kategori) {
  return SecenekTanimi<ModKategorisi>::metinler[static_cast<std::size_t>(kategori)];
}

// Empty without an address. The port is written only when it differs from the default: with adres
// "a" and a non-default port 7000 the result is "a:7000", otherwise just "a".
std::optional<std::string> Sunucu::baglanti_adresi() const {
  if (!adres) return std::nullopt;
  if (port == kVarsayilanOyunPortu) return *adres;
  return fmt::format("{}:{}", *adres, port);
}

// A server without an address counts as closed even if its opening time has passed, while one with
// an address and no opening time is open at once. simdi must be in the unit that
// zaman_damgasi_ayristir() returns.
bool Sunucu::acildi_mi(std::uint64_t simdi) const {
  if (!adres) return false;
  if (!acilis) return true;
  const auto acilis_ani = zaman_damgasi_ayristir(*acilis);
  // A timestamp that cannot be parsed keeps the server closed. The bound is inclusive: for an
  // opening at 1000, 999 is still closed and 1000 is open.
  return acilis_ani && simdi >= *acilis_ani;
}

}  // namespace dogrula
