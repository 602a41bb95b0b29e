/*
 * Verifies two linked signed documents: a pointer that carries a channel, a build number and the
 * size and digest of a manifest, and the manifest itself. In the *_dogrula functions the bytes
 * pass the size cap and signature check before JSON reading and the field rules, and the first
 * failure is returned. son_dogrula has to run first, because manifest_dogrula binds the manifest
 * to its result. guven_olustur turns an accepted pointer into the record that a later son_dogrula
 * compares against, which is how older builds are refused. The *_ayristir functions check no
 * signature.
 */
#include "tarvosen/manifest/dogrulama.hpp"

#include <array>

#include <fmt/format.h>
#include <sodium.h>

#include "tarvosen/manifest/manifest_kurallari.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace dogrula {

namespace {

constexpr std::string_view kSonNesnesi = "son.json";
constexpr std::string_view kManifestNesnesi = "manifest";

// The view borrows the bytes, so they must outlive it.
std::string_view metin_olarak(std::span<const std::uint8_t> bayt) {
  return {reinterpret_cast<const char*>(bayt.data()), bayt.size()};
}

[[nodiscard]] std::expected<void, DogrulamaHatasi> boyut_sinirla(std::string_view bayt,
                                                                 std::size_t azami,
                                                                 std::string_view nesne) {
  // Empty input is reported as a size error too, so it does not reach the hash or the parser.
  if (bayt.empty() || bayt.size() > azami) {
    return std::unexpected(DogrulamaHatasi::BoyutSinirDisi{std::string(nesne)});
  }
  return {};
}

// The manifest's size cap and its binding to the pointer: the length first, the
// digest only when the length matches.
[[nodiscard]] std::expected<void, DogrulamaHatasi> manifest_bagla(std::string_view bayt,
                                                                  const SonJson& son) {
  // The fixed cap applies even when the pointer names a larger size, which bounds the hashing
  // work.
  TRY(boyut_sinirla(bayt, kAzamiManifestBoyutu, kManifestNesnesi));
  if (bayt.size() != son.manifest.boyut || sha256_hesapla(bayt) != son.manifest.sha256) {
    return std::unexpected(DogrulamaHatasi::ManifestOzetiTutmuyor{});
  }
  return {};
}

}  // namespace

