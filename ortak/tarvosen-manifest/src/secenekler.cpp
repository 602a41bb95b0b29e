/*
 * Checks game options against a whitelist and turns accepted values into the text of the option
 * file. secenek_dogrula looks up the rule for a key and hands the JSON value to the check for that
 * kind of rule; the result is a typed SecenekDegeri or a message. deger_metne_cevir takes such a
 * value and writes it out, with decimals going through basamaklara_ayir and ondalik_metni.
 * ayar_seti_dogrula applies the same check to a whole set and adds the rules that concern the set
 * itself. No state is kept between calls.
 */
#include "tarvosen/manifest/secenekler.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

namespace dogrula {

namespace {

// From this magnitude up (and below kUstelAltSinir, zero aside) a decimal is written
// in exponent form.
constexpr double kUstelUstSinir = 1e16;
constexpr double kUstelAltSinir = 1e-4;
// Enough for the shortest scientific form of any double ("-d.dddddddddddddddde-ddd").
constexpr std::size_t kOndalikTamponu = 64;  // bytes
// A non-empty option set must hold this key.
const std::string kGrafikOnAyariAnahtari = "graphicsPreset";

// Returns a pointer into the static table, or null for a key without a step rule. Callers treat
// null as "no extra condition".
const KatKosulu* kat_kosulu_bul(std::string_view anahtar) {
  for (const auto& kosul : KAT_KOSULLARI) {
    if (kosul.anahtar == anahtar) {
      return &kosul;
    }
  }
  return nullptr;
}

// The quotient must be a whole number exactly, with no tolerance: 0.75 / 0.25 = 3 passes, 0.8 /
// 0.25 = 3.2 does not. A step of zero gives infinity or NaN and so yields false.
bool kati_mi(double deger, double adim) {
  const double bolum = deger / adim;
  return std::isfinite(bolum) && bolum == std::trunc(bolum);
}

// Supplies the step condition for a range message. It is empty for keys without a step, so the
// same format string serves both cases.
std::string sonek(const KatKosulu* kat) {
  return kat == nullptr ? std::string() : fmt::format(", {}", kat->metin);
}

// The shortest round-trip digits of `deger` and its decimal exponent: the value is
// d[0].d[1]d[2]... × 10^us.
struct OndalikBasamaklar {
  bool eksi = false;
  std::string basamaklar;
  int us = 0;
};

// Splits the scientific form that std::to_chars writes: -12.5 becomes "-1.25e+01", hence eksi =
// true, digits "125" and us = 1. The value must be finite, because the text of infinity or NaN has
// no exponent to split at; ondalik_metni sorts those out first.
OndalikBasamaklar basamaklara_ayir(double deger) {
  std::array<char, kOndalikTamponu> tampon{};
  const auto [son, hata] = std::to_chars(tampon.data(), tampon.data() + tampon.size(), deger,
                                         std::chars_format::scientific);
  (void)hata;  // the buffer holds every double's shortest scientific form
  const std::string_view metin(tampon.data(), static_cast<std::size_t>(son - tampon.data()));
  OndalikBasamaklar sonuc;
  std::size_t i = 0;
  if (i < metin.size() && metin[i] == '-') {
    sonuc.eksi = true;
    ++i;
  }
  const std::size_t e = metin.find('e', i);
  for (; i < e; ++i) {
    if (metin[i] != '.') {
      sonuc.basamaklar.push_back(metin[i]);
    }
  }
  std::string_view us_metni = metin.substr(e + 1);
  // std::from_chars does not accept a leading plus sign, so "+01" has to become "01" before it is
  // read.
  if (!us_metni.empty() && us_metni.front() == '+') {
    us_metni.remove_prefix(1);
  }
  std::from_chars(us_metni.data(), us_metni.data() + us_metni.size(), sonuc.us);
  return sonuc;
}

// The decimal form of the option file (see deger_metne_cevir).
std::string ondalik_metni(double deger) {
  if (!std::isfinite(deger)) {
    // A checked value is always finite; this keeps the renderer total.
    return std::isnan(deger) ? "nan" : (deger < 0 ? "-inf" : "inf");
  }
  // The digits and the exponent decide where the point goes. Negative zero keeps its sign and
  // comes out as "-0.0".
  const auto b = basamaklara_ayir(deger);
  std::string metin = b.eksi ? "-" : "";
  const double buyukluk = std::fabs(deger);
  // Zero lies below the lower bound but is excluded, so it is written as "0.0" and not in exponent
  // form.
  if (buyukluk >= kUstelUstSinir || (buyukluk < kUstelAltSinir && buyukluk != 0)) {
    // One digit goes before the point, the rest after it, and the point is left out if nothing
    // follows: 1e16 gives "1e16", 0.000015 gives "1.5e-5".
    metin.push_back(b.basamaklar.front());
    if (b.basamaklar.size() > 1) {
      metin.push_back('.');
      metin.append(b.basamaklar, 1);
    }
    metin += fmt::format("e{}", b.us);
    return metin;
  }
  if (b.us >= 0) {
    // Number of digits before the point. For 100 the digits are "1" and us = 2, so two zeros are
    // added and ".0" follows: "100.0". For 12.5 the digits "125" are cut after two: "12.5".
    const auto tam_uzunluk = static_cast<std::size_t>(b.us) + 1;
    if (b.basamaklar.size() <= tam_uzunluk) {
      metin += b.basamaklar;
      metin.append(tam_uzunluk - b.basamaklar.size(), '0');
      metin += ".0";
    } else {
      metin.append(b.basamaklar, 0, tam_uzunluk);
      metin.push_back('.');
      metin.append(b.basamaklar, tam_uzunluk);
    }
    return metin;
  }
  metin += "0.";
  // A negative exponent needs -us - 1 zeros after the point. 0.05 has us = -2, so one zero goes
  // before the "5"; 0.5 has us = -1 and needs none.
  metin.append(static_cast<std::size_t>(-b.us - 1), '0');
  metin += b.basamaklar;
  return metin;
}

// The shortest decimal of a range bound, without a forced ".0" (0.5, 5).
std::string sinir_metni(double deger) {
  std::array<char, kOndalikTamponu> tampon{};
  const auto [son, hata] = std::to_chars(tampon.data(), tampon.data() + tampon.size(), deger);
  (void)hata;
  return std::string(tampon.data(), son);
}

[[nodiscard]] std::expected<SecenekDegeri, std::string> tamsayi_dogrula(
    std::string_view anahtar, const SecenekKurali::Tamsayi& kural, const nlohmann::json& deger) {
  if (!deger.is_number()) {
    return std::unexpected(fmt::format("`{}` yanlış türde", anahtar));
  }
  const KatKosulu* kat = kat_kosulu_bul(anahtar);
  auto aralik_disi = [&] {
    return std::unexpected(fmt::format("`{}` {}–{} arasında{} tamsayı olmalı", anahtar, kural.en_az,
                                       kural.en_cok, sonek(kat)));
  };
  std::int64_t sayi = 0;
  // The unsigned case has to come first, because is_number_integer is true for unsigned values
  // too. Reading such a value straight into a signed integer could wrap a huge number to a
  // negative one.
  if (deger.is_number_unsigned()) {
    const auto isaretsiz = deger.get<std::uint64_t>();
    if (isaretsiz > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return aralik_disi();
    }
    sayi = static_cast<std::int64_t>(isaretsiz);
  } else if (deger.is_number_integer()) {
    sayi = deger.get<std::int64_t>();
  } else {
    // A JSON number with a fraction part is refused here even when it is whole, so 5.0 does not
    // pass for 5.
    return aralik_disi();
  }
  if (sayi < kural.en_az || sayi > kural.en_cok) {
    return aralik_disi();
  }
  if (kat != nullptr && !kati_mi(static_cast<double>(sayi), kat->adim)) {
    return aralik_disi();
  }
  return SecenekDegeri{SecenekDegeri::Tamsayi{sayi}};
}

[[nodiscard]] std::expected<SecenekDegeri, std::string> ondalik_dogrula(
    std::string_view anahtar, const SecenekKurali::Ondalik& kural, const nlohmann::json& deger) {
  if (!deger.is_number()) {
    return std::unexpected(fmt::format("`{}` yanlış türde", anahtar));
  }
  const KatKosulu* kat = kat_kosulu_bul(anahtar);
  // Whole JSON numbers are accepted as well and converted, so 1 becomes 1.0. Both ends of the
  // range belong to it.
  const double sayi = deger.get<double>();
  if (!std::isfinite(sayi) || sayi < kural.en_az || sayi > kural.en_cok ||
      (kat != nullptr && !kati_mi(sayi, kat->adim))) {
    return std::unexpected(fmt::format("`{}` {}–{} arasında{} olmalı", anahtar,
                                       sinir_metni(kural.en_az), sinir_metni(kural.en_cok),
                                       sonek(kat)));
  }
  return SecenekDegeri{SecenekDegeri::Ondalik{sayi}};
}

[[nodiscard]] std::expected<SecenekDegeri, std::string> secim_dogrula(
    std::string_view anahtar, const SecenekKurali::Secim& kural, const nlohmann::json& deger) {
  if (!deger.is_string()) {
    return std::unexpected(fmt::format("`{}` yanlış türde", anahtar));
  }
  const auto& metin = deger.get_ref<const std::string&>();
  for (const std::string_view secenek : kural.secenekler) {
    if (secenek == metin) {
      // The result is built from the rule's own text, not from the JSON string, so it does not
      // refer back to deger.
      return SecenekDegeri{SecenekDegeri::Secim{secenek}};
    }
  }
  return std::unexpected(fmt::format("`{}` için `{}` geçerli bir seçenek değil", anahtar, metin));
}

}  // namespace

// Searches from the top, so the first row with the key decides. std::nullopt means the key is not
// allowed at all.
std::optional<SecenekKurali> secenek_kurali_bul(std::string_view anahtar) {
  for (const auto& satir : SECENEK_BEYAZ_LISTESI) {
    if (satir.anahtar == anahtar) {
      return satir.kural;
    }
  }
  return std::nullopt;
}

std::expected<SecenekDegeri, std::string> secenek_dogrula(std::string_view anahtar,
                                                          const nlohmann::json& deger) {
  const auto kural = secenek_kurali_bul(anahtar);
  if (!kural) {
    return std::unexpected(fmt::format("`{}` beyaz listede değil", anahtar));
  }
  // Picks the check at compile time for each kind of rule. The static_assert in the last branch
  // makes the build fail if a new kind is added without a branch of its own.
  return std::visit(
      [&](const auto& k) -> std::expected<SecenekDegeri, std::string> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SecenekKurali::Mantiksal>) {
          if (!deger.is_boolean()) {
            return std::unexpected(fmt::format("`{}` yanlış türde", anahtar));
          }
          return SecenekDegeri{SecenekDegeri::Mantiksal{deger.get<bool>()}};
        } else if constexpr (std::is_same_v<K, SecenekKurali::Tamsayi>) {
          return tamsayi_dogrula(anahtar, k, deger);
        } else if constexpr (std::is_same_v<K, SecenekKurali::Ondalik>) {
          return ondalik_dogrula(anahtar, k, deger);
        } else {
          static_assert(std::is_same_v<K, SecenekKurali::Secim>);
          return secim_dogrula(anahtar, k, deger);
        }
      },
      kural->tur);
}

