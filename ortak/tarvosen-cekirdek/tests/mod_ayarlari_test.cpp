/*
 * Checks how the launcher reads and updates JSON settings files of mods below oyun/config. Reading
 * accepts only a JSON object of limited size, reached without links; updating changes just the
 * managed members, keeps everything else and writes only when the content would differ. The tests
 * put files in place, call the function and compare the exact text on the disk, with a write
 * counter proving that nothing was touched. Failures fall into two groups: content that cannot be
 * used becomes a notice in the steps that handle the FPS counter and the mod files, while links
 * and failed writes are errors of the call.
 */
#include "tarvosen/cekirdek/mod_ayarlari.hpp"

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/yazma_sayaci.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A settings file of nested arrays as large as the cap allows: deeper than any
// recursive parser, dump or comparison survives.
std::string ic_ice_diziler() {
  // Both halves have the same length, so the brackets balance and the text is well-formed JSON.
  // Integer division keeps it at or below the cap, so the size check does not turn it away before
  // the parser sees it.
  const std::size_t yari = setler::kAzamiAyarDosyasiBoyutu / 2;
  return std::string(yari, '[') + std::string(yari, ']');
}

// Errors are compared as a whole, text included, so the expected message has to be complete.
CekirdekHatasi bicim(std::string metin) { return CekirdekHatasi::BicimOkunamadi{std::move(metin)}; }

// The root is a subfolder that the fixture itself does not create, so a test that starts without
// files also covers the creation of the folders. All helper paths are relative to oyun/.
class ModAyarlari : public testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path oyun(std::string_view goreli) const { return kok() / "oyun" / goreli; }
  void yaz(std::string_view goreli, std::string_view metin) const {
    destek::dosya_yaz(oyun(goreli), metin);
  }
  std::string oku(std::string_view goreli) const { return destek::dosya_oku(oyun(goreli)); }

  static dogrula::Manifest manifest() {
    dogrula::Manifest m;
    // The repeated armor stand is deliberate: a newly written whitelist must hold it once, in its
    // first position.
    m.yonetilenAyarlar.entityCullingBeyazListe = {"minecraft:armor_stand", "create:belt",
                                                  "minecraft:armor_stand"};
    m.yonetilenAyarlar.dynamicFpsYerelIndirme = true;
    return m;
  }

  destek::GeciciKlasor klasor_;
};

// The reader has three answers: nullopt for a file that is not there, the parsed object, or an
// error that names the relative path.
TEST_F(ModAyarlari, JsonObjectReaderTellsMissingObjectAndUnreadableFiles) {
  EXPECT_EQ(setler::json_nesnesi_oku(kok(), "config/a.json").value(), std::nullopt);
  yaz("config/a.json", " {\"b\":{\"c\":[1,2.5]},\"a\":null}\n");
  // Compared as JSON values, so whitespace and member order do not count; the file has "b" before
  // "a" and still matches.
  EXPECT_EQ(setler::json_nesnesi_oku(kok(), "config/a.json").value(),
            json::parse(R"({"a":null,"b":{"c":[1,2.5]}})"));

  // A valid object of the cap plus 8 bytes for the braces, key and quotes, so its size is the only
  // reason to refuse it.
  const std::string buyuk = "{\"a\":\"" + std::string(setler::kAzamiAyarDosyasiBoyutu, 'x') + "\"}";
  struct Durum {
    std::string ad;
    std::string icerik;
    std::string metin;
  };
  const std::vector<Durum> durumlar{
      {"array", "[]", "config/a.json: geçerli bir JSON nesnesi değil"},
      {"not json", "{\"a\":1,}", "config/a.json: geçerli bir JSON nesnesi değil"},
      {"trailing value", "{} {}", "config/a.json: geçerli bir JSON nesnesi değil"},
      {"empty", "", "config/a.json: geçerli bir JSON nesnesi değil"},
      {"nested arrays", ic_ice_diziler(), "config/a.json: geçerli bir JSON nesnesi değil"},
      {"over the cap", buyuk, "config/a.json: dosya çok büyük ya da olağan dosya değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    yaz("config/a.json", d.icerik);
    EXPECT_EQ(setler::json_nesnesi_oku(kok(), "config/a.json").error(), bicim(d.metin));
  }

  fs::remove(oyun("config/a.json"));
  // A folder in place of the file must not pass for a missing one; it gets the same message as a
  // file over the cap.
  fs::create_directories(oyun("config/a.json"));
  EXPECT_EQ(setler::json_nesnesi_oku(kok(), "config/a.json").error(),
            bicim("config/a.json: dosya çok büyük ya da olağan dosya değil"));

  // b.json does not exist, yet the answer is an error and not nullopt: the link on the way is
  // noticed first, and the error names the link and not the file.
  fs::create_directory_symlink(oyun("config"), oyun("bag"));
  EXPECT_EQ(setler::json_nesnesi_oku(kok(), "bag/b.json").error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun("bag")}));
  // Refused for its `..` alone, since there is no such file and a missing one would have given
  // nullopt.
  EXPECT_EQ(setler::json_nesnesi_oku(kok(), "../launcher/a.json").error(),
            CekirdekHatasi(CekirdekHatasi::GecersizYol{"`../launcher/a.json` güvenli yol değil"}));
}