std::string sha256_hesapla(std::string_view bayt) {
  // The library wants its one-time set-up before first use; the digest itself cannot
  // fail, so a failed set-up (which leaves it usable) is not reported.
  static const bool hazir = sodium_init() >= 0;
  (void)hazir;
  std::array<unsigned char, crypto_hash_sha256_BYTES> ozet{};
  crypto_hash_sha256(ozet.data(), reinterpret_cast<const unsigned char*>(bayt.data()), bayt.size());
  // sodium_bin2hex also writes a terminating zero, hence 65 characters here and 64 in the result.
  // Its digits are lower case, and the digests are compared as plain text.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), ozet.data(), ozet.size());
  return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

std::expected<SonJson, DogrulamaHatasi> son_ayristir(std::string_view bayt,
                                                     std::string_view kanal) {
  // The cap is repeated for callers that come here directly rather than through son_dogrula.
  TRY(boyut_sinirla(bayt, kAzamiSonBoyutu, kSonNesnesi));
  auto son = son_json_oku(bayt);
  if (!son) {
    return std::unexpected(DogrulamaHatasi::json_hatasi_cevir(std::move(son).error()));
  }
  TRY(son_alanlari_dogrula(*son, kanal));
  return std::move(*son);
}

std::expected<DogrulanmisSon, DogrulamaHatasi> son_dogrula(std::string_view bayt,
                                                           std::string_view imza_dosyasi,
                                                           const Anahtarlik& anahtarlik,
                                                           std::string_view kanal,
                                                           const std::optional<Guven>& guven) {
  // The cap comes before any hashing, signature work or parsing.
  TRY(boyut_sinirla(bayt, kAzamiSonBoyutu, kSonNesnesi));
  const std::string_view anahtar =
      TRY(imza_dogrula(kSonBaglamSatiri, bayt, imza_dosyasi, anahtarlik));
  // The digest covers the raw bytes, so a pointer that differs in nothing but white space counts
  // as different content.
  DogrulanmisSon sonuc{TRY(son_ayristir(bayt, kanal)), sha256_hesapla(bayt), std::string(anahtar),
                       true};
  // Without an earlier record there is nothing to compare, and the build is accepted as new. With
  // a highest known build of 7, an offered 6 is refused, 7 must match the recorded digests, and 8
  // leaves `yeni` true.
  if (guven) {
    const std::uint64_t sunulan = sonuc.son.build;
    if (sunulan < guven->enYuksekBuild) {
      return std::unexpected(DogrulamaHatasi::EskiSurum{sunulan, guven->enYuksekBuild});
    }
    if (sunulan == guven->enYuksekBuild) {
      if (sonuc.sha256 != guven->sonSha256 || sonuc.son.manifest.sha256 != guven->manifestSha256) {
        return std::unexpected(DogrulamaHatasi::AyniBuildFarkliIcerik{});
      }
      sonuc.yeni = false;
    }
  }
  return sonuc;
}

std::expected<DogrulanmisSon, DogrulamaHatasi> son_dogrula(std::span<const std::uint8_t> bayt,
                                                           std::string_view imza_dosyasi,
                                                           const Anahtarlik& anahtarlik,
                                                           std::string_view kanal,
                                                           const std::optional<Guven>& guven) {
  return son_dogrula(metin_olarak(bayt), imza_dosyasi, anahtarlik, kanal, guven);
}

std::expected<Manifest, DogrulamaHatasi> manifest_ayristir(std::string_view bayt,
                                                           const SonJson& son,
                                                           const AdresIzinleri& izinler) {
  // The binding is tested here as well as in manifest_dogrula, so this function can be used alone;
  // the full path hashes the manifest twice.
  TRY(manifest_bagla(bayt, son));
  auto manifest = manifest_json_oku(bayt);
  if (!manifest) {
    return std::unexpected(DogrulamaHatasi::json_hatasi_cevir(std::move(manifest).error()));
  }
  // The digest ties the bytes to the pointer but says nothing about what they contain, so the
  // manifest has to name the same channel and build itself.
  if (manifest->kanal != son.kanal || manifest->build != son.build) {
    return std::unexpected(DogrulamaHatasi::ManifestKanaliTutmuyor{});
  }
  TRY(manifest_alanlari_dogrula(*manifest, izinler));
  return std::move(*manifest);
}

std::expected<Manifest, DogrulamaHatasi> manifest_dogrula(std::string_view bayt,
                                                          std::string_view imza_dosyasi,
                                                          const Anahtarlik& anahtarlik,
                                                          const SonJson& son,
                                                          const AdresIzinleri& izinler) {
  // Bytes that do not match the pointer are reported as a digest mismatch before the signature is
  // looked at.
  TRY(manifest_bagla(bayt, son));
  // Any ring key may sign a manifest; which one is of no further use.
  TRY(imza_dogrula(kManifestBaglamSatiri, bayt, imza_dosyasi, anahtarlik));
  return manifest_ayristir(bayt, son, izinler);
}

std::expected<Manifest, DogrulamaHatasi> manifest_dogrula(std::span<const std::uint8_t> bayt,
                                                          std::string_view imza_dosyasi,
                                                          const Anahtarlik& anahtarlik,
                                                          const SonJson& son,
                                                          const AdresIzinleri& izinler) {
  return manifest_dogrula(metin_olarak(bayt), imza_dosyasi, anahtarlik, son, izinler);
}

// Build the record from a pointer son_dogrula accepted: its build is then not below the earlier
// record's. When `yeni` is false, the new record equals the old one.
Guven guven_olustur(const DogrulanmisSon& son) {
  return Guven{son.son.build, son.sha256, son.son.manifest.sha256};
}

}  // namespace dogrula
