#include "tarvosen/cekirdek/setler.hpp"

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/yazma_sayaci.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using setler::Set;

dogrula::Manifest ornek_manifest() {
  dogrula::Manifest m;
  auto& s = m.ayarSetleri;
  s.veriSurumu = 3955;
  s.maks = {.options = {{"graphicsPreset", "custom"},
                        {"renderDistance", 16},
                        {"entityDistanceScaling", 1.0}},
            .sodiumExtra = {{"detail_settings.sky", true}}};
  s.dusuk = {};
  s.orta = {.options = {{"graphicsPreset", "custom"}, {"renderDistance", 8}},
            .sodiumExtra = {{"detail_settings.sky", false}, {"animation_settings.water", false}}};
  s.yuksek = {.options = {{"graphicsPreset", "custom"}, {"renderDistance", 12}, {"ao", true}},
              .sodiumExtra = {{"detail_settings.sky", true}}};
  m.yonetilenAyarlar.entityCullingBeyazListe = {"minecraft:armor_stand"};
  m.server = {.ad = "Tarvosen",
              .adres = "oyun.tarvosen.test",
              .port = 25565,
              .eskiAdresler = {},
              .acilis = "2026-06-01T18:00:00Z"};
  return m;
}

class Setler : public testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path oyun(std::string_view goreli) const { return kok() / "oyun" / goreli; }
  std::string oku(std::string_view goreli) const { return destek::dosya_oku(oyun(goreli)); }

  destek::GeciciKlasor klasor_;
};

TEST(SetMetni, ThreeLevelsAndNothingElse) {
  EXPECT_EQ(setler::set_metni(Set::Dusuk), "dusuk");
  EXPECT_EQ(setler::set_metni(Set::Orta), "orta");
  EXPECT_EQ(setler::set_metni(Set::Yuksek), "yuksek");
  for (const Set set : {Set::Dusuk, Set::Orta, Set::Yuksek}) {
    EXPECT_EQ(setler::set_ayristir(setler::set_metni(set)), set);
  }
  for (const std::string_view metin : {"maks", "Orta", "", "orta "}) {
    EXPECT_EQ(setler::set_ayristir(metin), std::nullopt) << metin;
  }
  const auto m = ornek_manifest();
  EXPECT_EQ(&setler::gecerli_on_ayar(m.ayarSetleri, Set::Orta, false), &m.ayarSetleri.orta);
  EXPECT_EQ(&setler::gecerli_on_ayar(m.ayarSetleri, Set::Dusuk, true), &m.ayarSetleri.maks);
}

TEST(OnAyarlariDenetle, TheFirstRefusalInPresetOrderIsAManifestError) {
  auto m = ornek_manifest();
  EXPECT_TRUE(setler::on_ayarlari_denetle(m.ayarSetleri));

  m.ayarSetleri.yuksek.options.erase("graphicsPreset");
  m.ayarSetleri.dusuk.sodiumExtra["extra_settings.show_fps"] = true;
  EXPECT_EQ(setler::on_ayarlari_denetle(m.ayarSetleri).error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{
                "`extra_settings.show_fps` Sodium Extra beyaz listesinde değil"}));

  m.ayarSetleri.maks.sodiumExtra["detail_settings.sky"] = 1;
  EXPECT_EQ(setler::on_ayarlari_denetle(m.ayarSetleri).error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{
                "`detail_settings.sky` Sodium Extra değeri true ya da false olmalı"}));
}

