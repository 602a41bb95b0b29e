/*
 * Follows a signed release pointer and its manifest from their records on disk to the decision
 * whether to trust them. A stored pair is read back through signature and digest checks, which
 * yield a verified pointer. guven_denetle weighs such a pointer against the trust record on disk,
 * merged with one the caller may already know, and hands out the admission that guven_yaz needs to
 * update the record. Many results are nested: the outer value tells whether reading failed, the
 * inner one whether a cache, a record or an admission exists. The last tests cover the deletion of
 * old manifests.
 */
#include "tarvosen/cekirdek/yayin.hpp"

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"

namespace {

namespace fs = std::filesystem;
using dogrula::Guven;
using dogrula::deneme::ImzaliYayin;

// Repeats one character 64 times, the length of a SHA-256 in hex. 'a' makes an acceptable digest,
// while 'A' and 'g' have the right length but the wrong alphabet, so a refusal is due to the
// character alone.
std::string ozet(char c) { return std::string(64, c); }

// Stores a release in the cache of `kok` the way the release flow does.
void onbellege_yaz(const fs::path& kok, const ImzaliYayin& yayin) {
  auto paket = yayin::paket_serilestir({yayin.son, yayin.son_imzasi, yayin.manifest_imzasi});
  ASSERT_TRUE(paket.has_value());
  destek::dosya_yaz(yayin::yayin_klasoru(kok) / "yayin.json", *paket);
  // The name comes from the digest of the stored bytes, so changing those bytes later leaves a
  // file that no longer matches its name.
  destek::dosya_yaz(yayin::manifest_yolu(kok, dogrula::deneme::sha256_hex(yayin.manifest)),
                    yayin.manifest);
}

auto cache_oku(const fs::path& kok) {
  return yayin::yayin_json_oku(kok, dogrula::deneme::test_anahtarligi(), "canli",
                               dogrula::deneme::test_adres_izinleri());
}

// Sets the three values a comparison with a Guven needs: the build, the pointer's digest from son
// and the manifest's from manifest. Nothing is signed or hashed, so son_kaydi(5, 'a', 'b') matches
// a record made of 5, ozet('a') and ozet('b') by construction.
dogrula::DogrulanmisSon son_kaydi(std::uint64_t build, char son, char manifest) {
  dogrula::DogrulanmisSon d;
  d.son.build = build;
  d.son.manifest.sha256 = ozet(manifest);
  d.sha256 = ozet(son);
  return d;
}

TEST(YayinKayitlari, RecordsAreWrittenCompactInTheirKeyOrder) {
  // The inputs hold characters that JSON must escape: quotes, a backslash, newline, tab and
  // carriage return. The result is compared byte for byte, so an added space or another key order
  // would fail.
  auto paket = yayin::paket_serilestir({"{\"a\":1}\n\t\r", "v2.t1.x\n", "\"\\"});
  ASSERT_TRUE(paket.has_value());
  EXPECT_EQ(*paket, R"({"son":"{\"a\":1}\n\t\r","sonImza":"v2.t1.x\n","manifestImza":"\"\\"})");
  auto guven = yayin::guven_serilestir({7, ozet('a'), ozet('b')});
  ASSERT_TRUE(guven.has_value());
  EXPECT_EQ(*guven, R"({"enYuksekBuild":7,"sonSha256":")" + ozet('a') + R"(","manifestSha256":")" +
                        ozet('b') + R"("})");
  // A byte that is not UTF-8 is the serialiser's error, mapped to the record's text.
  auto bozuk = yayin::paket_serilestir({"\xff", "", ""});
  ASSERT_FALSE(bozuk.has_value());
  EXPECT_TRUE(yayin::paket_yazma_hatasi(bozuk.error())
                  .ileti()
                  .starts_with("dosya biçimi okunamadı: yayin.json yazılamadı: "));
}

