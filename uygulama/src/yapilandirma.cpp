/*
 * Turns a JSON text into the program's configuration by laying it over built-in defaults:
 * urun_yapilandirmasi supplies the starting values and oku replaces just the members that the text
 * names. The readers return std::expected, so the first problem stops the reading and comes back
 * as text naming its place, such as "onPlan.yonlendirmeler[2]: metin olmalı". They write straight
 * into the object they are given, so a failure can leave it half changed; yapilandirma_oku
 * therefore works on a local object and returns it only after a full success.
 * deneme_yapilandirmasi feeds the same path from a file named by an environment variable.
 */
#include "tarvosen/uygulama/yapilandirma.hpp"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace tarvosen::main {
namespace {

using Json = nlohmann::json;

// Refuses members the reader does not know, so a mistyped name never passes silently.
std::expected<void, std::string> uyeleri_denetle(const Json& nesne, std::string_view yer,
                                                 std::initializer_list<std::string_view> bilinen) {
  // The callers index into the value by member name after this check, and operator[] throws on a
  // value that is not an object.
  if (!nesne.is_object()) return std::unexpected(fmt::format("{}: bir nesne olmalı", yer));
  const std::set<std::string_view> izinli(bilinen);
  for (const auto& [ad, deger] : nesne.items()) {
    if (!izinli.contains(ad))
      return std::unexpected(fmt::format("{}: bilinmeyen üye \"{}\"", yer, ad));
  }
  return {};
}

// The type is tested first because get<std::string>() throws on other kinds. Nothing is converted:
// the number 7 is refused, not read as "7".
std::expected<std::string, std::string> metin_al(const Json& j, std::string_view yer) {
  if (!j.is_string()) return std::unexpected(fmt::format("{}: metin olmalı", yer));
  return j.get<std::string>();
}

// One bad element refuses the whole list, and its zero-based index goes into the message: ["a", 3]
// read as "x" gives "x[1]: metin olmalı". An empty array is accepted and gives an empty vector.
std::expected<std::vector<std::string>, std::string> metinler_al(const Json& j,
                                                                 std::string_view yer) {
  if (!j.is_array()) return std::unexpected(fmt::format("{}: dizi olmalı", yer));
  std::vector<std::string> v;
  for (std::size_t i = 0; i < j.size(); ++i) {
    auto m = metin_al(j[i], fmt::format("{}[{}]", yer, i));
    if (!m) return std::unexpected(m.error());
    v.push_back(std::move(*m));
  }
  return v;
}

// N comes from the target array, so the required count follows its type. The target is written
// only after the elements and their count have passed, so it keeps its old values on failure.
template <std::size_t N>
std::expected<void, std::string> metin_cifti_al(const Json& j, std::string_view yer,
                                                std::array<std::string, N>& hedef) {
  auto v = metinler_al(j, yer);
  if (!v) return std::unexpected(v.error());
  if (v->size() != N) return std::unexpected(fmt::format("{}: {} öğe olmalı", yer, N));
  std::ranges::move(*v, hedef.begin());
  return {};
}

// A member that is absent keeps the value already in m. A list that is present replaces the old
// one instead of adding to it, so an empty array clears it.
std::expected<void, std::string> motor_oku(const Json& j, std::string_view yer, MotorAyari& m) {
  if (auto r = uyeleri_denetle(j, yer, {"ca", "yonlendirmeler", "kullaniciAjani"}); !r) return r;
  if (j.contains("ca")) {
    auto v = metin_al(j["ca"], fmt::format("{}.ca", yer));
    if (!v) return std::unexpected(v.error());
    m.ek_guvenilen_ca = std::move(*v);
  }
  if (j.contains("yonlendirmeler")) {
    auto v = metinler_al(j["yonlendirmeler"], fmt::format("{}.yonlendirmeler", yer));
    if (!v) return std::unexpected(v.error());
    m.baglanti_yonlendirmeleri = std::move(*v);
  }
  if (j.contains("kullaniciAjani")) {
    auto v = metin_al(j["kullaniciAjani"], fmt::format("{}.kullaniciAjani", yer));
    if (!v) return std::unexpected(v.error());
    m.kullanici_ajani = std::move(*v);
  }
  return {};
}

std::expected<void, std::string> izinler_oku(const Json& j, dogrula::AdresIzinleri& iz) {
  if (auto r = uyeleri_denetle(j, "izinler",
                               {"github", "githubVarliklari", "yapimci", "modrinth", "fabricMaven",
                                "oyunVerileri", "oyunKutuphaneleri", "oyunVarliklari"});
      !r) {
    return r;
  }
  // Pairs each single-text member with the field it fills. The two members that hold a fixed
  // number of texts do not fit this shape and are read after the loop.
  const std::pair<std::string_view, std::string*> tekler[] = {
      {"github", &iz.github},
      {"yapimci", &iz.yapimci},
      {"modrinth", &iz.modrinth},
      {"fabricMaven", &iz.fabric_maven},
      {"oyunKutuphaneleri", &iz.oyun_kutuphaneleri},
      {"oyunVarliklari", &iz.oyun_varliklari},
  };
  for (const auto& [ad, hedef] : tekler) {
    // On a const Json, operator[] with a missing key is undefined behaviour, so the contains test
    // must stay in front of it.
    if (!j.contains(ad)) continue;
    auto v = metin_al(j[std::string(ad)], fmt::format("izinler.{}", ad));
    if (!v) return std::unexpected(v.error());
    *hedef = std::move(*v);
  }
  if (j.contains("githubVarliklari")) {
    if (auto r =
            metin_cifti_al(j["githubVarliklari"], "izinler.githubVarliklari", iz.github_varliklari);
        !r) {
      return r;
    }
  }
  if (j.contains("oyunVerileri")) {
    if (auto r = metin_cifti_al(j["oyunVerileri"], "izinler.oyunVerileri", iz.oyun_verileri); !r) {
      return r;
    }
  }
  return {};
}

// Unknown top-level names are refused before the first assignment, so a mistyped section name
// leaves y untouched. Later failures can leave the earlier sections already replaced.
std::expected<void, std::string> oku(const Json& j, UygulamaYapilandirmasi& y) {
  if (auto r = uyeleri_denetle(j, "yapılandırma",
                               {"anahtarlar", "izinler", "siteAdresi", "varlikAdresi", "onPlan",
                                "arkaPlan", "temizlikSorunlari"});
      !r) {
    return r;
  }
  if (j.contains("anahtarlar")) {
    const auto& a = j["anahtarlar"];
    // The keys are replaced as a full set: the array must be as long as the built-in one, so a
    // text cannot override a single entry and inherit the rest.
    if (!a.is_array() || a.size() != y.anahtarlar.size()) {
      return std::unexpected("anahtarlar: iki öğeli dizi olmalı");
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto yer = fmt::format("anahtarlar[{}]", i);
      if (auto r = uyeleri_denetle(a[i], yer, {"kimlik", "anahtar"}); !r) return r;
      // value() turns a missing member into null, which metin_al refuses. A missing id and one
      // that is not text thus give the same message, "anahtarlar[0].kimlik: metin olmalı".
      auto kimlik = metin_al(a[i].value("kimlik", Json()), yer + ".kimlik");
      if (!kimlik) return std::unexpected(kimlik.error());
      auto anahtar = metin_al(a[i].value("anahtar", Json()), yer + ".anahtar");
      if (!anahtar) return std::unexpected(anahtar.error());
      // Stored only once both texts are read, so a new id is never paired with the key that was
      // there before.
      y.anahtarlar[i] = {std::move(*kimlik), std::move(*anahtar)};
    }
  }
  if (j.contains("izinler")) {
    if (auto r = izinler_oku(j["izinler"], y.izinler); !r) return r;
  }
  // The first element spells out its pair type because the braced list takes its element type from
  // there; the second is then converted to it.
  for (const auto& [ad, hedef] :
       {std::pair<std::string_view, std::string*>{"siteAdresi", &y.adresler.site},
        {"varlikAdresi", &y.adresler.varlik}}) {
    if (!j.contains(ad)) continue;
    auto v = metin_al(j[std::string(ad)], ad);
    if (!v) return std::unexpected(v.error());
    *hedef = std::move(*v);
  }
  if (j.contains("onPlan")) {
    if (auto r = motor_oku(j["onPlan"], "onPlan", y.on_plan); !r) return r;
  }
  if (j.contains("arkaPlan")) {
    if (auto r = motor_oku(j["arkaPlan"], "arkaPlan", y.arka_plan); !r) return r;
  }
  if (j.contains("temizlikSorunlari")) {
    auto v = metinler_al(j["temizlikSorunlari"], "temizlikSorunlari");
    if (!v) return std::unexpected(v.error());
    y.temizlik_sorunlari = std::move(*v);
  }
  return {};
}

}  // namespace

