#pragma once

// What the launcher is built with: its two release keys, the download allow-list, the
// maker's site and the game's asset server, and (tests only) what the two download
// engines trust and where they connect. The product takes every value from the build
// settings; a test program reads the same record from a file, so a test can sign its
// own releases and serve them from a local server. The product has no way to read it.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/imza.hpp"

namespace tarvosen::main {

// The environment variable that names the test program's configuration file.
inline constexpr std::string_view kYapilandirmaDegiskeni = "TARVOSEN_DENEME_YAPILANDIRMASI";
inline constexpr std::size_t kAzamiYapilandirmaBoyutu = 1'048'576;  // bytes of that file

// What one download engine gets beyond the defaults (tests only; empty in the product).
struct MotorAyari {
  std::string ek_guvenilen_ca;                        // a PEM root trusted instead of the system's
  std::vector<std::string> baglanti_yonlendirmeleri;  // "host:443:127.0.0.1:port"
  std::optional<std::string> kullanici_ajani;         // replaces the launcher's own
  bool operator==(const MotorAyari&) const = default;
};

struct UygulamaYapilandirmasi {
  std::array<dogrula::GomuluAnahtar, 2> anahtarlar;  // ids and Base64 public keys, ring order
  dogrula::AdresIzinleri izinler;                    // the download allow-list
  kabuk::Adresler adresler;                          // the maker's site and the asset server
  MotorAyari on_plan;
  MotorAyari arka_plan;
  // Tests only: the clean-up mode reports these problems instead of cleaning up.
  std::optional<std::vector<std::string>> temizlik_sorunlari;
};

// The product's record, from the build settings.
[[nodiscard]] UygulamaYapilandirmasi urun_yapilandirmasi();

// A test program's record: a JSON object whose members replace the product's values.
// Members, all optional: "anahtarlar" [{"kimlik","anahtar"} x2], "izinler" {"github",
// "githubVarliklari" [2], "yapimci", "modrinth", "fabricMaven", "oyunVerileri" [2],
// "oyunKutuphaneleri", "oyunVarliklari"}, "siteAdresi", "varlikAdresi", "onPlan" and
// "arkaPlan" {"ca", "yonlendirmeler" [...], "kullaniciAjani"}, "temizlikSorunlari" [...].
// An unknown member, a wrong type or invalid JSON is refused with a text naming it.
[[nodiscard]] std::expected<UygulamaYapilandirmasi, std::string> yapilandirma_oku(
    std::string_view json_metni);

// The same from the file the environment variable names; refused when the variable is
// unset, the file cannot be read or is larger than kAzamiYapilandirmaBoyutu.
[[nodiscard]] std::expected<UygulamaYapilandirmasi, std::string> deneme_yapilandirmasi();

}  // namespace tarvosen::main
