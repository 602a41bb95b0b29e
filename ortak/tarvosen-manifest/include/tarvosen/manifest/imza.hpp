#pragma once

// Detached signature files, the key ring and the strict Ed25519 check of a document.
//
// A published document (the release pointer, a manifest) has a signature file beside
// it: "v2.<key id>.<88 characters of Base64>" and at most one line end. The signed
// message is a fixed context line followed directly by the document's bytes, so a
// signature made for one kind of document never verifies as another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/manifest/hata.hpp"

namespace dogrula {

// Context line of the release pointer (16 bytes, ends with a line feed).
inline constexpr std::string_view kSonBaglamSatiri = "smbsqorq-nmz-h9\n";
// Context line of a manifest (21 bytes, ends with a line feed).
inline constexpr std::string_view kManifestBaglamSatiri = "wbmzvzwf-nvlrcpqz-g9\n";

inline constexpr std::size_t kAzamiImzaDosyasiBoyutu = 128;  // bytes, line end included
inline constexpr std::size_t kImzaBoyutu = 64;               // bytes: R then S
inline constexpr std::size_t kAcikAnahtarBoyutu = 32;        // bytes, compressed point
inline constexpr std::size_t kAzamiAnahtarKimligi = 8;       // bytes

using Imza = std::array<std::uint8_t, kImzaBoyutu>;
using AcikAnahtar = std::array<std::uint8_t, kAcikAnahtarBoyutu>;

// A signature file's content. The id is borrowed from the file's text.
struct ImzaDosyasi {
  std::string_view anahtar_kimligi;
  Imza imza{};
};

// A decompressed Ed25519 point: affine coordinates, 32 bytes each, little-endian.
struct EgriNoktasi {
  std::array<std::uint8_t, 32> x{};
  std::array<std::uint8_t, 32> y{};
  bool operator==(const EgriNoktasi&) const = default;
};

// One ring entry as given in text: a key id and its public key in Base64.
struct AnahtarMetni {
  std::string_view kimlik;
  std::string_view anahtar;
};

// One ring entry as given in bytes.
struct AnahtarBaytlari {
  std::string_view kimlik;
  AcikAnahtar anahtar{};
};

class Anahtarlik;

// Builds a ring from (id, 32 key bytes) pairs, in list order. For each pair, in
// this order: the id must be 1 to 8 bytes of `a`-`z` and `0`-`9` ("anahtar
// kimliği"); the bytes must be a valid point encoding ("geçersiz nokta"); the point
// must not be of small order ("zayıf anahtar"); neither the id nor the key may
// repeat an earlier entry ("kimlik ya da anahtar yineleniyor"). An empty list is
// refused ("en az bir anahtar gerekli"). The first failure ends the build, as a
// `KuralDisiAlan`; nothing of a refused ring survives.
[[nodiscard]] std::expected<Anahtarlik, DogrulamaHatasi> anahtarlik_kur(
    std::span<const AnahtarBaytlari> girdiler);

// The key ring: (id, public key) entries in the order given, immutable once built,
// safe to read from any number of threads at once.
class Anahtarlik {
 public:
  struct Girdi {
    std::string kimlik;
    AcikAnahtar anahtar{};
    EgriNoktasi nokta;
  };

  [[nodiscard]] std::span<const Girdi> girdiler() const { return girdiler_; }
  // The first entry whose id equals `kimlik` byte for byte, or null.
  [[nodiscard]] const Girdi* bul(std::string_view kimlik) const;

 private:
  Anahtarlik() = default;
  friend std::expected<Anahtarlik, DogrulamaHatasi> anahtarlik_kur(
      std::span<const AnahtarBaytlari> girdiler);

  std::vector<Girdi> girdiler_;
};

// Decodes every key text (standard, padded, canonical Base64 of exactly 32 bytes)
// in list order, then builds the ring as `anahtarlik_kur` does. The first key text
// that does not decode fails the whole ring ("açık anahtar": "32 baytlık base64
// olmalı") before any id is looked at.
[[nodiscard]] std::expected<Anahtarlik, DogrulamaHatasi> anahtarlik_yukle(
    std::span<const AnahtarMetni> girdiler);

// Reads a signature file: at most 128 bytes; one trailing LF or CRLF removed and
// nothing else; then exactly "v2", a key id of 1 to 8 bytes of `a`-`z`/`0`-`9` and
// 88 characters of canonical padded Base64 that decode to 64 bytes, separated by
// full stops. Anything else is `ImzaBicimiGecersiz`.
[[nodiscard]] std::expected<ImzaDosyasi, DogrulamaHatasi> imza_dosyasi_ayristir(
    std::string_view metin);

// Checks that `imza_dosyasi` holds a strict Ed25519 signature (canonical S,
// small-order R and keys refused, cofactorless equation) over `baglam_satiri`
// followed by `belge`, made by the ring key it names. Returns the key id, borrowed
// from `imza_dosyasi` (so it lives as long as that text). A malformed file is
// `ImzaBicimiGecersiz` before the ring is consulted, an id missing from the ring is
// `BilinmeyenAnahtar`, and every failed check is `ImzaGecersiz`.
[[nodiscard]] std::expected<std::string_view, DogrulamaHatasi> imza_dogrula(
    std::string_view baglam_satiri, std::string_view belge, std::string_view imza_dosyasi,
    const Anahtarlik& anahtarlik);
// The same for a document held as raw bytes.
[[nodiscard]] std::expected<std::string_view, DogrulamaHatasi> imza_dogrula(
    std::string_view baglam_satiri, std::span<const std::uint8_t> belge,
    std::string_view imza_dosyasi, const Anahtarlik& anahtarlik);

// A built-in release key: its id and its public key in Base64, both set at build time.
struct GomuluAnahtar {
  std::string kimlik;
  std::string anahtar;
};

// The two built-in release keys, in ring order; each key text is put together here
// from the pieces the program holds.
[[nodiscard]] std::array<GomuluAnahtar, 2> gomulu_anahtarlar();

// The ring of the two built-in keys, as start-up builds it.
[[nodiscard]] std::expected<Anahtarlik, DogrulamaHatasi> gomulu_anahtarlik();

}  // namespace dogrula
