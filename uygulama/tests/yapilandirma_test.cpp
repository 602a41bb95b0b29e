/*
 * Checks the configuration built into the program and the JSON text that can override parts of it.
 * yapilandirma_oku returns either a configuration that keeps the product values the text leaves
 * out, or an error naming the place of the fault.
 */
#include "tarvosen/uygulama/yapilandirma.hpp"

#include <gtest/gtest.h>

namespace tarvosen::main {
namespace {

TEST(Yapilandirma, ProductValuesComeFromTheBuild) {
  const auto y = urun_yapilandirmasi();
  EXPECT_EQ(y.anahtarlar[0].kimlik, "m1");
  EXPECT_EQ(y.anahtarlar[1].kimlik, "y1");
  // Compares only the key's length, so a build may carry another key of the same size.
  EXPECT_EQ(y.anahtarlar[0].anahtar.size(), 44u);
  EXPECT_EQ(y.adresler.site, kabuk::varsayilan_adresler().site);
  EXPECT_EQ(y.adresler.varlik, kabuk::varsayilan_adresler().varlik);
  EXPECT_EQ(y.on_plan, MotorAyari{});
  EXPECT_EQ(y.arka_plan, MotorAyari{});
  EXPECT_FALSE(y.temizlik_sorunlari.has_value());
}

TEST(Yapilandirma, ATestFileReplacesWhatItNames) {
  // izinler is merged member by member, so leaving out modrinth keeps its default, while both
  // entries of anahtarlar are given together.
  const auto y = yapilandirma_oku(R"({
    "anahtarlar": [{"kimlik": "t1", "anahtar": "A"}, {"kimlik": "t2", "anahtar": "B"}],
    "izinler": {"yapimci": "yayin.test", "oyunVerileri": ["a.test", "b.test"]},
    "siteAdresi": "https://yayin.test/",
    "onPlan": {"ca": "PEM", "yonlendirmeler": ["yayin.test:443:127.0.0.1:4443"]},
    "arkaPlan": {"kullaniciAjani": "x"},
    "temizlikSorunlari": ["bir", "iki"]
  })");
  ASSERT_TRUE(y.has_value()) << y.error();
  EXPECT_EQ(y->anahtarlar[1].kimlik, "t2");
  EXPECT_EQ(y->anahtarlar[1].anahtar, "B");
  EXPECT_EQ(y->izinler.yapimci, "yayin.test");
  EXPECT_EQ(y->izinler.oyun_verileri[1], "b.test");
  EXPECT_EQ(y->izinler.modrinth, dogrula::varsayilan_adres_izinleri().modrinth);  // kept
  EXPECT_EQ(y->adresler.site, "https://yayin.test/");
  EXPECT_EQ(y->adresler.varlik, urun_yapilandirmasi().adresler.varlik);
  EXPECT_EQ(y->on_plan.ek_guvenilen_ca, "PEM");
  EXPECT_EQ(y->on_plan.baglanti_yonlendirmeleri,
            std::vector<std::string>{"yayin.test:443:127.0.0.1:4443"});
  EXPECT_EQ(y->arka_plan.kullanici_ajani, "x");
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(y->temizlik_sorunlari, (std::vector<std::string>{"bir", "iki"}));
}

TEST(Yapilandirma, RefusedFiles) {
  // Member names are case-sensitive and unknown ones are refused, so a misspelling is not silently
  // ignored. Messages carry the path with zero-based indexes: the number 2 in ["a", 2] is reported
  // at onPlan.yonlendirmeler[1].
  const std::pair<std::string_view, std::string_view> durumlar[] = {
      {"{", "yapılandırma: geçerli JSON değil"},
      {"[]", "yapılandırma: bir nesne olmalı"},
      {R"({"siteadresi": "x"})", "yapılandırma: bilinmeyen üye \"siteadresi\""},
      {R"({"siteAdresi": 1})", "siteAdresi: metin olmalı"},
      {R"({"anahtarlar": [{"kimlik": "a", "anahtar": "b"}]})", "anahtarlar: iki öğeli dizi olmalı"},
      {R"({"anahtarlar": [{"kimlik": "a"}, {"kimlik": "b", "anahtar": "c"}]})",
       "anahtarlar[0].anahtar: metin olmalı"},
      {R"({"izinler": {"oyunVerileri": ["a"]}})", "izinler.oyunVerileri: 2 öğe olmalı"},
      {R"({"onPlan": {"yonlendirmeler": ["a", 2]}})", "onPlan.yonlendirmeler[1]: metin olmalı"},
      {R"({"arkaPlan": {"ajan": "x"}})", "arkaPlan: bilinmeyen üye \"ajan\""},
  };
  for (const auto& [metin, beklenen] : durumlar) {
    SCOPED_TRACE(metin);
    const auto y = yapilandirma_oku(metin);
    // Stops on an accepted text, since error() may only be read when there is no value.
    ASSERT_FALSE(y.has_value());
    EXPECT_EQ(y.error(), beklenen);
  }
}

}  // namespace
}  // namespace tarvosen::main
