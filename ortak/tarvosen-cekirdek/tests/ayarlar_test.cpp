/*
 * Covers the launcher settings: the exact form of ayarlar.json, loading and saving it, the
 * validation rules, the list of player names and the choice of heap size. A load turns unusable
 * content into the defaults with bozuk set, while links and read failures are real errors. A save
 * validates first, then checks the file already there; if that one is unusable it is renamed to a
 * backup before the new text is written. The name functions change an Ayarlar value in memory, and
 * nothing reaches the disk until ayarlar_yaz is called. Heap sizes come from a policy and the RAM
 * in MB.
 */
#include "tarvosen/cekirdek/ayarlar.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using ayarlar::Ayarlar;
using ayarlar::BellekSecimi;
using ayarlar::OkunanAyarlar;
using ayarlar::PencereDavranisi;

CekirdekHatasi bicim(std::string metin) { return CekirdekHatasi::BicimOkunamadi{std::move(metin)}; }

// A document with every key, in the order the writer uses.
std::string belge(std::string_view sema = "1", std::string_view profiller = R"(["Ali", "Veli"])",
                  std::string_view secili = R"("Veli")", std::string_view bellek = "4096",
                  std::string_view pencere = R"("kapat")", std::string_view sonu = "") {
  // The arguments are pasted in as raw JSON, so a case can pass null, a wrong type or a number out
  // of range. sonu lands just before the closing brace and has to bring its own comma.
  return fmt::format(
      R"({{"sema": {}, "profiller": {}, "secili": {}, "bellekMb": {}, "pencere": {}, )"
      R"("dogrudanBaglan": true, "fpsGostergesi": true, "gucluEkranKarti": false{}}})",
      sema, profiller, secili, bellek, pencere, sonu);
}

// The value that belge() with its default arguments must load as; the two have to be changed
// together.
Ayarlar belgedeki() {
  Ayarlar a;
  a.profiller = {"Ali", "Veli"};
  a.secili = "Veli";
  a.tercihler = {4096, PencereDavranisi::Kapat, true, true, false};
  return a;
}

// The fixture creates neither the root nor the file, so each test starts from a launcher that has
// never saved anything.
class AyarlarDosyasi : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path dosya = kok / "launcher" / "ayarlar.json";

  std::vector<std::string> launcher_icerigi() {
    std::vector<std::string> adlar;
    for (const auto& g : fs::directory_iterator(kok / "launcher")) {
      adlar.push_back(g.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to compare them with a
    // fixed list.
    std::sort(adlar.begin(), adlar.end());
    return adlar;
  }
};

TEST(Ayarlar, FreshSettingsHoldTheDefaults) {
  const Ayarlar a;
  EXPECT_EQ(a.sema, 1u);
  EXPECT_TRUE(a.profiller.empty());
  EXPECT_EQ(a.secili, std::nullopt);
  EXPECT_EQ(a.tercihler.bellekMb, std::nullopt);
  EXPECT_EQ(a.tercihler.pencere, PencereDavranisi::Kucult);
  EXPECT_FALSE(a.tercihler.dogrudanBaglan);
  EXPECT_FALSE(a.tercihler.fpsGostergesi);
  EXPECT_TRUE(a.tercihler.gucluEkranKarti);
}

TEST_F(AyarlarDosyasi, TheFileIsWrittenByteForByteAndReadsBack) {
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, Ayarlar{}));
  // The key order, the two-space indent, the explicit nulls and the missing newline at the end are
  // all part of the expected form.
  EXPECT_EQ(destek::dosya_oku(dosya),
            "{\n"
            "  \"sema\": 1,\n"
            "  \"profiller\": [],\n"
            "  \"secili\": null,\n"
            "  \"bellekMb\": null,\n"
            "  \"pencere\": \"kucult\",\n"
            "  \"dogrudanBaglan\": false,\n"
            "  \"fpsGostergesi\": false,\n"
            "  \"gucluEkranKarti\": true\n"
            "}");
  // An OkunanAyarlar without arguments is the defaults with bozuk unset, so a saved default reads
  // as a healthy file.
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).value(), OkunanAyarlar{});

  Ayarlar a = belgedeki();
  a.tercihler.pencere = PencereDavranisi::AcikKal;
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, a));
  EXPECT_EQ(destek::dosya_oku(dosya),
            "{\n"
            "  \"sema\": 1,\n"
            "  \"profiller\": [\n"
            "    \"Ali\",\n"
            "    \"Veli\"\n"
            "  ],\n"
            "  \"secili\": \"Veli\",\n"
            "  \"bellekMb\": 4096,\n"
            "  \"pencere\": \"acikKal\",\n"
            "  \"dogrudanBaglan\": true,\n"
            "  \"fpsGostergesi\": true,\n"
            "  \"gucluEkranKarti\": false\n"
            "}");
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).value(), (OkunanAyarlar{a, false}));
  EXPECT_EQ(launcher_icerigi(), std::vector<std::string>{"ayarlar.json"});
}

