/*
 * Reads and writes the game's `key:value` options text against the whitelisted settings of a
 * preset. Both directions share one path: the text is split into lines, a carriage return is set
 * aside, and the part before the first colon is looked up as the key. options_txt_birlestir lays a
 * checked preset over the old text and keeps unrelated lines as they were. options_txt_oku and
 * secenekler_tutuyor_mu go the other way, collecting the stored values and testing them against a
 * preset by type, not by spelling. No function here touches the disk.
 */
#include "tarvosen/cekirdek/secenek_dosyasi.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace setler {

namespace {

// A stored decimal matches a preset's decimal when it differs by less than this.
constexpr double kOndalikToleransi = 1e-6;

// The whitespace is spelled out so that trimming does not depend on the locale.
constexpr std::string_view kBosluklar = " \t\n\v\f\r";

std::string_view kirp(std::string_view metin) {
  const auto bas = metin.find_first_not_of(kBosluklar);
  // Text of whitespace alone stops here; substr with npos as its start would throw.
  if (bas == std::string_view::npos) {
    return {};
  }
  const auto son = metin.find_last_not_of(kBosluklar);
  // For " 12 " the first and last kept positions are 1 and 2, so the length is 2 - 1 + 1 = 2.
  return metin.substr(bas, son - bas + 1);
}

// A signed 64-bit integer: an optional "+" or "-", then digits, nothing else.
std::optional<std::int64_t> tamsayi_oku(std::string_view metin) {
  if (metin.starts_with('+')) {
    metin.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is dropped by hand; without this test
    // "+-5" would then read as -5.
    if (metin.starts_with('-')) {
      return std::nullopt;
    }
  }
  std::int64_t deger = 0;
  const auto [son, ec] = std::from_chars(metin.data(), metin.data() + metin.size(), deger);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12abc"
  // would otherwise pass as 12.
  if (metin.empty() || ec != std::errc{} || son != metin.data() + metin.size()) {
    return std::nullopt;
  }
  return deger;
}

// A decimal number in the C locale's plain or exponent form, with an optional "+".
std::optional<double> ondalik_oku(std::string_view metin) {
  if (metin.starts_with('+')) {
    metin.remove_prefix(1);
    if (metin.starts_with('-')) {
      return std::nullopt;
    }
  }
  double deger = 0;
  // from_chars also accepts "inf" and "nan"; neither then equals a finite preset value in
  // deger_tutuyor_mu.
  const auto [son, ec] = std::from_chars(metin.data(), metin.data() + metin.size(), deger);
  if (metin.empty() || ec != std::errc{} || son != metin.data() + metin.size()) {
    return std::nullopt;
  }
  return deger;
}

// Compares by the preset value's type, after trimming, so that another spelling of the same value
// does not count as a change by the player.
bool deger_tutuyor_mu(std::string_view saklanan, const dogrula::SecenekDegeri& deger) {
  const std::string_view metin = kirp(saklanan);
  return std::visit(
      [&](const auto& d) -> bool {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, dogrula::SecenekDegeri::Mantiksal>) {
          return metin == (d.deger ? "true" : "false");
        } else if constexpr (std::is_same_v<D, dogrula::SecenekDegeri::Tamsayi>) {
          // The integer reading comes first because it is exact over all 64 bits. The decimal
          // fallback lets "12.0" or "1.2e1" match 12.
          if (const auto tam = tamsayi_oku(metin)) {
            return *tam == d.deger;
          }
          const auto ondalik = ondalik_oku(metin);
          return ondalik && *ondalik == static_cast<double>(d.deger);
        } else if constexpr (std::is_same_v<D, dogrula::SecenekDegeri::Ondalik>) {
          const auto ondalik = ondalik_oku(metin);
          return ondalik && std::fabs(*ondalik - d.deger) < kOndalikToleransi;
        } else {
          static_assert(std::is_same_v<D, dogrula::SecenekDegeri::Secim>);
          std::string_view ic = metin;
          // One pair of quotes is optional around a choice. The length test keeps a lone quote,
          // which both starts and ends with itself, from being cut to a negative length.
          if (ic.size() >= 2 && ic.starts_with('"') && ic.ends_with('"')) {
            ic = ic.substr(1, ic.size() - 2);
          }
          return ic == d.deger;
        }
      },
      deger.tur);
}

// Invalid sequences become U+FFFD; valid text comes back unchanged.
std::string utf8_onar(std::string_view metin) {
  std::string cikti;
  cikti.reserve(metin.size());
  std::size_t i = 0;
  while (i < metin.size()) {
    // The read has to move `i` forward, as nothing else in the loop does.
    utf8::ekle(cikti, utf8::kod_noktasi_oku(metin, i));
  }
  return cikti;
}

// One line of the file: its bytes without the line feed, and whether one followed.
struct Satir {
  // A view into the split text, which must outlive it; a carriage return before the line feed is
  // still included.
  std::string_view metin;
  bool satir_sonu = false;
};

// The lines of the text, split at every line feed; nothing after a final one.
std::vector<Satir> satirlara_bol(std::string_view metin) {
  std::vector<Satir> satirlar;
  std::size_t konum = 0;
  // "a\nb" gives "a" with a line end and "b" without one, "a\n" gives one line, and empty text
  // gives none.
  while (konum < metin.size()) {
    const auto lf = metin.find('\n', konum);
    if (lf == std::string_view::npos) {
      satirlar.push_back({metin.substr(konum), false});
      break;
    }
    satirlar.push_back({metin.substr(konum, lf - konum), true});
    konum = lf + 1;
  }
  return satirlar;
}

