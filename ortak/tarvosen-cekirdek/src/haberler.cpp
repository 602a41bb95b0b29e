/*
 * Gets the launcher's news feed, turns it into cleaned Haber entries and keeps the last usable
 * feed on disk for when a download fails. akis_getir downloads, akis_isle chooses between the new
 * text and the cached one, and akis_coz passes each item to haber_coz. Of the file errors, only a
 * folder-link error reaches the caller; the others cost at most the cache, and the result may then
 * be empty.
 */
#include "tarvosen/cekirdek/haberler.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace haberler {

namespace {

constexpr char32_t kUcNokta = 0x2026;  // "…"

bool bosluk_mu(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Control, zero-width and direction-changing characters, and the byte-order mark.
bool atilir_mi(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

bool rakam_mi(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD" from the first bytes of the text, or empty.
std::string tarih_al(std::string_view metin) {
  if (metin.size() < kTarihUzunlugu) {
    return {};
  }
  const std::string_view tarih = metin.substr(0, kTarihUzunlugu);
  // Checks the shape and not the calendar: a month of 99 passes. What follows the date, such as a
  // time, is dropped.
  for (std::size_t i = 0; i < tarih.size(); ++i) {
    const bool tire = i == 4 || i == 7;
    if (tire ? tarih[i] != '-' : !rakam_mi(tarih[i])) {
      return {};
    }
  }
  return std::string(tarih);
}

// The pointer leads into nesne and is valid as long as that object lives unchanged. A missing
// field and one that is not a string both give null.
const std::string* metin_alani(const nlohmann::json& nesne, std::string_view ad) {
  const auto alan = nesne.find(ad);
  if (alan == nesne.end() || !alan->is_string()) {
    return nullptr;
  }
  return alan->get_ptr<const std::string*>();
}

std::string duzeltilmis(const nlohmann::json& nesne, std::string_view ad, std::size_t sinir) {
  const std::string* metin = metin_alani(nesne, ad);
  return metin ? metin_duzelt(*metin, sinir) : std::string();
}

}  // namespace

std::filesystem::path akis_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / platform::metinden_yol(kAkisDosyasi);
}

// bakilan counts the characters read, dropped ones included, so a long run of invisible characters
// cannot stretch the work.
std::string metin_temizle(std::string_view metin, std::size_t bakilan) {
  std::string cikti;
  cikti.reserve(std::min(metin.size(), bakilan));
  std::size_t i = 0;
  for (std::size_t bakildi = 0; bakildi < bakilan && i < metin.size(); ++bakildi) {
    char32_t c = utf8::kod_noktasi_oku(metin, i);
    // White space is tested first because tab and line feed are also control characters; in the
    // other order they would vanish and join the words around them.
    if (bosluk_mu(c)) {
      c = U' ';
    } else if (atilir_mi(c)) {
      continue;
    }
    utf8::ekle(cikti, c);
  }
  return cikti;
}

std::string metin_duzelt(std::string_view metin, std::size_t sinir) {
  // Reads kBakilanKat times the limit, since dropped characters and repeated spaces shorten the
  // text, yet a huge input still costs a bounded amount.
  const std::string temiz = metin_temizle(metin, kBakilanKat * sinir);
  std::string tek;
  tek.reserve(temiz.size());
  std::size_t bas = 0;
  while (bas < temiz.size()) {
    // Without a further space find returns npos, which min turns into the end of the text. An
    // empty stretch between two spaces adds nothing, so "  a  b " becomes "a b".
    const std::size_t bitis = std::min(temiz.find(' ', bas), temiz.size());
    if (bitis > bas) {
      if (!tek.empty()) {
        tek += ' ';
      }
      tek.append(temiz, bas, bitis - bas);
    }
    bas = bitis + 1;
  }

  std::size_t karakter = 0;
  std::size_t i = 0;
  std::size_t kesim = 0;  // the byte where the first sinir - 1 characters end
  while (i < tek.size()) {
    (void)utf8::kod_noktasi_oku(tek, i);
    ++karakter;
    // Leaves room for the ellipsis. With sinir 5 and "abcdefg", kesim is 4 and the result is
    // "abcd…", five characters; a text of exactly five is returned whole. Cutting at kesim never
    // splits a UTF-8 sequence.
    if (karakter + 1 == sinir) {
      kesim = i;
    }
  }
  if (karakter <= sinir) {
    return tek;
  }
  tek.resize(sinir == 0 ? 0 : kesim);
  if (sinir > 0) {
    utf8::ekle(tek, kUcNokta);
  }
  return tek;
}

// haber_adresi puts the slug into an address without escaping, so nothing that would need escaping
// is let through.
bool slug_gecerli_mi(std::string_view slug) {
  return !slug.empty() && slug.size() <= kAzamiSlugUzunlugu &&
         std::ranges::all_of(
             slug, [](char c) { return (c >= 'a' && c <= 'z') || rakam_mi(c) || c == '-'; });
}

std::optional<Haber> haber_coz(const nlohmann::json& deger) {
  if (!deger.is_object()) {
    return std::nullopt;
  }
  const std::string* slug = metin_alani(deger, "slug");
  if (slug == nullptr || !slug_gecerli_mi(*slug)) {
    return std::nullopt;
  }
  Haber haber;
  haber.slug = *slug;
  haber.baslik = duzeltilmis(deger, "baslik", kBaslikSiniri);
  // Tested after cleaning, so a title made of spaces or invisible characters counts as missing.
  // Slug and title are required; the other fields may stay empty.
  if (haber.baslik.empty()) {
    return std::nullopt;
  }
  haber.ozet = duzeltilmis(deger, "ozet", kOzetSiniri);
  if (const std::string* tarih = metin_alani(deger, "tarih")) {
    haber.tarih = tarih_al(*tarih);
  }
  haber.etiket = duzeltilmis(deger, "etiket", kEtiketSiniri);
  return haber;
}

// A feed that is too large or malformed gives an empty list, while a bad item is skipped without
// losing the rest.
std::vector<Haber> akis_coz(std::string_view metin) {
  std::vector<Haber> sonuc;
  if (metin.size() > kAzamiAkisBoyutu) {
    return sonuc;
  }
  auto belge = dogrula::json_degeri_oku(metin);
  if (!belge || !belge->is_object()) {
    return sonuc;
  }
  const auto liste = belge->find("haberler");
  if (liste == belge->end() || !liste->is_array()) {
    return sonuc;
  }
  for (const auto& oge : *liste) {
    if (auto haber = haber_coz(oge)) {
      sonuc.push_back(*std::move(haber));
      // Counts accepted items, so skipped ones take no place.
      if (sonuc.size() == kAzamiHaber) {
        break;
      }
    }
  }
  return sonuc;
}

std::expected<AkisSonucu, CekirdekHatasi> akis_isle(const std::filesystem::path& kok,
                                                    const std::optional<std::string>& indirilen) {
  const auto yol = akis_yolu(kok);
  if (indirilen) {
    auto haberler = akis_coz(*indirilen);
    // A download without a single usable item is treated like a failed one and does not overwrite
    // the cache.
    if (!haberler.empty()) {
      // The text is stored as downloaded, so a cached feed goes through the same parsing later.
      // Apart from the link error, a failed write is ignored because the news is already in hand.
      auto yazma = atomik::atomik_yaz(kok, yol, *indirilen);
      if (!yazma && yazma.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) {
        return std::unexpected(std::move(yazma).error());
      }
      return AkisSonucu{std::move(haberler), true};
    }
  }
  auto onbellek = atomik::sinirli_oku(kok, yol, kAzamiAkisBoyutu);
  if (!onbellek) {
    if (onbellek.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) {
      return std::unexpected(std::move(onbellek).error());
    }
    return AkisSonucu{};
  }
  if (!*onbellek) {
    return AkisSonucu{};
  }
  // The false flag tells the caller that these entries come from the cache and not from this
  // download.
  return AkisSonucu{akis_coz(**onbellek), false};
}

std::expected<AkisSonucu, CekirdekHatasi> akis_getir(const akis::KokBaglami& baglam) {
  std::optional<std::string> indirilen;
  // Without an indirici, or when the download fails, indirilen stays empty and akis_isle turns to
  // the cache.
  if (baglam.indirici) {
    auto getirilen = indirici::kaynak_getir(
        baglam.indirici, baglam.launcher_adresi + std::string(kAkisDosyasi), kAzamiAkisBoyutu);
    if (getirilen) {
      indirilen = *std::move(getirilen);
    }
  }
  return akis_isle(baglam.kok, indirilen);
}

std::optional<std::string> haber_adresi(std::string_view slug, std::string_view site) {
  // Checked again here because the slug may come from any caller and not just from haber_coz.
  if (!slug_gecerli_mi(slug)) {
    return std::nullopt;
  }
  return fmt::format("https://{}{}{}", site, kHaberYolu, slug);
}

}  // namespace haberler