TEST_F(AyarlarDosyasi, LoadGivesTheSettingsOrTheDefaultsMarkedUnusable) {
  // A null and a missing key for secili or bellekMb load alike, so both rows expect this value.
  Ayarlar eksikler = belgedeki();
  eksikler.secili.reset();
  eksikler.tercihler.bellekMb.reset();
  const std::string tam = belge();
  const std::string eksiksiz =
      R"({"sema": 1, "profiller": ["Ali", "Veli"], "pencere": "kapat", )"
      R"("dogrudanBaglan": true, "fpsGostergesi": true, "gucluEkranKarti": false})";
  // Pads with spaces, which are allowed after the object. Size is then the only difference between
  // the row that just fits (16,384 bytes) and the one that does not (16,385).
  auto doldur = [](std::string metin, std::size_t boyut) {
    metin.resize(boyut, ' ');
    return metin;
  };

  struct Durum {
    std::string_view ad;
    std::optional<std::string> icerik;  // nullopt: no file
    std::optional<Ayarlar> beklenen;    // nullopt: defaults with bozuk set
  };
  // Loading is all or nothing: one wrong key, type or value gives the complete defaults with bozuk
  // set, and the good values beside it are not kept. Both optional keys may be missing, but
  // pencere may not. 4294967296 is 2^32, one more than bellekMb can hold, and 4096.0 is refused
  // although its value is whole.
  const Durum durumlar[] = {
      {"no file", std::nullopt, Ayarlar{}},
      {"every key", tam, belgedeki()},
      {"secili and bellekMb null", belge("1", R"(["Ali", "Veli"])", "null", "null"), eksikler},
      {"secili and bellekMb missing", eksiksiz, eksikler},
      {"white space after the object", tam + " \r\n\t", belgedeki()},
      {"exactly the cap", doldur(tam, 16'384), belgedeki()},
      {"one byte over the cap", doldur(tam, 16'385), std::nullopt},
      {"empty file", "", std::nullopt},
      {"not JSON", "ayarlar", std::nullopt},
      {"an extra key", belge("1", "[]", "null", "null", R"("kucult")", R"(, "tema": "koyu")"),
       std::nullopt},
      {"a repeated key", belge("1", "[]", "null", "null", R"("kucult")", R"(, "sema": 1)"),
       std::nullopt},
      {"pencere missing",
       R"({"sema": 1, "profiller": [], "dogrudanBaglan": true, "fpsGostergesi": true, )"
       R"("gucluEkranKarti": false})",
       std::nullopt},
      {"a negative number", belge("1", "[]", "null", "-1"), std::nullopt},
      {"bellekMb above 32 bits", belge("1", "[]", "null", "4294967296"), std::nullopt},
      {"bellekMb as a decimal", belge("1", "[]", "null", "4096.0"), std::nullopt},
      {"an unknown pencere", belge("1", "[]", "null", "null", R"("gizle")"), std::nullopt},
      {"pencere in other case", belge("1", "[]", "null", "null", R"("Kucult")"), std::nullopt},
      {"a name that is no text", belge("1", "[7]", "null"), std::nullopt},
      {"a flag as text",
       R"({"sema": 1, "profiller": [], "pencere": "kapat", )"
       R"("dogrudanBaglan": "true", "fpsGostergesi": true, "gucluEkranKarti": false})",
       std::nullopt},
      {"no object", "[]", std::nullopt},
      {"text after the object", tam + "x", std::nullopt},
      {"a second object", tam + "{}", std::nullopt},
      // Readable, but refused by the settings rules.
      {"secili in other case", belge("1", R"(["Oyuncu_1"])", R"("oyuncu_1")"), std::nullopt},
      {"schema 2", belge("2"), std::nullopt},
      {"bellekMb below 512", belge("1", "[]", "null", "511"), std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Clears the previous row's file, so that the row without a file also sees no folder.
    fs::remove_all(kok);
    if (d.icerik) {
      destek::dosya_yaz(dosya, *d.icerik);
    }
    const auto okunan = ayarlar::ayarlar_oku(kok);
    // Unusable content is not an error: the launcher can go on with the defaults and learns of the
    // problem from bozuk.
    ASSERT_TRUE(okunan) << okunan.error().ileti();
    if (d.beklenen) {
      EXPECT_EQ(*okunan, (OkunanAyarlar{*d.beklenen, false}));
    } else {
      EXPECT_EQ(*okunan, (OkunanAyarlar{Ayarlar{}, true}));
    }
    // A load never touches the file.
    if (d.icerik) {
      EXPECT_EQ(destek::dosya_oku(dosya), *d.icerik);
      EXPECT_EQ(launcher_icerigi(), std::vector<std::string>{"ayarlar.json"});
    } else {
      // Loading must not create the root or its folders as a side effect.
      EXPECT_FALSE(fs::exists(kok));
    }
  }
}

TEST_F(AyarlarDosyasi, AFolderInPlaceOfTheFileLoadsAsUnusableButALinkIsAnError) {
  // Makes a folder named ayarlar.json, which counts as unusable content and not as a failed read.
  fs::create_directories(dosya);
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).value(), (OkunanAyarlar{Ayarlar{}, true}));
  fs::remove(dosya);

  // A link to perfectly good settings is refused by loading and by saving. The save neither
  // replaces the link nor writes through it, and makes no backup of it.
  destek::dosya_yaz(klasor / "baska.json", belge());
  fs::create_symlink(klasor / "baska.json", dosya);
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{dosya}));
  EXPECT_EQ(ayarlar::ayarlar_yaz(kok, Ayarlar{}, 1).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{dosya}));
  EXPECT_TRUE(fs::is_symlink(dosya));
  EXPECT_EQ(destek::dosya_oku(klasor / "baska.json"), belge());

  // The rule covers the folders on the way too, and the error then names the linked folder instead
  // of the file.
  fs::remove_all(kok / "launcher");
  fs::create_directory_symlink(klasor.yol(), kok / "launcher");
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).error(),
            CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok / "launcher"}));
}

