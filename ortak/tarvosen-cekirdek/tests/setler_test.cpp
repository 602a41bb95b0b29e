/*
 * Drives the choice of a settings level against real files in a temporary folder and compares the
 * results byte by byte. ayar_json_yaz writes the companion file, set_uygula applies a set on
 * request, setleri_hazirla decides before a launch whether to apply a set or leave the files, and
 * set_durumu_oku must foresee that decision without writing. The decision rests on the record of
 * the last applied set, the options and Sodium Extra files compared with it, a newer in-game
 * choice and the manifest's presets. Scenario steps share one folder, so each starts from what the
 * previous one left.
 */
#include "tarvosen/cekirdek/setler.hpp"

#include <chrono>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/yazma_sayaci.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace setler {

// gtest finds PrintTo through the namespace of its argument, so it has to be declared in setler.
// In the unnamed namespace below it would not be found, and a failed comparison would lose this
// readable text.
void PrintTo(const HazirlikSonucu& s, std::ostream* os) {
  *os << "{uyarilar: [";
  for (const auto& u : s.uyarilar) *os << '"' << u << "\" ";
  *os << "], maks " << s.maks << ", ozel " << s.ozel << ", uygulandi " << s.uygulandi << ", secili "
      << set_metni(s.secili) << "}";
}
void PrintTo(const SetDurumu& s, std::ostream* os) {
  *os << "{secili " << set_metni(s.secili) << ", maks " << s.maks << ", ozel " << s.ozel << "}";
}

}  // namespace setler

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using setler::Set;

// maks, orta and yuksek differ in renderDistance (16, 8 and 12), so the number in a written file
// tells which preset it came from. dusuk is empty, which is valid and changes no value. The water
// key stands in orta alone, which lets the scenarios show that a later set leaves it in the Sodium
// Extra file.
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
  // Addresses are compared because the result is a reference into the manifest, not a copy, so the
  // manifest has to outlive it. With the flag set, maks wins over the level passed in.
  EXPECT_EQ(&setler::gecerli_on_ayar(m.ayarSetleri, Set::Orta, false), &m.ayarSetleri.orta);
  EXPECT_EQ(&setler::gecerli_on_ayar(m.ayarSetleri, Set::Dusuk, true), &m.ayarSetleri.maks);
}

TEST(OnAyarlariDenetle, TheFirstRefusalInPresetOrderIsAManifestError) {
  auto m = ornek_manifest();
  EXPECT_TRUE(setler::on_ayarlari_denetle(m.ayarSetleri));

  // Two presets are changed, and the error names the key in dusuk, which is checked earlier.
  // show_fps is refused as a preset value; it reaches the Sodium Extra file through a separate
  // argument of set_uygula and setleri_hazirla.
  m.ayarSetleri.yuksek.options.erase("graphicsPreset");
  m.ayarSetleri.dusuk.sodiumExtra["extra_settings.show_fps"] = true;
  EXPECT_EQ(setler::on_ayarlari_denetle(m.ayarSetleri).error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{
                "`extra_settings.show_fps` Sodium Extra beyaz listesinde değil"}));

  // The bad key in dusuk is still there, but maks is checked before it. The number 1 is not taken
  // as true.
  m.ayarSetleri.maks.sodiumExtra["detail_settings.sky"] = 1;
  EXPECT_EQ(setler::on_ayarlari_denetle(m.ayarSetleri).error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{
                "`detail_settings.sky` Sodium Extra değeri true ya da false olmalı"}));
}

TEST_F(Setler, CompanionFileBytes) {
  // The presets go into this file with their options alone, without sodiumExtra, and with sorted
  // keys. 1.0 has to keep its decimal part.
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
  // The sunucu object depends on the address: without one, the opening time is dropped too. Port
  // 25565 is left off, while 25570 is appended after a colon. With maks true, secili still names
  // the level underneath.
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
    // Counts the writes of this block: two equal calls give 1, and the changed maks flag makes it
    // 2. The dosya_yaz calls further down lie outside its scope.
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
  // The set asked for is dusuk, but the bad value stands in orta, where 1 is below the minimum of
  // 2. Since the file carries the presets together, one bad preset refuses the call, before even
  // the root folder is made.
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

  // fs::remove takes away the link and leaves its target, so the same path can become a plain
  // folder for the next check.
  fs::remove(oyun("config/tarvosen"));
  // Variables are passed over in the lookup of a name before ::, so hata:: still means the
  // namespace although this variable has the same name.
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  destek::dosya_yaz(oyun(setler::kAyarJsonDosyasi), "{}");
  // While this object lives, opening a file reports that access is denied. That is a different
  // case from foreign content, which is simply replaced: here the call fails with the path and the
  // error.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::Ac ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(setler::ayar_json_yaz(kok(), ornek_manifest(), Set::Dusuk, false).error(),
            hata::dosya_hatasi(oyun(setler::kAyarJsonDosyasi), hata));
}

// --- The applied set, the choice before a launch and the reported state ------------

