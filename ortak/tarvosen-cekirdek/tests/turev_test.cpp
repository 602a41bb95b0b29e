/*
 * Exercises the code that records the files under oyun/.fabric and checks the folder against that
 * record. The tests put files into a temporary folder, run the check, then compare the returned
 * counts, the files left on disk and the record's JSON. Fixture helpers first bring the folder
 * into a known, recorded state. That order matters: a check that finds no valid record for the
 * same manifest digest deletes the folder instead of comparing it. Failing reads and deletions are
 * produced by a callback placed in the platform layer.
 */
#include "tarvosen/cekirdek/turev.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/yazma_sayaci.hpp"
#include "destek/zip_yazici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/zip_arsivi.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kOzet(64, 'a');   // the current manifest
const std::string kBaska(64, 'b');  // another release's manifest
// SHA-256 of the three bytes "abc". That is why it is paired with size 3, and why tests write
// "abc" when a file has to match its entry.
const std::string kDosyaOzeti = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string sha256(std::string_view metin) {
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  ozet::ozet_guncelle(h, metin);
  return ozet::ozet_bitir(std::move(h));
}

// The end-of-directory record alone: a well-formed zip archive without entries
// (libzip writes no file for an archive without entries).
const std::string kBosZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Members are initialised in declaration order, so klasor has to come first and kok before fabric
// and kayit, which are derived from it. The record lies in the launcher folder, outside fabric, so
// it outlives a reset that deletes fabric.
class Turev : public testing::Test {
 public:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path fabric = klasorler::fabric_klasoru(kok);
  fs::path kayit = klasorler::launcher_klasoru(kok) / turev::kKayitDosyasi;

  // Creates kok alone. Neither fabric nor the record exists yet, which is the state of a first
  // run.
  void SetUp() override { fs::create_directories(kok); }

  void yaz(std::string_view goreli, std::string_view icerik) {
    destek::dosya_yaz(fabric / goreli, icerik);
  }

  // The record as the check left it (must be valid).
  turev::Kayit kayitli() {
    // An unreadable record is reported here and replaced by an empty one, so a caller can go on
    // without dereferencing a missing value.
    auto okunan = turev::turev_json_oku(kayit);
    EXPECT_TRUE(okunan.has_value());
    return okunan.value_or(turev::Kayit{});
  }

  // Every file under oyun/.fabric by its relative name.
  std::vector<std::string> dosyalar() {
    std::vector<std::string> adlar;
    // A reset removes the folder itself, and iterating a missing folder would throw.
    if (!fs::exists(fabric)) return adlar;
    for (const auto& g : fs::recursive_directory_iterator(fabric)) {
      if (!g.is_directory()) adlar.push_back(fs::relative(g.path(), fabric).string());
    }
    // Directory iteration has no fixed order; sorting lets callers compare against a literal list.
    std::sort(adlar.begin(), adlar.end());
    return adlar;
  }

  // A check that must succeed.
  turev::TurevSonucu denetle() {
    auto sonuc = turev::turev_denetle(kok, kOzet);
    // The streamed part runs only when the expectation fails, so error() is not called on a result
    // that holds a value.
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    return sonuc.value_or(turev::TurevSonucu{});
  }

  // A record of the current manifest listing exactly what the folder holds now.
  void hepsini_kaydet() {
    // The empty record for kOzet has to be written first: without it the check would take the
    // folder for unrecorded and delete it. With it, the files present count as new and are
    // recorded. Files the check refuses, such as *.tmp, are deleted by this call too.
    ASSERT_TRUE(turev::turev_json_yaz(kok, turev::Kayit{kOzet, {}}));
    ASSERT_TRUE(turev::turev_denetle(kok, kOzet));
  }

  // A reset is compared as a whole result: the flag is set and every other member keeps its
  // default, so no counts or deleted names are reported beside it.
  static turev::TurevSonucu sifirlandi() {
    turev::TurevSonucu s;
    s.sifirlandi = true;
    return s;
  }
};

// --- The record file ------------------------------------------------------------------