// Takes off one carriage return at most. Comparing the length before and after tells a caller
// whether there was one.
std::string_view cr_siz(std::string_view satir) {
  return satir.ends_with('\r') ? satir.substr(0, satir.size() - 1) : satir;
}

}  // namespace

// Runs in two passes: an unknown key fails the whole map before any value is looked at, then the
// entries are gathered in whitelist order. The output order therefore does not depend on how the
// map is sorted.
std::expected<std::vector<SecenekGirdisi>, CekirdekHatasi> secenekleri_dogrula(
    const dogrula::SecenekHaritasi& options) {
  for (const auto& [anahtar, deger] : options) {
    if (!dogrula::secenek_kurali_bul(anahtar)) {
      return std::unexpected(
          CekirdekHatasi::Manifest{fmt::format("`{}` ayar beyaz listesinde değil", anahtar)});
    }
  }
  std::vector<SecenekGirdisi> girdiler;
  for (const auto& satir : dogrula::SECENEK_BEYAZ_LISTESI) {
    const auto bulunan = options.find(std::string(satir.anahtar));
    if (bulunan == options.end()) {
      continue;
    }
    auto deger = dogrula::secenek_dogrula(satir.anahtar, bulunan->second);
    if (!deger) {
      return std::unexpected(CekirdekHatasi::Manifest{std::move(deger).error()});
    }
    girdiler.push_back({satir.anahtar, std::move(*deger)});
  }
  return girdiler;
}

// Lines without a colon or with an unlisted key are skipped, and the last of several lines with
// the same key wins. The split is at the first colon, so "k:a:b" would hold "a:b".
OkunanSecenekler options_txt_oku(std::string_view baytlar) {
  OkunanSecenekler okunan;
  for (const auto& satir : satirlara_bol(baytlar)) {
    const std::string_view metin = cr_siz(satir.metin);
    const auto iki_nokta = metin.find(':');
    if (iki_nokta == std::string_view::npos) {
      continue;
    }
    // Whitelisted keys are ASCII, so a key that matches one is valid UTF-8 as well.
    const std::string_view anahtar = metin.substr(0, iki_nokta);
    if (!dogrula::secenek_kurali_bul(anahtar)) {
      continue;
    }
    okunan.insert_or_assign(std::string(anahtar), utf8_onar(metin.substr(iki_nokta + 1)));
  }
  return okunan;
}

// Without an old text a new one starts with fixed lines, followed by the preset. An old text that
// is present but empty gets the preset's lines alone.
std::expected<std::string, CekirdekHatasi> options_txt_birlestir(
    std::optional<std::string_view> eski, const dogrula::AyarSeti& on_ayar,
    std::uint32_t veri_surumu) {
  const auto girdiler = TRY(secenekleri_dogrula(on_ayar.options));
  std::string cikti;
  if (!eski) {
    cikti = fmt::format("version:{}\nlang:{}\nguiScale:3\nonboardAccessibility:false\n",
                        veri_surumu, kOyunDili);
    for (const auto& girdi : girdiler) {
      cikti += fmt::format("{}:{}", girdi.anahtar, dogrula::deger_metne_cevir(girdi.deger));
      cikti += '\n';
    }
    return cikti;
  }

  // One CRLF anywhere selects CRLF for added line ends; lines that already have an end keep their
  // own.
  const std::string_view satir_sonu = eski->find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<bool> goruldu(girdiler.size(), false);
  cikti.reserve(eski->size() + girdiler.size() * 32);
  for (const auto& satir : satirlara_bol(*eski)) {
    const std::string_view metin = cr_siz(satir.metin);
    const auto iki_nokta = metin.find(':');
    bool yazildi = false;
    if (iki_nokta != std::string_view::npos) {
      const std::string_view anahtar = metin.substr(0, iki_nokta);
      // A key that occurs twice is rewritten at both places, so whichever line a reader prefers
      // holds the preset's value.
      for (std::size_t i = 0; i < girdiler.size(); ++i) {
        if (girdiler[i].anahtar == anahtar) {
          cikti += fmt::format("{}:{}", girdiler[i].anahtar,
                               dogrula::deger_metne_cevir(girdiler[i].deger));
          // The lengths differ when cr_siz removed a carriage return, which goes back before the
          // line feed.
          if (metin.size() != satir.metin.size()) {
            cikti += '\r';
          }
          goruldu[i] = true;
          yazildi = true;
          break;
        }
      }
    }
    if (!yazildi) {
      cikti += satir.metin;
    }
    if (satir.satir_sonu) {
      cikti += '\n';
    } else {
      // An unterminated last line gets an end, or the first appended entry would run into it.
      cikti += satir_sonu;
    }
  }
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    if (!goruldu[i]) {
      cikti +=
          fmt::format("{}:{}", girdiler[i].anahtar, dogrula::deger_metne_cevir(girdiler[i].deger));
      cikti += satir_sonu;
    }
  }
  return cikti;
}

// Keys of the file that the preset does not name are ignored, and an empty preset matches
// anything. A preset that fails its check counts as not matching, without reporting an error.
bool secenekler_tutuyor_mu(const OkunanSecenekler& okunan,
                           const dogrula::SecenekHaritasi& options) {
  const auto girdiler = secenekleri_dogrula(options);
  if (!girdiler) {
    return false;
  }
  for (const auto& girdi : *girdiler) {
    const auto bulunan = okunan.find(girdi.anahtar);
    if (bulunan == okunan.end() || !deger_tutuyor_mu(bulunan->second, girdi.deger)) {
      return false;
    }
  }
  return true;
}

}  // namespace setler
