#include "destek/motor.hpp"

#include <gtest/gtest.h>

#include "indirici_istemci.hpp"

namespace destek {

struct Motor::Kayit {
  std::mutex m;
  std::vector<std::chrono::nanoseconds> beklemeler;
  int izinli = 0;
  std::weak_ptr<Indirici> motor;
};

indirici::RastgeleKaynak sabit_rastgele(std::uint64_t deger) {
  return [deger] { return deger; };
}

std::string ozet_metni(std::string_view veri, OzetTuru tur) {
  auto h = ozet::hesaplayici_olustur(tur);
  ozet::ozet_guncelle(h, veri);
  return ozet::ozet_bitir(std::move(h));
}

Motor::Motor(const TestSunucusu& sunucu, IndiriciAyarlari ayarlar,
             indirici::RastgeleKaynak rastgele)
    : kayit_(std::make_shared<Kayit>()) {
  indirici::IndiriciOrtami ortam;
  ortam.izinler = test_adres_izinleri();
  ortam.rastgele = std::move(rastgele);
  ortam.uyu = [kayit = kayit_](std::chrono::nanoseconds sure, std::stop_token durdur) {
    std::lock_guard k{kayit->m};
    kayit->beklemeler.push_back(sure);
    if (const auto e = kayit->motor.lock()) {
      const auto host = indirici::sunucu_izni_al(*e, kIzleneneHost);
      const auto& genel = indirici::genel_izinler(*e);
      if (genel->bos() != genel->kapasite() || host->bos() != host->kapasite()) {
        ++kayit->izinli;
      }
    }
    return !durdur.stop_requested();
  };
  auto motor = indirici::istemci_kur(std::move(ayarlar), sunucu.indirici_ortami(std::move(ortam)));
  EXPECT_TRUE(motor) << motor.error().ileti();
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
