#pragma once

// Ed25519 key pairs for tests, made from fixed seeds so every run signs alike, and
// helpers that write signature files the way the publisher's signing side does.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarvosen/manifest/imza.hpp"

namespace dogrula::deneme {

class TestAnahtari {
 public:
  // The same `tohum` always gives the same key pair.
  explicit TestAnahtari(std::string_view tohum);

  [[nodiscard]] const AcikAnahtar& acik() const { return acik_; }
  [[nodiscard]] std::string acik_base64() const;

  // Plain Ed25519 over `ileti`.
  [[nodiscard]] Imza imzala(std::string_view ileti) const;
  // A signature file "v2.<kimlik>.<Base64>\n" over the context line and the document.
  [[nodiscard]] std::string imza_dosyasi(std::string_view kimlik, std::string_view baglam_satiri,
                                         std::string_view belge) const;

 private:
  AcikAnahtar acik_{};
  std::array<std::uint8_t, 64> gizli_{};
};

// Standard padded Base64.
[[nodiscard]] std::string base64_yaz(std::span<const std::uint8_t> baytlar);

// "v2.<kimlik>.<Base64 of imza>" followed by `satir_sonu`.
[[nodiscard]] std::string imza_dosyasi_yaz(std::string_view kimlik,
                                           std::span<const std::uint8_t> imza,
                                           std::string_view satir_sonu = "\n");

}  // namespace dogrula::deneme