TEST_F(AyarlarDosyasi, AReadErrorIsReturnedAndTheSaveLeavesTheFileAlone) {
  destek::dosya_yaz(dosya, belge());
  const auto hata = platform::ornek_hata(hata::GcSinifi::ErisimEngellendi);
  // Only opening the settings file fails. The save meets the same error because it reads the old
  // file to decide whether a backup is needed; without that answer it must not overwrite anything.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    return islem == platform::Islem::Ac && yol == dosya ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).error(), hata::dosya_hatasi(dosya, hata));
  EXPECT_EQ(ayarlar::ayarlar_yaz(kok, Ayarlar{}, 1).error(), hata::dosya_hatasi(dosya, hata));
  EXPECT_EQ(destek::dosya_oku(dosya), belge());
}

TEST_F(AyarlarDosyasi, TheFirstSaveAfterAnUnreadableLoadKeepsTheOldBytesBesideIt) {
  // A newer launcher's file: one key more, eight names this launcher would lose.
  const std::string yeni_surum =
      belge("1", R"(["a1b", "a2b", "a3b", "a4b", "a5b", "a6b", "a7b", "a8b"])", R"("a1b")", "null",
            R"("kucult")", R"(, "tema": "koyu")");
  destek::dosya_yaz(dosya, yeni_surum);
  ASSERT_TRUE(ayarlar::ayarlar_oku(kok).value().bozuk);

  Ayarlar a;
  ASSERT_TRUE(ayarlar::profil_ekle(a, "Yeni"));
  // The time passed in becomes the suffix of the backup's name. The backup holds the old file byte
  // for byte, including the key and the names this version cannot use.
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, a, 1'767'225'600));
  EXPECT_EQ(launcher_icerigi(),
            (std::vector<std::string>{"ayarlar.json", "ayarlar.json.bozuk-1767225600"}));
  EXPECT_EQ(destek::dosya_oku(kok / "launcher" / "ayarlar.json.bozuk-1767225600"), yeni_surum);
  EXPECT_EQ(destek::dosya_oku(dosya), ayarlar::ayarlar_metni(a));

  // The file now reads, so later saves replace it without a backup.
  ASSERT_TRUE(ayarlar::profil_ekle(a, "Ikinci"));
  // The time differs by one second, so a second backup would get a name of its own and show up in
  // the folder list.
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, a, 1'767'225'601));
  EXPECT_EQ(launcher_icerigi(),
            (std::vector<std::string>{"ayarlar.json", "ayarlar.json.bozuk-1767225600"}));
  EXPECT_EQ(ayarlar::ayarlar_oku(kok).value(), (OkunanAyarlar{a, false}));
}

