#pragma once

// The two doors through which a release enters the launcher: the signed release
// pointer and the signed manifest it names. Each takes the bytes as fetched (or as
// read back from the release cache), the signature file's text and the key ring, and
// answers with a record that passed every rule or with one error. The pointer check
// also holds the release against the anti-rollback record, so that an older or a
// silently altered release is refused. No I/O here.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/imza.hpp"
#include "tarvosen/manifest/kayitlar.hpp"
#include "tarvosen/manifest/son_kurallari.hpp"

namespace dogrula {

// Size caps, 1 byte at least; the manifest's cap (2 MiB) is the one the pointer rules
// hold `manifest.boyut` to, `kAzamiManifestBoyutu`.
inline constexpr std::size_t kAzamiSonBoyutu = 65'536;  // bytes

// The anti-rollback record: the highest build accepted so far, the SHA-256 of that
// pointer's bytes and the manifest digest it named (both 64 lower-case hex).
struct Guven {
  std::uint64_t enYuksekBuild = 0;
  std::string sonSha256;
  std::string manifestSha256;
  bool operator==(const Guven&) const = default;
};

// A release pointer that passed its signature, its rules and the trust record.
struct DogrulanmisSon {
  SonJson son;
  std::string sha256;   // of the pointer's raw bytes, 64 lower-case hex
  std::string anahtar;  // id of the ring key that verified the signature
  bool yeni = false;    // no trust record, or a build above the recorded one
  bool operator==(const DogrulanmisSon&) const = default;
};

// The SHA-256 of the bytes as 64 lower-case hex characters.
[[nodiscard]] std::string sha256_hesapla(std::string_view bayt);

// Checks a fetched release pointer, first failure returned: the size cap
// (1 to 65536 bytes, before anything else), the signature under the pointer's
// context line, the reading, the pointer rules against `kanal`, and then, when a
// trust record is given, the anti-rollback comparison: an older build is
// `EskiSurum`; the recorded build is accepted (`yeni` false) only with the recorded
// pointer and manifest digests, else `AyniBuildFarkliIcerik`; a newer build or no
// record is accepted with `yeni` true. Nothing partly checked is returned.
[[nodiscard]] std::expected<DogrulanmisSon, DogrulamaHatasi> son_dogrula(
    std::string_view bayt, std::string_view imza_dosyasi, const Anahtarlik& anahtarlik,
    std::string_view kanal, const std::optional<Guven>& guven);
[[nodiscard]] std::expected<DogrulanmisSon, DogrulamaHatasi> son_dogrula(
    std::span<const std::uint8_t> bayt, std::string_view imza_dosyasi, const Anahtarlik& anahtarlik,
    std::string_view kanal, const std::optional<Guven>& guven);

// The size cap, the reading and the pointer rules, without signature or trust record.
[[nodiscard]] std::expected<SonJson, DogrulamaHatasi> son_ayristir(std::string_view bayt,
                                                                   std::string_view kanal);

// Checks a fetched manifest against the verified pointer `son`, first failure
// returned: the size cap (1 to 2 MiB); the length, then the digest, named by the
// pointer (`ManifestOzetiTutmuyor`), so bytes the pointer did not name never reach
// the signature check; the signature under the manifest's context line (any ring
// key); then everything of `manifest_ayristir`. Download addresses are held to
// `izinler`, the build's allow-list unless a caller such as a test brings its own.
[[nodiscard]] std::expected<Manifest, DogrulamaHatasi> manifest_dogrula(
    std::string_view bayt, std::string_view imza_dosyasi, const Anahtarlik& anahtarlik,
    const SonJson& son, const AdresIzinleri& izinler = varsayilan_adres_izinleri());
[[nodiscard]] std::expected<Manifest, DogrulamaHatasi> manifest_dogrula(
    std::span<const std::uint8_t> bayt, std::string_view imza_dosyasi, const Anahtarlik& anahtarlik,
    const SonJson& son, const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// Everything of `manifest_dogrula` but the signature: the size cap and the binding to
// `son` again (so it is safe on its own), the reading, the channel and build of the
// pointer (`ManifestKanaliTutmuyor`, before any field rule), then the field rules.
[[nodiscard]] std::expected<Manifest, DogrulamaHatasi> manifest_ayristir(
    std::string_view bayt, const SonJson& son,
    const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// The trust record that a verified pointer establishes: its build, its digest and
// the manifest digest it names.
[[nodiscard]] Guven guven_olustur(const DogrulanmisSon& son);

}  // namespace dogrula
