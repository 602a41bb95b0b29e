/*
 * Derives an Ed25519 key pair from a text seed and signs with it through libsodium. A signature
 * file is built in three steps: context line and document are joined, the joined bytes are signed,
 * and the signature is wrapped as Base64 text.
 */
#include "destek/test_anahtari.hpp"

#include <cstdlib>
#include <vector>

#include <sodium.h>

namespace dogrula::deneme {

TestAnahtari::TestAnahtari(std::string_view tohum) {
  // A negative result means libsodium could not start; a repeated call returns 1, so making many
  // keys is fine.
  if (sodium_init() < 0) {
    std::abort();
  }
  std::array<std::uint8_t, crypto_sign_SEEDBYTES> cekirdek{};
  // Hashing brings a seed text of whatever length to the exact size the key generator takes.
  crypto_generichash(cekirdek.data(), cekirdek.size(),
                     reinterpret_cast<const unsigned char*>(tohum.data()), tohum.size(), nullptr,
                     0);
  crypto_sign_seed_keypair(acik_.data(), gizli_.data(), cekirdek.data());
}

std::string TestAnahtari::acik_base64() const { return base64_yaz(acik_); }

Imza TestAnahtari::imzala(std::string_view ileti) const {
  Imza imza{};
  crypto_sign_detached(imza.data(), nullptr, reinterpret_cast<const unsigned char*>(ileti.data()),
                       ileti.size(), gizli_.data());
  return imza;
}

std::string TestAnahtari::imza_dosyasi(std::string_view kimlik, std::string_view baglam_satiri,
                                       std::string_view belge) const {
  std::string ileti(baglam_satiri);
  ileti.append(belge);
  return imza_dosyasi_yaz(kimlik, imzala(ileti));
}

std::string base64_yaz(std::span<const std::uint8_t> baytlar) {
  // The computed length counts the closing NUL, so 64 bytes need 89 characters of room; the return
  // below stops at that NUL and yields 88.
  std::vector<char> metin(
      sodium_base64_encoded_len(baytlar.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(metin.data(), metin.size(), baytlar.data(), baytlar.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string(metin.data());
}

std::string imza_dosyasi_yaz(std::string_view kimlik, std::span<const std::uint8_t> imza,
                             std::string_view satir_sonu) {
  std::string metin = "v2.";
  metin.append(kimlik);
  metin.push_back('.');
  metin.append(base64_yaz(imza));
  metin.append(satir_sonu);
  return metin;
}

}  // namespace dogrula::deneme
