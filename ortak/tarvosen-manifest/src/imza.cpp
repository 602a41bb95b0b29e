/*
 * Checks Ed25519 signatures on documents against a ring of public keys. Keys arrive as Base64
 * text, are decoded, must be valid curve points outside the small-order set, and then enter an
 * Anahtarlik; the built-in keys take the same path. imza_dogrula splits a signature file into
 * format tag, key identifier and signature, finds the key by its identifier, and verifies the
 * signature over a context line followed by the document. OpenSSL's big numbers serve the point
 * check while the ring is built; libsodium does the Base64 decoding and the signature check.
 */
#include "tarvosen/manifest/imza.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <openssl/bn.h>
#include <sodium.h>

#include "tarvosen/manifest/sonuc.hpp"

#if !defined(TARVOSEN_ANAHTAR_1_KIMLIGI) || !defined(TARVOSEN_ANAHTAR_2_KIMLIGI)
#error "the built-in release keys come from the build settings (cmake/anahtarlar.cmake)"
#endif

namespace dogrula {
namespace {

constexpr std::string_view kBicimEtiketi = "v2";
constexpr std::size_t kImzaMetniUzunlugu = 88;  // Base64 characters of 64 bytes

constexpr std::string_view kAnahtarAlani = "açık anahtar";
constexpr std::string_view kKimlikAlani = "anahtar kimliği";

// Encodings of the eight points of order 1, 2, 4 and 8 (each point has exactly one
// encoding once y < p and "x = 0 with the sign bit set" are refused).
constexpr std::array<AcikAnahtar, 8> kKucukMertebeliNoktalar = {{
    // identity (order 1)
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    // (0, -1), order 2
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    // (+-sqrt(-1), 0), order 4
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
    // order 8, both signs of x for each of the two y values
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x85},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0xfa},
}};

// parcalari_birlestir joins the pieces in array order, so the order is part of the key.
constexpr std::array<std::string_view, 4> kAnahtar1Parcalari = {
    TARVOSEN_ANAHTAR_1_P0, TARVOSEN_ANAHTAR_1_P1, TARVOSEN_ANAHTAR_1_P2, TARVOSEN_ANAHTAR_1_P3};
constexpr std::array<std::string_view, 4> kAnahtar2Parcalari = {
    TARVOSEN_ANAHTAR_2_P0, TARVOSEN_ANAHTAR_2_P1, TARVOSEN_ANAHTAR_2_P2, TARVOSEN_ANAHTAR_2_P3};

