/*
 * Builds a download engine on a test server and replaces its sleep with a hook that notes the
 * requested wait and returns at once. The hook and the Motor share one Kayit: the hook writes to
 * it under its mutex, and the getters read it under the same mutex. ozet_metni stands apart and
 * gives tests a digest to compare with.
 */
#include "destek/motor.hpp"

#include <array>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "indirici_istemci.hpp"

namespace destek {

struct Motor::Kayit {
  std::mutex m;
  std::vector<std::chrono::nanoseconds> beklemeler;
  int izinli = 0;
  // Weak, because the engine is built with the hook and the hook owns this record; a shared
  // pointer would close a cycle and keep the engine alive for good.
  std::weak_ptr<Indirici> motor;
};

indirici::RastgeleKaynak sabit_rastgele(std::uint64_t deger) {
  return [deger] { return deger; };
}

std::string ozet_metni(std::string_view veri, OzetTuru tur) {
  // The crypto library's digest, not the core's: an expected value must not come from
  // the code under test.
  std::array<unsigned char, EVP_MAX_MD_SIZE> ozet{};
  unsigned int uzunluk = 0;
  const EVP_MD* tur_md = tur == OzetTuru::Sha256 ? EVP_sha256() : EVP_sha1();
  // Sets uzunluk to the digest's real size: 32 bytes (64 digits) for SHA-256, 20 bytes (40 digits)
  // for SHA-1.
  EXPECT_EQ(EVP_Digest(veri.data(), veri.size(), ozet.data(), &uzunluk, tur_md, nullptr), 1);
  std::string metin;
  for (unsigned int i = 0; i < uzunluk; ++i) {
    metin += fmt::format("{:02x}", ozet[i]);
  }
  return metin;
}

Motor::Motor(const TestSunucusu& sunucu, IndiriciAyarlari ayarlar,
             indirici::RastgeleKaynak rastgele)
    : kayit_(std::make_shared<Kayit>()) {
  indirici::IndiriciOrtami ortam;
  ortam.izinler = test_adres_izinleri();
  ortam.rastgele = std::move(rastgele);
  // The hook holds its own share of the record, so it stays valid if a copy of the engine pointer
  // outlives this Motor.
  ortam.uyu = [kayit = kayit_](std::chrono::nanoseconds sure, std::stop_token durdur) {
    std::lock_guard k{kayit->m};
    kayit->beklemeler.push_back(sure);
    // Fails until the constructor has stored the engine and again once it is gone; such a wait is
    // recorded without a look at the permits.
    if (const auto e = kayit->motor.lock()) {
      const auto host = indirici::sunucu_izni_al(*e, kIzleneneHost);
      const auto& genel = indirici::genel_izinler(*e);
      // A permit is out when the free count differs from the capacity. A wait adds one at most,
      // even if both the engine's and the host's permits are out.
      if (genel->bos() != genel->kapasite() || host->bos() != host->kapasite()) {
        ++kayit->izinli;
      }
    }
    return !durdur.stop_requested();
  };
  auto motor = indirici::istemci_kur(std::move(ayarlar), sunucu.indirici_ortami(std::move(ortam)));
  EXPECT_TRUE(motor) << motor.error().ileti();
  // EXPECT_TRUE notes a failure but goes on, so the result is tested again before it is
  // dereferenced.
  if (motor) {
    indirici = *std::move(motor);
    kayit_->motor = indirici;
  }
}

std::vector<std::chrono::nanoseconds> Motor::beklemeler() const {
  std::lock_guard k{kayit_->m};
  return kayit_->beklemeler;
}

std::size_t Motor::bekleme_sayisi() const {
  std::lock_guard k{kayit_->m};
  return kayit_->beklemeler.size();
}

int Motor::izinle_beklenen() const {
  std::lock_guard k{kayit_->m};
  return kayit_->izinli;
}

}  // namespace destek
