#pragma once

// Small checks over text shared by the release rules and the rest of the launcher:
// versions, UTC times, names and relative paths that are safe on Windows, lower-case
// hex digests, host names and server addresses, mod ids, the manifest's list checks
// and the JVM options never allowed on the game's command line.
//
// All of them are pure: they read the text, allocate nothing that outlives the call
// and answer yes or no (or a value or none). Lengths are in bytes; "letter" means
// `a`-`z` only unless a comment says otherwise.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dogrula {

// Whether the two texts are equal once ASCII capitals are made small (other bytes
// compare as they are): `ascii::harf_farksiz_esit`, under the name callers here use.
[[nodiscard]] bool ascii_esit_buyuk_kucuk_farksiz(std::string_view a, std::string_view b);

// A version "sayı.sayı.sayı"; compares part by part, left to right.
struct Surum {
  std::uint32_t ana = 0;
  std::uint32_t ara = 0;
  std::uint32_t yama = 0;
  auto operator<=>(const Surum&) const = default;
};

// Reads exactly three parts separated by full stops, each 1 to 10 digits with no
// leading zero (unless the part is "0"), no sign and a value that fits 32 bits.
// Anything else, such as "01.2.3", "1.2", "1.2.3.4" or "1.2.3-beta", gives none.
[[nodiscard]] std::optional<Surum> surum_ayristir(std::string_view metin);

// Reads "YYYY-MM-DDTHH:MM:SSZ" (exactly 20 bytes, upper-case T and Z, no fraction,
// no other zone) into Unix seconds. Years before 1970, days past the month's end in
// the Gregorian calendar, hour 24 and leap second 60 give none.
[[nodiscard]] std::optional<std::uint64_t> zaman_damgasi_ayristir(std::string_view metin);

// Yes for a single file name that is safe on Windows: 1 to 100 printable ASCII
// bytes, not "." or "..", no leading blank, no trailing blank or full stop, none of
// < > : " / \ | ? *, and a stem (text before the first full stop, trailing blanks
// removed) that is not a device name such as CON, NUL, COM1 or LPT9 in any case.
// A leading full stop is allowed here.
[[nodiscard]] bool guvenli_ad_dogrula(std::string_view ad);

// Yes for a relative path of 1 to 200 bytes whose every "/"-separated component is
// a safe file name; so no leading, trailing or doubled "/", no "." or "..", no
// backslash, no drive letter and no non-ASCII byte.
[[nodiscard]] bool guvenli_yol_dogrula(std::string_view yol);

// Yes when the text is exactly `uzunluk` bytes of `0`-`9` and `a`-`f`; upper-case
// hex is refused.
[[nodiscard]] bool ozet_metni_dogrula(std::string_view metin, std::size_t uzunluk);

// Yes for a lower-case host name of at most 253 bytes: at least two labels split at
// full stops, each 1 to 63 bytes of letters, digits and "-" that neither starts nor
// ends with "-", the last one holding a letter (so IP addresses are refused).
[[nodiscard]] bool alan_adi_dogrula(std::string_view ad);

// Yes for a host name as above, optionally followed by ":" and a port of 1 to 5
// digits without a leading zero, 1 to 65535. A second ":" is refused.
[[nodiscard]] bool sunucu_adresi_dogrula(std::string_view adres);

// Yes for a mod id: 2 to 64 bytes, a letter first, then letters, digits, "_" or "-".
[[nodiscard]] bool mod_kimligi_dogrula(std::string_view kimlik);

// Yes when every entry is a mod id (yes for an empty list).
[[nodiscard]] bool mod_kimlikleri_dogrula(std::span<const std::string> kimlikler);

// Yes when every entry is "ad_alani:tur": before the first ":" 1 to 32 bytes of
// letters, digits, ".", "_" or "-"; after it 1 to 64 bytes of the same or "/"
// (yes for an empty list).
[[nodiscard]] bool ad_alani_turu_dogrula(std::span<const std::string> girdiler);

// Yes when every entry is 1 to 16 bytes of letters, digits or "_" (yes for an
// empty list).
[[nodiscard]] bool yasakli_ad_dogrula(std::span<const std::string> adlar);

// Yes when the JVM argument, ASCII-lower-cased, starts with a forbidden prefix
// (agents, boot class path, error hooks, option files and the like), whatever
// follows it.
[[nodiscard]] bool yasak_bayrak_mi(std::string_view arguman);

}  // namespace dogrula