constexpr std::string_view kOptions = "oyun/options.txt";
constexpr std::string_view kSodium = "oyun/config/sodium-extra-options.json";
constexpr std::string_view kKayit = "launcher/set-durumu.json";
constexpr std::string_view kAyarJson = "oyun/config/tarvosen/ayar.json";
constexpr std::string_view kSecim = "oyun/config/tarvosen/secim.json";
constexpr std::string_view kEntityCulling = "oyun/config/entityculling.json";
constexpr std::string_view kDynamicFps = "oyun/config/dynamic_fps.json";

// A merge puts these four lines first when options.txt is absent; 3955 is the veriSurumu of
// ornek_manifest(). Strings at namespace scope are built from top to bottom, so this one has to
// stay above kOrtaOptions, which uses it.
const std::string kBaslik = "version:3955\nlang:tr_tr\nguiScale:3\nonboardAccessibility:false\n";

// Doubled braces are literal braces to fmt. The fixed numbers mirror ornek_manifest(), so a change
// there needs the same change here.
std::string ayar_json(std::string_view secili, bool maks, int orta_uzaklik = 8) {
  return fmt::format(
      R"({{"maks":{},"secili":"{}","sema":2,"setler":{{"dusuk":{{}},"maks":{{)"
      R"("entityDistanceScaling":1.0,"graphicsPreset":"custom","renderDistance":16}},)"
      R"("orta":{{"graphicsPreset":"custom","renderDistance":{}}},"yuksek":{{"ao":true,)"
      R"("graphicsPreset":"custom","renderDistance":12}}}},"sunucu":{{)"
      R"("acilis":"2026-06-01T18:00:00Z","adres":"oyun.tarvosen.test"}}}})",
      maks, secili, orta_uzaklik);
}

// The record holds the applied values, not just the name of the set. Later launches can then tell
// a player's edit, where a file differs from the record, from a new release, where the manifest
// differs from it.
const std::string kOrtaKaydi =
    R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom","renderDistance":8},)"
    R"("sodiumExtra":{"animation_settings.water":false,"detail_settings.sky":false}})";

// Dotted preset names become nesting: detail_settings.sky is the key sky in the object
// detail_settings. water is fixed at false because yuksek and maks do not set it, so the value
// from orta stays in the file. Without fps the whole extra_settings object is left out.
std::string sodium_json(bool gokyuzu, std::optional<bool> fps) {
  std::string metin = fmt::format(
      "{{\n  \"animation_settings\": {{\n    \"water\": false\n  }},\n"
      "  \"detail_settings\": {{\n    \"sky\": {}\n  }}",
      gokyuzu);
  if (fps) {
    metin += fmt::format(",\n  \"extra_settings\": {{\n    \"show_fps\": {}\n  }}", *fps);
  }
  return metin + "\n}\n";
}

// Every file under the root: its path relative to the root, and its bytes.
using Dosyalar = std::map<std::string, std::string>;

// gtest builds a new object for each test, so a step may change manifest_ to play a new release
// without touching other tests.
class SetKarari : public testing::Test {
 public:  // the scenario steps work on it from outside
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path yol(std::string_view goreli) const { return kok() / goreli; }
  void yaz(std::string_view goreli, std::string_view metin) const {
    destek::dosya_yaz(yol(goreli), metin);
  }
  void sil(std::string_view goreli) const { ASSERT_TRUE(fs::remove(yol(goreli))); }

  Dosyalar dosyalar() const {
    Dosyalar sonuc;
    // The iterator throws for a path that does not exist, and before the first launch there is no
    // root, so that state counts as no files. Folders are not listed, so an empty one left behind
    // goes unseen.
    if (!fs::exists(kok())) return sonuc;
    for (const auto& girdi : fs::recursive_directory_iterator(kok())) {
      if (girdi.is_regular_file()) {
        sonuc[fs::relative(girdi.path(), kok()).generic_string()] = destek::dosya_oku(girdi.path());
      }
    }
    return sonuc;
  }

  // The companion mod's choice, written `fark` after (or before) the record.
  void secim_yaz(std::string_view onceki, std::string_view etkin, std::chrono::seconds fark) {
    // The record must exist already, since its time is the reference. Setting the time outright
    // makes newer, older and equal exact, whatever the speed of the test.
    yaz(kSecim, fmt::format(R"({{"previous":"{}","active":"{}"}})", onceki, etkin));
    fs::last_write_time(yol(kSecim), fs::last_write_time(yol(kKayit)) + fark);
  }

  // The status must read, without writing, what the preparation then decides.
  setler::HazirlikSonucu hazirla(setler::Set varsayilan, std::optional<bool> fps) {
    // The status has to be read before the preparation, which may change the files it describes.
    // Comparing the files cannot reveal a write of equal bytes, so the writes are counted as well.
    const Dosyalar once = dosyalar();
    std::expected<setler::SetDurumu, CekirdekHatasi> durum;
    {
      destek::YazmaSayaci sayac;
      durum = setler::set_durumu_oku(kok(), manifest_, varsayilan);
      EXPECT_EQ(sayac.sayi(), 0);
    }
    EXPECT_EQ(dosyalar(), once);
    auto sonuc = setler::setleri_hazirla(kok(), manifest_, varsayilan, fps);
    if (!sonuc) {
      ADD_FAILURE() << sonuc.error().ileti();
      return {};
    }
    if (durum) {
      EXPECT_EQ(*durum, (setler::SetDurumu{sonuc->secili, sonuc->maks, sonuc->ozel}));
    } else {
      ADD_FAILURE() << durum.error().ileti();
    }
    return *sonuc;
  }

