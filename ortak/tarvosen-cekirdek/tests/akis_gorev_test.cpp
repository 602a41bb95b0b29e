// The prepare and launch phases of play: the memory plan, the default graphics
// level, the notices of the set and server-list steps, the user-mod scan, and the
// start of the game with the stand-in Java.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/yedek_java.hpp"
#include "destek/zip_yazici.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/degerler.hpp"

// A failed comparison shows the error's message.
inline void PrintTo(const CekirdekHatasi& hata, std::ostream* cikis) { *cikis << hata.ileti(); }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ayarlar::BellekSecimi;
using setler::Set;

// --- Memory plan ------------------------------------------------------------------------

dogrula::Bellek tablo(std::uint32_t en_az, std::uint32_t en_cok) {
  // Each row is an upper RAM limit, a heap and a region size. The limit is inclusive: RAM 8192
  // still takes row 1, while RAM 16000 takes row 2. The last row has no limit, so it catches
  // whatever is above 16384.
  return {.tablo = {{8'192, 2'048, 8}, {16'384, 4'096, 16}, {std::nullopt, 6'144, 32}},
          .enAz = en_az,
          .enCok = en_cok};
}

// The ceiling in these examples is RAM minus 2048, but at least 1536. RAM 8192 gives 6144, and RAM
// 3000 gives 952, which is raised to 1536. That result lies under enAz 2048, so the ceiling wins
// over the policy's minimum.
TEST(BellekPlani, TheWorkedExamples) {
  const auto otomatik = tablo(2'048, 8'192);
  const auto elle = tablo(2'048, 16'384);
  // Its only row pairs heap 2048 with region 4, where the other tables give region 8 for the same
  // heap. A plan that worked the region out afresh without having shrunk the heap would show up as
  // 8 instead of 4.
  const dogrula::Bellek kucuk_bolge{.tablo = {{8'192, 2'048, 4}}, .enAz = 1'024, .enCok = 8'192};
  struct Durum {
    const char* ad;
    const dogrula::Bellek& politika;
    std::optional<std::uint64_t> ram;
    // Empty means the automatic choice; a number is a manual request, which running games must not
    // lower.
    std::optional<std::uint32_t> istenen;
    std::size_t acik_oyun;
    BellekSecimi beklenen;
  };
  // Running games cap only the automatic heap, at 2048. With RAM 16000 the second row gives 4096
  // and region 16; the cap then makes it 2048, and the region drops to 8 with it. A second running
  // game lowers it no further.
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
  // The last two policies are odd on purpose: one has no rows at all, the other a minimum of 3000
  // above its maximum of 1000. The plan must agree with the two memory functions even there.
  const dogrula::Bellek politikalar[] = {
      tablo(2'048, 8'192),
      tablo(512, 65'536),
      {.tablo = {}, .enAz = 1'024, .enCok = 4'096},
      {.tablo = {{4'096, 1'000, 4}}, .enAz = 3'000, .enCok = 1'000}};
  // The values 0, 2047 and 2048 surround the 2048 MB held back from the heap, where an unsigned
  // subtraction would wrap round if it were not guarded.
  const std::optional<std::uint64_t> ramler[] = {std::nullopt, 0,     2'047, 2'048,
                                                 3'000,        8'192, 32'768};
  // The requests go from 0, below the smallest minimum, to 70000, above the largest maximum of
  // 65536, so both ends of the clamp are reached.
  const std::optional<std::uint32_t> istekler[] = {std::nullopt, 0, 512, 4'096, 12'000, 70'000};
  for (const auto& politika : politikalar) {
    for (const auto ram : ramler) {
      for (const auto istenen : istekler) {
        SCOPED_TRACE(testing::Message()
                     << "enAz " << politika.enAz << ", RAM " << (ram ? std::to_string(*ram) : "?")
                     << ", istenen " << (istenen ? std::to_string(*istenen) : "otomatik"));
        // A manual request with unknown RAM is limited as if the machine had 4096 MB, which gives
        // the ceiling of 2048 seen in the examples. The automatic function takes the unknown value
        // as it is and handles it itself.
        const BellekSecimi beklenen =
            istenen ? ayarlar::bellek_sinirla(politika, ram.value_or(4'096), *istenen)
                    : ayarlar::bellek_otomatik(politika, ram);
        EXPECT_EQ(akis::bellek_plani(politika, ram, istenen, 0), beklenen);
        if (istenen) {
          // Three running games must leave a manual request as it was. The automatic plan is left
          // out here because it does shrink beside another game.
          EXPECT_EQ(akis::bellek_plani(politika, ram, istenen, 3), beklenen);
        }
      }
    }
  }
}

// --- Prepare phase ----------------------------------------------------------------------

// A jar whose description names the mod id.
void jar_yaz(const fs::path& yol, std::string_view kimlik) {
  // The id goes into the JSON text unescaped, so callers must pass one without quotes or
  // backslashes.
  destek::zip_yaz(yol, {destek::zip_dosyasi("fabric.mod.json", std::string(R"({"id": ")") +
                                                                   std::string(kimlik) + R"("})")});
}

class HazirlikGorevi : public testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path mods() const { return kok() / "oyun" / "mods"; }

  // Without steps given, the real ones run and write into the temporary root; tests that pass
  // steps look only at how the phase reacts to their answers.
  std::expected<akis::HazirlikRaporu, CekirdekHatasi> hazirla(
      bool modsuz = false, const akis::HazirlikAdimlari& adimlar = {}) {
    // The fixed false is the frame counter choice; the test that varies it calls the task
    // directly.
    return akis::hazirlik_gorevi(kok(), sistem_, manifest_, modsuz, false, simdi_, adimlar);
  }

  // Steps that only record what they were given and answer as the test says.
  struct KayitliAdimlar {
    // The three records stay empty until their step is called, so an empty one also proves that
    // the phase never reached that step.
    std::optional<Set> set;
    std::optional<bool> fps;
    std::optional<std::uint64_t> saniye;
    // The usual answer carries two notes, so a test can see that they are passed on and in which
    // order.
    std::expected<setler::HazirlikSonucu, CekirdekHatasi> set_cevabi =
        setler::HazirlikSonucu{.uyarilar = {"set notu 1", "set notu 2"}};
    std::expected<SunucuListesiSonucu, CekirdekHatasi> liste_cevabi = sunucular::Eklendi{};
  };
  // The steps keep a reference to k, so it must outlive the call that uses them. Answers are read
  // when a step runs, not when the steps are built.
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
  // Each test has its own copy of the sample release and may change its policy or mods freely.
  dogrula::Manifest manifest_ = dogrula::deneme::ornek_manifest_kaydi();
  // The time is fixed because it ends up in results: the seconds given to the server-list step and
  // the name of a set-aside server list.
  std::chrono::system_clock::time_point simdi_{1'780'000'000s};
};

TEST_F(HazirlikGorevi, TheRealStepsWriteTheSetAndTheServerListAndScanTheMods) {
  jar_yaz(mods() / "kendi.jar", "kendi-modum");
  const auto rapor = hazirla();
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  EXPECT_TRUE(rapor->uyarilar.empty());
  EXPECT_FALSE(rapor->sunucu_yedegi);
  ASSERT_TRUE(rapor->tarama);
  // The jar is counted as scanned but not disabled, since its id matches none of the release's
  // mods.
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
  // With 8192 MB the adapter never pulls the level down, so in the rows that use it the RAM alone
  // decides.
  const Kartlar buyuk = std::vector{kart(8'192)};
  struct Durum {
    const char* ad;
    Kartlar kartlar;
    std::optional<std::uint64_t> ram;
    Set beklenen;
  };
  // A best hardware adapter of 512 MB forces Dusuk. Otherwise RAM decides, with inclusive limits:
  // up to 6144 is Dusuk, up to 12288 is Orta, above that Yuksek, and unknown RAM is Orta. An
  // adapter list that is missing, empty or holds only software adapters leaves the choice to RAM.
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
    // A fresh record for each row keeps the level of the row before from passing as this row's
    // answer.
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
  // A clock set before 1970 must give 0 seconds; converted straight to an unsigned number, -5
  // would become a huge value.
  const std::chrono::system_clock::time_point once{-5s};
  ASSERT_TRUE(akis::hazirlik_gorevi(kok(), sistem_, manifest_, false, false, once, adimlar(k)));
  EXPECT_EQ(k.saniye, 0u);
}

TEST_F(HazirlikGorevi, OnlyLinksManifestAndTrustErrorsOfTheTwoStepsEndThePhase) {
  // These end the phase from either step, and the caller gets the very same error back, not a
  // reworded one.
  const std::vector<CekirdekHatasi> olumcul = {
      CekirdekHatasi::KlasorBaglantisi{kok() / "oyun"},
      CekirdekHatasi::Manifest{"ayar seti geçersiz"},
      CekirdekHatasi::GuvenZinciri{dogrula::DogrulamaHatasi::Okunamadi{"manifest"}},
  };
  // These cost the player only the settings or the server list, so the phase turns them into a
  // warning and goes on to the mod scan.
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
    // The set step runs first, so a fatal error there must leave the server list untouched.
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
    // The failed answer has replaced the one with the two notes, and a list answer of Eklendi adds
    // no notice, so this warning stands alone.
    EXPECT_EQ(sonuc->uyarilar, std::vector<std::string>{"ayarlar yazılamadı: " + h.ileti()});
    EXPECT_TRUE(set_bozuk.saniye) << "the phase did not go on";
    EXPECT_TRUE(sonuc->tarama);

    KayitliAdimlar liste_bozuk;
    liste_bozuk.liste_cevabi = std::unexpected(h);
    sonuc = hazirla(false, adimlar(liste_bozuk));
    ASSERT_TRUE(sonuc.has_value());
    // The set step succeeded here, so its notes are kept and come before the warning of the later
    // step.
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
  // The suffix is the fixture's time in Unix seconds.
  const std::string yedek = "servers.dat.bozuk-1780000000";
  EXPECT_EQ(rapor->sunucu_yedegi, yedek);
  EXPECT_EQ(rapor->uyarilar, std::vector<std::string>{"sunucu listesi okunamadı; `" + yedek +
                                                      "` adıyla yedeklendi ve yenisi yazıldı"});
  // The old file is moved aside with its content unchanged, so the player loses nothing when the
  // new list is written.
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
    // This id clashes with the sample release, so a scan would rename the jar. That it still has
    // its name at the end shows that no scan took place, beyond the empty report.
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
  // The voice mod is added to the sample's own mods, among which sodium is already claimed by a
  // mod of another category.
  manifest_.mods.push_back(ses);
  for (const bool sesli : {false, true}) {
    SCOPED_TRACE(sesli);
    // The round before left renamed jars behind; without a clean folder they would mix with the
    // new ones.
    fs::remove_all(mods());
    jar_yaz(mods() / "ses.jar", "sesli-sohbet");
    jar_yaz(mods() / "sodyum.jar", "sodium");
    manifest_.politika.sesliSohbet = sesli;
    const auto rapor = hazirla();
    ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
    ASSERT_TRUE(rapor->tarama);
    std::vector<mod_tarama::DevreDisiMod> beklenen;
    // With voice chat off, the id sesli-sohbet belongs to no active mod and ses.jar stays. The
    // sodium jar is disabled in both rounds, because the voice mod's claim on that id is not the
    // only one. The vectors are compared in order, so ses.jar must come first.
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
  // The injector must stay alive while the task runs. It fails the renames of a.jar and b.jar
  // only, so the scan has to go on after a failure to reach c.jar.
  platform::EnjektorKurulumu seam(
      [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == platform::Islem::EzmedenAdlandir && yol.filename() != "c.jar") return neden;
        return std::nullopt;
      });
  const auto rapor = hazirla();
  ASSERT_FALSE(rapor.has_value());
  // One message names every jar that could not be disabled, in name order and each with its own
  // reason, so the player can deal with them all at once.
  const std::string beklenen =
      "`mods` klasöründeki şu dosyalar Tarvosen'un kendi modlarıyla çakışıyor ve devre dışı "
      "bırakılamadı: a.jar (" +
      neden.metin() + "), b.jar (" + neden.metin() +
      "). Dosyayı klasörden kaldır ya da \"Modsuz başlat\"ı kullan.";
  EXPECT_EQ(rapor.error(), CekirdekHatasi(CekirdekHatasi::GecersizYol{beklenen}));
  // The error's own text adds a prefix, while the error itself holds only the message.
  EXPECT_EQ(rapor.error().ileti(), "geçersiz yol: " + beklenen);
  // What was done before stays done.
  EXPECT_TRUE(fs::exists(mods() / "a.jar"));
  EXPECT_TRUE(fs::exists(mods() / "c.jar.devre-disi"));
  // The set and server-list steps come before the scan, and a clash does not undo their work.
  EXPECT_TRUE(fs::is_regular_file(kok() / "oyun" / "servers.dat"));
}

// --- Launch phase -----------------------------------------------------------------------

using testing::HasSubstr;
using testing::StartsWith;

// A root with the stand-in Java where the sample release puts it for Linux, a release
// whose command line carries the heap, the region and the name, and a fake system that
// asks the real one about the started processes.
struct BaslatmaOrtami {
  BaslatmaOrtami() {
    // The members are initialised before this body runs, so java() can already use the folder and
    // the manifest.
    destek::calistirilabilir_yaz(java(), destek::kYedekJava);
    manifest_.jvmArgs = {"-Xmx${yigin}M", "-XX:G1HeapRegionSize=${g1}M", "-cp", "${classpath}"};
    manifest_.oyunArgs = {"--username", "${ad}"};
    sistem_.gercek_surecler = true;
  }
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path java() const {
    const auto& j = manifest_.java.at("linux-x64");
    return kok() / "runtime" / j.kok / j.exe;
  }
  std::expected<akis::BaslatmaRaporu, CekirdekHatasi> baslat(
      const akis::RastgeleKaynak& rastgele = &platform::rastgele_doldur) {
    return akis::baslatma_gorevi(kok(), sistem_, manifest_, "linux-x64", "1.0.4", istek_, rastgele);
  }
  // Waits for the stand-in and gives its log.
  static std::string bekle(akis::BaslatmaRaporu& rapor) {
    // A wait that itself fails becomes -1 and so fails the check. The log is read only after the
    // exit, when it is complete.
    EXPECT_EQ(rapor.surec.surec.bekle().value_or(-1), 0);
    return destek::dosya_oku(rapor.surec.gunluk_yolu);
  }
  std::vector<std::string> natives_adlari() const {
    std::vector<std::string> adlar;
    for (const auto& girdi : fs::directory_iterator(kok() / "oyun" / "natives")) {
      adlar.push_back(girdi.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::ranges::sort(adlar);
    return adlar;
  }
  // Two hardware adapters: a player who wants the strong one gets a GPU preference.
  void iki_kart() {
    sistem_.kartlar =
        std::vector<win::EkranKarti>{{"tümleşik", 512, false}, {"güçlü", 8'192, false}};
  }

  destek::GeciciKlasor klasor_;
  destek::SahteSistem sistem_;
  dogrula::Manifest manifest_ = dogrula::deneme::ornek_manifest_kaydi();
  akis::OynaIstegi istek_{.ad = "Ali", .bellek_mb = std::nullopt};
};

// The environment is a struct of its own so that the table test at the end can build a new one for
// each row without a fixture.
class BaslatmaGorevi : public testing::Test, protected BaslatmaOrtami {};

// Hands out the given bytes.
akis::RastgeleKaynak sabit_kaynak(std::array<std::uint8_t, 8> baytlar) {
  // The bytes are captured by value, because the returned source is used after this function has
  // ended.
  return [baytlar](std::span<std::byte> tampon) -> platform::Sonuc<void> {
    // The launch must ask for eight bytes in one call; they become the 16 hex digits of the
    // natives folder's name.
    EXPECT_EQ(tampon.size(), baytlar.size());
    std::ranges::transform(baytlar, tampon.begin(), [](std::uint8_t b) { return std::byte{b}; });
    return {};
  };
}

TEST_F(BaslatmaGorevi, TheGameRunsWithItsMemoryPlanNativesFolderAndName) {
  // RAM 16384 takes the second row of the sample release (4096 MB, region 8); another
  // game started by the launcher holds the heap to 2048.
  struct Durum {
    const char* ad;
    bool baska_oyun;
    std::string_view bellek;
  };
  for (const auto& d :
       {Durum{"alone", false, "arguman=-Xmx4096M\narguman=-XX:G1HeapRegionSize=8M"},
        Durum{"beside another game", true, "arguman=-Xmx2048M\narguman=-XX:G1HeapRegionSize=8M"}}) {
    SCOPED_TRACE(d.ad);
    // Both folders are cleared so that neither the first case's record of started games nor its
    // natives folder can affect the second.
    fs::remove_all(kok() / "launcher");
    fs::remove_all(kok() / "oyun");
    if (d.baska_oyun) {
      // The fake process and the record agree on pid 77 and start time 770, so the entry counts as
      // a game that is still running.
      sistem_.surec_koy(77, 770);
      destek::dosya_yaz(kok() / "launcher" / "oyunlar.json",
                        R"({"oyunlar":[{"pid":77,"basladi":770,"ad":"Veli"}]})");
    }
    auto rapor = baslat(sabit_kaynak({0x00, 0x01, 0x02, 0x03, 0x0a, 0xbc, 0xde, 0xff}));
    ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
    EXPECT_TRUE(rapor->uyarilar.empty());
    // The bytes turn into lower-case hex in order, with leading zeros kept: 00 01 becomes 0001,
    // and 0a bc becomes 0abc.
    EXPECT_EQ(natives_adlari(), std::vector<std::string>{"000102030abcdeff"});
    const std::string gunluk = bekle(*rapor);
    EXPECT_THAT(gunluk, HasSubstr(d.bellek));
    EXPECT_THAT(gunluk, HasSubstr("arguman=--username\narguman=Ali\n"));
    EXPECT_THAT(gunluk, HasSubstr("klasor=" + (kok() / "oyun").string() + "\n"));
  }
}

TEST_F(BaslatmaGorevi, TwoLaunchesGetDifferentNatives) {
  for (int i = 0; i < 2; ++i) {
    auto rapor = baslat();
    ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
    // The first game has ended before the second launch, so the two never run side by side.
    bekle(*rapor);
  }
  const auto adlar = natives_adlari();
  ASSERT_EQ(adlar.size(), 2u);
  EXPECT_NE(adlar[0], adlar[1]);
  for (const auto& ad : adlar) {
    EXPECT_TRUE(dogrula::ozet_metni_dogrula(ad, 16)) << ad;
  }
}

TEST_F(BaslatmaGorevi, TheGpuPreferenceIsSetForTheFullJavaPathAndItsWarningsComeFirst) {
  iki_kart();
  auto rapor = baslat();
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  bekle(*rapor);
  const auto degerler = sistem_.defter.hepsi();
  ASSERT_TRUE(degerler.contains(std::string(win::kGpuTercihleri)));
  // The entry is named by the full path of the Java program, and its value asks for the strong
  // adapter.
  EXPECT_EQ(degerler.at(std::string(win::kGpuTercihleri)),
            (std::vector<win::AdDeger>{{java().string(), "GpuPreference=2;"}}));

  // The preference cannot be read, and the oldest of five old logs cannot be deleted.
  sistem_.defter.enjektor_kur([](destek::KayitIslemi islem, std::string_view,
                                 std::string_view) -> std::optional<hata::GcHatasi> {
    if (islem == destek::KayitIslemi::Listele) return hata::GcHatasi::aciklamali("kayıt yok");
    return std::nullopt;
  });
  // The first launch left its own log here; it goes so that the folder holds just the five old
  // ones made below.
  fs::remove_all(kok() / "launcher" / "logs");
  for (int i = 0; i < 5; ++i) {
    destek::dosya_yaz(kok() / "launcher" / "logs" / fmt::format("oyun-2020010{}-000000.log", i),
                      "");
  }
  platform::EnjektorKurulumu seam(
      [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == platform::Islem::Sil && yol.parent_path().filename() == "logs") {
          return platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
        }
        return std::nullopt;
      });
  rapor = baslat();
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  ASSERT_EQ(rapor->uyarilar.size(), 2u);
  EXPECT_EQ(rapor->uyarilar[0], "ekran kartı tercihi okunamadı: kayıt yok");
  EXPECT_THAT(rapor->uyarilar[1], StartsWith("eski günlük silinemedi: "));
  // The report gathers the start's warnings in its own list and empties the start's, so a caller
  // needs to show only one list.
  EXPECT_TRUE(rapor->surec.uyarilar.empty()) << "the start's warnings would be shown twice";
  bekle(*rapor);
}

TEST_F(BaslatmaGorevi, ThroughTheShortPathThePreferenceStillNamesTheFullPath) {
  iki_kart();
  const fs::path kisa = kok() / "KISA~1" / "JAVA";
  destek::calistirilabilir_yaz(kisa, destek::kYedekJava);
  // Java cannot open the full path but is given a short one, which makes the launch take the short
  // way instead of failing.
  sistem_.java_okuyamaz.insert(java());
  sistem_.kisa_yollar[java()] = kisa;
  // The short path is keyed by the full natives path, so the folder's name must be known
  // beforehand. The fixed bytes below, seven zeros and 0xff, give just this name.
  sistem_.kisa_yollar[kok() / "oyun" / "natives" / "00000000000000ff"] = kok() / "NATIVE~1";
  auto rapor = baslat(sabit_kaynak({0, 0, 0, 0, 0, 0, 0, 0xff}));
  ASSERT_TRUE(rapor.has_value()) << rapor.error().ileti();
  EXPECT_TRUE(rapor->surec.kisa_yol);
  bekle(*rapor);
  EXPECT_EQ(sistem_.defter.hepsi().at(std::string(win::kGpuTercihleri)),
            (std::vector<win::AdDeger>{{java().string(), "GpuPreference=2;"}}));
}

TEST_F(BaslatmaGorevi, AFailingRandomSourceIsAFailedTaskBeforeAnythingIsMade) {
  iki_kart();
  auto rapor = baslat([](std::span<std::byte>) -> platform::Sonuc<void> {
    return std::unexpected(hata::GcHatasi::aciklamali("rastgele kaynak okunamadı"));
  });
  ASSERT_FALSE(rapor.has_value());
  // A platform error from the random source reaches the caller as this error kind, with the
  // source's own text after the prefix.
  EXPECT_EQ(
      rapor.error(),
      CekirdekHatasi(CekirdekHatasi::Ag{"arka plan görevi çöktü: rastgele kaynak okunamadı"}));
  EXPECT_FALSE(fs::exists(kok() / "oyun" / "natives"));
  EXPECT_FALSE(fs::exists(kok() / "launcher" / "logs"));
  EXPECT_FALSE(fs::exists(kok() / "launcher" / "oyunlar.json"));
  // With two adapters a preference would normally be written, so zero changes show that the random
  // bytes are drawn before that step too.
  EXPECT_EQ(sistem_.defter.degisiklik_sayisi(), 0u);
}

TEST(BaslatmaGoreviHatalari, AFailedStepEndsThePhaseWithItsError) {
  struct Durum {
    const char* ad;
    std::function<void(BaslatmaOrtami&)> hazirla;
    std::function<void(const CekirdekHatasi&)> denetle;
    bool tercih_yazildi;  // the GPU preference was applied before the failure
  };
  const Durum durumlar[] = {
      {"running games cannot be read",
       [](BaslatmaOrtami& t) {
         destek::dosya_yaz(t.kok() / "baska.json", R"({"oyunlar":[]})");
         fs::create_directories(t.kok() / "launcher");
         // The target is a valid list, so it is the link itself that gets refused, not its
         // content.
         fs::create_symlink(t.kok() / "baska.json", t.kok() / "launcher" / "oyunlar.json");
       },
       [](const CekirdekHatasi& h) {
         EXPECT_TRUE(h.tur_mu<CekirdekHatasi::KlasorBaglantisi>()) << h.ileti();
       },
       false},
      {"the command line is refused",
       [](BaslatmaOrtami& t) { t.manifest_.jvmArgs.push_back("-javaagent:x.jar"); },
       [](const CekirdekHatasi& h) {
         EXPECT_TRUE(h.tur_mu<CekirdekHatasi::Manifest>()) << h.ileti();
       },
       false},
      {"Java cannot open the path",
       [](BaslatmaOrtami& t) { t.sistem_.java_okuyamaz.insert(t.java()); },
       [](const CekirdekHatasi& h) {
         // No short path is set up for this environment, so there is nothing to fall back on and
         // the player is told to choose another folder.
         EXPECT_EQ(h, CekirdekHatasi(
                          CekirdekHatasi::KlasorSecilmeli{std::string(komut::kJavaOkuyamazMetni)}));
       },
       false},
      {"the start fails: Java is missing", [](BaslatmaOrtami& t) { fs::remove(t.java()); },
       [](const CekirdekHatasi& h) {
         // A missing Java shows only when the process is started, which is after the preference
         // has been written.
         EXPECT_TRUE(h.tur_mu<CekirdekHatasi::DosyaIslemi>()) << h.ileti();
       },
       true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Every row gets a root and a fake system of its own, so nothing a failed launch leaves behind
    // reaches the next row.
    BaslatmaOrtami t;
    // Two adapters make a preference due in every row, so its absence means that the phase stopped
    // before that step.
    t.iki_kart();
    d.hazirla(t);
    auto rapor = t.baslat();
    ASSERT_FALSE(rapor.has_value());
    d.denetle(rapor.error());
    // No log folder may remain in any row, not even in the last one, where the launch gets as far
    // as the start.
    EXPECT_FALSE(fs::exists(t.kok() / "launcher" / "logs"));
    EXPECT_EQ(t.sistem_.defter.degisiklik_sayisi() > 0, d.tercih_yazildi);
  }
}

}  // namespace
