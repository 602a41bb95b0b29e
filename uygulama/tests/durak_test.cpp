/*
 * Checks how durak_kur builds the shell from a configuration: the keys are judged first, then the
 * foreground engine is built, then the background one, and the first failure becomes the text held
 * in sonuc. KayitliKurucu stands in for the engine builder where a test needs to see or break
 * those calls; the other tests use the default builder. durak_reddi turns a stored failure into
 * the envelope for a command, and gives nothing when the build succeeded.
 */
#include "tarvosen/uygulama/durak.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "destek/sahte_sistem.hpp"

namespace tarvosen::main {
namespace {

// An OS interface with no local data folder: the shell's first load finds no game
// root and keeps its folder-choice text, which is all these tests need of it.
std::shared_ptr<win::Sistem> sistem() {
  // One shared instance for all tests, so that comparing kb.sistem with sistem() compares the same
  // pointer.
  static const auto s = std::make_shared<destek::SahteSistem>();
  return s;
}

// Builds real engines (they start no transfer) and records what it was asked for;
// fails the call whose number is given.
struct KayitliKurucu {
  std::vector<IndiriciAyarlari> istenen;
  // Weak pointers, so that recording an engine does not keep it alive; the release test depends on
  // this.
  std::vector<std::weak_ptr<Indirici>> kurulan;
  // Zero-based number of the call to fail: 0 is the foreground engine, 1 the background one. The
  // default -1 matches no call.
  int basarisiz = -1;

  // The returned function holds this object by pointer, so the KayitliKurucu must outlive each use
  // of it.
  MotorKurucu kurucu() {
    return [this](IndiriciAyarlari a, indirici::IndiriciOrtami o)
               -> std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> {
      const int no = static_cast<int>(istenen.size());
      // Recorded before the failure check, so a refused call is counted too: with basarisiz = 1,
      // istenen ends with two entries and kurulan with one.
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
  // Set for the background engine alone, so the checks below also show that the two engines'
  // settings are not mixed up.
  y.arka_plan.baglanti_yonlendirmeleri = {"a.test:443:127.0.0.1:1"};
  const auto durak = durak_kur(y, sistem(), nullptr, k.kurucu());
  ASSERT_TRUE(durak.sonuc.has_value()) << durak.sonuc.error();
  auto& kb = **durak.sonuc;
  ASSERT_EQ(k.istenen.size(), 2u);
  EXPECT_EQ(kb.on_indirici->ayarlar().deneme_sayisi, 6u);
  EXPECT_EQ(kb.arka_indirici->ayarlar().deneme_sayisi, 2u);
  EXPECT_EQ(kb.on_indirici->ayarlar().kullanici_ajani,
            fmt::format("Tarvosen-Launcher/1.0.4 ({})", indirici::kSiteAlanAdi));
  EXPECT_TRUE(kb.on_indirici->ortam().baglanti_yonlendirmeleri.empty());
  EXPECT_EQ(kb.arka_indirici->ortam().baglanti_yonlendirmeleri,
            std::vector<std::string>{"a.test:443:127.0.0.1:1"});
  const auto& yap = kb.yapilandirma;
  ASSERT_EQ(yap.anahtarlik.girdiler().size(), 2u);
  EXPECT_EQ(yap.anahtarlik.girdiler()[0].kimlik, "m1");
  EXPECT_EQ(yap.anahtarlik.girdiler()[1].kimlik, "y1");
  EXPECT_EQ(yap.surum, "1.0.4");
  EXPECT_EQ(yap.kanal, "canli");
  EXPECT_EQ(yap.site_adresi, y.adresler.site);
  EXPECT_EQ(yap.launcher_adresi, y.adresler.site + "dosyalar/launcher/");
  EXPECT_EQ(kb.sistem, sistem());
  // The first load ran: with no local data folder it found no root and said why.
  const auto veri = kabuk::veri_kilitle(kb);
  EXPECT_TRUE(veri->klasor_iletisi.has_value() || veri->kok_hatasi.has_value());
  EXPECT_EQ(veri->on_baglam, nullptr);
}

TEST(Durak, ARefusedKeyStopsBeforeAnyEngine) {
  KayitliKurucu k;
  auto y = urun_yapilandirmasi();
  // Only the key text changes and the id stays valid, so the refusal comes from the key itself.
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
    // durak is still in scope here, so an expired pointer shows that the failed result does not
    // hold on to the foreground engine. When call 0 fails the list is empty and there is nothing
    // to release.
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
  // A line break cannot stand in an HTTP header value. The default builder is used here, so the
  // refusal comes from the real client and only the start of its message is fixed.
  y.arka_plan.kullanici_ajani = "bozuk\najan";
  const auto durak = durak_kur(y, sistem(), nullptr);
  ASSERT_FALSE(durak.sonuc.has_value());
  EXPECT_TRUE(durak.sonuc.error().starts_with(
      "Ağ bileşeni başlatılamadı: ağ hatası: HTTP istemcisi kurulamadı: "))
      << durak.sonuc.error();
}

}  // namespace
}  // namespace tarvosen::main