// One file covers each way of merging: `sun` is overwritten, `sky` is added to an existing group,
// `particle_settings` is created, and `custom`, `extra_settings` and `zeta` are kept. The output
// is sorted at each level, indented by two spaces and ends with a newline.
TEST_F(ModAyarlari, SodiumValuesKeepForeignMembersAndSortEverything) {
  yaz(setler::kSodiumExtraDosyasi,
      R"({"zeta":{"b":1.5},"detail_settings":{"sun":false,"custom":"x"},)"
      R"("extra_settings":{"show_fps":true}})");
  EXPECT_TRUE(setler::sodium_ayarlarini_yaz(kok(), {{"detail_settings.sky", true},
                                                    {"detail_settings.sun", true},
                                                    {"particle_settings.rain_splash", false}})
                  .value());
  EXPECT_EQ(oku(setler::kSodiumExtraDosyasi),
            "{\n"
            "  \"detail_settings\": {\n"
            "    \"custom\": \"x\",\n"
            "    \"sky\": true,\n"
            "    \"sun\": true\n"
            "  },\n"
            "  \"extra_settings\": {\n"
            "    \"show_fps\": true\n"
            "  },\n"
            "  \"particle_settings\": {\n"
            "    \"rain_splash\": false\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"b\": 1.5\n"
            "  }\n"
            "}\n");
}

TEST_F(ModAyarlari, SodiumValuesAlreadyThereAreNotWritten) {
  // Another layout than the launcher writes: only the content counts.
  const std::string icerik = R"({"detail_settings":{"sky":true},"x":[]})";
  // The compact layout would be lost in any rewrite, so comparing the text later also reveals a
  // write that kept the content equal.
  yaz(setler::kSodiumExtraDosyasi, icerik);
  const auto zaman = fs::last_write_time(oyun(setler::kSodiumExtraDosyasi));
  destek::YazmaSayaci sayac;
  // The result tells whether something was written, so false is a success here and not a failure.
  EXPECT_FALSE(setler::sodium_ayarlarini_yaz(kok(), {{"detail_settings.sky", true}}).value());
  EXPECT_EQ(sayac.sayi(), 0);
  EXPECT_EQ(oku(setler::kSodiumExtraDosyasi), icerik);
  EXPECT_EQ(fs::last_write_time(oyun(setler::kSodiumExtraDosyasi)), zaman);

  // Nothing is read for no values, so even a broken file is no error.
  yaz(setler::kSodiumExtraDosyasi, "{");
  EXPECT_FALSE(setler::sodium_ayarlarini_yaz(kok(), {}).value());
  // The counter is still at zero although the test replaced the file itself: the helper's own
  // write is not counted.
  EXPECT_EQ(sayac.sayi(), 0);
}

TEST_F(ModAyarlari, SodiumWritesAMissingFileAndRefusesBadKeysAndGroups) {
  EXPECT_TRUE(setler::sodium_ayarlarini_yaz(kok(), {{"animation_settings.lava", false}}).value());
  EXPECT_EQ(oku(setler::kSodiumExtraDosyasi),
            "{\n  \"animation_settings\": {\n    \"lava\": false\n  }\n}\n");

  // A group that holds something other than an object is not replaced. The call fails and leaves
  // the file exactly as it was.
  const std::string grup_dogru_degil = R"({"detail_settings":true,"animation_settings":{}})";
  yaz(setler::kSodiumExtraDosyasi, grup_dogru_degil);
  EXPECT_EQ(setler::sodium_ayarlarini_yaz(kok(), {{"detail_settings.sky", true}}).error(),
            bicim("config/sodium-extra-options.json: `detail_settings` bir nesne değil"));
  EXPECT_EQ(oku(setler::kSodiumExtraDosyasi), grup_dogru_degil);

  // The preset keys and the FPS counter only, checked before the file is read.
  yaz(setler::kSodiumExtraDosyasi, "{");
  // One allowed key beside a refused one: the whole call is turned down. That the broken file is
  // not what gets reported shows that the keys are checked first.
  EXPECT_EQ(setler::sodium_ayarlarini_yaz(
                kok(), {{"detail_settings.sky", true}, {"extra_settings.cloud_height", true}})
                .error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{
                "`extra_settings.cloud_height` Sodium Extra beyaz listesinde değil"}));
  // The same broken file is the error now, which shows that `extra_settings.show_fps` got past the
  // key check.
  EXPECT_EQ(setler::sodium_ayarlarini_yaz(kok(), {{"extra_settings.show_fps", true}}).error(),
            bicim("config/sodium-extra-options.json: geçerli bir JSON nesnesi değil"));
}