TEST_F(Turev, OnlyAStrictlyValidRecordIsRead) {
  const std::string g = fmt::format(R"({{"sha256":"{}","boyut":3}})", kDosyaOzeti);
  // Doubled braces are literal ones for fmt, so an empty second argument gives
  // {"manifestSha256":"aaa...","dosyalar":{}}. The second argument goes in as raw JSON members,
  // which lets cases pass malformed ones.
  const auto kayit_metni = [](std::string_view ozet, std::string_view dosyalar) {
    return fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{{}}}}})", ozet, dosyalar);
  };
  // Joins n members named "0", "1" and so on. The names differ, so no duplicate is involved, and
  // 4097 of them take less than 400,000 bytes, so the count is what refuses that record and not
  // the 1 MiB limit.
  const auto cok_yol = [&](int n) {
    std::string uyeler;
    for (int i = 0; i < n; ++i) {
      uyeler += fmt::format(R"({}"{}":{})", i == 0 ? "" : ",", i, g);
    }
    return kayit_metni(kOzet, uyeler);
  };
  struct Durum {
    std::string ad;
    std::string metin;
    bool gecerli;
  };
  // Limits are pinned from both sides: 400 and 401 bytes of path, 4096 and 4097 paths. The largest
  // size, 18446744073709551615, is 2^64 - 1, so sizes have to be read as unsigned 64-bit numbers.
  // The last case is a valid record followed by 1,048,576 spaces; white space is allowed around a
  // record, so its length alone makes it fail.
  const std::vector<Durum> durumlar = {
      {"empty map", kayit_metni(kOzet, ""), true},
      {"white space around", " \n" + kayit_metni(kOzet, "") + " \r\n\t", true},
      {"members in the other order",
       fmt::format(R"({{"dosyalar":{{}},"manifestSha256":"{}"}})", kOzet), true},
      {"a file", kayit_metni(kOzet, R"("a/b.jar":)" + g), true},
      {"the largest size",
       kayit_metni(kOzet, fmt::format(R"("a":{{"boyut":18446744073709551615,"sha256":"{}"}})",
                                      kDosyaOzeti)),
       true},
      {"a path of 400 bytes",
       kayit_metni(kOzet, fmt::format(R"("{}":{})", std::string(400, 'p'), g)), true},
      {"4096 paths", cok_yol(4096), true},
      {"an unknown key", fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{}},"x":1}})", kOzet),
       false},
      {"a key twice",
       fmt::format(R"({{"manifestSha256":"{}","manifestSha256":"{}","dosyalar":{{}}}})", kOzet,
                   kOzet),
       false},
      {"no files member", fmt::format(R"({{"manifestSha256":"{}"}})", kOzet), false},
      {"an upper-case manifest digest", kayit_metni(std::string(64, 'A'), ""), false},
      {"a short manifest digest", kayit_metni(std::string(63, 'a'), ""), false},
      {"4097 paths", cok_yol(4097), false},
      {"a path of 401 bytes",
       kayit_metni(kOzet, fmt::format(R"("{}":{})", std::string(401, 'p'), g)), false},
      {"an empty path", kayit_metni(kOzet, R"("":)" + g), false},
      {"a path twice", kayit_metni(kOzet, R"("a":)" + g + R"(,"a":)" + g), false},
      {"an upper-case file digest",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}","boyut":3}})", std::string(64, 'F'))),
       false},
      {"a file without size",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}"}})", kDosyaOzeti)), false},
      {"a file with an unknown key",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}","boyut":3,"x":0}})", kDosyaOzeti)),
       false},
      {"a file member twice",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}","boyut":3,"boyut":3}})", kDosyaOzeti)),
       false},
      {"a negative size",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}","boyut":-1}})", kDosyaOzeti)), false},
      {"a decimal size",
       kayit_metni(kOzet, fmt::format(R"("a":{{"sha256":"{}","boyut":3.0}})", kDosyaOzeti)), false},
      {"something after the object", kayit_metni(kOzet, "") + "{}", false},
      {"an array", "[]", false},
      {"empty", "", false},
      {"over 1 MiB with its white space", kayit_metni(kOzet, "") + std::string(1'048'576, ' '),
       false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Each case overwrites the same file, so no case depends on the one before it.
    destek::dosya_yaz(kayit, d.metin);
    const auto okunan = turev::turev_json_oku(kayit);
    EXPECT_EQ(okunan.has_value(), d.gecerli);
    // One accepted case is also compared by content, which shows that both members of an entry
    // arrive in the right fields.
    if (okunan && d.ad == "a file") {
      EXPECT_EQ(okunan->manifestSha256, kOzet);
      EXPECT_EQ(okunan->dosyalar,
                (std::map<std::string, turev::Girdi>{{"a/b.jar", {kDosyaOzeti, 3}}}));
    }
  }
}

