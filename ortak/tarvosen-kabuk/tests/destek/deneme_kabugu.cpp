#include "destek/deneme_kabugu.hpp"

#include <gtest/gtest.h>

#include "destek/imzali_yayin.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace destek {
namespace {

std::shared_ptr<Indirici> motor() {
  auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
  EXPECT_TRUE(m.has_value());
  return m ? *m : nullptr;
}

}  // namespace

std::shared_ptr<kabuk::Kabuk> deneme_kabugu(std::shared_ptr<SahteSistem> sistem,
                                            std::shared_ptr<SahteKopru> kopru) {
  auto y = kabuk::yapilandirma_olustur(dogrula::deneme::test_anahtarligi(), "1.0.4",
                                       {"https://tarvosen.test/", "https://resources.oyun.test/"});
  auto k =
      kabuk::kabuk_olustur(std::move(sistem), std::move(kopru), std::move(y), motor(), motor());
  k->unix_saat = [] { return std::uint64_t{0}; };
  k->yayin_adimi =
      [](const akis::KokBaglami&) -> std::expected<yayin::YayinSonucu, CekirdekHatasi> {
    return std::unexpected(CekirdekHatasi::Ag{"deneme: ağ yok"});
  };
  return k;
}

std::shared_ptr<const kabuk::GecerliYayin> hazir_yayin(std::uint64_t build) {
  kabuk::GecerliYayin::Hazir hazir;
  hazir.bilgi.son.build = build;
  hazir.bilgi.manifest = dogrula::deneme::ornek_manifest_kaydi(build);
  return std::make_shared<const kabuk::GecerliYayin>(kabuk::GecerliYayin{std::move(hazir)});
}

}  // namespace destek