TEST_F(ModAyarlari, FpsCounterIsWrittenOnlyWhenChosenAndAnUnreadableFileIsANotice) {
  std::vector<std::string> uyarilar;
  // Without a choice no file may appear; a default value written here would look like a decision
  // of the player.
  ASSERT_TRUE(setler::fps_gostergesi_yaz(kok(), std::nullopt, uyarilar));
  EXPECT_FALSE(fs::exists(oyun(setler::kSodiumExtraDosyasi)));

  ASSERT_TRUE(setler::fps_gostergesi_yaz(kok(), true, uyarilar));
  EXPECT_EQ(oku(setler::kSodiumExtraDosyasi),
            "{\n  \"extra_settings\": {\n    \"show_fps\": true\n  }\n}\n");
  EXPECT_TRUE(uyarilar.empty());

  yaz(setler::kSodiumExtraDosyasi, ic_ice_diziler());
  // The call succeeds although the file is unusable, and the reason goes into uyarilar.
  ASSERT_TRUE(setler::fps_gostergesi_yaz(kok(), false, uyarilar));
  EXPECT_EQ(uyarilar, (std::vector<std::string>{
                          "config/sodium-extra-options.json: geçerli bir JSON nesnesi değil"}));

  fs::remove(oyun(setler::kSodiumExtraDosyasi));
  // The link points to a file that does not exist. It must count neither as a missing file to be
  // created nor as a notice, so the list keeps the single entry from before.
  fs::create_symlink(oyun("yok.json"), oyun(setler::kSodiumExtraDosyasi));
  EXPECT_EQ(setler::fps_gostergesi_yaz(kok(), false, uyarilar).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun(setler::kSodiumExtraDosyasi)}));
  EXPECT_EQ(uyarilar.size(), 1U);
}

TEST(SodiumFarkliMi, EveryWayAValueCanBeMissingOrOtherDiffers) {
  // `sun` holds the string "true" and not a truth value, `animation_settings` is an array where an
  // object is needed, and `x` has a member with an empty name for the splitting case below.
  const json nesne = json::parse(
      R"({"detail_settings":{"sky":true,"sun":"true"},"animation_settings":[],"x":{"":false}})");
  struct Durum {
    std::string ad;
    setler::SodiumDegerleri degerler;
    bool farkli;
  };
  // A key is split at its first point into group and member. "x." gives group `x` and the empty
  // member name, which is there with the value false, so nothing differs; plain "x" has no point,
  // names no member and counts as different.
  const std::vector<Durum> durumlar{
      {"no values", {}, false},
      {"equal", {{"detail_settings.sky", true}}, false},
      {"other value", {{"detail_settings.sky", false}}, true},
      {"no member", {{"detail_settings.moon", true}}, true},
      {"no truth value", {{"detail_settings.sun", true}}, true},
      {"group no object", {{"animation_settings.lava", true}}, true},
      {"no group", {{"particle_settings.rain_splash", true}}, true},
      {"no point", {{"x", false}}, true},
      {"the first point splits", {{"x.", false}}, false},
      {"one of two differs",
       {{"detail_settings.sky", true}, {"detail_settings.stars", true}},
       true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(setler::sodium_farkli_mi(d.degerler, nesne), d.farkli);
  }
}

TEST_F(ModAyarlari, MissingModFilesAreCreated) {
  // The returned list holds the notices, so an empty one means that both files were handled.
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(), std::vector<std::string>{});
  EXPECT_EQ(oku(setler::kEntityCullingDosyasi),
            "{\n"
            "  \"entityWhitelist\": [\n"
            "    \"minecraft:armor_stand\",\n"
            "    \"create:belt\"\n"
            "  ],\n"
            "  \"forceDisplayCulling\": false\n"
            "}\n");
  EXPECT_EQ(oku(setler::kDynamicFpsDosyasi), "{\n  \"download_natives\": true\n}\n");

  // A second run finds its own output already right and must write nothing, otherwise each start
  // would rewrite the files.
  destek::YazmaSayaci sayac;
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(), std::vector<std::string>{});
  EXPECT_EQ(sayac.sayi(), 0);
}