TEST_F(Turev, ARecordThatIsNoPlainFileIsNotRead) {
  ASSERT_TRUE(turev::turev_json_yaz(kok, turev::Kayit{kOzet, {}}));
  // Proves that these bytes are readable as a plain file, so the refusals below come from the kind
  // of file and not from its content.
  ASSERT_TRUE(turev::turev_json_oku(kayit));
  fs::rename(kayit, klasor / "asil.json");
  fs::create_symlink(klasor / "asil.json", kayit);
  EXPECT_FALSE(turev::turev_json_oku(kayit));
  // Removes the link itself; the file it points to stays in klasor.
  fs::remove(kayit);
  fs::create_directory(kayit);
  EXPECT_FALSE(turev::turev_json_oku(kayit));
  fs::remove(kayit);
  EXPECT_FALSE(turev::turev_json_oku(kayit));  // missing
}

TEST_F(Turev, TheRecordIsWrittenCompactInItsOwnOrderAndReadsBack) {
  // Given in the order b, a, Z, but dosyalar is a std::map, so the text comes out in byte order:
  // "Z" (0x5A), "a" (0x61), "b" (0x62). The middle name holds a quote, a backslash and a newline
  // to cover escaping.
  const turev::Kayit k{kOzet,
                       {{"b.jar", {kDosyaOzeti, 7}},
                        {"a\"\\\n.jar", {std::string(64, '0'), 0}},
                        {"Z/ä.jar", {std::string(64, '1'), 18'446'744'073'709'551'615u}}}};
  ASSERT_TRUE(turev::turev_json_yaz(kok, k));
  // The expected text is a raw string, so \"\\\n stands there as the six characters of the JSON
  // escapes. The letter ä is written as it is, without an escape.
  EXPECT_EQ(destek::dosya_oku(kayit),
            fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{)"
                        R"("Z/ä.jar":{{"sha256":"{}","boyut":18446744073709551615}},)"
                        R"("a\"\\\n.jar":{{"sha256":"{}","boyut":0}},)"
                        R"("b.jar":{{"sha256":"{}","boyut":7}}}}}})",
                        kOzet, std::string(64, '1'), std::string(64, '0'), kDosyaOzeti));
  EXPECT_EQ(turev::turev_json_oku(kayit), k);
}

TEST_F(Turev, ARecordThatCannotBeJsonIsNotWritten) {
  // The byte 0xFF cannot occur in UTF-8, so this path has no JSON form. The write has to fail
  // before a file appears, which the last line of the test checks.
  const turev::Kayit k{kOzet, {{"a\xff.jar", {kDosyaOzeti, 3}}}};
  const auto yazilan = turev::turev_json_yaz(kok, k);
  ASSERT_FALSE(yazilan);
  const auto* hata = yazilan.error().al<CekirdekHatasi::GecersizYol>();
  ASSERT_NE(hata, nullptr);
  EXPECT_TRUE(hata->metin.starts_with("türev kaydı yazılamadı: ")) << hata->metin;
  EXPECT_FALSE(fs::exists(kayit));
}

TEST_F(Turev, TheStoredManifestDigestIsReadWithoutFailingOnABadRecord) {
  // Two layers are unpacked here: the outer result tells whether the lookup failed, the inner
  // optional whether a usable record was found. A missing record and the broken text "{" both give
  // an empty optional, not an error.
  const auto oku = [&] {
    auto sonuc = turev::kayitli_manifest_ozeti(kok);
    EXPECT_TRUE(sonuc.has_value());
    return sonuc.value_or(std::nullopt);
  };
  EXPECT_EQ(oku(), std::nullopt);
  destek::dosya_yaz(kayit, "{");
  EXPECT_EQ(oku(), std::nullopt);
  ASSERT_TRUE(turev::turev_json_yaz(kok, turev::Kayit{kBaska, {}}));
  // A digest other than the current one is returned as stored; the lookup does not compare it with
  // anything.
  EXPECT_EQ(oku(), kBaska);

  // A link on the way is the one error.
  fs::rename(klasorler::launcher_klasoru(kok), klasor / "baska");
  // The valid record can still be reached through this link, so the error comes from the link
  // alone.
  fs::create_directory_symlink(klasor / "baska", klasorler::launcher_klasoru(kok));
  const auto sonuc = turev::kayitli_manifest_ozeti(kok);
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
}