  destek::GeciciKlasor klasor_;
  dogrula::Manifest manifest_ = ornek_manifest();
};

// One launch: what changes before it, what the preparation returns, and which files
// then hold other bytes (none: deleted).
struct Adim {
  std::string ad;
  std::function<void(SetKarari&)> once;
  setler::HazirlikSonucu beklenen;
  std::map<std::string, std::optional<std::string>> degisen;
  // Decides the level when there is no usable record; a valid record has priority over it.
  setler::Set varsayilan = Set::Orta;
};

class SetSenaryosu : public SetKarari {
 protected:
  void calistir(const std::vector<Adim>& adimlar) {
    for (const auto& adim : adimlar) {
      SCOPED_TRACE(adim.ad);
      if (adim.once) adim.once(*this);
      // Taken after the step's own edits, so these belong to the expected state. degisen then
      // names just what the launch changes; a file that it changes or adds beyond that list fails
      // the comparison.
      Dosyalar beklenen = dosyalar();
      for (const auto& [ad, icerik] : adim.degisen) {
        if (icerik) {
          beklenen[ad] = *icerik;
        } else {
          beklenen.erase(ad);
        }
      }
      EXPECT_EQ(hazirla(adim.varsayilan, true), adim.beklenen);
      EXPECT_EQ(dosyalar(), beklenen);
    }
  }

  // HazirlikSonucu is filled by position: notices, maks, ozel, uygulandi, level. Three bool values
  // stand side by side, so a swap still compiles. The helpers give the three outcomes: the preset
  // was applied, the set was kept, or the player's own values stand.
  static setler::HazirlikSonucu uygulandi(Set set, bool maks = false,
                                          std::vector<std::string> uyarilar = {}) {
    return {std::move(uyarilar), maks, false, true, set};
  }
  static setler::HazirlikSonucu kaldi(Set set, bool maks = false) {
    return {{}, maks, false, false, set};
  }
  static setler::HazirlikSonucu ozel(Set set, bool maks = false) {
    return {{}, maks, true, false, set};
  }
};

const std::string kOrtaOptions = kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:8\n";

// Shared first step: the complete set of files that a first launch makes. The entity culling and
// dynamic FPS files come from the preparation alone, since set_uygula does not write them. It has
// to stay below the strings it copies, kOrtaOptions and kOrtaKaydi.
const Adim kTazeKlasor{
    "a fresh folder gets the default level",
    nullptr,
    {{}, false, false, true, Set::Orta},
    {{std::string(kOptions), kOrtaOptions},
     {std::string(kSodium), sodium_json(false, true)},
     {std::string(kKayit), kOrtaKaydi},
     {std::string(kAyarJson), ayar_json("orta", false)},
     {std::string(kEntityCulling),
      "{\n  \"entityWhitelist\": [\n    \"minecraft:armor_stand\"\n  ],\n"
      "  \"forceDisplayCulling\": false\n}\n"},
     {std::string(kDynamicFps), "{\n  \"download_natives\": false\n}\n"}},
};

