// Feeds arbitrary bytes to the release-record readers and whatever they read to the
// field rules: the release pointer's (channel "canli") and the manifest's, with the
// addresses held to the test kit's ".test" allow-list, so that the kit's sample records
// pass every rule and each mutation of them meets one with a hostile value. Besides
// the sanitizers' findings it stops when the rules judge one record twice differently.
//
// Seeds are the kit's sample pointer and manifest. From the build folder
// build/fuzz/ortak/tarvosen-manifest:
//   ./tarvosen_manifest_kayit_kurallari_fuzz --tohumlari-yaz=/tmp/kayit_tohum
//   mkdir -p /tmp/kayit_fuzz
//   ./tarvosen_manifest_kayit_kurallari_fuzz -max_total_time=60 /tmp/kayit_fuzz /tmp/kayit_tohum

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "destek/imzali_yayin.hpp"
#include "tarvosen/manifest/kayitlar.hpp"
#include "tarvosen/manifest/manifest_kurallari.hpp"
#include "tarvosen/manifest/son_kurallari.hpp"

namespace {

constexpr std::string_view kTohumSecenegi = "--tohumlari-yaz=";
constexpr std::string_view kKanal = "canli";

void yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::ofstream akis(yol, std::ios::binary | std::ios::trunc);
  akis.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  if (!akis) {
    std::abort();
  }
}

// The kit's sample manifest of both channels and the pointer naming each.
void tohumlari_yaz(const std::filesystem::path& klasor) {
  namespace deneme = dogrula::deneme;
  std::filesystem::create_directories(klasor);
  for (const std::string_view kanal : {"canli", "test"}) {
    const std::string manifest = deneme::json_baytlari(deneme::ornek_manifest(12, kanal));
    const std::string son = deneme::json_baytlari(deneme::ornek_son(manifest, 12, kanal));
    yaz(klasor / ("manifest-" + std::string(kanal) + ".json"), manifest);
    yaz(klasor / ("son-" + std::string(kanal) + ".json"), son);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arguman = (*argv)[i];
    if (arguman.starts_with(kTohumSecenegi)) {
      tohumlari_yaz(std::filesystem::path(std::string(arguman.substr(kTohumSecenegi.size()))));
      std::exit(0);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  const auto& izinler = dogrula::deneme::test_adres_izinleri();

  if (const auto son = dogrula::son_json_oku(metin)) {
    const auto ilk = dogrula::son_alanlari_dogrula(*son, kKanal);
    const auto ikinci = dogrula::son_alanlari_dogrula(*son, kKanal);
    if (ilk.has_value() != ikinci.has_value()) {
      std::abort();
    }
    if (!ilk && !(ilk.error() == ikinci.error())) {
      std::abort();
    }
  }
  if (const auto manifest = dogrula::manifest_json_oku(metin)) {
    const auto ilk = dogrula::manifest_alanlari_dogrula(*manifest, izinler);
    const auto ikinci = dogrula::manifest_alanlari_dogrula(*manifest, izinler);
    if (ilk.has_value() != ikinci.has_value()) {
      std::abort();
    }
    if (!ilk && !(ilk.error() == ikinci.error())) {
      std::abort();
    }
  }
  return 0;
}
