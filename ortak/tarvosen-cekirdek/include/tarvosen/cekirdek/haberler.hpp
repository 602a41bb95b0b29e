#pragma once

// The maker's news feed: at most five clean items for the front page, the last good
// feed kept in the game root so that news still show without the network, and the web
// address of one item's page. The feed is outside input: it is read by the strict
// reader with its nesting limit, and every text of an item is cleaned of control,
// zero-width and direction-changing characters and cut to a fixed length before the
// front end sees it. An unusable feed, download or cache is never an error, it only
// gives fewer items; only a link on the cache file's path stops a call.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace haberler {

// The feed's name, at the launcher-files address and as the cache in `launcher`.
inline constexpr std::string_view kAkisDosyasi = "akis.json";
// A feed (downloaded or cached) of more bytes is not read.
constexpr std::uint64_t kAzamiAkisBoyutu = 65'536;  // bytes
// Items shown at most.
constexpr std::size_t kAzamiHaber = 5;
// A slug is 1 to this many bytes of small ASCII letters, digits and '-'.
constexpr std::size_t kAzamiSlugUzunlugu = 100;  // bytes
// Lengths of the cleaned texts.
constexpr std::size_t kBaslikSiniri = 140;  // characters
constexpr std::size_t kOzetSiniri = 280;    // characters
constexpr std::size_t kEtiketSiniri = 24;   // characters
// The cleaning looks at no more than this many times the limit of characters.
constexpr std::size_t kBakilanKat = 4;
// A date is the first this many bytes of the text, "YYYY-MM-DD".
constexpr std::size_t kTarihUzunlugu = 10;  // bytes
// The path of the news pages on the maker's site.
inline constexpr std::string_view kHaberYolu = "/haberler/";

// One news item; the names are the JSON keys of the feed and of the front end.
struct Haber {
  std::string slug;
  std::string baslik;
  std::string ozet;    // empty when missing
  std::string tarih;   // "YYYY-MM-DD" or empty
  std::string etiket;  // empty when missing
  bool operator==(const Haber&) const = default;
};

// The items, in feed order, and whether they come from the bytes just downloaded
// (false: from the cache, or there are none).
struct AkisSonucu {
  std::vector<Haber> haberler;
  bool taze = false;
  bool operator==(const AkisSonucu&) const = default;
};

// The cache file: root/launcher/akis.json.
[[nodiscard]] std::filesystem::path akis_yolu(const std::filesystem::path& kok);

// The items of a feed. Downloaded bytes that yield at least one item are stored as
// the cache (unchanged, by the atomic write) and returned fresh; a failed store is
// ignored but for a link on the path. Otherwise (no download, or one without a valid
// item) the cached feed's items, not fresh; a missing or unreadable cache gives none.
// Fails only with CekirdekHatasi::KlasorBaglantisi.
[[nodiscard]] std::expected<AkisSonucu, CekirdekHatasi> akis_isle(
    const std::filesystem::path& kok, const std::optional<std::string>& indirilen);

// Fetches the feed from the context's launcher-files address through its engine (and
// the engine's allow-list), at most kAzamiAkisBoyutu bytes, and hands the bytes, or
// none when the fetch failed, to akis_isle. Blocking.
[[nodiscard]] std::expected<AkisSonucu, CekirdekHatasi> akis_getir(const akis::KokBaglami& baglam);

// The first kAzamiHaber valid items of a feed document: an object whose "haberler" is
// an array. Anything else (too large, not one JSON value, nested too deep, no such
// array) gives none; invalid elements are skipped and do not count.
[[nodiscard]] std::vector<Haber> akis_coz(std::string_view metin);

// One item: an object with a valid `slug` and a `baslik` that is not empty after
// cleaning; `ozet`, `tarih` and `etiket` are optional. A field that is no JSON string
// counts as missing.
[[nodiscard]] std::optional<Haber> haber_coz(const nlohmann::json& deger);

// The text cleaned (metin_temizle over 4 × sinir characters), its spaces collapsed
// and trimmed, and cut to `sinir` characters with "…" as the last one when longer.
[[nodiscard]] std::string metin_duzelt(std::string_view metin, std::size_t sinir);

// Looks at no more than `bakilan` characters: white space of any kind becomes a
// space; control, zero-width, direction-changing characters and the byte-order mark
// are dropped; everything else stays.
[[nodiscard]] std::string metin_temizle(std::string_view metin, std::size_t bakilan);

// Whether the text is a slug: 1 to kAzamiSlugUzunlugu bytes of a-z, 0-9 and '-'.
[[nodiscard]] bool slug_gecerli_mi(std::string_view slug);

// The page of an item: "https://", the maker's web host, kHaberYolu and the slug;
// none for a text that is no slug.
[[nodiscard]] std::optional<std::string> haber_adresi(
    std::string_view slug, std::string_view site = indirici::kSiteAlanAdi);

}  // namespace haberler
