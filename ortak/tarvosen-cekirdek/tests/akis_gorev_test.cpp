// The prepare and launch phases of play: the memory plan, the default graphics
// level, the notices of the set and server-list steps, and the user-mod scan.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/zip_yazici.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/platform.hpp"

// A failed comparison shows the error's message.
inline void PrintTo(const CekirdekHatasi& hata, std::ostream* cikis) { *cikis << hata.ileti(); }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ayarlar::BellekSecimi;
using setler::Set;

// --- Memory plan ------------------------------------------------------------------------

dogrula::Bellek tablo(std::uint32_t en_az, std::uint32_t en_cok) {
  return {.tablo = {{8'192, 2'048, 8}, {16'384, 4'096, 16}, {std::nullopt, 6'144, 32}},
          .enAz = en_az,
          .enCok = en_cok};
}

TEST(BellekPlani, TheWorkedExamples) {
  const auto otomatik = tablo(2'048, 8'192);
  const auto elle = tablo(2'048, 16'384);
  const dogrula::Bellek kucuk_bolge{.tablo = {{8'192, 2'048, 4}}, .enAz = 1'024, .enCok = 8'192};
  struct Durum {
    const char* ad;
    const dogrula::Bellek& politika;
    std::optional<std::uint64_t> ram;
    std::optional<std::uint32_t> istenen;
    std::size_t acik_oyun;
    BellekSecimi beklenen;
  };
  const Durum durumlar[] = {
      {"automatic, RAM 8192: row 1 under ceiling 6144", otomatik, 8'192, {}, 0, {2'048, 8}},
      {"automatic, RAM 16000: row 2", otomatik, 16'000, {}, 0, {4'096, 16}},
      {"automatic, RAM 32768: row 3", otomatik, 32'768, {}, 0, {6'144, 32}},
      {"automatic, unknown RAM: the smallest row", otomatik, {}, {}, 0, {2'048, 8}},
      {"automatic, RAM 4096: ceiling 2048", otomatik, 4'096, {}, 0, {2'048, 8}},
      {"automatic, RAM 3000: ceiling raised to 1536, region worked out again",
       otomatik,
       3'000,
       {},
       0,
       {1'536, 8}},
      {"automatic, RAM 32768, another game runs", otomatik, 32'768, {}, 1, {2'048, 8}},
      {"manual 12000, RAM 8192: ceiling 6144", elle, 8'192, 12'000, 0, {6'144, 32}},
      {"manual 1024, RAM 8192: raised to enAz", elle, 8'192, 1'024, 0, {2'048, 8}},
      {"manual 4096, unknown RAM: ceiling 2048", elle, {}, 4'096, 0, {2'048, 8}},
      {"manual 12000 while another game runs: unchanged", elle, 8'192, 12'000, 1, {6'144, 32}},
      {"automatic, RAM 16000, two games: shrunk, small region",
       otomatik,
       16'000,
       {},
       2,
       {2'048, 8}},
      {"automatic, a game runs: a heap of 2048 keeps its row's region",
       kucuk_bolge,
       8'192,
       {},
       1,
       {2'048, 4}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(akis::bellek_plani(d.politika, d.ram, d.istenen, d.acik_oyun), d.beklenen);
  }
}

// The snapshot and the settings show what the two memory functions give; the launch
// must start the game with the same sizes whenever no other game runs.
TEST(BellekPlani, WithoutOtherGamesItIsWhatTheSettingsShow) {
  const dogrula::Bellek politikalar[] = {
      tablo(2'048, 8'192),
      tablo(512, 65'536),
      {.tablo = {}, .enAz = 1'024, .enCok = 4'096},
      {.tablo = {{4'096, 1'000, 4}}, .enAz = 3'000, .enCok = 1'000}};
  const std::optional<std::uint64_t> ramler[] = {std::nullopt, 0,     2'047, 2'048,
                                                 3'000,        8'192, 32'768};
  const std::optional<std::uint32_t> istekler[] = {std::nullopt, 0, 512, 4'096, 12'000, 70'000};
  for (const auto& politika : politikalar) {
    for (const auto ram : ramler) {
      for (const auto istenen : istekler) {
        SCOPED_TRACE(testing::Message()
                     << "enAz " << politika.enAz << ", RAM " << (ram ? std::to_string(*ram) : "?")
                     << ", istenen " << (istenen ? std::to_string(*istenen) : "otomatik"));
        const BellekSecimi beklenen =
            istenen ? ayarlar::bellek_sinirla(politika, ram.value_or(4'096), *istenen)
                    : ayarlar::bellek_otomatik(politika, ram);
        EXPECT_EQ(akis::bellek_plani(politika, ram, istenen, 0), beklenen);
        if (istenen) {
          EXPECT_EQ(akis::bellek_plani(politika, ram, istenen, 3), beklenen);
        }
      }
    }
  }
}

// --- Prepare phase ----------------------------------------------------------------------

// A jar whose description names the mod id.
void jar_yaz(const fs::path& yol, std::string_view kimlik) {
  destek::zip_yaz(yol, {destek::zip_dosyasi("fabric.mod.json", std::string(R"({"id": ")") +
                                                                   std::string(kimlik) + R"("})")});
}

class HazirlikGorevi : public testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path mods() const { return kok() / "oyun" / "mods"; }

  std::expected<akis::HazirlikRaporu, CekirdekHatasi> hazirla(
      bool modsuz = false, const akis::HazirlikAdimlari& adimlar = {}) {
    return akis::hazirlik_gorevi(kok(), sistem_, manifest_, modsuz, false, simdi_, adimlar);
  }

  // Steps that only record what they were given and answer as the test says.
  struct KayitliAdimlar {
    std::optional<Set> set;
    std::optional<bool> fps;
    std::optional<std::uint64_t> saniye;
    std::expected<setler::HazirlikSonucu, CekirdekHatasi> set_cevabi =
        setler::HazirlikSonucu{.uyarilar = {"set notu 1", "set notu 2"}};
    std::expected<SunucuListesiSonucu, CekirdekHatasi> liste_cevabi = sunucular::Eklendi{};
  };
  akis::HazirlikAdimlari adimlar(KayitliAdimlar& k) {
    return {
        .set_hazirla =
            [&k](const fs::path&, const dogrula::Manifest&, Set varsayilan,
                 std::optional<bool> fps) {
              k.set = varsayilan;
              k.fps = fps;
              return k.set_cevabi;
            },
        .sunucu_listesi =
            [&k](const fs::path&, const dogrula::Sunucu&, std::uint64_t saniye) {
              k.saniye = saniye;
              return k.liste_cevabi;
            },
    };
  }

  destek::GeciciKlasor klasor_;
  destek::SahteSistem sistem_;
  dogrula::Manifest manifest_ = dogrula::deneme::ornek_manifest_kaydi();
  std::chrono::system_clock::time_point simdi_{1'780'000'000s};
};

TEST_F(HazirlikGorevi, TheRealStepsWriteTheSetAndTheServerListAndScanTheMods) {
  jar_yaz(mods() / "kendi.jar", "kendi-modum");
  const auto rapor = hazirla();
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  EXPECT_TRUE(rapor->uyarilar.empty());
  EXPECT_FALSE(rapor->sunucu_yedegi);
  ASSERT_TRUE(rapor->tarama);
  EXPECT_EQ(rapor->tarama->taranan, 1u);
  EXPECT_TRUE(rapor->tarama->devreDisi.empty());
  EXPECT_TRUE(fs::is_regular_file(kok() / "oyun" / "options.txt"));
  EXPECT_TRUE(fs::is_regular_file(kok() / "oyun" / "servers.dat"));
}

TEST_F(HazirlikGorevi, TheDefaultLevelFollowsTheAdaptersAndTheMemory) {
  using Kartlar = std::optional<std::vector<win::EkranKarti>>;
  const auto kart = [](std::uint64_t mb, bool yazilim = false) {
    return win::EkranKarti{.ad = "kart", .ozelBellekMb = mb, .yazilim = yazilim};
  };
  const Kartlar buyuk = std::vector{kart(8'192)};
  struct Durum {
    const char* ad;
    Kartlar kartlar;
    std::optional<std::uint64_t> ram;
    Set beklenen;
  };
  const Durum durumlar[] = {
      {"a 512 MB adapter, whatever the RAM", std::vector{kart(512)}, 32'768, Set::Dusuk},
      {"a 512 MB adapter, RAM unknown", std::vector{kart(512)}, std::nullopt, Set::Dusuk},
      {"the largest hardware adapter counts", std::vector{kart(512), kart(2'048)}, 32'768,
       Set::Yuksek},
      {"a software adapter's memory does not count", std::vector{kart(8'192, true), kart(512)},
       32'768, Set::Dusuk},
      {"only a software adapter: by memory", std::vector{kart(0, true)}, 16'384, Set::Yuksek},
      {"no adapter list: by memory", std::nullopt, 16'384, Set::Yuksek},
      {"no adapter at all: by memory", std::vector<win::EkranKarti>{}, 6'144, Set::Dusuk},
      {"RAM 6144", buyuk, 6'144, Set::Dusuk},
      {"RAM 6145", buyuk, 6'145, Set::Orta},
      {"RAM 12288", buyuk, 12'288, Set::Orta},
      {"RAM 12289", buyuk, 12'289, Set::Yuksek},
      {"RAM unknown", buyuk, std::nullopt, Set::Orta},
      {"nothing known", std::nullopt, std::nullopt, Set::Orta},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    sistem_.kartlar = d.kartlar;
    sistem_.bellek_mb = d.ram;
    KayitliAdimlar k;
    ASSERT_TRUE(hazirla(false, adimlar(k)).has_value());
    EXPECT_EQ(k.set, d.beklenen);
  }
}

TEST_F(HazirlikGorevi, TheStepsGetTheFrameCounterChoiceAndUnixSeconds) {
  for (const bool fps : {false, true}) {
    KayitliAdimlar k;
    ASSERT_TRUE(akis::hazirlik_gorevi(kok(), sistem_, manifest_, false, fps, simdi_, adimlar(k)));
    EXPECT_EQ(k.fps, std::optional(fps));
    EXPECT_EQ(k.saniye, 1'780'000'000u);
  }
  KayitliAdimlar k;
  const std::chrono::system_clock::time_point once{-5s};
  ASSERT_TRUE(akis::hazirlik_gorevi(kok(), sistem_, manifest_, false, false, once, adimlar(k)));
  EXPECT_EQ(k.saniye, 0u);
}

TEST_F(HazirlikGorevi, OnlyLinksManifestAndTrustErrorsOfTheTwoStepsEndThePhase) {
  const std::vector<CekirdekHatasi> olumcul = {
      CekirdekHatasi::KlasorBaglantisi{kok() / "oyun"},
      CekirdekHatasi::Manifest{"ayar seti geçersiz"},
      CekirdekHatasi::GuvenZinciri{dogrula::DogrulamaHatasi::Okunamadi{"manifest"}},
  };
  const std::vector<CekirdekHatasi> hafif = {
      CekirdekHatasi::BicimOkunamadi{"options.txt: okunamadı"},
      hata::dosya_hatasi(kok() / "oyun" / "x", platform::ornek_hata(hata::GcSinifi::Diger)),
      CekirdekHatasi::SinirAsildi{"okunan dosyanın boyutu ya da türü"},
  };
  for (const auto& h : olumcul) {
    SCOPED_TRACE(h.ileti());
    KayitliAdimlar set_bozuk;
    set_bozuk.set_cevabi = std::unexpected(h);
    auto sonuc = hazirla(false, adimlar(set_bozuk));
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), h);
    EXPECT_FALSE(set_bozuk.saniye) << "the server list was written after a fatal set error";

    KayitliAdimlar liste_bozuk;
    liste_bozuk.liste_cevabi = std::unexpected(h);
    sonuc = hazirla(false, adimlar(liste_bozuk));
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), h);
  }
  for (const auto& h : hafif) {
    SCOPED_TRACE(h.ileti());
    KayitliAdimlar set_bozuk;
    set_bozuk.set_cevabi = std::unexpected(h);
    auto sonuc = hazirla(false, adimlar(set_bozuk));
    ASSERT_TRUE(sonuc.has_value());
    EXPECT_EQ(sonuc->uyarilar, std::vector<std::string>{"ayarlar yazılamadı: " + h.ileti()});
    EXPECT_TRUE(set_bozuk.saniye) << "the phase did not go on";
    EXPECT_TRUE(sonuc->tarama);

    KayitliAdimlar liste_bozuk;
    liste_bozuk.liste_cevabi = std::unexpected(h);
    sonuc = hazirla(false, adimlar(liste_bozuk));
    ASSERT_TRUE(sonuc.has_value());
    EXPECT_EQ(sonuc->uyarilar,
              (std::vector<std::string>{"set notu 1", "set notu 2",
                                        "sunucu listesi güncellenemedi: " + h.ileti()}));
    EXPECT_FALSE(sonuc->sunucu_yedegi);
    EXPECT_TRUE(sonuc->tarama);
  }
}

TEST_F(HazirlikGorevi, AnUnreadableServerListIsSetAsideWithANotice) {
  destek::dosya_yaz(kok() / "oyun" / "servers.dat", "bu bir NBT dosyası değil");
  const auto rapor = hazirla();
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  const std::string yedek = "servers.dat.bozuk-1780000000";
  EXPECT_EQ(rapor->sunucu_yedegi, yedek);
  EXPECT_EQ(rapor->uyarilar, std::vector<std::string>{"sunucu listesi okunamadı; `" + yedek +
                                                      "` adıyla yedeklendi ve yenisi yazıldı"});
  EXPECT_EQ(destek::dosya_oku(kok() / "oyun" / yedek), "bu bir NBT dosyası değil");
}

TEST_F(HazirlikGorevi, NoScanWithoutModsOrWhenTheReleaseForbidsThePlayersMods) {
  struct Durum {
    const char* ad;
    bool modsuz;
    bool kullanici_modlari;
  };
  for (const auto& d : {Durum{"modsuz", true, true}, Durum{"kullaniciModlari false", false, false},
                        Durum{"both", true, false}}) {
    SCOPED_TRACE(d.ad);
    jar_yaz(mods() / "sodyum.jar", "sodium");
    manifest_.politika.kullaniciModlari = d.kullanici_modlari;
    const auto rapor = hazirla(d.modsuz);
    ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
    EXPECT_FALSE(rapor->tarama);
    EXPECT_TRUE(fs::exists(mods() / "sodyum.jar"));
  }
}

TEST_F(HazirlikGorevi, AVoiceChatModClashesOnlyWhileVoiceChatIsOn) {
  dogrula::Mod ses;
  ses.id = "sesli";
  ses.kimlikler = {"sesli-sohbet", "sodium"};  // shares an id with a mod that always counts
  ses.kategori = dogrula::ModKategorisi::Ses;
  manifest_.mods.push_back(ses);
  for (const bool sesli : {false, true}) {
    SCOPED_TRACE(sesli);
    fs::remove_all(mods());
    jar_yaz(mods() / "ses.jar", "sesli-sohbet");
    jar_yaz(mods() / "sodyum.jar", "sodium");
    manifest_.politika.sesliSohbet = sesli;
    const auto rapor = hazirla();
    ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
    ASSERT_TRUE(rapor->tarama);
    std::vector<mod_tarama::DevreDisiMod> beklenen;
    if (sesli) beklenen.push_back({"ses.jar", "ses.jar.devre-disi", "sesli-sohbet"});
    beklenen.push_back({"sodyum.jar", "sodyum.jar.devre-disi", "sodium"});
    EXPECT_EQ(rapor->tarama->devreDisi, beklenen);
    EXPECT_EQ(fs::exists(mods() / "ses.jar"), !sesli);
  }
}

TEST_F(HazirlikGorevi, ClashingJarsThatCannotBeRenamedStopTheLaunchNamingEach) {
  jar_yaz(mods() / "a.jar", "sodium");
  jar_yaz(mods() / "b.jar", "fabric-api-base");
  jar_yaz(mods() / "c.jar", "fabric-api");  // renamed: not named
  const auto neden = platform::ornek_hata(hata::GcSinifi::Diger);
  platform::EnjektorKurulumu seam(
      [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == platform::Islem::EzmedenAdlandir && yol.filename() != "c.jar") return neden;
        return std::nullopt;
      });
  const auto rapor = hazirla();
  ASSERT_FALSE(rapor.has_value());
  const std::string beklenen =
      "`mods` klasöründeki şu dosyalar Tarvosen'un kendi modlarıyla çakışıyor ve devre dışı "
      "bırakılamadı: a.jar (" +
      neden.metin() + "), b.jar (" + neden.metin() +
      "). Dosyayı klasörden kaldır ya da \"Modsuz başlat\"ı kullan.";
  EXPECT_EQ(rapor.error(), CekirdekHatasi(CekirdekHatasi::GecersizYol{beklenen}));
  EXPECT_EQ(rapor.error().ileti(), "geçersiz yol: " + beklenen);
  // What was done before stays done.
  EXPECT_TRUE(fs::exists(mods() / "a.jar"));
  EXPECT_TRUE(fs::exists(mods() / "c.jar.devre-disi"));
  EXPECT_TRUE(fs::is_regular_file(kok() / "oyun" / "servers.dat"));
}

TEST(GorevCoktu, IsTheNetworkKindWithTheTasksReason) {
  EXPECT_EQ(akis::gorev_coktu("rastgele kaynak okunamadı").ileti(),
            "ağ hatası: arka plan görevi çöktü: rastgele kaynak okunamadı");
  EXPECT_TRUE(akis::gorev_coktu("x").tur_mu<CekirdekHatasi::Ag>());
}

}  // namespace
