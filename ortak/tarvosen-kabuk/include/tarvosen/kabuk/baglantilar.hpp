#pragma once

// The link commands and the news command: `ac` opens a page of the maker's site or a
// folder of the game, `haber_ac` a news item's page, both at most once per half
// second; `akis` answers the maker's news, fetched at most once at a time and kept
// for a minute. None of them fails for want of the network.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/haberler.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

// What `ac` opens, in the order the page names them.
enum class Hedef : std::uint8_t {
  kayit,
  site,
  indir,
  discord,
  wiki_ses,
  wiki_ekran_karti,
  ekran_goruntuleri,
  kayitlar,
  modlar,
};

inline constexpr std::string_view kHaberAcilamiyor = "Bu haber açılamıyor.";

// Opens the text through the window bridge on the command's own thread; a failure is
// "Açılamadı. (Ayrıntı: {})".
[[nodiscard]] std::expected<void, Hata> hedefi_ac(Kabuk& kabuk, const std::string& metin);

// A site page, or a game folder made ready first (created when missing, refused when it
// is no plain folder) so that a request the debounce drops still leaves the folder.
[[nodiscard]] std::expected<void, Hata> ac(Kabuk& kabuk, Hedef hedef);

// The site's page of a news item; a slug of 1 to 100 characters from a-z, 0-9 and "-"
// only, else gecersiz "Bu haber açılamıyor.".
[[nodiscard]] std::expected<void, Hata> haber_ac(Kabuk& kabuk, std::string_view slug);

// The cached news list while it is younger than the configured lifetime.
[[nodiscard]] std::optional<std::vector<haberler::Haber>> haber_onbellegi_al(
    const Yapilandirma& yapilandirma, const KabukVerisi& veri,
    std::chrono::steady_clock::time_point simdi);

// The news: from memory while fresh, else fetched on the background context (one
// fetch at a time; later callers take its result), parsed and stored; the stored feed
// without network, an empty list without a root. Never fails.
[[nodiscard]] std::vector<haberler::Haber> akis(Kabuk& kabuk);

}  // namespace kabuk