TEST_F(AyarlarDosyasi, AnOversizeFileOrAFolderIsMovedAsideWhole) {
  // Larger than the 16,384-byte cap, so its content is never loaded; the backup is complete all
  // the same because the file is renamed, not copied from what was read.
  const std::string buyuk(20'000, ' ');
  destek::dosya_yaz(dosya, buyuk);
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, Ayarlar{}, 7));
  EXPECT_EQ(destek::dosya_oku(kok / "launcher" / "ayarlar.json.bozuk-7"), buyuk);

  // The save before left a regular file here, which has to go before a folder can take its name.
  // The folder moves aside with everything in it.
  fs::remove(dosya);
  destek::dosya_yaz(dosya / "icinde.txt", "x");
  ASSERT_TRUE(ayarlar::ayarlar_yaz(kok, Ayarlar{}, 8));
  EXPECT_EQ(destek::dosya_oku(kok / "launcher" / "ayarlar.json.bozuk-8" / "icinde.txt"), "x");
  EXPECT_EQ(destek::dosya_oku(dosya), ayarlar::ayarlar_metni(Ayarlar{}));
}

TEST_F(AyarlarDosyasi, ASaveThatCannotKeepTheOldBytesWritesNothing) {
  destek::dosya_yaz(dosya, "bozuk");
  const auto hata = platform::ornek_hata(hata::GcSinifi::Diger);
  const fs::path yedek = kok / "launcher" / "ayarlar.json.bozuk-5";
  // Every rename fails, and the first one a save needs here is the move to the backup. That is why
  // the error names the backup path, and why the old bytes stay and no new text appears.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::YenidenAdlandir ? std::optional(hata) : std::nullopt;
  });
  EXPECT_EQ(ayarlar::ayarlar_yaz(kok, Ayarlar{}, 5).error(), hata::dosya_hatasi(yedek, hata));
  EXPECT_EQ(destek::dosya_oku(dosya), "bozuk");
  EXPECT_EQ(launcher_icerigi(), std::vector<std::string>{"ayarlar.json"});
}