TEST(YayinKayitlari, StrictReadersRefuseEveryDeviation) {
  const std::string g = R"({"enYuksekBuild":7,"sonSha256":")" + ozet('a') +
                        R"(","manifestSha256":")" + ozet('b') + R"("})";
  EXPECT_EQ(yayin::guven_ayristir(g), (Guven{7, ozet('a'), ozet('b')}));
  // Whitespace after the object is allowed, and the size rows in
  // StoredRecordDefectsCountAsNoRecord rely on that for their padding.
  EXPECT_TRUE(yayin::guven_ayristir(g + " \n\t\r").has_value());
  struct Durum {
    const char* ad;
    std::string metin;
  };
  // Repeats the key with the same value, so the refusal cannot be put down to two conflicting
  // digests.
  const std::string ek = R"(,"sonSha256":")" + ozet('a') + R"(")";
  std::vector<Durum> durumlar{
      {"build 0", R"({"enYuksekBuild":0,"sonSha256":")" + ozet('a') + R"(","manifestSha256":")" +
                      ozet('b') + R"("})"},
      {"upper-case digest", R"({"enYuksekBuild":7,"sonSha256":")" + ozet('A') +
                                R"(","manifestSha256":")" + ozet('b') + R"("})"},
      {"extra key", g.substr(0, g.size() - 1) + R"(,"x":1})"},
      {"repeated key", g.substr(0, g.size() - 1) + ek + "}"},
      {"trailing text", g + "x"},
      {"build as text", R"({"enYuksekBuild":"7","sonSha256":")" + ozet('a') +
                            R"(","manifestSha256":")" + ozet('b') + R"("})"},
      {"missing key", R"({"enYuksekBuild":7,"sonSha256":")" + ozet('a') + R"("})"},
      {"not an object", "[]"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_FALSE(yayin::guven_ayristir(d.metin).has_value());
  }
  EXPECT_TRUE(yayin::paket_ayristir(R"({"son":"a","sonImza":"b","manifestImza":"c"})"));
  EXPECT_FALSE(yayin::paket_ayristir(R"({"son":"a","sonImza":"b","manifestImza":"c","x":""})"));
  EXPECT_FALSE(yayin::paket_ayristir(R"({"son":"a","son":"a","sonImza":"b","manifestImza":"c"})"));
  EXPECT_FALSE(yayin::paket_ayristir(R"({"son":1,"sonImza":"b","manifestImza":"c"})"));
  EXPECT_FALSE(yayin::paket_ayristir(R"({"son":"a","sonImza":"b"})"));
}

TEST(YayinOnbellegi, StoredReleaseReadsBackWithItsManifest) {
  destek::GeciciKlasor kok;
  const auto yayin = dogrula::deneme::yayin_olustur(dogrula::deneme::ornek_manifest(12));
  onbellege_yaz(kok.yol(), yayin);
  auto okunan = cache_oku(kok.yol());
  ASSERT_TRUE(okunan.has_value()) << okunan.error().ileti();
  ASSERT_TRUE(okunan->has_value());
  EXPECT_EQ((*okunan)->son_metni, yayin.son);
  EXPECT_EQ((*okunan)->dogrulanmis.son.build, 12u);
  EXPECT_TRUE((*okunan)->dogrulanmis.yeni);
  ASSERT_TRUE((*okunan)->manifest.has_value());
  EXPECT_EQ((*okunan)->manifest->build, 12u);
}

