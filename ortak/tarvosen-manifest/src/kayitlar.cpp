#include "tarvosen/manifest/kayitlar.hpp"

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

namespace {

// One field of a record: its JSON key and the member that holds it.
template <typename Kayit, typename Tur>
struct Alan {
  std::string_view anahtar;
  Tur Kayit::*uye;
};

template <typename T>
struct SecimliMi : std::false_type {};
template <typename T>
struct SecimliMi<std::optional<T>> : std::true_type {};

// Each record's name as its type faults give it and its fields in declared order.
template <typename Kayit>
struct Tanim;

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

template <>
struct Tanim<SonJson> {
  static constexpr std::string_view ad = "struct SonJson";
  static constexpr std::tuple alanlar{
      Alan{"sema", &SonJson::sema},         Alan{"kanal", &SonJson::kanal},
      Alan{"build", &SonJson::build},       Alan{"uretildi", &SonJson::uretildi},
      Alan{"manifest", &SonJson::manifest}, Alan{"launcher", &SonJson::launcher}};
};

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

// Each enumeration's name as its type faults give it and its JSON texts in declared
// order, indexed by the enumerator's value.
template <typename Secenek>
struct SecenekTanimi;

template <>
struct SecenekTanimi<ArsivTuru> {
  static constexpr std::string_view ad = "enum ArsivTuru";
  static constexpr std::array<std::string_view, 2> metinler{"zip", "targz"};
};

template <>
struct SecenekTanimi<DosyaTuru> {
  static constexpr std::string_view ad = "enum DosyaTuru";
  static constexpr std::array<std::string_view, 3> metinler{"oyun", "kitaplik", "gunluk"};
};

template <>
struct SecenekTanimi<ModKategorisi> {
  static constexpr std::string_view ad = "enum ModKategorisi";
  static constexpr std::array<std::string_view, 4> metinler{"temel", "fps", "ses", "tarvosen"};
};

template <typename Kayit>
concept KayitTuru = requires {
  Tanim<Kayit>::alanlar;
};

template <typename Secenek>
concept SecenekTuru = requires {
  SecenekTanimi<Secenek>::metinler;
};

template <typename Demet>
constexpr auto anahtar_listesi(const Demet& alanlar) {
  return std::apply(
      [](const auto&... alan) {
        return std::array<std::string_view, sizeof...(alan)>{alan.anahtar...};
      },
      alanlar);
}

template <typename Kayit, typename Tur>
constexpr bool secimli_alan(const Alan<Kayit, Tur>&) {
  return SecimliMi<Tur>::value;
}

template <typename Demet>
constexpr auto secimli_listesi(const Demet& alanlar) {
  return std::apply(
      [](const auto&... alan) { return std::array<bool, sizeof...(alan)>{secimli_alan(alan)...}; },
      alanlar);
}

using Sonuc = std::expected<void, JsonHatasi>;

Sonuc deger_oku(JsonOkuyucu& okuyucu, std::string& hedef) {
  hedef = TRY(okuyucu.metin_oku());
  return {};
}

Sonuc deger_oku(JsonOkuyucu& okuyucu, bool& hedef) {
  hedef = TRY(okuyucu.mantiksal_oku());
  return {};
}

Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint16_t& hedef) {
  hedef = static_cast<std::uint16_t>(
      TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint16_t>::max(), "u16")));
  return {};
}

Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint32_t& hedef) {
  hedef = static_cast<std::uint32_t>(
      TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint32_t>::max(), "u32")));
  return {};
}

Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint64_t& hedef) {
  hedef = TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint64_t>::max(), "u64"));
  return {};
}

Sonuc deger_oku(JsonOkuyucu& okuyucu, nlohmann::json& hedef) {
  hedef = TRY(okuyucu.serbest_deger_oku());
  return {};
}

template <SecenekTuru Secenek>
Sonuc deger_oku(JsonOkuyucu& okuyucu, Secenek& hedef) {
  using T = SecenekTanimi<Secenek>;
  if (TRY(okuyucu.sonraki_tur()) != JsonTuru::Metin) return okuyucu.tur_hatasi(T::ad);
  const auto metin = TRY(okuyucu.metin_oku());
  for (std::size_t i = 0; i < T::metinler.size(); ++i) {
    if (T::metinler[i] == metin) {
      hedef = static_cast<Secenek>(i);
      return {};
    }
  }
  return std::unexpected(okuyucu.hata(
      fmt::format("unknown variant `{}`, expected {}", metin, beklenenler_metni(T::metinler))));
}

template <KayitTuru Kayit>
Sonuc deger_oku(JsonOkuyucu& okuyucu, Kayit& hedef) {
  hedef = TRY(kayit_oku<Kayit>(okuyucu));
  return {};
}

template <typename T>
Sonuc deger_oku(JsonOkuyucu& okuyucu, std::optional<T>& hedef) {
  if (TRY(okuyucu.bos_ise_atla())) {
    hedef.reset();
    return {};
  }
  return deger_oku(okuyucu, hedef.emplace());
}

