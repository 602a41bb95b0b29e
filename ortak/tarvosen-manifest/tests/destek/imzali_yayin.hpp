#pragma once

// Signed releases for tests: release keys from fixed seeds, the key ring, signature
// files, a valid manifest and the release pointer that names it, all as the byte
// strings the launcher fetches. A test edits the JSON (or one byte of the result)
// and signs again; nothing here checks anything, so any broken form can be built.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "destek/test_anahtari.hpp"
#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/imza.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace dogrula {

// Failed expectations print an error as its text form.
inline void PrintTo(const DogrulamaHatasi& hata, std::ostream* cikis) { *cikis << hata.ileti(); }

}  // namespace dogrula

namespace dogrula::deneme {

// A test key pair with the id it signs under; never one of the built-in keys.
struct YayinAnahtari {
  std::string kimlik;
  TestAnahtari cift;
};

// The two keys of the test ring ("t1", "t2") and one outside it ("t9").
const YayinAnahtari& birinci_anahtar();
const YayinAnahtari& ikinci_anahtar();
const YayinAnahtari& halka_disi_anahtar();

// The ring of the first and the second key, in this order.
Anahtarlik test_anahtarligi();

// A signature file: "v2.{id}.{base64}" and a line feed, over `baglam` + `belge`.
std::string imza_dosyasi(const YayinAnahtari& anahtar, std::string_view baglam,
                         std::string_view belge);

// The allow-list the sample manifests' addresses are on: every host under ".test".
const AdresIzinleri& test_adres_izinleri();

// The SHA-256 of the bytes in lower-case hex, computed independently of the code
// under test.
std::string sha256_hex(std::string_view veri);

// A valid manifest of the given channel and build: both Java platforms, game files
// of every kind, two mods, four presets, a memory table and a server. Its addresses
// are on `test_adres_izinleri()`.
nlohmann::json ornek_manifest(std::uint64_t build = 12, std::string_view kanal = "canli");

// The same manifest as read by the launcher's reader, for tests of the field rules.
Manifest ornek_manifest_kaydi(std::uint64_t build = 12, std::string_view kanal = "canli");

// A valid release pointer naming `manifest_baytlari` (name, digest and size match).
nlohmann::json ornek_son(std::string_view manifest_baytlari, std::uint64_t build = 12,
                         std::string_view kanal = "canli");

// JSON text as the publisher writes it.
std::string json_baytlari(const nlohmann::json& belge);

// A release as fetched: both documents and both signature files.
struct ImzaliYayin {
  std::string son;
  std::string son_imzasi;
  std::string manifest;
  std::string manifest_imzasi;

  // Signs the (edited) pointer bytes again under the pointer's context line.
  void son_imzala(const YayinAnahtari& anahtar = birinci_anahtar());
  // Signs the (edited) manifest bytes again under the manifest's context line.
  void manifest_imzala(const YayinAnahtari& anahtar = birinci_anahtar());
};

// Builds the release of a manifest: serialises it, names its digest and size in a
// pointer of the manifest's own channel and build, lets `son_duzelt` edit that
// pointer JSON, and signs both documents with `anahtar`.
template <typename Duzelt>
ImzaliYayin yayin_olustur(const nlohmann::json& manifest, Duzelt&& son_duzelt,
                          const YayinAnahtari& anahtar = birinci_anahtar()) {
  ImzaliYayin yayin;
  yayin.manifest = json_baytlari(manifest);
  nlohmann::json son = ornek_son(yayin.manifest, manifest.at("build").get<std::uint64_t>(),
                                 manifest.at("kanal").get<std::string>());
  std::forward<Duzelt>(son_duzelt)(son);
  yayin.son = json_baytlari(son);
  yayin.son_imzala(anahtar);
  yayin.manifest_imzala(anahtar);
  return yayin;
}

ImzaliYayin yayin_olustur(const nlohmann::json& manifest,
                          const YayinAnahtari& anahtar = birinci_anahtar());

}  // namespace dogrula::deneme