// The base that yapilandirma_oku lays a text over. Fields not assigned here, such as the two
// engine settings, keep what the struct's own initialisation gives them.
UygulamaYapilandirmasi urun_yapilandirmasi() {
  UygulamaYapilandirmasi y;
  y.anahtarlar = dogrula::gomulu_anahtarlar();
  y.izinler = dogrula::varsayilan_adres_izinleri();
  y.adresler = kabuk::varsayilan_adresler();
  return y;
}

std::expected<UygulamaYapilandirmasi, std::string> yapilandirma_oku(std::string_view json_metni) {
  // With the last argument false, malformed text gives a discarded value instead of an exception,
  // and that value has to be tested before any other use.
  Json j = Json::parse(json_metni, nullptr, false);
  if (j.is_discarded()) return std::unexpected("yapılandırma: geçerli JSON değil");
  auto y = urun_yapilandirmasi();
  if (auto r = oku(j, y); !r) return std::unexpected(r.error());
  return y;
}

// An unset variable and an empty one are treated alike, as not defined; there is no silent fall
// back to the built-in configuration.
std::expected<UygulamaYapilandirmasi, std::string> deneme_yapilandirmasi() {
  // getenv needs a terminated string, hence the temporary std::string. The returned pointer refers
  // to the environment, not to that temporary, so it can be used on the following lines.
  const char* ad = std::getenv(std::string(kYapilandirmaDegiskeni).c_str());
  if (ad == nullptr || *ad == '\0') {
    return std::unexpected(fmt::format("{} tanımlı değil", kYapilandirmaDegiskeni));
  }
  const auto yol = platform::metinden_yol(ad);
  // The file's own folder is passed as the first argument, and the size limit applies to the read.
  // The result has two levels: an error for a failed read, and an empty value inside a success,
  // which is reported as not found.
  auto metin = atomik::sinirli_oku(yol.parent_path(), yol, kAzamiYapilandirmaBoyutu);
  if (!metin) return std::unexpected(metin.error().ileti());
  if (!*metin) return std::unexpected(fmt::format("{} bulunamadı", ad));
  return yapilandirma_oku(**metin);
}

}  // namespace tarvosen::main
