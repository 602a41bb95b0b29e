/*
 * Exercises the commands that add, select and remove player names and save preferences, comparing
 * the answer, the settings in memory and the settings file after each change. A test writes a
 * starting file, builds a shell that reads it, runs a command and then reads the file back from
 * disk. Refused commands must leave both copies as they were. The last two tests hold a write in
 * mid-air to check what happens when the root changes meanwhile and whether waiting changes keep
 * their order.
 */
#include "tarvosen/kabuk/profil_komutlari.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/yazma_mandali.hpp"
#include "destek/yazma_sayaci.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"

namespace {

namespace fs = std::filesystem;
using kabuk::Hata;
using kabuk::HataTuru;

// Shorthand for settings that differ from the defaults in the names and the selection alone, so
// whole objects can be compared.
ayarlar::Ayarlar adlarla(std::vector<std::string> adlar, std::optional<std::string> secili) {
  ayarlar::Ayarlar a;
  a.profiller = std::move(adlar);
  a.secili = std::move(secili);
  return a;
}

class AyarKomutlari : public ::testing::Test {
 protected:
  // Both folders of the fake system point into the scratch folder, which keeps the default root
  // and its settings file inside it.
  AyarKomutlari() {
    sistem_->yerel_veri = klasor_.yol();
    sistem_->kullanici = klasor_.yol();
  }

  // The shell on the default root, whose settings file holds `ayarlar` when given.
  std::shared_ptr<kabuk::Kabuk> kur(std::optional<ayarlar::Ayarlar> ayarlar = std::nullopt) {
    // The file has to be there before the shell is built, since the shell loads its settings then.
    // Without an argument a file from an earlier call stays and is read again.
    if (ayarlar) destek::dosya_yaz(dosya(), ayarlar::ayarlar_metni(*ayarlar));
    return destek::deneme_kabugu(sistem_, kopru_);
  }

  fs::path kok() const { return klasor_.yol() / "Tarvosen"; }
  fs::path dosya() const { return ayarlar::ayarlar_yolu(kok()); }
  // Reads from disk each time, so it shows what was really saved and not what the shell holds in
  // memory.
  ayarlar::Ayarlar dosyadaki() const { return ayarlar::ayarlar_oku(kok()).value().ayarlar; }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
};

TEST_F(AyarKomutlari, AnAddedNameIsSelectedWrittenAndAnswered) {
  auto kabuk = kur(adlarla({"Veli"}, "Veli"));
  auto cevap = kabuk::profil_ekle(*kabuk, "Ali_42");
  ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
  EXPECT_EQ(cevap->profiller, (std::vector<std::string>{"Veli", "Ali_42"}));
  EXPECT_EQ(cevap->secili, "Ali_42");
  EXPECT_EQ(dosyadaki(), adlarla({"Veli", "Ali_42"}, "Ali_42"));
  // Memory and disk must agree; a command that updated one of them would leave the shell showing
  // something it forgets at the next start.
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar, dosyadaki());
}

