/*
 * Builds a shell over a fake system and bridge, and gives tests the helpers to bind an install
 * fixture to it, follow its background release check and make a ready release. The check helpers
 * look at two fields under the state lock: yayin_suruyor while a check runs, and yayin_hatasi,
 * where the failing default step leaves its message. They poll with the lock dropped between
 * looks.
 */
#include "destek/deneme_kabugu.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace destek {
namespace {

std::shared_ptr<Indirici> motor() {
  auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; a failed
  // build is recorded and null goes back.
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

std::shared_ptr<const akis::KokBaglami> fiksture_bagla(kabuk::Kabuk& kabuk,
                                                       const KurulumFiksturu& fikstur,
                                                       TestSunucusu& sunucu,
                                                       const std::filesystem::path& kok) {
  fikstur.sun(sunucu);
  auto b = std::make_shared<akis::KokBaglami>(fikstur.baglam(kok, test_motoru(sunucu)));
  // The system is put in before the context is stored in the shell, because from then on it is
  // shared as a pointer to const.
  b->sistem = kabuk.sistem;
  kabuk::veri_kilitle(kabuk)->on_baglam = b;
  return b;
}

bool yayin_kontrolu_bitene_kadar(kabuk::Kabuk& kabuk, std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  // The lock is a temporary of the loop condition, so it is already released when the body sleeps.
  // The flag is read before the deadline, so even a zero wait looks once.
  while (kabuk::veri_kilitle(kabuk)->yayin_suruyor) {
    if (std::chrono::steady_clock::now() >= son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool yayin_kontrolu_istendi(kabuk::Kabuk& kabuk) {
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < son) {
    {
      auto v = kabuk::veri_kilitle(kabuk);
      // A message alone is not enough: while a check still runs it could write again after the
      // reset. Clearing the message makes the next call wait for a new check.
      if (v->yayin_hatasi && !v->yayin_suruyor) {
        v->yayin_hatasi.reset();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool yayin_kontrolu_yok(kabuk::Kabuk& kabuk) {
  // The pause gives a check that was wrongly started time to show up in either field.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto v = kabuk::veri_kilitle(kabuk);
  return !v->yayin_hatasi && !v->yayin_suruyor;
}

std::shared_ptr<const kabuk::GecerliYayin> hazir_yayin(std::uint64_t build) {
  kabuk::GecerliYayin::Hazir hazir;
  hazir.bilgi.son.build = build;
  hazir.bilgi.manifest = dogrula::deneme::ornek_manifest_kaydi(build);
  return std::make_shared<const kabuk::GecerliYayin>(kabuk::GecerliYayin{std::move(hazir)});
}

}  // namespace destek
