#pragma once

// Where the launcher may download from: the base rule every download address meets,
// the strict reading of an address text, the allow-list of hosts (two of them only
// below a fixed path), the check of a manifest's address list and the rule for
// following redirects. Pure functions; addresses are held as parsed `url::Url`s, and
// a caller requests `href()` of the very value that passed.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/url.hpp"

namespace dogrula {

inline constexpr std::size_t kAzamiAdresBoyutu = 2048;  // bytes, text and serialisation
inline constexpr std::size_t kAzamiListeAdresi = 4;     // addresses per manifest field
inline constexpr std::size_t kAzamiZincirAdresi = 6;    // the first request and 5 redirects

inline constexpr std::string_view kJavaYolOneki = "/adoptium/temurin21-binaries/releases/download/";
inline constexpr std::string_view kLauncherYolOneki = "/dosyalar/launcher/";

// The allow-list's host names, each lower case and exact. The build's settings give
// the default table; tests and other deployments pass a table of their own.
struct AdresIzinleri {
  std::string github;  // Java runtime releases, below `kJavaYolOneki`
  // The code host's release-asset hosts: never accepted from a manifest, reached only
  // by a redirect from a Java runtime release address.
  std::array<std::string, 2> github_varliklari;
  std::string yapimci;  // the maker's own web host: launcher files, below `kLauncherYolOneki`
  std::string modrinth;
  std::string fabric_maven;
  std::array<std::string, 2> oyun_verileri;  // the game maker's metadata and data hosts
  std::string oyun_kutuphaneleri;
  std::string oyun_varliklari;
};

// The table of the build's settings.
[[nodiscard]] const AdresIzinleri& varsayilan_adres_izinleri();

// The base rule: https, no user name or password, no port other than the default, no
// fragment (not even an empty one), a serialisation of at most `kAzamiAdresBoyutu`
// bytes and a domain name, not an IP address, as host. A query is allowed.
[[nodiscard]] bool adres_kurali_dogrula(const url::Url& adres);

// The strict reading: an ASCII text of at most `kAzamiAdresBoyutu` bytes that parses as
// an absolute URL serialising back to itself byte for byte, and meets the base rule.
// So upper case in scheme or host, ":443", "." or ".." segments (encoded or not),
// characters the parser would encode, backslashes and an empty user part all refuse.
[[nodiscard]] std::optional<url::Url> adres_ayristir(std::string_view metin);

// The base rule, and the host is on the allow-list; on the code host and the maker's
// host the path (dot segments resolved, without query) also starts with its prefix and
// holds no encoded "/" or "\\" ("%2F", "%5C"), which a server could read as a way out.
[[nodiscard]] bool beyaz_listede_mi(const url::Url& adres,
                                    const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// The strict reading, then the allow-list.
[[nodiscard]] bool adres_izinli_mi(std::string_view metin,
                                   const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// A manifest field's address list: 1 to `kAzamiListeAdresi` entries, each passing
// `adres_izinli_mi`. The error names `alan`; for a bad entry, the first one in order.
[[nodiscard]] std::expected<void, DogrulamaHatasi> adres_listesi_dogrula(
    std::string_view alan, std::span<const std::string> adresler,
    const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// One redirect hop from `simdiki` to `hedef` (the `Location` resolved against
// `simdiki`, so a default port there is no fault). Both meet the base rule; the hop
// stays on one host and lands on the allow-list again or on the same release-asset
// host, or it is the one cross-host move: from the code host to a release-asset host.
[[nodiscard]] bool yonlendirme_izinli_mi(
    const url::Url& simdiki, const url::Url& hedef,
    const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// A whole chain: the first requested address, then every redirect target in order.
// 1 to `kAzamiZincirAdresi` addresses, the first on the allow-list, every hop allowed.
[[nodiscard]] bool yonlendirme_zinciri_dogrula(
    std::span<const url::Url> zincir, const AdresIzinleri& izinler = varsayilan_adres_izinleri());

}  // namespace dogrula