TEST_F(AyarKomutlari, RemovalHandsTheSelectionOn) {
  struct Durum {
    const char* ad;
    ayarlar::Ayarlar once;
    const char* silinen;
    ayarlar::Ayarlar sonra;
  };
  // When the selected name goes, the first remaining one takes over: removing "Bbb" from Aaa, Bbb,
  // Ccc selects "Aaa", not its neighbour "Ccc". Removing another name leaves the selection alone,
  // and removing the last one leaves none.
  const std::vector<Durum> durumlar{
      {"the selected name", adlarla({"Aaa", "Bbb", "Ccc"}, "Bbb"), "Bbb",
       adlarla({"Aaa", "Ccc"}, "Aaa")},
      {"the first, selected", adlarla({"Aaa", "Bbb"}, "Aaa"), "Aaa", adlarla({"Bbb"}, "Bbb")},
      {"another name", adlarla({"Aaa", "Bbb"}, "Aaa"), "Bbb", adlarla({"Aaa"}, "Aaa")},
      {"the only name", adlarla({"Aaa"}, "Aaa"), "Aaa", adlarla({}, std::nullopt)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto kabuk = kur(d.once);
    auto cevap = kabuk::profil_sil(*kabuk, d.silinen);
    ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
    EXPECT_EQ(cevap->profiller, d.sonra.profiller);
    EXPECT_EQ(cevap->secili, d.sonra.secili);
    EXPECT_EQ(dosyadaki(), d.sonra);
  }
}

TEST_F(AyarKomutlari, ARefusedChangeWritesNothingAndKeepsTheState) {
  // Eight names fill the list, so a valid ninth is refused for the number alone.
  const ayarlar::Ayarlar sekiz =
      adlarla({"Ad1", "Ad2", "Ad3", "Ad4", "Ad5", "Ad6", "Ad7", "Ad8"}, "Ad2");
  const ayarlar::Ayarlar ali = adlarla({"ali", "Veli"}, "Veli");
  using Komut = std::function<std::expected<kabuk::Durum, Hata>(kabuk::Kabuk&)>;
  struct Durum {
    const char* ad;
    ayarlar::Ayarlar once;
    Komut komut;
    Hata beklenen;
  };
  const Hata kayitli_degil{"Bu oyuncu adı kayıtlı değil.", HataTuru::gecersiz};
  // Adding compares names without regard to letter case, so "Ali" collides with "ali". Selecting
  // and removing need the exact spelling, so "ALI" counts as not registered.
  const std::vector<Durum> durumlar{
      {"a ninth name", sekiz, [](auto& k) { return kabuk::profil_ekle(k, "Ad9"); },
       Hata{"En çok 8 oyuncu adı saklanabilir. Yenisini eklemek için birini sil.",
            HataTuru::gecersiz}},
      {"a name registered in other letters", ali,
       [](auto& k) { return kabuk::profil_ekle(k, "Ali"); },
       Hata{"Bu oyuncu adı zaten kayıtlı.", HataTuru::gecersiz}},
      {"a name against the rule", ali, [](auto& k) { return kabuk::profil_ekle(k, "a b"); },
       Hata{"Oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi.",
            HataTuru::gecersiz}},
      {"selecting in other letters", ali, [](auto& k) { return kabuk::profil_sec(k, "ALI"); },
       kayitli_degil},
      {"removing in other letters", ali, [](auto& k) { return kabuk::profil_sil(k, "ALI"); },
       kayitli_degil},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto kabuk = kur(d.once);
    const std::string once = destek::dosya_oku(dosya());
    // The counter starts after the fixture's own write, so what it counts comes from the command.
    // It also catches a rewrite with identical bytes, which comparing the contents would miss.
    destek::YazmaSayaci yazma;
    auto cevap = d.komut(*kabuk);
    ASSERT_FALSE(cevap.has_value());
    EXPECT_EQ(cevap.error(), d.beklenen);
    EXPECT_EQ(yazma.sayi(), 0);
    EXPECT_EQ(destek::dosya_oku(dosya()), once);
    EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar, d.once);
  }
}