// The record stays the same through all these steps, and the results come from comparing the files
// with it. renderDistance 10 against 8 makes the set custom; once the file is deleted, no edit is
// left to keep and 8 returns. show_fps is outside the comparison, so false is overwritten with
// true and the set still counts as kept. sky true against the recorded false is an edit again.
TEST_F(SetSenaryosu, FreshFolderThenThePlayersEditsAndDeletedFiles) {
  calistir({
      kTazeKlasor,
      {"nothing changed: kept", nullptr, kaldi(Set::Orta), {}},
      {"the player's own edit is left alone",
       [](SetKarari& t) {
         t.yaz(kOptions, kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:10\n");
       },
       ozel(Set::Orta),
       {}},
      {"a deleted options.txt is written again",
       [](SetKarari& t) { t.sil(kOptions); },
       uygulandi(Set::Orta),
       {{std::string(kOptions), kOrtaOptions}}},
      {"a deleted Sodium Extra file is written again",
       [](SetKarari& t) { t.sil(kSodium); },
       uygulandi(Set::Orta),
       {{std::string(kSodium), sodium_json(false, true)}}},
      {"the FPS counter alone changed: kept, and written",
       [](SetKarari& t) { t.yaz(kSodium, sodium_json(false, false)); },
       kaldi(Set::Orta),
       {{std::string(kSodium), sodium_json(false, true)}}},
      {"a changed Sodium Extra value is the player's own",
       [](SetKarari& t) { t.yaz(kSodium, sodium_json(true, true)); },
       ozel(Set::Orta),
       {}},
  });
}

TEST_F(SetSenaryosu, AnOptionsFileWithoutARecordIsThePlayers) {
  const std::string options = "renderDistance:5\r\nfov:0.5";
  calistir({
      {"only the FPS counter and the companion file are written",
       [&](SetKarari& t) { t.yaz(kOptions, options); },
       {{}, false, true, false, Set::Yuksek},
       {{std::string(kSodium), "{\n  \"extra_settings\": {\n    \"show_fps\": true\n  }\n}\n"},
        {std::string(kAyarJson), ayar_json("yuksek", false)},
        {std::string(kEntityCulling),
         "{\n  \"entityWhitelist\": [\n    \"minecraft:armor_stand\"\n  ],\n"
         "  \"forceDisplayCulling\": false\n}\n"},
        {std::string(kDynamicFps), "{\n  \"download_natives\": false\n}\n"}},
       Set::Yuksek},
  });
  EXPECT_EQ(destek::dosya_oku(yol(kOptions)), options);
  EXPECT_FALSE(fs::exists(yol(kKayit)));
}

TEST_F(SetSenaryosu, AnInGameSwitchIsAdoptedOnceTheOptionsShowIt) {
  const std::string yuksek_options =
      kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:12\nao:true\n";
  // A newer choice is not enough by itself. While options.txt still has 8 it agrees with the
  // record, and orta is kept. Once it holds 12 and ao is true, it agrees with yuksek and the
  // switch is adopted. options.txt is not among the changes then, because the merge gives the same
  // bytes.
  calistir({
      kTazeKlasor,
      {"switched in the game, options not saved yet: kept",
       [](SetKarari& t) { t.secim_yaz("orta", "yuksek", std::chrono::seconds(10)); },
       kaldi(Set::Orta),
       {}},
      {"the game saved matching options: adopted",
       [&](SetKarari& t) { t.yaz(kOptions, yuksek_options); },
       uygulandi(Set::Yuksek),
       {{std::string(kSodium), sodium_json(true, true)},
        {std::string(kKayit),
         R"({"secili":"yuksek","maks":false,"options":{"ao":true,"graphicsPreset":"custom",)"
         R"("renderDistance":12},"sodiumExtra":{"detail_settings.sky":true}})"},
        {std::string(kAyarJson), ayar_json("yuksek", false)}}},
      {"the record is now newer than the choice: kept", nullptr, kaldi(Set::Yuksek), {}},
  });
}

TEST_F(SetSenaryosu, MaksOverMaksKeepsTheRecordedLevel) {
  // maks over maks names no level, so orta comes from the record. The saved text 1 equals 1.0 as a
  // number, which is enough to adopt the choice; applying the preset then rewrites it as 1.0.
  calistir({
      kTazeKlasor,
      {"adopted as the recorded level with maks",
       [](SetKarari& t) {
         t.yaz(kOptions,
               kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:16\nentityDistanceScaling:1\n");
         t.secim_yaz("maks", "maks", std::chrono::seconds(1));
       },
       uygulandi(Set::Orta, true),
       {{std::string(kOptions), kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:16\n"
                                          "entityDistanceScaling:1.0\n"},
        {std::string(kSodium), sodium_json(true, true)},
        {std::string(kKayit),
         R"({"secili":"orta","maks":true,"options":{"entityDistanceScaling":1.0,)"
         R"("graphicsPreset":"custom","renderDistance":16},)"
         R"("sodiumExtra":{"detail_settings.sky":true}})"},
        {std::string(kAyarJson), ayar_json("orta", true)}}},
  });
}

TEST_F(SetSenaryosu, AChoiceOlderThanTheRecordIsIgnored) {
  // The options agree with yuksek as after a real switch, and the time alone speaks against it:
  // the choice must be later than the record. What remains is 12 against the recorded 8, so the
  // set is custom.
  calistir({
      kTazeKlasor,
      {"however it differs",
       [](SetKarari& t) {
         t.yaz(kOptions, kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:12\nao:true\n");
         t.secim_yaz("orta", "yuksek", std::chrono::seconds(-10));
       },
       ozel(Set::Orta),
       {}},
      {"and an equal time is not newer",
       [](SetKarari& t) { t.secim_yaz("orta", "yuksek", std::chrono::seconds(0)); },
       ozel(Set::Orta),
       {}},
  });
}

TEST_F(SetSenaryosu, AChangedPresetIsAppliedAgain) {
  // options.txt still agrees with the record (8), but the manifest no longer does (6). So the
  // player changed nothing, and the new preset is written. In the last step ayar.json keeps its
  // bytes, since it carries no Sodium Extra values.
  calistir({
      kTazeKlasor,
      {"the release changed `orta`, the player nothing",
       [](SetKarari& t) { t.manifest_.ayarSetleri.orta.options["renderDistance"] = 6; },
       uygulandi(Set::Orta),
       {{std::string(kOptions), kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:6\n"},
        {std::string(kKayit),
         R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom",)"
         R"("renderDistance":6},"sodiumExtra":{"animation_settings.water":false,)"
         R"("detail_settings.sky":false}})"},
        {std::string(kAyarJson), ayar_json("orta", false, 6)}}},
      {"the release changed a Sodium Extra value",
       [](SetKarari& t) { t.manifest_.ayarSetleri.orta.sodiumExtra["detail_settings.sky"] = true; },
       uygulandi(Set::Orta),
       {{std::string(kSodium), sodium_json(true, true)},
        {std::string(kKayit),
         R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom",)"
         R"("renderDistance":6},"sodiumExtra":{"animation_settings.water":false,)"
         R"("detail_settings.sky":true}})"}}},
  });
}

TEST_F(SetSenaryosu, APresetWithoutSodiumValuesChangedByTheReleaseIsAppliedAgain) {
  // With no values here there is nothing to compare in the Sodium Extra file, and that must count
  // as agreement, not as custom. The file still appears, because of the FPS counter.
  manifest_.ayarSetleri.orta.sodiumExtra.clear();
  const std::string kayit_6 =
      R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom",)"
      R"("renderDistance":6},"sodiumExtra":{}})";
  calistir({
      {"fresh",
       nullptr,
       uygulandi(Set::Orta),
       {{std::string(kOptions), kOrtaOptions},
        {std::string(kSodium), "{\n  \"extra_settings\": {\n    \"show_fps\": true\n  }\n}\n"},
        {std::string(kKayit),
         R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom",)"
         R"("renderDistance":8},"sodiumExtra":{}})"},
        {std::string(kAyarJson), ayar_json("orta", false)},
        {std::string(kEntityCulling),
         "{\n  \"entityWhitelist\": [\n    \"minecraft:armor_stand\"\n  ],\n"
         "  \"forceDisplayCulling\": false\n}\n"},
        {std::string(kDynamicFps), "{\n  \"download_natives\": false\n}\n"}}},
      {"nothing changed: kept, not custom", nullptr, kaldi(Set::Orta), {}},
      {"the release changed `orta`",
       [](SetKarari& t) { t.manifest_.ayarSetleri.orta.options["renderDistance"] = 6; },
       uygulandi(Set::Orta),
       {{std::string(kOptions), kBaslik + "graphicsPreset:\"custom\"\nrenderDistance:6\n"},
        {std::string(kKayit), kayit_6},
        {std::string(kAyarJson), ayar_json("orta", false, 6)}}},
      {"the player's edit still counts",
       [](SetKarari& t) { t.yaz(kOptions, "renderDistance:7\n"); },
       ozel(Set::Orta),
       {}},
  });
}

TEST_F(SetSenaryosu, AFailedSodiumWriteIsMadeGoodByALaterLaunch) {
  // An array is valid JSON but not an object, so the values cannot be merged into it. The record
  // then stores an empty sodiumExtra, which differs from the two values of orta, and that
  // difference makes later launches apply the set again until the file is readable. The second
  // launch changes no bytes, yet it counts as applied and repeats the notice.
  const std::string bozuk = "[true]";
  const std::string uyari = "config/sodium-extra-options.json: geçerli bir JSON nesnesi değil";
  const std::string bos_kayit =
      R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom",)"
      R"("renderDistance":8},"sodiumExtra":{}})";
  calistir({
      {"the Sodium Extra file is no object: a notice, and no values recorded",
       [&](SetKarari& t) { t.yaz(kSodium, bozuk); },
       uygulandi(Set::Orta, false, {uyari}),
       {{std::string(kOptions), kOrtaOptions},
        {std::string(kKayit), bos_kayit},
        {std::string(kAyarJson), ayar_json("orta", false)},
        {std::string(kEntityCulling),
         "{\n  \"entityWhitelist\": [\n    \"minecraft:armor_stand\"\n  ],\n"
         "  \"forceDisplayCulling\": false\n}\n"},
        {std::string(kDynamicFps), "{\n  \"download_natives\": false\n}\n"}}},
      {"still unreadable: applied again", nullptr, uygulandi(Set::Orta, false, {uyari}), {}},
      {"readable again: the values are written and recorded",
       [](SetKarari& t) { t.yaz(kSodium, "{}"); },
       uygulandi(Set::Orta),
       {{std::string(kSodium), sodium_json(false, true)}, {std::string(kKayit), kOrtaKaydi}}},
      {"then kept", nullptr, kaldi(Set::Orta), {}},
  });
}

TEST_F(SetSenaryosu, ARecordThatIsNotExactlyTheRecordCountsAsAbsent) {
  // What disqualifies each text, in order: an extra key, a Sodium Extra key outside the whitelist,
  // a key given twice, maks as a level, a value out of range, a number for a truth value, text
  // after the object, and an absent key.
  const std::vector<std::string> bozuklar{
      R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom","renderDistance":8},)"
      R"("sodiumExtra":{},"ek":1})",
      R"({"secili":"orta","maks":false,"options":{"graphicsPreset":"custom","renderDistance":8},)"
      R"("sodiumExtra":{"extra_settings.show_fps":true}})",
      R"({"secili":"orta","maks":false,"maks":false,"options":{},"sodiumExtra":{}})",
      R"({"secili":"maks","maks":false,"options":{},"sodiumExtra":{}})",
      R"({"secili":"orta","maks":false,"options":{"renderDistance":99},"sodiumExtra":{}})",
      R"({"secili":"orta","maks":false,"options":{},"sodiumExtra":{"detail_settings.sky":1}})",
      R"({"secili":"orta","maks":false,"options":{},"sodiumExtra":{}} x)",
      R"({"secili":"orta","maks":false,"options":{}})",
  };
  std::vector<Adim> adimlar{kTazeKlasor};
  for (const auto& bozuk : bozuklar) {
    // With the record unusable, options.txt counts as the player's: custom, at the default level
    // dusuk. The bad record itself keeps its bytes. The step after it restores the valid one, so
    // the next text starts from the same state.
    adimlar.push_back({bozuk,
                       [bozuk](SetKarari& t) { t.yaz(kKayit, bozuk); },
                       ozel(Set::Dusuk),
                       {{std::string(kAyarJson), ayar_json("dusuk", false)}},
                       Set::Dusuk});
    adimlar.push_back({"the record restored",
                       [](SetKarari& t) { t.yaz(kKayit, kOrtaKaydi); },
                       kaldi(Set::Orta),
                       {{std::string(kAyarJson), ayar_json("orta", false)}}});
  }
  calistir(adimlar);
}

TEST_F(SetKarari, RecordAndChoiceReaders) {
  // An absent file is an empty value and not an error; errors are left for cases such as a link in
  // the path.
  EXPECT_EQ(setler::set_durumu_yukle(kok()).value(), std::nullopt);
  EXPECT_EQ(setler::secim_oku(kok()).value(), std::nullopt);

  yaz(kKayit, " " + kOrtaKaydi + "\r\n");
  const auto zaman = fs::last_write_time(yol(kKayit));
  const auto yuklenen = setler::set_durumu_yukle(kok()).value();
  ASSERT_TRUE(yuklenen);
  EXPECT_EQ(yuklenen->first,
            (setler::Kayit{Set::Orta,
                           false,
                           {{"graphicsPreset", "custom"}, {"renderDistance", 8}},
                           {{"animation_settings.water", false}, {"detail_settings.sky", false}}}));
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before the two counts are compared.
  EXPECT_EQ(yuklenen->second.time_since_epoch(),
            std::chrono::file_clock::to_sys(zaman).time_since_epoch());
  // Trailing spaces are allowed, so this is still valid JSON, but it exceeds the limit by the
  // length of kOrtaKaydi. Size alone makes it count as absent.
  yaz(kKayit, kOrtaKaydi + std::string(setler::kAzamiSetDurumuBoyutu, ' '));
  EXPECT_EQ(setler::set_durumu_yukle(kok()).value(), std::nullopt);

  struct Durum {
    std::string metin;
    std::optional<setler::Secim> beklenen;
  };
  // active decides: if it is a level, that level is taken; if it is maks, previous supplies the
  // level, and with maks in both there is none. Both keys must be there exactly once, with exact
  // lower-case names and nothing else in the text, otherwise there is no choice at all.
  const std::vector<Durum> durumlar{
      {R"({"previous":"orta","active":"yuksek"})", setler::Secim{false, Set::Yuksek, {}}},
      {R"({"active":"maks","previous":"dusuk"})", setler::Secim{true, Set::Dusuk, {}}},
      {R"({"previous":"maks","active":"maks"})", setler::Secim{true, std::nullopt, {}}},
      {R"({"previous":"maks","active":"orta"})", setler::Secim{false, Set::Orta, {}}},
      {R"({"previous":"orta","active":"Orta"})", std::nullopt},
      {R"({"previous":"orta"})", std::nullopt},
      {R"({"previous":"orta","active":"orta","x":1})", std::nullopt},
      {R"({"previous":"orta","active":"orta","active":"orta"})", std::nullopt},
      {R"({"previous":"orta","active":2})", std::nullopt},
      {R"(["orta","orta"])", std::nullopt},
      {R"({"previous":"orta","active":"orta"},)", std::nullopt},
      {R"({"previous":"orta","active":")" + std::string(setler::kAzamiSecimBoyutu, 'a') + "\"}",
       std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    yaz(kSecim, d.metin);
    // Gives the choice the time of the record, whose converted value is at hand in
    // yuklenen->second for the expectation.
    fs::last_write_time(yol(kSecim), zaman);
    auto beklenen = d.beklenen;
    if (beklenen) beklenen->zaman = yuklenen->second;
    EXPECT_EQ(setler::secim_oku(kok()).value(), beklenen);
  }
}

// Every combination of the files' states: the status reads, without writing, the
// level, maks flag and custom flag the preparation then returns.
TEST(SetDurumu, AgreesWithThePreparationInEveryFileState) {
  // KayitGibi agrees with orta, the recorded set, SecimGibi with yuksek, the chosen one, and
  // Farkli with neither; Buyuk is one byte over the size limit. With and without a record that
  // makes 2 × 5 × 3 × 4 = 120 combinations, each in a numbered folder of its own.
  enum class Options { KayitGibi, SecimGibi, Farkli, Yok, Buyuk };
  enum class Secim { Yeni, Eski, Yok };
  enum class Sodium { KayitGibi, Farkli, Yok, NesneDegil };
  destek::GeciciKlasor klasor;
  int sira = 0;
  for (const bool kayit_var : {false, true}) {
    for (const auto options :
         {Options::KayitGibi, Options::SecimGibi, Options::Farkli, Options::Yok, Options::Buyuk}) {
      for (const auto secim : {Secim::Yeni, Secim::Eski, Secim::Yok}) {
        for (const auto sodium :
             {Sodium::KayitGibi, Sodium::Farkli, Sodium::Yok, Sodium::NesneDegil}) {
          SCOPED_TRACE(testing::Message()
                       << "record " << kayit_var << ", options " << static_cast<int>(options)
                       << ", choice " << static_cast<int>(secim) << ", Sodium Extra "
                       << static_cast<int>(sodium));
          const fs::path kok = klasor / std::to_string(++sira);
          const auto m = ornek_manifest();
          const auto oyun = [&](std::string_view goreli) { return kok / "oyun" / goreli; };
          if (kayit_var) {
            // Makes a real record, and with it options.txt and a Sodium Extra file. The two
            // switches below then overwrite or remove those files, while the record stays.
            ASSERT_TRUE(setler::set_uygula(kok, m, Set::Orta, false, std::nullopt));
          }
          switch (options) {
            case Options::KayitGibi:
              destek::dosya_yaz(oyun("options.txt"), kOrtaOptions);
              break;
            case Options::SecimGibi:
              destek::dosya_yaz(oyun("options.txt"),
                                "renderDistance:12\nao:true\ngraphicsPreset:custom\n");
              break;
            case Options::Farkli:
              destek::dosya_yaz(oyun("options.txt"), "renderDistance:9\n");
              break;
            case Options::Yok:
              // fs::remove returns false for a path that does not exist and does not throw, so
              // this also works when no record was made and the folder is still absent.
              fs::remove(oyun("options.txt"));
              break;
            case Options::Buyuk:
              destek::dosya_yaz(oyun("options.txt"),
                                std::string(setler::kAzamiOptionsBoyutu + 1, '\n'));
              break;
          }
          const auto sodium_yolu = oyun(setler::kSodiumExtraDosyasi);
          switch (sodium) {
            case Sodium::KayitGibi:
              destek::dosya_yaz(sodium_yolu, sodium_json(false, std::nullopt));
              break;
            case Sodium::Farkli:
              destek::dosya_yaz(sodium_yolu, sodium_json(true, std::nullopt));
              break;
            case Sodium::Yok:
              fs::remove(sodium_yolu);
              break;
            case Sodium::NesneDegil:
              destek::dosya_yaz(sodium_yolu, "[]");
              break;
          }
          const fs::path kayit_yolu = kok / "launcher" / setler::kSetDurumuDosyasi;
          const auto kayit_zamani =
              kayit_var ? fs::last_write_time(kayit_yolu) : fs::file_time_type::clock::now();
          if (secim != Secim::Yok) {
            destek::dosya_yaz(oyun(setler::kSecimDosyasi),
                              R"({"previous":"orta","active":"yuksek"})");
            fs::last_write_time(oyun(setler::kSecimDosyasi),
                                kayit_zamani + std::chrono::seconds(secim == Secim::Yeni ? 5 : -5));
          }

          std::expected<setler::SetDurumu, CekirdekHatasi> durum;
          {
            destek::YazmaSayaci sayac;
            // The default dusuk is neither the recorded orta nor the chosen yuksek, so a
            // disagreement about where the level comes from shows in the result.
            durum = setler::set_durumu_oku(kok, m, Set::Dusuk);
            EXPECT_EQ(sayac.sayi(), 0);
          }
          ASSERT_TRUE(durum) << durum.error().ileti();
          const auto sonuc = setler::setleri_hazirla(kok, m, Set::Dusuk, std::nullopt);
          ASSERT_TRUE(sonuc) << sonuc.error().ileti();
          EXPECT_EQ(*durum, (setler::SetDurumu{sonuc->secili, sonuc->maks, sonuc->ozel}));
        }
      }
    }
  }
}

TEST_F(SetKarari, ABadPresetIsRefusedBeforeAnyFileIsTouched) {
  // 125 is no multiple of ten. The bad value is in yuksek although orta is asked for, as the
  // presets are checked together before the root folder is made.
  manifest_.ayarSetleri.yuksek.options["maxFps"] = 125;
  const CekirdekHatasi beklenen =
      CekirdekHatasi::Manifest{"`maxFps` 10–260 arasında, 10'un katı tamsayı olmalı"};
  EXPECT_EQ(setler::set_uygula(kok(), manifest_, Set::Orta, false, true).error(), beklenen);
  EXPECT_EQ(setler::setleri_hazirla(kok(), manifest_, Set::Orta, true).error(), beklenen);
  EXPECT_FALSE(fs::exists(kok()));
}

TEST_F(SetKarari, ALinkInAPathIsAnError) {
  fs::create_directories(yol("baska"));
  fs::create_directories(yol("oyun"));
  fs::create_directory_symlink(yol("baska"), yol("oyun/config"));
  const CekirdekHatasi baglanti = CekirdekHatasi::KlasorBaglantisi{yol("oyun/config")};
  EXPECT_EQ(setler::set_uygula(kok(), manifest_, Set::Orta, false, std::nullopt).error(), baglanti);
  EXPECT_EQ(setler::setleri_hazirla(kok(), manifest_, Set::Orta, std::nullopt).error(), baglanti);
  fs::remove(yol("oyun/config"));

  ASSERT_TRUE(setler::set_uygula(kok(), manifest_, Set::Orta, false, std::nullopt));
  // The record moves with its folder and could still be reached through the link, so the link is
  // the reason for the refusal. It must be an error and not an absent record, which would make
  // options.txt count as the player's.
  fs::rename(yol("launcher"), yol("baska/launcher"));
  fs::create_directory_symlink(yol("baska/launcher"), yol("launcher"));
  const CekirdekHatasi kayit_baglantisi = CekirdekHatasi::KlasorBaglantisi{yol("launcher")};
  EXPECT_EQ(setler::set_durumu_oku(kok(), manifest_, Set::Orta).error(), kayit_baglantisi);
  EXPECT_EQ(setler::setleri_hazirla(kok(), manifest_, Set::Orta, std::nullopt).error(),
            kayit_baglantisi);
  EXPECT_EQ(setler::set_durumu_yukle(kok()).error(), kayit_baglantisi);
}

TEST_F(SetKarari, AnOverLargeOptionsFileIsAnErrorOnRequestAndANoticeBeforeALaunch) {
  ASSERT_TRUE(setler::set_uygula(kok(), manifest_, Set::Orta, false, std::nullopt));
  const std::string buyuk(setler::kAzamiOptionsBoyutu + 1, '\n');
  yaz(kOptions, buyuk);
  const std::string metin = "options.txt: dosya çok büyük ya da olağan dosya değil";
  const Dosyalar once = dosyalar();
  // The request fails before anything is written, so the record and the companion file cannot name
  // yuksek while options.txt still holds other values.
  EXPECT_EQ(setler::set_uygula(kok(), manifest_, Set::Yuksek, false, std::nullopt).error(),
            CekirdekHatasi(CekirdekHatasi::BicimOkunamadi{metin}));
  EXPECT_EQ(dosyalar(), once);

  const auto sonuc = hazirla(Set::Dusuk, std::nullopt);
  // Before a launch the same state is a notice and the launch can go on. The level is orta from
  // the record, not the default dusuk, and the set is marked custom and not applied.
  EXPECT_EQ(sonuc, (setler::HazirlikSonucu{{metin}, false, true, false, Set::Orta}));
  EXPECT_EQ(destek::dosya_oku(yol(kOptions)), buyuk);

  // A folder in its place is no plain file either.
  fs::remove(yol(kOptions));
  fs::create_directory(yol(kOptions));
  EXPECT_EQ(setler::set_uygula(kok(), manifest_, Set::Orta, false, std::nullopt).error(),
            CekirdekHatasi(CekirdekHatasi::BicimOkunamadi{metin}));
  EXPECT_EQ(hazirla(Set::Dusuk, std::nullopt).uyarilar, std::vector<std::string>{metin});
}

TEST_F(SetKarari, ApplyingOnRequestWritesTheSetAndTheFpsChoice) {
  yaz(kOptions, "fov:0.5\r\nrenderDistance:3\r\n");
  yaz(kSodium, R"({"extra_settings":{"show_fps":true,"cloud_height":128}})");
  // The values come from maks, while the record keeps dusuk as the level. In options.txt 3 becomes
  // 16 in its place and the two absent keys follow with CR LF. cloud_height belongs to no preset
  // and is kept, and show_fps turns false by the last argument.
  EXPECT_EQ(setler::set_uygula(kok(), manifest_, Set::Dusuk, true, false).value(),
            std::vector<std::string>{});
  EXPECT_EQ(dosyalar(),
            (Dosyalar{
                {std::string(kOptions),
                 "fov:0.5\r\nrenderDistance:16\r\ngraphicsPreset:\"custom\"\r\n"
                 "entityDistanceScaling:1.0\r\n"},
                {std::string(kSodium),
                 "{\n  \"detail_settings\": {\n    \"sky\": true\n  },\n"
                 "  \"extra_settings\": {\n    \"cloud_height\": 128,\n    \"show_fps\": false\n"
                 "  }\n}\n"},
                {std::string(kKayit),
                 R"({"secili":"dusuk","maks":true,"options":{"entityDistanceScaling":1.0,)"
                 R"("graphicsPreset":"custom","renderDistance":16},)"
                 R"("sodiumExtra":{"detail_settings.sky":true}})"},
                {std::string(kAyarJson), ayar_json("dusuk", true)},
            }));

  // Without an FPS choice the counter stays as it is; an empty preset changes no
  // option and no Sodium Extra value.
  const std::string sodium = destek::dosya_oku(yol(kSodium));
  EXPECT_TRUE(setler::set_uygula(kok(), manifest_, Set::Dusuk, false, std::nullopt));
  EXPECT_EQ(destek::dosya_oku(yol(kSodium)), sodium);
  EXPECT_EQ(destek::dosya_oku(yol(kKayit)),
            R"({"secili":"dusuk","maks":false,"options":{},"sodiumExtra":{}})");
}

}  // namespace
