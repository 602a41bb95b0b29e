#pragma once

// The game's option file `options.txt` as a graphics set sees it: the checked
// entries of a preset, the whitelisted values the file holds, whether they match a
// preset, and the merge that writes a preset into the file. The file is handled as
// bytes: only lines of the preset's keys are rewritten, every other line keeps its
// bytes and its own line ending. Pure: the callers read and write the file.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"
#include "tarvosen/manifest/secenekler.hpp"

namespace setler {

// The language a new option file starts in.
inline constexpr std::string_view kOyunDili = "tr_tr";

// One checked option of a preset: a whitelisted key (the whitelist's own text) and
// its typed value.
struct SecenekGirdisi {
  std::string_view anahtar;
  dogrula::SecenekDegeri deger;
  bool operator==(const SecenekGirdisi&) const = default;
};

// Whitelisted keys of `options.txt` to the raw text after their first colon
// (untrimmed, bytes that are not UTF-8 shown as U+FFFD).
using OkunanSecenekler = std::map<std::string, std::string, std::less<>>;

// Checks a preset's `options`: every key, in ascending byte order, must be on the
// whitelist ("`{}` ayar beyaz listesinde değil"), then every value must pass its
// rule (the rule's text). Both refusals are CekirdekHatasi::Manifest. Returns the
// entries in whitelist order, which is the order the file is written in.
[[nodiscard]] std::expected<std::vector<SecenekGirdisi>, CekirdekHatasi> secenekleri_dogrula(
    const dogrula::SecenekHaritasi& options);

// The whitelisted options the file's bytes hold; a later line of a key wins. Lines
// without a colon and keys off the whitelist are passed over. Never fails.
OkunanSecenekler options_txt_oku(std::string_view baytlar);

// The file's new bytes with the preset written in. Without an old file: the
// four-line header (data version, language, GUI scale, onboarding) and one line per
// entry. Otherwise every line whose text before the first colon is exactly a
// preset key is rewritten (keeping its carriage return), every other line is copied
// byte for byte, and the keys the file lacked are appended in whitelist order. The
// line ending of added lines is CRLF when the old text holds any CRLF, else LF.
// Refuses a preset that fails secenekleri_dogrula, with its error.
[[nodiscard]] std::expected<std::string, CekirdekHatasi> options_txt_birlestir(
    std::optional<std::string_view> eski, const dogrula::AyarSeti& on_ayar,
    std::uint32_t veri_surumu);

// Whether the file's options hold the preset's values, compared by kind after
// trimming white space: truth values exactly, integers as integers or decimals
// ("120", "+120", "120.0", "1.2e2"), decimals within 1e-6, texts with or without one
// pair of double quotes. A preset that fails its check never matches; an empty one
// always does.
bool secenekler_tutuyor_mu(const OkunanSecenekler& okunan, const dogrula::SecenekHaritasi& options);

}  // namespace setler