// Choices are put in quotes as they are, without escaping; the other kinds stay bare. Decimals
// take the route through ondalik_metni, so a whole one still shows ".0".
std::string deger_metne_cevir(const SecenekDegeri& deger) {
  return std::visit(
      [](const auto& d) -> std::string {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, SecenekDegeri::Mantiksal>) {
          return d.deger ? "true" : "false";
        } else if constexpr (std::is_same_v<D, SecenekDegeri::Tamsayi>) {
          return fmt::format("{}", d.deger);
        } else if constexpr (std::is_same_v<D, SecenekDegeri::Ondalik>) {
          return ondalik_metni(d.deger);
        } else {
          static_assert(std::is_same_v<D, SecenekDegeri::Secim>);
          return fmt::format("\"{}\"", d.deger);
        }
      },
      deger.tur);
}

// Returns the message of the first fault, or std::nullopt when the set is in order. Options are
// checked first, then the required key, then the Sodium Extra keys.
std::optional<std::string> ayar_seti_dogrula(const AyarSeti& ayar_seti) {
  // Both maps walk their keys in ascending byte order, so the first fault is fixed.
  for (const auto& [anahtar, deger] : ayar_seti.options) {
    if (auto sonuc = secenek_dogrula(anahtar, deger); !sonuc) {
      return std::move(sonuc).error();
    }
  }
  // A set without options is valid. As soon as it has one option, the preset key must be present
  // as well.
  if (!ayar_seti.options.empty() && !ayar_seti.options.contains(kGrafikOnAyariAnahtari)) {
    return std::string("`graphicsPreset` eksik (\"custom\" olmalı)");
  }
  for (const auto& [anahtar, deger] : ayar_seti.sodiumExtra) {
    if (std::find(SODIUM_EXTRA_BEYAZ_LISTESI.begin(), SODIUM_EXTRA_BEYAZ_LISTESI.end(), anahtar) ==
        SODIUM_EXTRA_BEYAZ_LISTESI.end()) {
      return fmt::format("`{}` Sodium Extra beyaz listesinde değil", anahtar);
    }
  }
  return std::nullopt;
}

}  // namespace dogrula