TEST_F(Setler, CompanionFileBytes) {
  const std::string setler_metni =
      R"("setler":{"dusuk":{},"maks":{"entityDistanceScaling":1.0,"graphicsPreset":"custom",)"
      R"("renderDistance":16},"orta":{"graphicsPreset":"custom","renderDistance":8},)"
      R"("yuksek":{"ao":true,"graphicsPreset":"custom","renderDistance":12}})";
  struct Durum {
    std::string ad;
    std::optional<std::string> adres;
    std::uint16_t port;
    std::optional<std::string> acilis;
    Set set;
    bool maks;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar{
      {"no address", std::nullopt, 25565, "2026-06-01T18:00:00Z", Set::Orta, false,
       R"({"maks":false,"secili":"orta","sema":2,)" + setler_metni + "}"},
      {"default port, opening time", "oyun.tarvosen.test", 25565, "2026-06-01T18:00:00Z",
       Set::Yuksek, true,
       R"({"maks":true,"secili":"yuksek","sema":2,)" + setler_metni +
           R"(,"sunucu":{"acilis":"2026-06-01T18:00:00Z","adres":"oyun.tarvosen.test"}})"},
      {"other port, no opening time", "oyun.tarvosen.test", 25570, std::nullopt, Set::Dusuk, false,
       R"({"maks":false,"secili":"dusuk","sema":2,)" + setler_metni +
           R"(,"sunucu":{"adres":"oyun.tarvosen.test:25570"}})"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto m = ornek_manifest();
    m.server.adres = d.adres;
    m.server.port = d.port;
    m.server.acilis = d.acilis;
    ASSERT_TRUE(setler::ayar_json_yaz(kok(), m, d.set, d.maks));
    EXPECT_EQ(oku(setler::kAyarJsonDosyasi), d.beklenen);
  }
}

TEST_F(Setler, CompanionFileIsWrittenOnlyWhenItsBytesChange) {
  const auto m = ornek_manifest();
  {
    destek::YazmaSayaci sayac;
    ASSERT_TRUE(setler::ayar_json_yaz(kok(), m, Set::Orta, false));
    ASSERT_TRUE(setler::ayar_json_yaz(kok(), m, Set::Orta, false));
    EXPECT_EQ(sayac.sayi(), 1);
    ASSERT_TRUE(setler::ayar_json_yaz(kok(), m, Set::Orta, true));
    EXPECT_EQ(sayac.sayi(), 2);
  }
  const std::string yazilan = oku(setler::kAyarJsonDosyasi);

  // A foreign or over-large file is no error: it is replaced.
  for (const std::string& eski :
       {std::string("bozuk"), std::string(setler::kAzamiAyarDosyasiBoyutu + 1, '{')}) {
    destek::dosya_yaz(oyun(setler::kAyarJsonDosyasi), eski);
    ASSERT_TRUE(setler::ayar_json_yaz(kok(), m, Set::Orta, true));
    EXPECT_EQ(oku(setler::kAyarJsonDosyasi), yazilan);
  }
}

TEST_F(Setler, CompanionFileRefusesBadPresetsAndLinksBeforeWriting) {
  auto m = ornek_manifest();
  m.ayarSetleri.orta.options["renderDistance"] = 1;
  EXPECT_EQ(
      setler::ayar_json_yaz(kok(), m, Set::Dusuk, false).error(),
      CekirdekHatasi(CekirdekHatasi::Manifest{"`renderDistance` 2–16 arasında tamsayı olmalı"}));
  EXPECT_FALSE(fs::exists(kok()));

  fs::create_directories(oyun("config/baska"));
  fs::create_directory_symlink(oyun("config/baska"), oyun("config/tarvosen"));
  EXPECT_EQ(setler::ayar_json_yaz(kok(), ornek_manifest(), Set::Dusuk, false).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun("config/tarvosen")}));
  EXPECT_TRUE(fs::is_empty(oyun("config/baska")));

  fs::remove(oyun("config/tarvosen"));
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  destek::dosya_yaz(oyun(setler::kAyarJsonDosyasi), "{}");
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::Ac ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(setler::ayar_json_yaz(kok(), ornek_manifest(), Set::Dusuk, false).error(),
            hata::dosya_hatasi(oyun(setler::kAyarJsonDosyasi), hata));
}

}  // namespace
