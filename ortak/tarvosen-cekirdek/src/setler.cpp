#include "tarvosen/cekirdek/setler.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/secenekler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace setler {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kSetMetinleri{"dusuk", "orta", "yuksek"};

std::expected<std::filesystem::path, CekirdekHatasi> oyun_yolu(const std::filesystem::path& kok,
                                                               std::string_view goreli) {
  return klasorler::manifest_yolu_birlestir(kok, klasorler::oyun_klasoru(kok), goreli);
}

json secenek_nesnesi(const dogrula::SecenekHaritasi& harita) {
  json nesne = json::object();
  for (const auto& [anahtar, deger] : harita) {
    nesne[anahtar] = deger;
  }
  return nesne;
}

}  // namespace

std::string_view set_metni(Set set) { return kSetMetinleri[static_cast<std::size_t>(set)]; }

std::optional<Set> set_ayristir(std::string_view metin) {
  for (std::size_t i = 0; i < kSetMetinleri.size(); ++i) {
    if (kSetMetinleri[i] == metin) {
      return static_cast<Set>(i);
    }
  }
  return std::nullopt;
}

const dogrula::AyarSeti& gecerli_on_ayar(const dogrula::AyarSetleri& setler, Set set, bool maks) {
  if (maks) {
    return setler.maks;
  }
  switch (set) {
    case Set::Dusuk:
      return setler.dusuk;
    case Set::Orta:
      return setler.orta;
    case Set::Yuksek:
      break;
  }
  return setler.yuksek;
}

std::expected<void, CekirdekHatasi> on_ayarlari_denetle(const dogrula::AyarSetleri& setler) {
  for (const dogrula::AyarSeti* on_ayar :
       {&setler.maks, &setler.dusuk, &setler.orta, &setler.yuksek}) {
    if (auto ileti = dogrula::ayar_seti_dogrula(*on_ayar)) {
      return std::unexpected(CekirdekHatasi::Manifest{std::move(*ileti)});
    }
    for (const auto& [anahtar, deger] : on_ayar->sodiumExtra) {
      if (!deger.is_boolean()) {
        return std::unexpected(CekirdekHatasi::Manifest{
            fmt::format("`{}` Sodium Extra değeri true ya da false olmalı", anahtar)});
      }
    }
  }
  return {};
}

std::expected<void, CekirdekHatasi> ayar_json_yaz(const std::filesystem::path& kok,
                                                  const dogrula::Manifest& manifest, Set set,
                                                  bool maks) {
  const auto& on_ayarlar = manifest.ayarSetleri;
  TRY(on_ayarlari_denetle(on_ayarlar));

  json belge = {
      {"maks", maks},
      {"secili", set_metni(set)},
      {"sema", kAyarJsonSemasi},
      {"setler",
       {{"dusuk", secenek_nesnesi(on_ayarlar.dusuk.options)},
        {"maks", secenek_nesnesi(on_ayarlar.maks.options)},
        {"orta", secenek_nesnesi(on_ayarlar.orta.options)},
        {"yuksek", secenek_nesnesi(on_ayarlar.yuksek.options)}}},
  };
  if (const auto adres = manifest.server.baglanti_adresi()) {
    json sunucu = {{"adres", *adres}};
    if (manifest.server.acilis) {
      sunucu["acilis"] = *manifest.server.acilis;
    }
    belge["sunucu"] = std::move(sunucu);
  }
  std::string baytlar;
  try {
    baytlar = belge.dump();
  } catch (const json::exception& e) {
    return std::unexpected(
        CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", kAyarJsonDosyasi, e.what())});
  }

  const auto yol = TRY(oyun_yolu(kok, kAyarJsonDosyasi));
  auto eski = atomik::sinirli_oku(kok, yol, kAzamiAyarDosyasiBoyutu);
  if (eski && *eski && **eski == baytlar) {
    return {};
  }
  if (!eski && !eski.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
    return std::unexpected(std::move(eski).error());
  }
  return atomik::atomik_yaz(kok, yol, baytlar);
}

}  // namespace setler
