#pragma once

// Reading records and enumerations field by field with the strict JSON reader: a
// record names its JSON keys and members once (a specialisation of `Tanim`), an
// enumeration its texts (`SecenekTanimi`), and `kayit_oku_genel` reads it with the
// refusals every reader of the project gives alike: an unknown, repeated or missing
// field ("unknown field `x`, expected ...", "duplicate field `x`", "missing field
// `x`") and a text outside an enumeration ("unknown variant `x`, expected ..."). An
// optional member may be absent or null. Specialisations live beside the records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace dogrula {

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

// Each enumeration's name as its type faults give it and its JSON texts in declared
// order, indexed by the enumerator's value.
template <typename Secenek>
struct SecenekTanimi;

template <typename Kayit>
std::expected<Kayit, JsonHatasi> kayit_oku_genel(JsonOkuyucu& okuyucu);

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

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, std::string& hedef) {
  hedef = TRY(okuyucu.metin_oku());
  return {};
}

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, bool& hedef) {
  hedef = TRY(okuyucu.mantiksal_oku());
  return {};
}

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint16_t& hedef) {
  hedef = static_cast<std::uint16_t>(
      TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint16_t>::max(), "u16")));
  return {};
}

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint32_t& hedef) {
  hedef = static_cast<std::uint32_t>(
      TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint32_t>::max(), "u32")));
  return {};
}

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, std::uint64_t& hedef) {
  hedef = TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint64_t>::max(), "u64"));
  return {};
}

inline Sonuc deger_oku(JsonOkuyucu& okuyucu, nlohmann::json& hedef) {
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
  hedef = TRY(kayit_oku_genel<Kayit>(okuyucu));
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

template <typename Kayit>
std::expected<Kayit, JsonHatasi> kayit_oku_genel(JsonOkuyucu& okuyucu) {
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

}  // namespace dogrula