TEST_F(AyarKomutlari, TheHeapSizeIsHeldToTheReleaseAndTheMachine) {
  struct Durum {
    const char* ad;
    std::optional<std::uint64_t> ram;
    std::optional<std::uint32_t> istenen, saklanan;
  };
  // The sample release allows 1024 to 8192 MB; the ceiling is the RAM less 2048, at
  // least 1536, at most 8192.
  const std::vector<Durum> durumlar{
      {"above, RAM 16384", 16'384, 100'000, 8'192},
      {"above, RAM unknown (4096)", std::nullopt, 100'000, 2'048},
      {"above, RAM 3000", 3'000, 100'000, 1'536},
      {"below the release's least", 16'384, 600, 1'024},
      {"within", 16'384, 3'000, 3'000},
      {"automatic", 16'384, std::nullopt, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Set before the shell is built. With 16384 MB the ceiling would be 14336 and is cut to 8192;
    // an unknown size counts as 4096 and gives 2048; 3000 leaves 952, which is raised to 1536.
    sistem_->bellek_mb = d.ram;
    auto kabuk = kur();
    kabuk::veri_kilitle(*kabuk)->yayin = destek::hazir_yayin();
    const ayarlar::Tercihler istek{.bellekMb = d.istenen,
                                   .pencere = ayarlar::PencereDavranisi::Kapat,
                                   .dogrudanBaglan = true,
                                   .fpsGostergesi = true,
                                   .gucluEkranKarti = false};
    auto cevap = kabuk::ayar_kaydet(*kabuk, istek);
    ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
    auto beklenen = istek;
    // The heap size alone may differ from the request. An unset value means automatic and must
    // stay unset instead of being turned into a number.
    beklenen.bellekMb = d.saklanan;
    EXPECT_EQ(cevap->tercihler, beklenen);
    EXPECT_EQ(dosyadaki().tercihler, beklenen);
  }
}

TEST_F(AyarKomutlari, WithoutAReadyReleaseOnlyTheSettingsRulesHoldTheHeap) {
  const Hata akla_yatkin_degil{"Ayarlar.json: bellek değeri akla yatkın değil.",
                               HataTuru::gecersiz};
  struct Durum {
    const char* ad;
    // A null pointer stands for having no release at all; the update-required state is a value,
    // but brings no memory limits either.
    std::shared_ptr<const kabuk::GecerliYayin> yayin;
    std::uint32_t istenen;
    std::optional<Hata> hata;  // none: stored as asked
  };
  const auto zorunlu = std::make_shared<const kabuk::GecerliYayin>(
      kabuk::GecerliYayin{kabuk::GecerliYayin::Zorunlu{"2.0.0"}});
  // With no limits to pull a value into, one outside the settings rules is refused and not
  // adjusted. 65536 is stored as asked, although the sample release would have cut it to at most
  // 8192.
  const std::vector<Durum> durumlar{
      {"no release, too much", nullptr, 100'000, akla_yatkin_degil},
      {"no release, too little", nullptr, 511, akla_yatkin_degil},
      {"update required, too much", zorunlu, 100'000, akla_yatkin_degil},
      {"no release, within the rules", nullptr, 65'536, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto kabuk = kur(adlarla({"Ali"}, "Ali"));
    kabuk::veri_kilitle(*kabuk)->yayin = d.yayin;
    const std::string once = destek::dosya_oku(dosya());
    // The other preferences take their defaults, so a refusal has to leave the stored ones equal
    // to a default object.
    auto cevap = kabuk::ayar_kaydet(*kabuk, {.bellekMb = d.istenen});
    if (d.hata) {
      ASSERT_FALSE(cevap.has_value());
      EXPECT_EQ(cevap.error(), *d.hata);
      EXPECT_EQ(destek::dosya_oku(dosya()), once);
      EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar.tercihler, ayarlar::Tercihler{});
    } else {
      ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
      EXPECT_EQ(dosyadaki().tercihler.bellekMb, d.istenen);
    }
  }
}

TEST_F(AyarKomutlari, TheFirstSaveAfterAnUnusableFileWritesTheDefaultsAndKeepsTheBadBytes) {
  // Not valid JSON, so the shell starts on default settings and raises its reset flag.
  destek::dosya_yaz(dosya(), "{bozuk");
  auto kabuk = kur();
  ASSERT_TRUE(kabuk::veri_kilitle(*kabuk)->ayarlar_sifirlandi);

  auto cevap = kabuk::profil_ekle(*kabuk, "Ali");
  ASSERT_TRUE(cevap.has_value()) << cevap.error().ileti;
  // A successful save clears the flag in the answer as well as in the shell, since the file on
  // disk is usable again.
  EXPECT_FALSE(cevap->ayarlarSifirlandi);
  EXPECT_FALSE(kabuk::veri_kilitle(*kabuk)->ayarlar_sifirlandi);
  EXPECT_EQ(ayarlar::ayarlar_oku(kok()).value(),
            (ayarlar::OkunanAyarlar{adlarla({"Ali"}, "Ali"), false}));

  std::vector<fs::path> yedekler;
  // The backup's name ends in a part the test does not know, so it is found by its prefix; exactly
  // one must exist and hold the original bytes.
  for (const auto& g : fs::directory_iterator(dosya().parent_path())) {
    if (g.path().filename().string().starts_with("ayarlar.json.bozuk-")) yedekler.push_back(g);
  }
  ASSERT_EQ(yedekler.size(), 1u);
  EXPECT_EQ(destek::dosya_oku(yedekler.front()), "{bozuk");
}

TEST_F(AyarKomutlari, WhileAFolderMustBeChosenEveryCommandRefusesWithItsText) {
  ASSERT_TRUE(
      sistem_->kayit_defteri()
          .deger_yaz("Software\\Tarvosen", "OyunKlasoru", (klasor_ / "yok" / "Tarvosen").string())
          .has_value());
  auto kabuk = kur();
  const std::optional<std::string> metin = kabuk::veri_kilitle(*kabuk)->klasor_iletisi;
  ASSERT_TRUE(metin);
  const Hata beklenen{*metin, HataTuru::klasorSecilmeli};
  EXPECT_EQ(kabuk::profil_ekle(*kabuk, "Ali").error(), beklenen);
  EXPECT_EQ(kabuk::profil_sec(*kabuk, "Ali").error(), beklenen);
  EXPECT_EQ(kabuk::profil_sil(*kabuk, "Ali").error(), beklenen);
  EXPECT_EQ(kabuk::ayar_kaydet(*kabuk, {}).error(), beklenen);
  // Refusing is not enough: no command may create the missing folder on the way.
  EXPECT_FALSE(fs::exists(klasor_ / "yok"));
}

TEST_F(AyarKomutlari, ARootSwitchDuringTheWriteKeepsTheNewRootsSettings) {
  auto kabuk = kur(adlarla({"Eski"}, "Eski"));
  destek::GeciciKlasor yeni_kok;
  const ayarlar::Ayarlar yeni_ayarlar = adlarla({"Yeni"}, "Yeni");

  // Holds writes in the old root's launcher folder, which freezes the command between its decision
  // and the finished save.
  destek::YazmaMandali mandal(klasorler::launcher_klasoru(kok()));
  std::optional<std::expected<kabuk::Durum, Hata>> cevap;
  std::thread komut([&] { cevap = kabuk::profil_ekle(*kabuk, "Ali"); });
  // Switching before the write is held could let the command start on the new root, and the case
  // under test would not arise.
  ASSERT_TRUE(mandal.tutulana_kadar());
  {
    // The data lock is given back at the end of the block, before the write is let go, because the
    // command needs the data to notice the switch.
    auto veri = kabuk::veri_kilitle(*kabuk);
    kabuk::kok_degistir(*kabuk, *veri, yeni_kok.yol(), yeni_ayarlar, false);
  }
  mandal.birak();
  komut.join();

  // The answer is written by the other thread and may be read here only because that thread has
  // been joined.
  ASSERT_TRUE(cevap && !cevap->has_value());
  EXPECT_EQ(cevap->error(),
            (Hata{"Oyun klasörü bu sırada değişti; yeniden dene.", HataTuru::mesgul}));
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar, yeni_ayarlar);
  EXPECT_EQ(dosyadaki(), adlarla({"Eski", "Ali"}, "Ali"));  // the old root has the change
}

TEST_F(AyarKomutlari, QueuedChangesLandInArrivalOrder) {
  auto kabuk = kur();
  std::vector<std::thread> komutlar;
  {
    // With the first command stuck in its write, the others pile up behind it, which makes the
    // arrival order certain.
    destek::YazmaMandali mandal(klasorler::launcher_klasoru(kok()));
    for (const char* ad : {"Aaa", "Bbb", "Ccc"}) {
      komutlar.emplace_back([&kabuk, ad] { EXPECT_TRUE(kabuk::profil_ekle(*kabuk, ad)); });
      if (komutlar.size() == 1) {
        ASSERT_TRUE(mandal.tutulana_kadar());
      } else {
        // Each queues behind the ones before it before the next one starts.
        while (kabuk->islem_kilidi.sirada() != komutlar.size()) std::this_thread::yield();
      }
    }
    mandal.birak();
    for (auto& t : komutlar) t.join();
  }
  // Each addition selects its own name, so the final selection "Ccc" shows which change landed
  // last, and the list shows that none was lost.
  EXPECT_EQ(dosyadaki(), adlarla({"Aaa", "Bbb", "Ccc"}, "Ccc"));
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk)->ayarlar, dosyadaki());
}

}  // namespace