// --- The pieces of a check ------------------------------------------------------------

TEST_F(Turev, AFileDigestTellsTheBytesReadAndTheSizeOfTheOpenFile) {
  yaz("a.jar", "abc");
  auto dosya = platform::ac(fabric / "a.jar", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  // Opening and hashing are separate steps: the caller opens the file and hands the handle over by
  // move. The two numbers are the bytes read and the size of the open file, both 3 for "abc".
  EXPECT_EQ(turev::dosya_ozetle(std::move(*dosya)), (turev::DosyaOzeti{kDosyaOzeti, 3, 3}));

  yaz("bos", "");
  dosya = platform::ac(fabric / "bos", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  EXPECT_EQ(turev::dosya_ozetle(std::move(*dosya)), (turev::DosyaOzeti{sha256(""), 0, 0}));

  // A read failure is the caller's to judge.
  dosya = platform::ac(fabric / "a.jar", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  platform::EnjektorKurulumu seam([](platform::Islem islem, const fs::path&) {
    // An error returned from the callback makes that operation fail, while nullopt lets it
    // proceed. The file is already open at this point, so the failure hits the reading.
    return islem == platform::Islem::Oku
               ? std::optional(platform::ornek_hata(hata::GcSinifi::Diger))
               : std::nullopt;
  });
  EXPECT_FALSE(turev::dosya_ozetle(std::move(*dosya)));
}

TEST_F(Turev, AJarIsValidOnlyAsAZipWithEntries) {
  destek::zip_yaz(fabric / "iyi.jar", {destek::zip_dosyasi("a.class", "x")});
  yaz("bos.jar", kBosZip);
  yaz("metin.jar", "bir zip değil");
  {
    // Confirms that the fixture opens as an archive with zero entries. Without this, the refusal
    // of bos.jar below could just as well come from unreadable bytes. The block ends before the
    // checks, so the archive is closed by then.
    auto dosya = platform::ac(fabric / "bos.jar", platform::AcmaKipi::Okuma);
    ASSERT_TRUE(dosya);
    auto arsiv = zip_arsivi::ZipArsivi::ac(std::move(*dosya));
    ASSERT_TRUE(arsiv) << "the fixture is a readable zip";
    ASSERT_EQ(arsiv->girdi_sayisi(), 0u);
  }
  EXPECT_TRUE(turev::jar_gecerli_mi(fabric / "iyi.jar"));
  EXPECT_FALSE(turev::jar_gecerli_mi(fabric / "bos.jar"));
  EXPECT_FALSE(turev::jar_gecerli_mi(fabric / "metin.jar"));
  // A missing file gives false like a damaged one; the function has no separate error for it.
  EXPECT_FALSE(turev::jar_gecerli_mi(fabric / "yok.jar"));
}

// --- The check ------------------------------------------------------------------------

TEST_F(Turev, TheFirstCheckResetsTheSecondRecordsAndAnUnchangedThirdWritesNothing) {
  // A file that was there before any record is not adopted: the first check deletes the whole
  // folder and writes an empty record.
  yaz("eski/kalan.jar", "loader leftovers");
  EXPECT_EQ(denetle(), sifirlandi());
  EXPECT_FALSE(fs::exists(fabric));
  EXPECT_EQ(kayitli(), (turev::Kayit{kOzet, {}}));

  yaz("processedMods/a.bin", "abc");
  // The upper-case ending is still treated as a jar, so this file has to be a real zip with an
  // entry to be kept.
  destek::zip_yaz(fabric / "remapped/oyun.JAR", {destek::zip_dosyasi("a.class", "x")});
  auto ikinci = denetle();
  EXPECT_EQ(ikinci.eklenen, 2u);
  EXPECT_EQ(ikinci.tutan, 0u);
  EXPECT_TRUE(ikinci.silinen.empty());
  EXPECT_FALSE(ikinci.sifirlandi);
  const auto k = kayitli();
  ASSERT_EQ(k.dosyalar.size(), 2u);
  EXPECT_EQ(k.dosyalar.at("processedMods/a.bin"), (turev::Girdi{kDosyaOzeti, 3}));
  EXPECT_EQ(k.dosyalar.at("remapped/oyun.JAR").boyut, fs::file_size(fabric / "remapped/oyun.JAR"));

  const auto once = destek::dosya_oku(kayit);
  // Counts writes from here on. The record was read beforehand, and both the count of 0 and the
  // identical bytes afterwards show that an unchanged folder leaves the record alone.
  destek::YazmaSayaci yazma;
  auto ucuncu = denetle();
  EXPECT_EQ(ucuncu.tutan, 2u);
  EXPECT_EQ(ucuncu.eklenen, 0u);
  EXPECT_EQ(ucuncu.kayip, 0u);
  EXPECT_EQ(yazma.sayi(), 0);
  EXPECT_EQ(destek::dosya_oku(kayit), once);
}

TEST_F(Turev, AChangedFileIsDeletedAndItsPathLeavesTheRecord) {
  yaz("a.bin", "abc");
  yaz("b.bin", "keep");
  hepsini_kaydet();
  // Both contents are three bytes long, so only the digest can reveal the change.
  yaz("a.bin", "abd");  // same size, other content
  const auto sonuc = denetle();
  EXPECT_EQ(sonuc.silinen, std::vector<std::string>{"a.bin"});
  EXPECT_EQ(sonuc.tutan, 1u);
  // A recorded file that is deleted for its content counts as kayip as well as being named in
  // silinen.
  EXPECT_EQ(sonuc.kayip, 1u);
  EXPECT_EQ(dosyalar(), std::vector<std::string>{"b.bin"});
  EXPECT_EQ(kayitli().dosyalar.size(), 1u);
  EXPECT_TRUE(kayitli().dosyalar.contains("b.bin"));

  // A recorded file that went away is only counted.
  fs::remove(fabric / "b.bin");
  const auto ikinci = denetle();
  EXPECT_EQ(ikinci.kayip, 1u);
  EXPECT_TRUE(ikinci.silinen.empty());
  EXPECT_TRUE(kayitli().dosyalar.empty());
}

TEST_F(Turev, FilesThatCannotBeKeptAreDeleted) {
  // A recorded file that became empty, and one recorded under another size.
  yaz("kayitli-bos", "abc");
  yaz("kayitli-buyudu", "abc");
  hepsini_kaydet();
  // Both files were recorded with "abc", size 3. One now has 0 bytes and the other 4, so each is
  // deleted and also counted in kayip, which gives the 2 expected below.
  yaz("kayitli-bos", "");
  yaz("kayitli-buyudu", "abcd");

  yaz("a.TMP", "x");
  yaz("alt/b.tmp", "x");
  yaz("bos", "");
  yaz("metin.JAR", "bir zip değil");
  yaz("bos.jar", kBosZip);
  destek::zip_yaz(fabric / "iyi.Jar", {destek::zip_dosyasi("a.class", "x")});
  yaz("jar.txt", "a new file of any other name is recorded");
  yaz(std::string(200, 'u') + "/" + std::string(200, 'v'), "a name of 401 bytes");
  const fs::path utf8_olmayan = fabric / std::string("ad\xff.jar");
  destek::dosya_yaz(utf8_olmayan, "abc");

  const auto sonuc = denetle();
  // Deletion order is not part of what is tested here, so both lists are sorted before they are
  // compared.
  std::vector<std::string> silinen = sonuc.silinen;
  std::sort(silinen.begin(), silinen.end());
  // The long name has 200 + 1 + 200 = 401 bytes, one more than a record may hold. The name that is
  // not UTF-8 goes through platform::yol_metni to get the same text form as the reported one.
  std::vector<std::string> beklenen = {"a.TMP",
                                       "alt/b.tmp",
                                       "bos",
                                       "bos.jar",
                                       "kayitli-bos",
                                       "kayitli-buyudu",
                                       "metin.JAR",
                                       std::string(200, 'u') + "/" + std::string(200, 'v'),
                                       platform::yol_metni(utf8_olmayan)};
  std::sort(beklenen.begin(), beklenen.end());
  EXPECT_EQ(silinen, beklenen);
  EXPECT_EQ(dosyalar(), (std::vector<std::string>{"iyi.Jar", "jar.txt"}));
  EXPECT_EQ(sonuc.eklenen, 2u);
  EXPECT_EQ(sonuc.kayip, 2u);
  const auto k = kayitli();
  EXPECT_EQ(k.dosyalar.size(), 2u);
  EXPECT_TRUE(k.dosyalar.contains("iyi.Jar"));
}

TEST_F(Turev, AFolderBeyondItsLimitsOrAnotherReleaseIsReset) {
  struct Durum {
    // Each case changes the fixture it is given. The lambdas capture nothing, so the table can
    // stand apart from the folder it works on.
    std::string ad;
    std::function<void(Turev&)> hazirla;
  };
  // The two sparse files have 536,870,913 bytes each, together 1,073,741,826, which is 2 more than
  // 1 GiB. They are no valid zips either, but the expected result is a reset of the folder and not
  // two single deletions, so the limits take precedence.
  const std::vector<Durum> durumlar = {
      {"a 4097th entry",
       [](Turev& t) {
         for (int i = 0; i < 4'097; ++i) t.yaz(fmt::format("d{}", i), "x");
       }},
      {"a folder eight levels deep", [](Turev& t) { t.yaz("1/2/3/4/5/6/7/8/a.jar", "x"); }},
      {"more than 1 GiB in all",
       [](Turev& t) {
         // Sparse files: the sizes count, not the blocks.
         for (const char* ad : {"a.jar", "b.jar"}) {
           t.yaz(ad, "");
           ASSERT_EQ(::truncate((t.fabric / ad).c_str(), 536'870'913), 0);
         }
       }},
      {"a file in the folder's place",
       [](Turev& t) {
         fs::remove_all(t.fabric);
         destek::dosya_yaz(t.fabric, "x");
       }},
      {"a record of another release",
       [](Turev& t) {
         t.yaz("a.jar", "abc");
         ASSERT_TRUE(turev::turev_json_yaz(t.kok, turev::Kayit{kBaska, {}}));
       }},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    fs::remove_all(fabric);
    yaz("kayitli.bin", "abc");
    // Every case starts from a recorded, healthy folder, so the reset that follows is caused by
    // hazirla.
    hepsini_kaydet();
    d.hazirla(*this);
    EXPECT_EQ(denetle(), sifirlandi());
    EXPECT_FALSE(fs::exists(fabric));
    EXPECT_EQ(kayitli(), (turev::Kayit{kOzet, {}}));
  }

  // Just inside the limits nothing is reset: 4096 entries, seven levels, 1 GiB.
  fs::remove_all(fabric);
  hepsini_kaydet();
  yaz("1/2/3/4/5/6/7/a.bin", "x");  // 8 entries
  // Folders count as entries: 7 folders, 1 file and these 4088 files make 4096. Only files are
  // recorded, hence 1 + 4088 = 4089 added below.
  for (int i = 0; i < 4'088; ++i) yaz(fmt::format("d{}", i), "x");
  EXPECT_EQ(denetle().eklenen, 4'089u);
  fs::remove_all(fabric);
  hepsini_kaydet();
  for (const char* ad : {"a.bin", "b.bin"}) {
    yaz(ad, "");
    // Twice 536,870,912 is exactly 1 GiB, which is still allowed.
    ASSERT_EQ(::truncate((fabric / ad).c_str(), 536'870'912), 0);
  }
  // Their reads fail, so the check deletes them instead of hashing a whole GiB.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    // Limited to files directly in fabric, so that the record, which lies elsewhere, can still be
    // read.
    return islem == platform::Islem::Oku && yol.parent_path() == fabric
               ? std::optional(platform::ornek_hata(hata::GcSinifi::Diger))
               : std::nullopt;
  });
  const auto sonuc = denetle();
  EXPECT_FALSE(sonuc.sifirlandi);
  EXPECT_EQ(sonuc.silinen, (std::vector<std::string>{"a.bin", "b.bin"}));
}

// The check treats a record that the reader refuses like a missing one: it does not fail, it
// resets the folder and writes an empty record.
TEST_F(Turev, AnInvalidRecordResetsTheFolder) {
  const std::string g = fmt::format(R"({{"sha256":"{}","boyut":3}})", kDosyaOzeti);
  std::string cok;
  for (int i = 0; i < 4'097; ++i) cok += fmt::format(R"({}"{}":{})", i == 0 ? "" : ",", i, g);
  const std::vector<std::pair<std::string, std::string>> kayitlar = {
      {"an unknown key", fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{}},"x":0}})", kOzet)},
      {"4097 paths", fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{{}}}}})", kOzet, cok)},
      {"a path of 401 bytes", fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{"{}":{}}}}})",
                                          kOzet, std::string(401, 'p'), g)},
      {"an upper-case digest",
       fmt::format(R"({{"manifestSha256":"{}","dosyalar":{{}}}})", std::string(64, 'A'))},
  };
  for (const auto& [ad, metin] : kayitlar) {
    SCOPED_TRACE(ad);
    yaz("a.jar", "abc");
    destek::dosya_yaz(kayit, metin);
    EXPECT_EQ(denetle(), sifirlandi());
    EXPECT_FALSE(fs::exists(fabric / "a.jar"));
    EXPECT_EQ(kayitli(), (turev::Kayit{kOzet, {}}));
  }
}