TEST_F(AyarlarDosyasi, InvalidSettingsAreRefusedBeforeAnythingIsTouched) {
  destek::dosya_yaz(dosya, "bozuk");
  Ayarlar a;
  // The list is empty, so no selection can be valid. The unusable file on disk gets no backup
  // either, because validation comes before any file work.
  a.secili = "Yok";
  EXPECT_EQ(ayarlar::ayarlar_yaz(kok, a, 5).error(),
            bicim("ayarlar.json: seçili profil listede yok"));
  EXPECT_EQ(destek::dosya_oku(dosya), "bozuk");
  EXPECT_EQ(launcher_icerigi(), std::vector<std::string>{"ayarlar.json"});
}

TEST(Ayarlar, ValidationReportsTheFirstRuleThatFails) {
  // Starts from valid settings and applies one change, so a row shows just what it breaks.
  auto ile = [](auto degistir) {
    Ayarlar a = belgedeki();
    degistir(a);
    return a;
  };
  struct Durum {
    std::string_view ad;
    Ayarlar ayarlar;
    std::string_view ileti;  // empty: valid
  };
  // Static, so that the lambdas below can use it without capturing.
  static const std::vector<std::string> dokuz = {"a1b", "a2b", "a3b", "a4b", "a5b",
                                                 "a6b", "a7b", "a8b", "a9b"};
  // Several rows break two rules to fix the order: schema, number of names, form of the names,
  // repeats, selection, memory. In {"Ali", "ali", "ç_ok"} the repeat comes earlier in the list,
  // yet the bad name is reported, so the form of all names is checked before repeats are looked
  // for. The eight-name row clears secili because "Veli" is no longer in its list.
  const Durum durumlar[] = {
      {"defaults", Ayarlar{}, ""},
      {"full", belgedeki(), ""},
      {"eight names", ile([](Ayarlar& a) {
         a.profiller.assign(dokuz.begin(), dokuz.end() - 1);
         a.secili.reset();
       }),
       ""},
      {"bellekMb 512", ile([](Ayarlar& a) { a.tercihler.bellekMb = 512; }), ""},
      {"bellekMb 65536", ile([](Ayarlar& a) { a.tercihler.bellekMb = 65'536; }), ""},
      {"schema", ile([](Ayarlar& a) {
         a.sema = 0;
         a.profiller = dokuz;
       }),
       "bilinmeyen şema sürümü"},
      {"nine names before bad names", ile([](Ayarlar& a) {
         a.profiller = dokuz;
         a.profiller[0] = "x";
       }),
       "profil sayısı sınırı aşıyor"},
      {"bad name before a repeat", ile([](Ayarlar& a) {
         a.profiller = {"Ali", "ali", "ç_ok"};
       }),
       "geçersiz oyuncu adı"},
      {"repeat ignoring case", ile([](Ayarlar& a) {
         a.profiller = {"Veli", "ALI", "ali"};
       }),
       "aynı oyuncu adı iki kez geçiyor"},
      {"secili of another case", ile([](Ayarlar& a) { a.secili = "veli"; }),
       "seçili profil listede yok"},
      {"secili with no names", ile([](Ayarlar& a) {
         a.profiller.clear();
         a.tercihler.bellekMb = 1;
       }),
       "seçili profil listede yok"},
      {"bellekMb 511", ile([](Ayarlar& a) { a.tercihler.bellekMb = 511; }),
       "bellek değeri akla yatkın değil"},
      {"bellekMb 65537", ile([](Ayarlar& a) { a.tercihler.bellekMb = 65'537; }),
       "bellek değeri akla yatkın değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = ayarlar::ayarlar_denetle(d.ayarlar);
    if (d.ileti.empty()) {
      EXPECT_TRUE(sonuc) << sonuc.error().ileti();
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), bicim(fmt::format("ayarlar.json: {}", d.ileti)));
    }
  }
}

TEST(Ayarlar, ThePlayerNameRule) {
  // A name has 3 to 16 bytes, each an ASCII letter, a digit or an underscore. "Oyuncu_16_harfli"
  // has exactly 16, and one more letter is too many. "ab\xC3" is long enough but its last byte is
  // not allowed. The last case states its length, as the literal would otherwise end at the zero
  // byte.
  const std::pair<std::string_view, bool> durumlar[] = {
      {"abc", true},
      {"Oyuncu_16_harfli", true},
      {"A_9", true},
      {"ab", false},
      {"Oyuncu_16_harflix", false},
      {"", false},
      {"ad soyad", false},
      {"ad-soyad", false},
      {"Çağrı", false},
      {"ab\xC3", false},
      {std::string_view("ab\0c", 4), false},
  };
  for (const auto& [ad, gecerli] : durumlar) {
    SCOPED_TRACE(ad);
    EXPECT_EQ(ayarlar::ad_gecerli_mi(ad), gecerli);
  }
}

TEST(Ayarlar, AddingANameAppendsAndSelectsItAfterItsChecks) {
  Ayarlar a;
  ASSERT_TRUE(ayarlar::profil_ekle(a, "Oyuncu_16_harfli"));
  EXPECT_EQ(a.profiller, std::vector<std::string>{"Oyuncu_16_harfli"});
  EXPECT_EQ(a.secili, "Oyuncu_16_harfli");

  EXPECT_EQ(ayarlar::profil_ekle(a, "ab").error(),
            bicim("oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi"));
  // Names that differ only in case count as the same, so a list can never hold both spellings.
  EXPECT_EQ(ayarlar::profil_ekle(a, "OYUNCU_16_HARFLI").error(),
            bicim("bu oyuncu adı zaten kayıtlı"));
  // Seven more names fill the list to its limit of eight; each addition moves the selection, which
  // ends on "Can".
  for (const char* ad : {"Ali", "Veli", "Ayse", "Fatma", "Mehmet", "Zeynep", "Can"}) {
    ASSERT_TRUE(ayarlar::profil_ekle(a, ad));
  }
  ASSERT_EQ(a.profiller.size(), 8u);
  EXPECT_EQ(a.profiller.front(), "Oyuncu_16_harfli");
  EXPECT_EQ(a.secili, "Can");

  // Kept to show that the refused additions below change neither the list nor the selection.
  const Ayarlar sekiz = a;
  // With eight names, the name checks still come first.
  EXPECT_EQ(ayarlar::profil_ekle(a, "x").error(),
            bicim("oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi"));
  // A repeat is reported even with a full list; the limit comes last, after the name rule and the
  // repeat check.
  EXPECT_EQ(ayarlar::profil_ekle(a, "aLi").error(), bicim("bu oyuncu adı zaten kayıtlı"));
  EXPECT_EQ(ayarlar::profil_ekle(a, "Dokuzuncu").error(),
            CekirdekHatasi(CekirdekHatasi::SinirAsildi{"profil sayısı (en çok 8)"}));
  EXPECT_EQ(ayarlar::profil_ekle(a, "Dokuzuncu").error().ileti(),
            "sınır aşıldı: profil sayısı (en çok 8)");
  EXPECT_EQ(a, sekiz);
  EXPECT_TRUE(ayarlar::ayarlar_denetle(a));
}

TEST(Ayarlar, SelectingAndRemovingNeedTheExactName) {
  Ayarlar a;
  for (const char* ad : {"Bir", "Iki", "Uch"}) {
    ASSERT_TRUE(ayarlar::profil_ekle(a, ad));
  }
  const Ayarlar once = a;
  const CekirdekHatasi yok = bicim("bu oyuncu adı kayıtlı değil");
  // Adding ignores case but selecting and removing do not: "bir" does not find "Bir". A failed
  // call leaves the settings as they were.
  EXPECT_EQ(ayarlar::profil_sec(a, "bir").error(), yok);
  EXPECT_EQ(ayarlar::profil_sil(a, "IKI").error(), yok);
  EXPECT_EQ(ayarlar::profil_sil(a, "Dort").error(), yok);
  EXPECT_EQ(a, once);

  ASSERT_TRUE(ayarlar::profil_sec(a, "Bir"));
  EXPECT_EQ(a.secili, "Bir");
  // Removing the selected first of three selects the former second.
  ASSERT_TRUE(ayarlar::profil_sil(a, "Bir"));
  EXPECT_EQ(a.profiller, (std::vector<std::string>{"Iki", "Uch"}));
  EXPECT_EQ(a.secili, "Iki");
  // Removing another name keeps the selection.
  ASSERT_TRUE(ayarlar::profil_sil(a, "Uch"));
  EXPECT_EQ(a.secili, "Iki");
  // Removing the only name leaves nothing selected.
  ASSERT_TRUE(ayarlar::profil_sil(a, "Iki"));
  EXPECT_TRUE(a.profiller.empty());
  EXPECT_EQ(a.secili, std::nullopt);
  EXPECT_TRUE(ayarlar::ayarlar_denetle(a));

  // Removing an unselected name when nothing is selected keeps nothing selected.
  Ayarlar b;
  // Filled directly, because profil_ekle would select the name it adds.
  b.profiller = {"Bir", "Iki"};
  ASSERT_TRUE(ayarlar::profil_sil(b, "Iki"));
  EXPECT_EQ(b.secili, std::nullopt);
}

TEST(Ayarlar, NamesThatLookLikeStaffNamesAreRisky) {
  const std::vector<std::string> yasakli = {"kurucu", "moderator"};
  // "admin" and "yetkili" make a name risky wherever they appear in it, in any case and without
  // being listed. Listed names must match whole, again ignoring case: "KURUCU" is risky, "Kurucu2"
  // is not. "adm_in" passes until the list itself contains it.
  const std::pair<std::string_view, bool> durumlar[] = {
      {"SuperAdmin1", true}, {"Yetkili_07", true}, {"KURUCU", true},  {"admin", true},
      {"adm_in", false},     {"Kurucu2", false},   {"Oyuncu", false}, {"yetkil", false},
  };
  for (const auto& [ad, riskli] : durumlar) {
    SCOPED_TRACE(ad);
    EXPECT_EQ(ayarlar::ad_riskli_mi(ad, yasakli), riskli);
  }
  EXPECT_TRUE(ayarlar::ad_riskli_mi("adm_in", std::vector<std::string>{"adm_in"}));
}

// Builds a memory policy from the smallest and largest heap in MB; without a table, only these
// bounds apply.
dogrula::Bellek politika(std::uint32_t en_az, std::uint32_t en_cok,
                         std::vector<dogrula::BellekSatiri> tablo = {}) {
  return dogrula::Bellek{std::move(tablo), en_az, en_cok};
}

TEST(Ayarlar, ARequestedHeapStaysWithinTheCeiling) {
  const auto p = politika(2048, 16'384);
  // The ceiling leaves 2048 MB of RAM to the rest of the system: 8192 - 2048 = 6144. It does not
  // fall below 1536, and the release's maximum caps it last.
  EXPECT_EQ(ayarlar::bellek_tavani(p, 8192), 6144u);
  struct Durum {
    dogrula::Bellek politika;
    std::uint64_t ram;
    std::uint32_t istenen;
    BellekSecimi beklenen;
  };
  // The request is raised to enAz and then cut to the ceiling, so the ceiling wins when the two
  // conflict: 3000 MB of RAM gives 1536 although enAz is 2048. 3584 MB is where the subtraction
  // reaches that floor, and 3585 gives 1537. The second number follows from the final heap: 8
  // below 3072, 16 from 3072, 32 from 6144.
  const Durum durumlar[] = {
      {p, 8192, 1024, {2048, 8}},
      {p, 8192, 10'000, {6144, 32}},
      {p, 8192, 4000, {4000, 16}},
      {p, 8192, 3071, {3071, 8}},
      {p, 8192, 3072, {3072, 16}},
      {p, 8192, 6143, {6143, 16}},
      // Little RAM: the ceiling stays 1536 even below enAz, and every request gives it.
      {p, 3000, 0, {1536, 8}},
      {p, 3000, 2048, {1536, 8}},
      {p, 3000, 60'000, {1536, 8}},
      {p, 1000, 2048, {1536, 8}},
      {p, 3584, 1536, {1536, 8}},
      {p, 3585, 2048, {1537, 8}},
      // The release's maximum is lower than the floor of the ceiling.
      {politika(512, 1024), 1000, 4096, {1024, 8}},
      // Enormous RAM: the ceiling is the release's maximum.
      {politika(512, 65'536), std::uint64_t{1} << 40, 100'000, {65'536, 32}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.ram << " MB RAM, " << d.istenen << " MB asked");
    EXPECT_EQ(ayarlar::bellek_sinirla(d.politika, d.ram, d.istenen), d.beklenen);
  }
  // The subtraction works on 64-bit RAM, and its result must be cut to the maximum before it is
  // narrowed to 32 bits.
  EXPECT_EQ(ayarlar::bellek_tavani(politika(512, 4'294'967'295u), std::uint64_t{1} << 40),
            4'294'967'295u);
  // With no RAM the subtraction must stop at zero instead of wrapping round to a huge ceiling.
  EXPECT_EQ(ayarlar::bellek_tavani(p, 0), 1536u);
}

TEST(Ayarlar, TheAutomaticHeapComesFromTheTableRowForTheRam) {
  // A row holds the largest RAM it serves, the heap, and the G1 value that goes with it. The bound
  // is inclusive: 6144 takes the first row and 6145 the second. A row without a bound serves
  // whatever is left.
  const std::vector<dogrula::BellekSatiri> tablo = {
      {6144, 2048, 4}, {8192, 3072, 8}, {16'384, 4096, 16}, {std::nullopt, 8192, 32}};
  // No row without a bound: RAM above 8192 falls to the last row, even though its heap is smaller
  // than the first one's.
  const std::vector<dogrula::BellekSatiri> sinirli = {{6144, 2048, 4}, {8192, 1024, 2}};
  struct Durum {
    std::string_view ad;
    dogrula::Bellek politika;
    std::optional<std::uint64_t> ram;
    BellekSecimi beklenen;
  };
  // A row's own G1 value is kept as long as its heap is used unchanged, as in {2048, 4}. Once a
  // bound changes the heap, the value is derived from the new size: 8192 is cut to 6144 and 4
  // becomes 32. Without known RAM the smallest heap is taken and enCok alone is the ceiling. An
  // empty table starts from enAz, which enCok can still cut, from 4096 to 3000.
  const Durum durumlar[] = {
      {"first row up to its bound", politika(1024, 16'384, tablo), 6144, {2048, 4}},
      {"next row past a bound", politika(1024, 16'384, tablo), 6145, {3072, 8}},
      {"unbounded row", politika(1024, 16'384, tablo), 65'536, {8192, 32}},
      {"no row fits: the last", politika(1024, 16'384, sinirli), 65'536, {1024, 2}},
      {"no RAM: the smallest heap, first of equals",
       politika(512, 16'384, {{8192, 4096, 16}, {4096, 2048, 4}, {6144, 2048, 8}}),
       std::nullopt,
       {2048, 4}},
      {"the ceiling cuts the row: G1 follows the heap",
       politika(1024, 16'384, {{std::nullopt, 8192, 4}}),
       8192,
       {6144, 32}},
      {"enAz raises the row",
       politika(3072, 16'384, {{std::nullopt, 2048, 4}}),
       16'384,
       {3072, 16}},
      {"no RAM: enCok is the ceiling",
       politika(512, 4096, {{std::nullopt, 8192, 4}}),
       std::nullopt,
       {4096, 16}},
      {"empty table", politika(2048, 16'384), 8192, {2048, 8}},
      {"empty table, no RAM", politika(2048, 16'384), std::nullopt, {2048, 8}},
      {"empty table, no RAM, enCok below enAz", politika(4096, 3000), std::nullopt, {3000, 8}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(ayarlar::bellek_otomatik(d.politika, d.ram), d.beklenen);
  }
}

}  // namespace