template <typename T>
Sonuc deger_oku(JsonOkuyucu& okuyucu, std::vector<T>& hedef) {
  TRY(okuyucu.dizi_ac("a sequence"));
  hedef.clear();
  while (TRY(okuyucu.sonraki_oge())) {
    TRY(deger_oku(okuyucu, hedef.emplace_back()));
  }
  return {};
}

// A map keeps its keys in ascending byte order; a repeated key takes the later value.
template <typename T>
Sonuc deger_oku(JsonOkuyucu& okuyucu, std::map<std::string, T>& hedef) {
  TRY(okuyucu.nesne_ac("a map"));
  hedef.clear();
  while (true) {
    auto anahtar = TRY(okuyucu.sonraki_anahtar());
    if (!anahtar) return {};
    T deger{};
    TRY(deger_oku(okuyucu, deger));
    hedef.insert_or_assign(std::move(*anahtar), std::move(deger));
  }
}

template <typename Kayit, typename Demet, std::size_t... I>
Sonuc alan_oku(JsonOkuyucu& okuyucu, Kayit& kayit, std::size_t sira, const Demet& alanlar,
               std::index_sequence<I...>) {
  Sonuc sonuc;
  static_cast<void>((
      (sira == I ? (sonuc = deger_oku(okuyucu, kayit.*(std::get<I>(alanlar).uye)), true) : false) ||
      ...));
  return sonuc;
}

}  // namespace

template <typename Kayit>
std::expected<Kayit, JsonHatasi> kayit_oku(JsonOkuyucu& okuyucu) {
  using T = Tanim<Kayit>;
  static constexpr auto anahtarlar = anahtar_listesi(T::alanlar);
  static constexpr auto secimli = secimli_listesi(T::alanlar);
  constexpr std::size_t alan_sayisi = anahtarlar.size();

  TRY(okuyucu.nesne_ac(T::ad));
  Kayit kayit{};
  std::array<bool, alan_sayisi> goruldu{};
  while (true) {
    auto anahtar = TRY(okuyucu.sonraki_anahtar());
    if (!anahtar) break;
    std::size_t sira = 0;
    while (sira < alan_sayisi && anahtarlar[sira] != *anahtar) ++sira;
    if (sira == alan_sayisi) {
      return std::unexpected(okuyucu.hata(
          fmt::format("unknown field `{}`, expected {}", *anahtar, beklenenler_metni(anahtarlar))));
    }
    if (goruldu[sira]) {
      return std::unexpected(okuyucu.hata(fmt::format("duplicate field `{}`", *anahtar)));
    }
    goruldu[sira] = true;
    TRY(alan_oku(okuyucu, kayit, sira, T::alanlar, std::make_index_sequence<alan_sayisi>{}));
  }
  for (std::size_t sira = 0; sira < alan_sayisi; ++sira) {
    if (!goruldu[sira] && !secimli[sira]) {
      return std::unexpected(okuyucu.hata(fmt::format("missing field `{}`", anahtarlar[sira])));
    }
  }
  return kayit;
}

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

template <KayitTuru Kayit>
[[nodiscard]] std::expected<Kayit, JsonHatasi> belge_oku(std::string_view bayt) {
  JsonOkuyucu okuyucu(bayt);
  auto kayit = TRY(kayit_oku<Kayit>(okuyucu));
  TRY(okuyucu.bitir());
  return kayit;
}

std::string_view metin_gorunumu(std::span<const std::uint8_t> bayt) {
  return {reinterpret_cast<const char*>(bayt.data()), bayt.size()};
}

}  // namespace

std::expected<SonJson, JsonHatasi> son_json_oku(std::string_view bayt) {
  return belge_oku<SonJson>(bayt);
}

std::expected<SonJson, JsonHatasi> son_json_oku(std::span<const std::uint8_t> bayt) {
  return belge_oku<SonJson>(metin_gorunumu(bayt));
}

std::expected<Manifest, JsonHatasi> manifest_json_oku(std::string_view bayt) {
  return belge_oku<Manifest>(bayt);
}

std::expected<Manifest, JsonHatasi> manifest_json_oku(std::span<const std::uint8_t> bayt) {
  return belge_oku<Manifest>(metin_gorunumu(bayt));
}

std::string_view json_metni(ArsivTuru tur) {
  return SecenekTanimi<ArsivTuru>::metinler[static_cast<std::size_t>(tur)];
}

std::string_view json_metni(DosyaTuru tur) {
  return SecenekTanimi<DosyaTuru>::metinler[static_cast<std::size_t>(tur)];
}

std::string_view json_metni(ModKategorisi kategori) {
  return SecenekTanimi<ModKategorisi>::metinler[static_cast<std::size_t>(kategori)];
}

std::optional<std::string> Sunucu::baglanti_adresi() const {
  if (!adres) return std::nullopt;
  if (port == kVarsayilanOyunPortu) return *adres;
  return fmt::format("{}:{}", *adres, port);
}

bool Sunucu::acildi_mi(std::uint64_t simdi) const {
  if (!adres) return false;
  if (!acilis) return true;
  const auto acilis_ani = zaman_damgasi_ayristir(*acilis);
  return acilis_ani && simdi >= *acilis_ani;
}

}  // namespace dogrula