TEST_F(Turev, AnInvalidDigestOrALinkStopsTheCheckBeforeAnythingIsTouched) {
  yaz("a.tmp", "x");
  // Deletes a.tmp and leaves a valid record. The b.tmp written next is a file that any completed
  // check would delete, so its survival at the end shows that the four refused runs stopped early.
  hepsini_kaydet();
  yaz("b.tmp", "x");
  const auto once = destek::dosya_oku(kayit);

  const auto gecersiz = turev::turev_denetle(kok, std::string(64, 'A'));
  ASSERT_FALSE(gecersiz);
  EXPECT_EQ(gecersiz.error().ileti(), "manifest: manifest özeti 64 onaltılık karakter olmalı");

  fs::create_directory_symlink(klasor.yol(), fabric / "bag");
  const auto ic = turev::turev_denetle(kok, kOzet);
  ASSERT_FALSE(ic);
  // The error names the link itself, not the folder it leads to.
  EXPECT_EQ(ic.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{fabric / "bag"}));
  fs::remove(fabric / "bag");

  // The folder itself a link, or the record a link.
  fs::rename(fabric, klasor / "asil-fabric");
  fs::create_directory_symlink(klasor / "asil-fabric", fabric);
  const auto klasor_bagi = turev::turev_denetle(kok, kOzet);
  ASSERT_FALSE(klasor_bagi);
  EXPECT_TRUE(klasor_bagi.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
  // The link has to go first, because a folder cannot be renamed onto a link.
  fs::remove(fabric);
  fs::rename(klasor / "asil-fabric", fabric);
  fs::rename(kayit, klasor / "asil.json");
  fs::create_symlink(klasor / "asil.json", kayit);
  const auto kayit_bagi = turev::turev_denetle(kok, kOzet);
  ASSERT_FALSE(kayit_bagi);
  EXPECT_TRUE(kayit_bagi.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());

  EXPECT_TRUE(fs::exists(fabric / "b.tmp"));
  EXPECT_EQ(destek::dosya_oku(klasor / "asil.json"), once);
}