// The permitted characters exclude the dot, which separates the fields of a signature file.
bool kimlik_gecerli(std::string_view kimlik) {
  return !kimlik.empty() && kimlik.size() <= kAzamiAnahtarKimligi &&
         std::all_of(kimlik.begin(), kimlik.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Standard Base64 with the padding required and the unused bits zero; nothing is
// skipped and nothing may follow (a non-null end pointer would let trailing junk in).
std::optional<std::vector<std::uint8_t>> base64_coz(std::string_view metin) {
  // Four characters give at most three bytes; the extra three keep the buffer non-empty for short
  // texts. An 88-character signature gets 69 bytes of room and is cut to 64 below.
  std::vector<std::uint8_t> cikti(metin.size() / 4 * 3 + 3);
  std::size_t uzunluk = 0;
  if (sodium_base642bin(cikti.data(), cikti.size(), metin.data(), metin.size(), nullptr, &uzunluk,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  cikti.resize(uzunluk);
  return cikti;
}

// --- Point decompression over GF(2^255 - 19) with OpenSSL's big numbers. ---

struct BnSil {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
// With these two deleters, the early returns in nokta_coz release their numbers and context too.
struct BnBaglamSil {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnSil>;

// Big-number work fails only when memory runs out, which ends the process.
void bn_sart(int sonuc) {
  if (sonuc != 1) {
    std::abort();
  }
}

// Ends the process instead of returning null, so callers use the result without a test.
Bn bn_yeni() {
  Bn b(BN_new());
  if (!b) {
    std::abort();
  }
  return b;
}

Bn bn_sayi(unsigned long deger) {
  Bn b = bn_yeni();
  bn_sart(BN_set_word(b.get(), deger));
  return b;
}

// Writes the number as 32 little-endian bytes padded with zeros: 1 becomes 0x01 followed by 31
// zero bytes. This is the byte order of the key encoding.
std::array<std::uint8_t, 32> bn_baytlari(const BIGNUM* b) {
  std::array<std::uint8_t, 32> baytlar{};
  if (BN_bn2lebinpad(b, baytlar.data(), static_cast<int>(baytlar.size())) < 0) {
    std::abort();
  }
  return baytlar;
}

// Decodes a compressed point: y is the low 255 bits, the top bit is the sign (the
// low bit) of x. Refuses y >= p, a y with no x on the curve, and x = 0 with the sign
// bit set, so every accepted point has exactly this one encoding.
std::optional<EgriNoktasi> nokta_coz(const AcikAnahtar& kodlama) {
  std::unique_ptr<BN_CTX, BnBaglamSil> ctx(BN_CTX_new());
  if (!ctx) {
    std::abort();
  }
  BN_CTX* c = ctx.get();

  Bn p = bn_sayi(0);
  // p = 2^255 - 19, made by setting bit 255 of zero and subtracting 19.
  bn_sart(BN_set_bit(p.get(), 255));
  bn_sart(BN_sub_word(p.get(), 19));
  const Bn bir = bn_sayi(1);

  // d = -121665 / 121666
  Bn d = bn_yeni();
  {
    // p is prime and does not divide 121666, so the inverse exists. Passing null makes OpenSSL
    // allocate the result, which `ters` then owns.
    Bn ters(BN_mod_inverse(nullptr, bn_sayi(121666).get(), p.get(), c));
    if (!ters) {
      std::abort();
    }
    bn_sart(BN_mod_mul(d.get(), bn_sayi(121665).get(), ters.get(), p.get(), c));
    bn_sart(BN_mod_sub(d.get(), bn_sayi(0).get(), d.get(), p.get(), c));
  }

  AcikAnahtar y_baytlari = kodlama;
  // The sign has to be taken off before y is read; left in, it would add 2^255 to y and the range
  // test would refuse the key.
  const bool isaret = (y_baytlari[31] & 0x80) != 0;
  y_baytlari[31] &= 0x7f;
  Bn y(BN_lebin2bn(y_baytlari.data(), static_cast<int>(y_baytlari.size()), nullptr));
  if (!y) {
    std::abort();
  }
  // Without this test y = p would be a second encoding of y = 0, and the byte comparisons of keys
  // elsewhere rely on there being one.
  if (BN_cmp(y.get(), p.get()) >= 0) {
    return std::nullopt;
  }

  // x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1.
  Bn y2 = bn_yeni(), u = bn_yeni(), v = bn_yeni();
  // The modular calls leave results between 0 and p - 1, so the plain comparisons further down are
  // comparisons modulo p.
  bn_sart(BN_mod_sqr(y2.get(), y.get(), p.get(), c));
  bn_sart(BN_mod_sub(u.get(), y2.get(), bir.get(), p.get(), c));
  bn_sart(BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), c));
  bn_sart(BN_mod_add(v.get(), v.get(), bir.get(), p.get(), c));

  // Candidate root x = u v^3 (u v^7)^((p - 5) / 8).
  Bn v3 = bn_yeni(), v7 = bn_yeni(), us = bn_yeni(), x = bn_yeni();
  bn_sart(BN_mod_sqr(v3.get(), v.get(), p.get(), c));
  bn_sart(BN_mod_mul(v3.get(), v3.get(), v.get(), p.get(), c));
  bn_sart(BN_mod_sqr(v7.get(), v3.get(), p.get(), c));
  bn_sart(BN_mod_mul(v7.get(), v7.get(), v.get(), p.get(), c));
  // A copy, because p is still needed as the modulus.
  Bn e(BN_dup(p.get()));
  if (!e) {
    std::abort();
  }
  bn_sart(BN_sub_word(e.get(), 5));
  // The shift divides by 8 without remainder, since p leaves 5 when divided by 8.
  bn_sart(BN_rshift(e.get(), e.get(), 3));
  bn_sart(BN_mod_mul(us.get(), u.get(), v7.get(), p.get(), c));
  bn_sart(BN_mod_exp(us.get(), us.get(), e.get(), p.get(), c));
  bn_sart(BN_mod_mul(x.get(), u.get(), v3.get(), p.get(), c));
  bn_sart(BN_mod_mul(x.get(), x.get(), us.get(), p.get(), c));

  // v x^2 = u: x is a root; v x^2 = -u: x * sqrt(-1) is; otherwise there is none.
  Bn vx2 = bn_yeni(), toplam = bn_yeni();
  bn_sart(BN_mod_sqr(vx2.get(), x.get(), p.get(), c));
  bn_sart(BN_mod_mul(vx2.get(), vx2.get(), v.get(), p.get(), c));
  // A sum of zero modulo p is the test for v x^2 = -u.
  bn_sart(BN_mod_add(toplam.get(), vx2.get(), u.get(), p.get(), c));
  if (BN_cmp(vx2.get(), u.get()) != 0) {
    if (!BN_is_zero(toplam.get())) {
      return std::nullopt;
    }
    // sqrt(-1) = 2^((p - 1) / 4)
    Bn kok = bn_yeni(), ust(BN_dup(p.get()));
    if (!ust) {
      std::abort();
    }
    bn_sart(BN_sub_word(ust.get(), 1));
    // p - 1 is a multiple of 4, so this division is exact as well.
    bn_sart(BN_rshift(ust.get(), ust.get(), 2));
    bn_sart(BN_mod_exp(kok.get(), bn_sayi(2).get(), ust.get(), p.get(), c));
    bn_sart(BN_mod_mul(x.get(), x.get(), kok.get(), p.get(), c));
  }

  // This has to come before the sign is adjusted: with x = 0 and the sign bit set, the subtraction
  // below would give x = p, which is outside the field's range.
  if (BN_is_zero(x.get()) && isaret) {
    return std::nullopt;
  }
  // p is odd, so x and p - x differ in their low bit and exactly one of them fits the sign.
  if ((BN_is_odd(x.get()) != 0) != isaret) {
    bn_sart(BN_sub(x.get(), p.get(), x.get()));
  }
  return EgriNoktasi{bn_baytlari(x.get()), bn_baytlari(y.get())};
}

// A plain byte comparison is enough because nokta_coz has already refused alternative encodings;
// call it after that check.
bool kucuk_mertebeli_mi(const AcikAnahtar& kodlama) {
  return std::find(kKucukMertebeliNoktalar.begin(), kKucukMertebeliNoktalar.end(), kodlama) !=
         kKucukMertebeliNoktalar.end();
}

std::unexpected<DogrulamaHatasi> bicim_hatasi() {
  return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::ImzaBicimiGecersiz{}));
}

std::unexpected<DogrulamaHatasi> kural_disi(std::string_view alan, std::string_view ileti) {
  return std::unexpected(DogrulamaHatasi::kural_disi(alan, ileti));
}

bool sodium_hazir() {
  // The set-up runs once, at the first call, and its outcome is kept: after a failure signature
  // checks keep failing.
  static const bool hazir = sodium_init() >= 0;
  return hazir;
}

std::string parcalari_birlestir(std::span<const std::string_view> parcalar) {
  std::string metin;
  for (const auto parca : parcalar) {
    metin.append(parca);
  }
  return metin;
}

}  // namespace

// Returns null for an unknown identifier. The pointer leads into the ring's own storage and holds
// while the ring lives unchanged.
const Anahtarlik::Girdi* Anahtarlik::bul(std::string_view kimlik) const {
  const auto bulunan = std::find_if(girdiler_.begin(), girdiler_.end(),
                                    [&](const Girdi& g) { return g.kimlik == kimlik; });
  return bulunan == girdiler_.end() ? nullptr : &*bulunan;
}

// Builds the whole ring or nothing: the first bad entry ends the work with an error, and entries
// accepted before it are dropped.
std::expected<Anahtarlik, DogrulamaHatasi> anahtarlik_kur(
    std::span<const AnahtarBaytlari> girdiler) {
  Anahtarlik anahtarlik;
  for (const auto& girdi : girdiler) {
    if (!kimlik_gecerli(girdi.kimlik)) {
      return kural_disi(kKimlikAlani, "biçim ^[a-z0-9]{1,8}$ olmalı");
    }
    const auto nokta = nokta_coz(girdi.anahtar);
    if (!nokta) {
      return kural_disi(kAnahtarAlani, "geçersiz nokta");
    }
    if (kucuk_mertebeli_mi(girdi.anahtar)) {
      return kural_disi(kAnahtarAlani, "zayıf anahtar");
    }
    const bool yineleniyor =
        std::any_of(anahtarlik.girdiler_.begin(), anahtarlik.girdiler_.end(),
                    [&](const Anahtarlik::Girdi& onceki) {
                      // Identifiers must differ because `bul` returns the first match. The same
                      // key under two identifiers is refused too, so two entries mean two distinct
                      // keys.
                      return onceki.kimlik == girdi.kimlik || onceki.anahtar == girdi.anahtar;
                    });
    if (yineleniyor) {
      return kural_disi(kAnahtarAlani, "kimlik ya da anahtar yineleniyor");
    }
    anahtarlik.girdiler_.push_back({std::string(girdi.kimlik), girdi.anahtar, *nokta});
  }
  // An empty ring could not verify a single signature, so it is refused when it is built.
  if (anahtarlik.girdiler_.empty()) {
    return kural_disi(kAnahtarAlani, "en az bir anahtar gerekli");
  }
  return anahtarlik;
}

std::expected<Anahtarlik, DogrulamaHatasi> anahtarlik_yukle(
    std::span<const AnahtarMetni> girdiler) {
  std::vector<AnahtarBaytlari> cozulen;
  cozulen.reserve(girdiler.size());
  for (const auto& girdi : girdiler) {
    const auto baytlar = base64_coz(girdi.anahtar);
    // The length is tested before the copy into a fixed 32-byte array, which a longer text would
    // overrun. 32 bytes take 44 Base64 characters.
    if (!baytlar || baytlar->size() != kAcikAnahtarBoyutu) {
      return kural_disi(kAnahtarAlani, "32 baytlık base64 olmalı");
    }
    AnahtarBaytlari b{girdi.kimlik, {}};
    std::copy(baytlar->begin(), baytlar->end(), b.anahtar.begin());
    cozulen.push_back(b);
  }
  return anahtarlik_kur(cozulen);
}

std::expected<ImzaDosyasi, DogrulamaHatasi> imza_dosyasi_ayristir(std::string_view metin) {
  if (metin.size() > kAzamiImzaDosyasiBoyutu) {
    return bicim_hatasi();
  }
  // One line ending is tolerated. A second one stays in the signature text and makes its length
  // wrong.
  if (metin.ends_with("\r\n")) {
    metin.remove_suffix(2);
  } else if (metin.ends_with('\n')) {
    metin.remove_suffix(1);
  }
  const auto birinci = metin.find('.');
  if (birinci == std::string_view::npos) {
    return bicim_hatasi();
  }
  // Exactly two dots are required. In "v2.ab." and a signature they are at 2 and 5, so the
  // identifier starts at 3 and is 5 - 2 - 1 = 2 characters long.
  const auto ikinci = metin.find('.', birinci + 1);
  if (ikinci == std::string_view::npos || metin.find('.', ikinci + 1) != std::string_view::npos) {
    return bicim_hatasi();
  }
  const auto etiket = metin.substr(0, birinci);
  const auto kimlik = metin.substr(birinci + 1, ikinci - birinci - 1);
  const auto imza_metni = metin.substr(ikinci + 1);
  if (etiket != kBicimEtiketi || !kimlik_gecerli(kimlik) ||
      imza_metni.size() != kImzaMetniUzunlugu) {
    return bicim_hatasi();
  }
  const auto baytlar = base64_coz(imza_metni);
  // The text length alone does not settle this: 88 characters decode to 64, 65 or 66 bytes,
  // depending on whether two, one or no padding characters end them.
  if (!baytlar || baytlar->size() != kImzaBoyutu) {
    return bicim_hatasi();
  }
  ImzaDosyasi dosya{kimlik, {}};
  std::copy(baytlar->begin(), baytlar->end(), dosya.imza.begin());
  return dosya;
}

// Returns the identifier of the key that verified the document. It is a view, so copy it if it
// must outlive the signature file's text.
std::expected<std::string_view, DogrulamaHatasi> imza_dogrula(std::string_view baglam_satiri,
                                                              std::span<const std::uint8_t> belge,
                                                              std::string_view imza_dosyasi,
                                                              const Anahtarlik& anahtarlik) {
  const auto dosya = TRY(imza_dosyasi_ayristir(imza_dosyasi));
  const auto* girdi = anahtarlik.bul(dosya.anahtar_kimligi);
  // An unknown key gets its own error, apart from a signature that fails under a known key.
  if (girdi == nullptr) {
    return std::unexpected(
        DogrulamaHatasi(DogrulamaHatasi::BilinmeyenAnahtar{std::string(dosya.anahtar_kimligi)}));
  }
  // Ed25519 hashes the message twice, so it has to be whole in memory.
  std::vector<std::uint8_t> ileti;
  ileti.reserve(baglam_satiri.size() + belge.size());
  // The context line goes in front of the document, so a signature made under one context line
  // does not verify under a different one. Signer and verifier must use the same bytes in the same
  // order.
  ileti.insert(ileti.end(), baglam_satiri.begin(), baglam_satiri.end());
  ileti.insert(ileti.end(), belge.begin(), belge.end());
  // libsodium's check is the strict one: canonical S, small-order R and A refused,
  // R compared in its encoded form, no cofactor.
  if (!sodium_hazir() || crypto_sign_verify_detached(dosya.imza.data(), ileti.data(), ileti.size(),
                                                     girdi->anahtar.data()) != 0) {
    return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::ImzaGecersiz{}));
  }
  return dosya.anahtar_kimligi;
}

