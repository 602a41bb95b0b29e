#include "tarvosen/uygulama/durak.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "destek/sahte_sistem.hpp"

namespace tarvosen::main {
namespace {

std::shared_ptr<const win::Sistem> sistem() {
  static const auto s = std::make_shared<const destek::SahteSistem>();
  return s;
}

// Builds real engines (they start no transfer) and records what it was asked for;
// fails the call whose number is given.
struct KayitliKurucu {
  std::vector<IndiriciAyarlari> istenen;
  std::vector<std::weak_ptr<Indirici>> kurulan;
  int basarisiz = -1;

  MotorKurucu kurucu() {
    return [this](IndiriciAyarlari a, indirici::IndiriciOrtami o)
               -> std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> {
      const int no = static_cast<int>(istenen.size());
      istenen.push_back(a);
      if (no == basarisiz) {
        return std::unexpected(CekirdekHatasi::Ag{"HTTP istemcisi kurulamadı: deneme"});
      }
      auto m = indirici::istemci_kur(std::move(a), std::move(o));
      if (m) kurulan.push_back(*m);
      return m;
    };
  }
};

TEST(Durak, BuildsTheShellPartsWithSixAndTwoAttempts) {
  KayitliKurucu k;
  auto y = urun_yapilandirmasi();
  y.arka_plan.baglanti_yonlendirmeleri = {"a.test:443:127.0.0.1:1"};
  const auto durak = durak_kur(y, sistem(), nullptr, k.kurucu());
  ASSERT_TRUE(durak.sonuc.has_value()) << durak.sonuc.error();
  const auto& b = **durak.sonuc;
  ASSERT_EQ(k.istenen.size(), 2u);
  EXPECT_EQ(b.on_plan->ayarlar().deneme_sayisi, 6u);
  EXPECT_EQ(b.arka_plan->ayarlar().deneme_sayisi, 2u);
  EXPECT_EQ(b.on_plan->ayarlar().kullanici_ajani,
            fmt::format("Tarvosen-Launcher/1.0.4 ({})", indirici::kSiteAlanAdi));
  EXPECT_TRUE(b.on_plan->ortam().baglanti_yonlendirmeleri.empty());
  EXPECT_EQ(b.arka_plan->ortam().baglanti_yonlendirmeleri,
            std::vector<std::string>{"a.test:443:127.0.0.1:1"});
  ASSERT_EQ(b.anahtarlik.girdiler().size(), 2u);
  EXPECT_EQ(b.anahtarlik.girdiler()[0].kimlik, "m1");
  EXPECT_EQ(b.anahtarlik.girdiler()[1].kimlik, "y1");
  EXPECT_EQ(b.surum, "1.0.4");
  EXPECT_EQ(b.launcher_adresi, y.site_koku + "/dosyalar/launcher/");
  EXPECT_EQ(b.site_adresi, y.site_koku + "/");
  EXPECT_EQ(b.sistem, sistem());
}

TEST(Durak, ARefusedKeyStopsBeforeAnyEngine) {
  KayitliKurucu k;
  auto y = urun_yapilandirmasi();
  y.anahtarlar[1].anahtar = "AAAA";
  const auto durak = durak_kur(y, sistem(), nullptr, k.kurucu());
  ASSERT_FALSE(durak.sonuc.has_value());
  EXPECT_TRUE(durak.sonuc.error().starts_with("Gömülü imza anahtarları geçersiz: "))
      << durak.sonuc.error();
  EXPECT_TRUE(k.istenen.empty());

  y = urun_yapilandirmasi();
  y.anahtarlar[1].kimlik = y.anahtarlar[0].kimlik;  // a repeated id
  EXPECT_TRUE(durak_kur(y, sistem(), nullptr, k.kurucu())
                  .sonuc.error()
                  .starts_with("Gömülü imza anahtarları geçersiz: "));
}

TEST(Durak, AFailedEngineIsTheTextAndTheForegroundOneIsReleased) {
  for (const int basarisiz : {0, 1}) {
    SCOPED_TRACE(basarisiz);
    KayitliKurucu k;
    k.basarisiz = basarisiz;
    const auto durak = durak_kur(urun_yapilandirmasi(), sistem(), nullptr, k.kurucu());
    ASSERT_FALSE(durak.sonuc.has_value());
    EXPECT_EQ(durak.sonuc.error(),
              "Ağ bileşeni başlatılamadı: ağ hatası: HTTP istemcisi kurulamadı: deneme");
    EXPECT_EQ(k.istenen.size(), static_cast<std::size_t>(basarisiz + 1));
    for (const auto& m : k.kurulan) EXPECT_TRUE(m.expired());
  }
}

TEST(Durak, CommandsRejectWithTheFailureText) {
  EXPECT_EQ(durak_reddi(Durak{std::unexpected("Gömülü imza anahtarları geçersiz: x")}),
            R"({"ok":false,"hata":{"tur":"diger","ileti":"Gömülü imza anahtarları geçersiz: x"}})");
  EXPECT_EQ(durak_reddi(durak_kur(urun_yapilandirmasi(), sistem(), nullptr)), std::nullopt);
}

TEST(Durak, ARealClientFailureIsWorded) {
  auto y = urun_yapilandirmasi();
  y.arka_plan.kullanici_ajani = "bozuk\najan";
  const auto durak = durak_kur(y, sistem(), nullptr);
  ASSERT_FALSE(durak.sonuc.has_value());
  EXPECT_TRUE(durak.sonuc.error().starts_with(
      "Ağ bileşeni başlatılamadı: ağ hatası: HTTP istemcisi kurulamadı: "))
      << durak.sonuc.error();
}

}  // namespace
}  // namespace tarvosen::main