TEST_F(Turev, AFailedDeletionEndsTheCheckWithoutWritingTheRecord) {
  yaz("a.bin", "abc");
  hepsini_kaydet();
  yaz("a.tmp", "x");
  yaz("b.tmp", "x");
  yaz("c.bin", "new");
  const auto once = destek::dosya_oku(kayit);
  const fs::path inat = fabric / "b.tmp";
  // Only the deletion of b.tmp fails; other operations go through.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    return islem == platform::Islem::Sil && yol == inat
               ? std::optional(platform::ornek_hata(hata::GcSinifi::Diger))
               : std::nullopt;
  });
  const auto sonuc = turev::turev_denetle(kok, kOzet);
  ASSERT_FALSE(sonuc);
  const auto* hata = sonuc.error().al<CekirdekHatasi::DosyaIslemi>();
  ASSERT_NE(hata, nullptr);
  EXPECT_EQ(hata->yol, inat);
  // a.tmp was deleted before the failure and stays deleted. c.bin is kept but not recorded, since
  // the record is written only after the deletions have succeeded.
  EXPECT_EQ(dosyalar(), (std::vector<std::string>{"a.bin", "b.tmp", "c.bin"}));
  EXPECT_EQ(destek::dosya_oku(kayit), once);
}

}  // namespace