std::expected<std::string_view, DogrulamaHatasi> imza_dogrula(std::string_view baglam_satiri,
                                                              std::string_view belge,
                                                              std::string_view imza_dosyasi,
                                                              const Anahtarlik& anahtarlik) {
  const auto* baslangic = reinterpret_cast<const std::uint8_t*>(belge.data());
  return imza_dogrula(baglam_satiri, std::span<const std::uint8_t>(baslangic, belge.size()),
                      imza_dosyasi, anahtarlik);
}

std::array<GomuluAnahtar, 2> gomulu_anahtarlar() {
  return {{
      {TARVOSEN_ANAHTAR_1_KIMLIGI, parcalari_birlestir(kAnahtar1Parcalari)},
      {TARVOSEN_ANAHTAR_2_KIMLIGI, parcalari_birlestir(kAnahtar2Parcalari)},
  }};
}

// The built-in keys pass the same checks as others, so a malformed key from the build settings
// shows up as an error here and not later as a failed signature.
std::expected<Anahtarlik, DogrulamaHatasi> gomulu_anahtarlik() {
  const auto anahtarlar = gomulu_anahtarlar();
  const std::array<AnahtarMetni, 2> metinler = {{
      {anahtarlar[0].kimlik, anahtarlar[0].anahtar},
      {anahtarlar[1].kimlik, anahtarlar[1].anahtar},
  }};
  return anahtarlik_yukle(metinler);
}

}  // namespace dogrula