TEST_F(ModAyarlari, ThePlayersEntriesStayAndOnlyAChangeIsWritten) {
  // Both managed names are present, though in another order and among a foreign entry and a
  // number. That is enough, so order and extra entries must not cause a write.
  const std::string tam =
      R"({"tickRate":10,"entityWhitelist":["benim:mob","create:belt",3,"minecraft:armor_stand"],)"
      R"("forceDisplayCulling":false})";
  yaz(setler::kEntityCullingDosyasi, tam);
  yaz(setler::kDynamicFpsDosyasi, R"({"download_natives":true,"idle":{"fps":1}})");
  {
    // The counter lives only in this block, because the next part is meant to write.
    destek::YazmaSayaci sayac;
    EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(), std::vector<std::string>{});
    EXPECT_EQ(sayac.sayi(), 0);
  }
  EXPECT_EQ(oku(setler::kEntityCullingDosyasi), tam);

  // Only the armor stand is missing. It goes after the player's entries, `create:belt` is not
  // added twice, `forceDisplayCulling` is set back to false and `tickRate` stays.
  yaz(setler::kEntityCullingDosyasi,
      R"({"tickRate":10,"forceDisplayCulling":true,"entityWhitelist":["benim:mob","create:belt"]})");
  yaz(setler::kDynamicFpsDosyasi, R"({"idle":{"fps":1},"download_natives":false})");
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(), std::vector<std::string>{});
  EXPECT_EQ(oku(setler::kEntityCullingDosyasi),
            "{\n"
            "  \"entityWhitelist\": [\n"
            "    \"benim:mob\",\n"
            "    \"create:belt\",\n"
            "    \"minecraft:armor_stand\"\n"
            "  ],\n"
            "  \"forceDisplayCulling\": false,\n"
            "  \"tickRate\": 10\n"
            "}\n");
  EXPECT_EQ(oku(setler::kDynamicFpsDosyasi),
            "{\n  \"download_natives\": true,\n  \"idle\": {\n    \"fps\": 1\n  }\n}\n");
}

TEST_F(ModAyarlari, AnUnreadableModFileIsANoticeAndTheOtherIsStillHandled) {
  // `forceDisplayCulling` could be corrected here, but the whitelist has the wrong type, so the
  // file is left alone as a whole and not half updated.
  const std::string liste_degil = R"({"entityWhitelist":{"a":1},"forceDisplayCulling":true})";
  yaz(setler::kEntityCullingDosyasi, liste_degil);
  yaz(setler::kDynamicFpsDosyasi, "{\"download_natives\":");
  // Both files are unusable, and the notices come in the order in which the files are handled,
  // entity culling first.
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(),
            (std::vector<std::string>{"config/entityculling.json: `entityWhitelist` liste değil",
                                      "config/dynamic_fps.json: geçerli bir JSON nesnesi değil"}));
  EXPECT_EQ(oku(setler::kEntityCullingDosyasi), liste_degil);
  EXPECT_EQ(oku(setler::kDynamicFpsDosyasi), "{\"download_natives\":");

  // Now the first file is missing and only the second is unusable: one notice, and the first is
  // still created. The part after it swaps the roles.
  fs::remove(oyun(setler::kEntityCullingDosyasi));
  yaz(setler::kDynamicFpsDosyasi, ic_ice_diziler());
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).value(),
            (std::vector<std::string>{"config/dynamic_fps.json: geçerli bir JSON nesnesi değil"}));
  EXPECT_TRUE(fs::exists(oyun(setler::kEntityCullingDosyasi)));

  yaz(setler::kEntityCullingDosyasi, ic_ice_diziler());
  yaz(setler::kDynamicFpsDosyasi, "{}");
  EXPECT_EQ(
      setler::mod_ayarlarini_yaz(kok(), manifest()).value(),
      (std::vector<std::string>{"config/entityculling.json: geçerli bir JSON nesnesi değil"}));
  EXPECT_EQ(oku(setler::kDynamicFpsDosyasi), "{\n  \"download_natives\": true\n}\n");
}

TEST_F(ModAyarlari, ALinkOrAFailedWriteIsAnErrorOfTheWholeStep) {
  // Content like this alone would be just a notice. The link at the second file still turns the
  // whole call into an error.
  yaz(setler::kEntityCullingDosyasi, "[]");
  fs::create_directories(oyun("baska"));
  fs::create_symlink(oyun("baska/dynamic_fps.json"), oyun(setler::kDynamicFpsDosyasi));
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{oyun(setler::kDynamicFpsDosyasi)}));
  // Nothing may be written through the link, so its destination must still not exist.
  EXPECT_FALSE(fs::exists(oyun("baska/dynamic_fps.json")));

  // Removes the link itself, so the next call can get as far as writing.
  fs::remove(oyun(setler::kDynamicFpsDosyasi));
  const auto hata = platform::ornek_hata(hata::GcSinifi::Diger);
  // Fails each write and lets other operations pass. The entity culling file still holds an array
  // and is therefore never written, so the first write is that of the dynamic FPS file, and this
  // is the path the error names.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::Yaz ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(setler::mod_ayarlarini_yaz(kok(), manifest()).error(),
            hata::dosya_hatasi(oyun(setler::kDynamicFpsDosyasi), hata));
}

}  // namespace