TEST(YayinOnbellegi, PointerPaddedToItsCapIsStoredAndReadBack) {
  destek::GeciciKlasor kok;
  auto yayin = dogrula::deneme::yayin_olustur(dogrula::deneme::ornek_manifest(12));
  // Fills the pointer with newlines exactly up to the cap. The signature covers these bytes, so
  // son_imzala has to run after the padding.
  yayin.son.append(dogrula::kAzamiSonBoyutu - yayin.son.size(), '\n');
  yayin.son_imzala();
  ASSERT_EQ(yayin.son.size(), 65'536u);
  // In the JSON record each padding newline takes two characters, a backslash and an n, so the
  // stored text is nearly twice the pointer's 65,536 bytes. The record's own cap has to leave room
  // for that.
  onbellege_yaz(kok.yol(), yayin);
  auto okunan = cache_oku(kok.yol());
  ASSERT_TRUE(okunan.has_value());
  ASSERT_TRUE(okunan->has_value());
  EXPECT_EQ((*okunan)->son_metni, yayin.son);
  EXPECT_TRUE((*okunan)->manifest.has_value());
}

TEST(YayinOnbellegi, DefectsGiveNoCacheOrACacheWithoutManifest) {
  const auto temiz = dogrula::deneme::yayin_olustur(dogrula::deneme::ornek_manifest(12));
  const std::string manifest_adi =
      "manifest-" + dogrula::deneme::sha256_hex(temiz.manifest) + ".json";
  // Yok expects an empty inner optional. ManifestsizOnbellek expects the verified pointer to be
  // kept while its manifest is absent.
  enum Beklenen { Yok, ManifestsizOnbellek };
  struct Durum {
    const char* ad;
    std::function<void(const fs::path&)> boz;
    Beklenen beklenen;
  };
  const auto paket_yaz = [](const fs::path& kok, const std::string& metin) {
    destek::dosya_yaz(yayin::yayin_klasoru(kok) / "yayin.json", metin);
  };
  const std::string paket =
      *yayin::paket_serilestir({temiz.son, temiz.son_imzasi, temiz.manifest_imzasi});
  std::vector<Durum> durumlar{
      {"no files", [](const fs::path& kok) { fs::remove_all(yayin::yayin_klasoru(kok)); }, Yok},
      {"extra key",
       [&](const fs::path& kok) {
         paket_yaz(kok, paket.substr(0, paket.size() - 1) + R"(,"x":""})");
       },
       Yok},
      {"repeated key",
       [&](const fs::path& kok) {
         paket_yaz(kok, paket.substr(0, paket.size() - 1) + R"(,"sonImza":""})");
       },
       Yok},
      {"trailing text", [&](const fs::path& kok) { paket_yaz(kok, paket + "x"); }, Yok},
      {"over the cap",
       [&](const fs::path& kok) { paket_yaz(kok, paket + std::string(135'168, ' ')); }, Yok},
      {"a folder in its place",
       [](const fs::path& kok) {
         fs::remove(yayin::yayin_klasoru(kok) / "yayin.json");
         fs::create_directory(yayin::yayin_klasoru(kok) / "yayin.json");
       },
       Yok},
      {"signed outside the ring",
       [&](const fs::path& kok) {
         auto y = temiz;
         // Signs the unchanged pointer with a key the test ring lacks, so the record still parses
         // and the signature check is what refuses it.
         y.son_imzala(dogrula::deneme::halka_disi_anahtar());
         paket_yaz(kok, *yayin::paket_serilestir({y.son, y.son_imzasi, y.manifest_imzasi}));
       },
       Yok},
      {"manifest missing",
       [&](const fs::path& kok) { fs::remove(yayin::yayin_klasoru(kok) / manifest_adi); },
       ManifestsizOnbellek},
      {"manifest one byte changed",
       [&](const fs::path& kok) {
         auto m = temiz.manifest;
         // Flips the lowest bit of the middle byte, which keeps the length and the file name, so
         // the digest has to give the change away.
         m[m.size() / 2] ^= 1;
         destek::dosya_yaz(yayin::yayin_klasoru(kok) / manifest_adi, m);
       },
       ManifestsizOnbellek},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    destek::GeciciKlasor kok;
    onbellege_yaz(kok.yol(), temiz);
    d.boz(kok.yol());
    auto okunan = cache_oku(kok.yol());
    // A damaged cache counts as absent, not as a failure, so the outer result holds a value in
    // every row.
    ASSERT_TRUE(okunan.has_value()) << okunan.error().ileti();
    if (d.beklenen == Yok) {
      EXPECT_FALSE(okunan->has_value());
    } else {
      ASSERT_TRUE(okunan->has_value());
      EXPECT_FALSE((*okunan)->manifest.has_value());
    }
  }
}

TEST(YayinOnbellegi, ALinkOnThePathIsAnErrorNotAMissingCache) {
  destek::GeciciKlasor kok;
  destek::GeciciKlasor baska;
  // Creates the parent but not the release folder itself, whose name has to be free for the link.
  fs::create_directories(klasorler::launcher_klasoru(kok.yol()));
  fs::create_directory_symlink(baska.yol(), yayin::yayin_klasoru(kok.yol()));
  auto okunan = cache_oku(kok.yol());
  ASSERT_FALSE(okunan.has_value());
  EXPECT_TRUE(okunan.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
}

TEST(GuvenKaydi, StoredRecordDefectsCountAsNoRecord) {
  const std::string iyi = *yayin::guven_serilestir({7, ozet('a'), ozet('b')});
  struct Durum {
    const char* ad;
    std::string metin;
    bool okunur;
  };
  // Trailing spaces parse, so the two padded rows differ in size alone: a text of 4,096 bytes is
  // still read, one of 4,097 counts as no record.
  std::vector<Durum> durumlar{
      {"valid", iyi, true},
      {"4,096 bytes", iyi + std::string(4'096 - iyi.size(), ' '), true},
      {"4,097 bytes", iyi + std::string(4'097 - iyi.size(), ' '), false},
      {"extra key", iyi.substr(0, iyi.size() - 1) + R"(,"x":1})", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    destek::GeciciKlasor kok;
    destek::dosya_yaz(yayin::guven_yolu(kok.yol()), d.metin);
    auto okunan = yayin::guven_oku(kok.yol());
    ASSERT_TRUE(okunan.has_value());
    EXPECT_EQ(okunan->has_value(), d.okunur);
  }
}

TEST(GuvenKaydi, MergeKeepsTheHigherBuildAndTheFirstOnATie) {
  // a and b share build 5 but not their digests, so the tie rows reveal which argument came back;
  // c is ahead of both.
  const Guven a{5, ozet('a'), ozet('a')};
  const Guven b{5, ozet('b'), ozet('b')};
  const Guven c{6, ozet('c'), ozet('c')};
  EXPECT_EQ(yayin::guven_birlestir(std::nullopt, std::optional(a)), a);
  EXPECT_EQ(yayin::guven_birlestir(std::optional(a), std::optional<Guven>{}), a);
  EXPECT_EQ(yayin::guven_birlestir(std::optional<Guven>{}, std::optional<Guven>{}), std::nullopt);
  EXPECT_EQ(yayin::guven_birlestir(std::optional(a), std::optional(b)), a);
  EXPECT_EQ(yayin::guven_birlestir(std::optional(b), std::optional(a)), b);
  EXPECT_EQ(yayin::guven_birlestir(std::optional(a), std::optional(c)), c);
  EXPECT_EQ(yayin::guven_birlestir(std::optional(c), std::optional(a)), c);
}

// The comparison has three outcomes: true when there is no record or the build is higher, false
// for the very same release, and an error for a lower build or for the same build with other
// content.
TEST(GuvenKaydi, ComparisonRows) {
  const Guven kayit{5, ozet('a'), ozet('b')};
  EXPECT_EQ(yayin::guvenle_karsilastir(son_kaydi(1, 'x', 'x'), std::nullopt), true);
  EXPECT_EQ(yayin::guvenle_karsilastir(son_kaydi(6, 'x', 'x'), kayit), true);
  EXPECT_EQ(yayin::guvenle_karsilastir(son_kaydi(5, 'a', 'b'), kayit), false);
  auto eski = yayin::guvenle_karsilastir(son_kaydi(4, 'a', 'b'), kayit);
  ASSERT_FALSE(eski.has_value());
  EXPECT_EQ(eski.error().ileti(), "eski sürüm listesi sunuldu (build 4, bilinen 5)");
  // Changes one digest at a time, first the pointer's and then the manifest's; either difference
  // is enough for the error.
  for (auto son : {son_kaydi(5, 'c', 'b'), son_kaydi(5, 'a', 'c')}) {
    auto farkli = yayin::guvenle_karsilastir(son, kayit);
    ASSERT_FALSE(farkli.has_value());
    EXPECT_EQ(farkli.error(),
              dogrula::DogrulamaHatasi{dogrula::DogrulamaHatasi::AyniBuildFarkliIcerik{}});
  }
}

TEST(GuvenKapisi, AdmitsOnlyPointersNotBehindTheMergedRecord) {
  destek::GeciciKlasor kok;
  const Guven kayit{5, ozet('a'), ozet('b')};
  destek::dosya_yaz(yayin::guven_yolu(kok.yol()), *yayin::guven_serilestir(kayit));
  struct Durum {
    const char* ad;
    dogrula::DogrulanmisSon son;
    std::optional<Guven> bilinen;
    bool kabul;
  };
  // The record on disk is build 5. In the last two rows the caller's build 7 wins the merge, so
  // pointer 6 is refused although it beats the disk, and pointer 7 passes because its digests
  // equal the known ones.
  std::vector<Durum> durumlar{
      {"newer", son_kaydi(6, 'x', 'y'), std::nullopt, true},
      {"same release", son_kaydi(5, 'a', 'b'), std::nullopt, true},
      {"same build, other content", son_kaydi(5, 'c', 'b'), std::nullopt, false},
      {"older", son_kaydi(4, 'a', 'b'), std::nullopt, false},
      {"behind the known record", son_kaydi(6, 'x', 'y'), Guven{7, ozet('c'), ozet('c')}, false},
      {"equal to the known record", son_kaydi(7, 'c', 'c'), Guven{7, ozet('c'), ozet('c')}, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto gecis = yayin::guven_denetle(kok.yol(), d.son, d.bilinen);
    ASSERT_TRUE(gecis.has_value());
    EXPECT_EQ(gecis->has_value(), d.kabul);
    if (*gecis) {
      EXPECT_EQ((*gecis)->kayit(), kayit);  // the record read, not the merged one
    }
  }
}

TEST(GuvenKapisi, WritesOnlyWhenTheRecordDiffers) {
  destek::GeciciKlasor kok;
  const auto son = son_kaydi(5, 'a', 'b');
  {
    auto gecis = yayin::guven_denetle(kok.yol(), son, std::nullopt);
    ASSERT_TRUE(gecis.has_value() && gecis->has_value());
    ASSERT_TRUE(yayin::guven_yaz(**gecis, son).has_value());
  }
  const auto yol = yayin::guven_yolu(kok.yol());
  EXPECT_EQ(destek::dosya_oku(yol), *yayin::guven_serilestir({5, ozet('a'), ozet('b')}));
  const auto once = fs::last_write_time(yol);
  // Moves the time back an hour, since a rewrite right after the first write could land on the
  // same timestamp and go unnoticed. With the shift, a second write would bring the time forward
  // again.
  fs::last_write_time(yol, once - std::chrono::hours(1));
  {
    auto gecis = yayin::guven_denetle(kok.yol(), son, std::nullopt);
    ASSERT_TRUE(gecis.has_value() && gecis->has_value());
    ASSERT_TRUE(yayin::guven_yaz(**gecis, son).has_value());
  }
  EXPECT_EQ(fs::last_write_time(yol), once - std::chrono::hours(1));
}

TEST(GuvenKapisi, AReadErrorInsideTheGateLeavesItFree) {
  destek::GeciciKlasor kok;
  destek::GeciciKlasor baska;
  fs::create_directories(klasorler::launcher_klasoru(kok.yol()));
  destek::dosya_yaz(baska / "g.json", "{}");
  fs::create_symlink(baska / "g.json", yayin::guven_yolu(kok.yol()));
  auto hata = yayin::guven_denetle(kok.yol(), son_kaydi(1, 'a', 'a'), std::nullopt);
  ASSERT_FALSE(hata.has_value());
  EXPECT_TRUE(hata.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
  // Another root passes at once: the lock was given back.
  destek::GeciciKlasor diger;
  auto gecis = yayin::guven_denetle(diger.yol(), son_kaydi(1, 'a', 'a'), std::nullopt);
  ASSERT_TRUE(gecis.has_value());
  EXPECT_TRUE(gecis->has_value());
}

TEST(GuvenKapisi, RandomAdmitsFromTwoThreadsNeverMoveTheRecordBack) {
  destek::GeciciKlasor kok;
  const auto yol = yayin::guven_yolu(kok.yol());
  std::atomic<bool> bitti{false};
  std::atomic<int> ihlal{0};
  // The watcher polls the record without passing the gate and compares each reading with the one
  // before. Readings that fail or find no record are skipped and leave onceki as it is.
  std::thread izleyici([&] {
    std::optional<Guven> onceki;
    while (!bitti.load()) {
      auto g = yayin::guven_oku(kok.yol());
      if (!g || !*g) continue;
      // A lower build is a violation, and so is the same build with other digests, because the
      // first content recorded for a build has to stay.
      if (onceki && (g->value().enYuksekBuild < onceki->enYuksekBuild ||
                     (g->value().enYuksekBuild == onceki->enYuksekBuild && **g != *onceki))) {
        ++ihlal;
      }
      onceki = **g;
    }
  });
  auto yazar = [&](unsigned tohum) {
    std::mt19937 rastgele(tohum);
    for (int i = 0; i < 500; ++i) {
      const auto build = std::uniform_int_distribution<std::uint64_t>(1, 40)(rastgele);
      // Three possible contents per build make clashes at the same build likely, in addition to
      // plainly older builds.
      const char harf = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(rastgele));
      const auto son = son_kaydi(build, harf, harf);
      auto gecis = yayin::guven_denetle(kok.yol(), son, std::nullopt);
      ASSERT_TRUE(gecis.has_value());
      // The admission lives from the check through the write. If another thread could write in
      // between, an older build could replace a newer one: 12 admitted, 30 written, then 12
      // written over it.
      if (*gecis) {
        ASSERT_TRUE(yayin::guven_yaz(**gecis, son).has_value());
      }
    }
  };
  std::thread a(yazar, 1u);
  std::thread b(yazar, 2u);
  a.join();
  b.join();
  // Set after both writers have finished, so the watcher covers the whole run; it loops until it
  // sees this flag, and the join below would hang without it.
  bitti = true;
  izleyici.join();
  EXPECT_EQ(ihlal.load(), 0);
  auto son = yayin::guven_oku(kok.yol());
  ASSERT_TRUE(son.has_value() && son->has_value());
  // The chance that all the draws miss build 40 is (39/40)^1000, about 1 in 100 billion.
  EXPECT_EQ((*son)->enYuksekBuild, 40u);  // 1,000 draws over 40 builds reach the top
}

TEST(EskiManifestler, OnlyOtherWellNamedManifestsAreDeleted) {
  destek::GeciciKlasor kok;
  const auto klasor = yayin::yayin_klasoru(kok.yol());
  const std::string guncel = ozet('a');
  // Each name misses the deletion rule in one way: the current digest, another kind of file, 63
  // digits, upper case, a letter outside hex, and a suffix after .json.
  const std::vector<std::string> kalanlar{
      "manifest-" + guncel + ".json",
      "yayin.json",
      "manifest-" + std::string(63, 'b') + ".json",
      "manifest-" + std::string(64, 'B') + ".json",
      "manifest-" + std::string(64, 'g') + ".json",
      "manifest-" + ozet('c') + ".json.tmp",
  };
  const std::vector<std::string> silinenler{"manifest-" + ozet('b') + ".json",
                                            "manifest-" + ozet('0') + ".json"};
  for (const auto& ad : kalanlar) destek::dosya_yaz(klasor / ad, "x");
  for (const auto& ad : silinenler) destek::dosya_yaz(klasor / ad, "x");
  yayin::eski_manifestleri_sil(kok.yol(), guncel);
  for (const auto& ad : kalanlar) EXPECT_TRUE(fs::exists(klasor / ad)) << ad;
  for (const auto& ad : silinenler) EXPECT_FALSE(fs::exists(klasor / ad)) << ad;
}

// The old manifest bears a name that the test above shows being deleted, so its survival means the
// whole deletion was called off.
TEST(EskiManifestler, ASubFolderOrTooManyEntriesDeletesNothing) {
  for (bool alt_klasor : {true, false}) {
    SCOPED_TRACE(alt_klasor ? "sub-folder" : "257 entries");
    destek::GeciciKlasor kok;
    const auto klasor = yayin::yayin_klasoru(kok.yol());
    const auto eski = klasor / ("manifest-" + ozet('b') + ".json");
    destek::dosya_yaz(eski, "x");
    if (alt_klasor) {
      fs::create_directories(klasor / "alt");
    } else {
      // Together with the old manifest these 256 files make 257 entries.
      for (int i = 0; i < 256; ++i) destek::dosya_yaz(klasor / ("f" + std::to_string(i)), "x");
    }
    yayin::eski_manifestleri_sil(kok.yol(), ozet('a'));
    EXPECT_TRUE(fs::exists(eski));
  }
}

}  // namespace
