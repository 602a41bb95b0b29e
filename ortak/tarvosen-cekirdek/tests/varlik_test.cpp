/*
 * Exercises the asset code from its pieces up to the whole step: parsing the index, deciding when
 * a full check is due, reading and writing the cache, checking objects on disk and building the
 * download list. The last fixture joins them: a local test server offers an index and objects, and
 * varliklari_hazirla fetches the index, checks the objects against the cache, downloads what is
 * missing and saves the cache. Objects are stored under their SHA-1 digest, so tests derive path
 * and address from the content. The time is passed in as a number, which makes the weekly full
 * check repeatable.
 */
#include "tarvosen/cekirdek/varlik.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/motor.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using varlik::Nesne;

// The digest of empty content, and the one digest the index may pair with size 0.
const std::string kBos(varlik::kBosIcerikOzeti);
// Well-formed digests of 40 hex digits without any content behind them, for tests that handle
// digests as text and hash no file.
const std::string kA = std::string(40, 'a');
const std::string kB = std::string(40, 'b');

std::string sha1(std::string_view metin) { return destek::ozet_metni(metin, OzetTuru::Sha1); }

// An index document of (asset name, digest, size) in the order given.
std::string dizin(
    const std::vector<std::tuple<std::string, std::string, std::uint64_t>>& girdiler) {
  // For one entry ("x", kA, 5) the result is {"objects":{"x":{"hash":"aaa...","size":5}}}. Entries
  // are written in the given order and repeats are kept, so the tests decide about order and
  // duplicates.
  std::string metin = R"({"objects":{)";
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    const auto& [ad, ozet, boyut] = girdiler[i];
    fmt::format_to(std::back_inserter(metin), R"({}"{}":{{"hash":"{}","size":{}}})",
                   i == 0 ? "" : ",", ad, ozet, boyut);
  }
  return metin + "}}";
}

// --- The index ------------------------------------------------------------------------

struct DizinDurumu {
  std::string ad;
  std::string metin;
  std::vector<Nesne> beklenen;  // when `hata` is empty
  std::string hata;             // a part of the expected message
};

// Objects come out in the order of their asset names, and one digest appears once, at its first
// name. In the first case the names z, b, c sort to b, c, z, so kB precedes kA although kA was
// written first.
std::vector<DizinDurumu> dizin_durumlari() {
  // Repeats are judged by where they stand. A repeated asset name is allowed and the later value
  // counts, so the invalid size 0 before it does no harm, whereas a repeated objects, hash or size
  // makes the document unreadable. Unknown keys are skipped at every level shown. The upper size
  // limit is 300 MiB, 314,572,800 bytes, and one byte more is refused.
  return {
      {"nesneler ad sirasinda, ilk ad yeri belirler",
       dizin({{"z", kA, 1}, {"b", kB, 2}, {"c", kA, 1}}),
       {{kB, 2}, {kA, 1}},
       ""},
      {"ayni ozet ayni boyutla tek nesne", dizin({{"x", kA, 5}, {"y", kA, 5}}), {{kA, 5}}, ""},
      {"ayni ozet baska boyutla",
       dizin({{"x", kA, 5}, {"y", kA, 6}}),
       {},
       "manifest: varlık dizininde aynı özet iki farklı boyutla geçiyor"},
      {"bos icerik ozetiyle boyut 0", dizin({{"x", kBos, 0}}), {{kBos, 0}}, ""},
      {"baska ozetle boyut 0",
       dizin({{"x", kA, 0}}),
       {},
       "manifest: varlık dizininde geçersiz özet ya da boyut"},
      {"300 MiB", dizin({{"x", kA, 314'572'800}}), {{kA, 314'572'800}}, ""},
      {"300 MiB + 1", dizin({{"x", kA, 314'572'801}}), {}, "geçersiz özet ya da boyut"},
      {"buyuk harfli ozet", dizin({{"x", std::string(40, 'A'), 1}}), {}, "geçersiz özet"},
      {"39 haneli ozet", dizin({{"x", std::string(39, 'a'), 1}}), {}, "geçersiz özet"},
      {"tekrarlanan ad sonrakiyle sayilir",
       R"({"objects":{"x":{"hash":")" + kA + R"(","size":0},"x":{"hash":")" + kA +
           R"(","size":3}}})",
       {{kA, 3}},
       ""},
      {"bilinmeyen anahtarlar atlanir",
       R"({"virtual":true,"objects":{"x":{"extra":[1,{"a":null}],"size":3,"hash":")" + kA +
           R"("}},"map_to_resources":{}} )",
       {{kA, 3}},
       ""},
      {"objects iki kez", R"({"objects":{},"objects":{}})", {}, "varlık dizini ayrıştırılamadı: "},
      {"hash iki kez",
       R"({"objects":{"x":{"hash":")" + kA + R"(","hash":")" + kA + R"(","size":1}}})",
       {},
       "ayrıştırılamadı"},
      {"size iki kez",
       R"({"objects":{"x":{"hash":")" + kA + R"(","size":1,"size":1}}})",
       {},
       "ayrıştırılamadı"},
      {"size eksik", R"({"objects":{"x":{"hash":")" + kA + R"("}}})", {}, "ayrıştırılamadı"},
      {"objects eksik", R"({"obj":{}})", {}, "ayrıştırılamadı"},
      {"eksi boyut",
       R"({"objects":{"x":{"hash":")" + kA + R"(","size":-1}}})",
       {},
       "ayrıştırılamadı"},
      {"sondaki baytlar", dizin({{"x", kA, 1}}) + " x", {}, "ayrıştırılamadı"},
      {"bos belge", "", {}, "ayrıştırılamadı"},
  };
}

TEST(VarlikDizini, CozumlemeTablosu) {
  for (const auto& d : dizin_durumlari()) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = varlik::varlik_dizini_coz(d.metin);
    // An empty hata marks a case that has to parse. Otherwise the text only has to occur somewhere
    // in the message, so a case can name just the part that matters.
    if (d.hata.empty()) {
      ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
      EXPECT_EQ(*sonuc, d.beklenen);
    } else {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::Manifest>());
      EXPECT_NE(sonuc.error().ileti().find(d.hata), std::string::npos) << sonuc.error().ileti();
    }
  }
}

TEST(VarlikDizini, ParserIletisiYerIleGelir) {
  const auto sonuc = varlik::varlik_dizini_coz(R"({"objects":{"x":{"size":1,"size":2}}})");
  ASSERT_FALSE(sonuc.has_value());
  // Column 32 is the closing quote of the second "size": the parser stops right after reading the
  // repeated key, before its value. The whole text is compared, so this wording is fixed by the
  // test.
  EXPECT_EQ(sonuc.error().ileti(),
            "manifest: varlık dizini ayrıştırılamadı: duplicate field `size` at line 1 column 32");
}

TEST(VarlikDizini, NesneSayisiSiniri) {
  // Distinct names that share one digest: the limit counts names, not contents.
  auto metin = [](std::size_t sayi) {
    std::string m = R"({"objects":{)";
    for (std::size_t i = 0; i < sayi; ++i) {
      fmt::format_to(std::back_inserter(m), R"({}"{}":{{"hash":"{}","size":1}})", i ? "," : "", i,
                     kA);
    }
    return m + "}}";
  };
  // All 100,000 names share one digest and one size, so they are accepted and collapse into a
  // single object.
  const auto kabul = varlik::varlik_dizini_coz(metin(100'000));
  ASSERT_TRUE(kabul.has_value()) << kabul.error().ileti();
  EXPECT_EQ(kabul->size(), 1u);

  const auto red = varlik::varlik_dizini_coz(metin(100'001));
  ASSERT_FALSE(red.has_value());
  EXPECT_EQ(red.error(), CekirdekHatasi(CekirdekHatasi::SinirAsildi{"varlık sayısı"}));
}

TEST(VarlikDizini, DizinYoluGuvenliAdIster) {
  // This folder does not have to exist; the path is put together as text.
  const fs::path kok = "/kok/Tarvosen";
  const auto yol = varlik::dizin_yolu(kok, "27");
  ASSERT_TRUE(yol.has_value());
  EXPECT_EQ(*yol, kok / "oyun/assets/indexes/27.json");
  // Names are refused for parent steps and for backslashes, but also for "con", a reserved device
  // name on Windows that contains no separator at all.
  for (const std::string ad : {"../27", "a\\b", "con", "x/../y"}) {
    SCOPED_TRACE(ad);
    const auto red = varlik::dizin_yolu(kok, ad);
    ASSERT_FALSE(red.has_value());
    EXPECT_TRUE(red.error().tur_mu<CekirdekHatasi::GecersizYol>()) << red.error().ileti();
  }
}

// --- Times and the full-check decision ------------------------------------------------

TEST(VarlikZamani, NanosaniyeTablosu) {
  struct Durum {
    const char* ad;
    std::int64_t saniye;
    std::uint32_t nanosaniye;
    std::uint64_t beklenen;
  };
  // Times before 1970 become 0, even when a nanosecond part is given. The result is unsigned
  // 64-bit and wraps: the year 3000 gives 32,503,680,000,000,000,000, and subtracting 2^64 leaves
  // 14,056,935,926,290,448,384.
  const Durum durumlar[] = {
      {"1800", -5'364'662'400, 0, 0},
      {"1960", -315'619'200, 500, 0},
      {"1970 basi", 0, 0, 0},
      {"1970 ilk nanosaniye", 0, 1, 1},
      {"2026", 1'798'000'000, 999'999'999, 1'798'000'000'999'999'999},
      // Still within unsigned 64 bits, though not within signed ones.
      {"2500", 16'725'225'600, 123'456'789, 16'725'225'600'123'456'789u},
      {"3000 sarar", 32'503'680'000, 0, 14'056'935'926'290'448'384u},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(varlik::zaman_ns(d.saniye, d.nanosaniye), d.beklenen);
  }
}

TEST(VarlikZamani, UnixSaniyesi1970OncesiSifir) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  EXPECT_EQ(varlik::unix_saniyesi(system_clock::time_point(seconds(-1))), 0u);
  // Fractions are cut off, not rounded: 1,500 ms gives 1.
  EXPECT_EQ(varlik::unix_saniyesi(system_clock::time_point(std::chrono::milliseconds(1'500))), 1u);
  EXPECT_EQ(varlik::unix_saniyesi(system_clock::time_point(seconds(1'798'000'000))),
            1'798'000'000u);
}

TEST(VarlikZamani, TamDenetimKarariTablosu) {
  constexpr std::uint64_t kSimdi = 1'800'000'000;
  struct Durum {
    const char* ad;
    std::uint64_t simdi;
    std::uint64_t tam_denetim;
    bool onarim;
    bool tam;
  };
  // 604,800 seconds are seven days, and a check exactly that old is already due again. A stored
  // time of 0 stands for no full check so far. A stored time after the present one also asks for a
  // full check, which covers a clock that was set back and one that reads 0.
  const Durum durumlar[] = {
      {"hic yapilmamis", kSimdi, 0, false, true},
      {"saat geri alinmis", kSimdi, kSimdi + 1, false, true},
      {"604799 s once", kSimdi, kSimdi - 604'799, false, false},
      {"604800 s once", kSimdi, kSimdi - 604'800, false, true},
      {"az once", kSimdi, kSimdi, false, false},
      {"az once ama onarim", kSimdi, kSimdi, true, true},
      {"saat 1970 oncesinde", 0, kSimdi, false, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(varlik::tam_denetim_mi(d.simdi, d.tam_denetim, d.onarim), d.tam);
  }
}

// --- The cache ------------------------------------------------------------------------

class VarlikOnbellegi : public testing::Test {
 public:
  // Members depend on each other in this order: the cache path is derived from kok, which lies in
  // klasor.
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path yol = klasorler::launcher_klasoru(kok) / varlik::kOnbellekDosyasi;

  void SetUp() override { fs::create_directories(klasorler::launcher_klasoru(kok)); }
};

TEST_F(VarlikOnbellegi, SikiYaziliVeGeriOkunur) {
  // The entries are given with kB first and are written with kA first, in digest order. Each one
  // is stored as the pair [size, time in nanoseconds], and 2^64 - 1 has to survive the round trip.
  const varlik::Onbellek onbellek{1'700'000'000,
                                  {{kB, {7, 18'446'744'073'709'551'615u}}, {kA, {0, 1}}}};
  ASSERT_TRUE(varlik::onbellek_yaz(kok, onbellek).has_value());
  EXPECT_EQ(destek::dosya_oku(yol), R"({"tamDenetim":1700000000,"nesneler":{")" + kA +
                                        R"(":[0,1],")" + kB + R"(":[7,18446744073709551615]}})");
  EXPECT_EQ(varlik::onbellek_oku(kok), onbellek);

  ASSERT_TRUE(varlik::onbellek_yaz(kok, varlik::Onbellek{}).has_value());
  EXPECT_EQ(destek::dosya_oku(yol), R"({"tamDenetim":0,"nesneler":{}})");
}

TEST_F(VarlikOnbellegi, OkumaKurallari) {
  struct Durum {
    const char* ad;
    std::string metin;
    std::optional<varlik::Onbellek> beklenen;  // none: read as empty
  };
  // The digest with its JSON quotes, ready to be used as a key in the texts below.
  const std::string a = R"(")" + kA + R"(")";
  // The cache is read more strictly than the index: an unknown key refuses the whole file. A
  // repeated digest is still accepted, with the later pair counting, while a repeated tamDenetim
  // is not. Each entry needs exactly two whole numbers that are not negative.
  const Durum durumlar[] = {
      {"anahtar sirasi serbest, sonda bosluk",
       R"({"nesneler":{)" + a +
           R"(:[1,2]},"tamDenetim":5})"
           "\n\t ",
       varlik::Onbellek{5, {{kA, {1, 2}}}}},
      {"tekrarlanan ozet sonrakiyle",
       R"({"tamDenetim":5,"nesneler":{)" + a + ":[1,2]," + a + ":[3,4]}}",
       varlik::Onbellek{5, {{kA, {3, 4}}}}},
      {"bilinmeyen anahtar", R"({"tamDenetim":5,"nesneler":{},"surum":1})", std::nullopt},
      {"tekrarlanan tamDenetim", R"({"tamDenetim":5,"tamDenetim":5,"nesneler":{}})", std::nullopt},
      {"eksik nesneler", R"({"tamDenetim":5})", std::nullopt},
      {"sondaki baytlar", R"({"tamDenetim":5,"nesneler":{}}x)", std::nullopt},
      {"iki degerli olmayan dizi", R"({"tamDenetim":5,"nesneler":{)" + a + ":[1]}}", std::nullopt},
      {"uc degerli dizi", R"({"tamDenetim":5,"nesneler":{)" + a + ":[1,2,3]}}", std::nullopt},
      {"eksi zaman", R"({"tamDenetim":5,"nesneler":{)" + a + ":[1,-2]}}", std::nullopt},
      {"ondalik tamDenetim", R"({"tamDenetim":5.0,"nesneler":{}})", std::nullopt},
      {"bos dosya", "", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    destek::dosya_yaz(yol, d.metin);
    // Reading gives a plain cache and no error, so a refused file looks the same as an empty
    // cache.
    EXPECT_EQ(varlik::onbellek_oku(kok), d.beklenen.value_or(varlik::Onbellek{}));
  }
}

TEST_F(VarlikOnbellegi, DuzDosyaOlmayanVeBuyukOnbellekBosSayilir) {
  const std::string gecerli = R"({"tamDenetim":5,"nesneler":{}})";
  // Carries 5 as its full-check time, so a cache that was really read can be told from the empty
  // one.
  const varlik::Onbellek dolu{5, {}};

  // Exactly at the cap it is read; one byte beyond it, not.
  destek::dosya_yaz(yol, gecerli + std::string(varlik::kAzamiOnbellekBoyutu - gecerli.size(), ' '));
  EXPECT_EQ(varlik::onbellek_oku(kok), dolu);
  // Spaces after the object are allowed, so the padded text stays valid JSON and its length is the
  // one thing that differs from the accepted file.
  destek::dosya_yaz(yol,
                    gecerli + std::string(varlik::kAzamiOnbellekBoyutu + 1 - gecerli.size(), ' '));
  EXPECT_EQ(varlik::onbellek_oku(kok), varlik::Onbellek{});

  // A link to a valid cache is not followed.
  fs::remove(yol);
  // The target holds the same text that was accepted above, so the link itself is the reason for
  // the empty result.
  destek::dosya_yaz(klasor / "asil.json", gecerli);
  fs::create_symlink(klasor / "asil.json", yol);
  EXPECT_EQ(varlik::onbellek_oku(kok), varlik::Onbellek{});

  fs::remove(yol);
  fs::create_directory(yol);
  EXPECT_EQ(varlik::onbellek_oku(kok), varlik::Onbellek{});

  fs::remove(yol);
  EXPECT_EQ(varlik::onbellek_oku(kok), varlik::Onbellek{});
}

// --- The object check -----------------------------------------------------------------

class VarlikDenetimi : public testing::Test {
 public:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";

  void SetUp() override { fs::create_directories(kok); }

  // Writes the object of this content where the check looks for it.
  Nesne nesne_yaz(std::string_view icerik) {
    // The digest is computed from the content, so the file is intact by construction. Tests that
    // need a damaged object write other bytes to the same path afterwards.
    Nesne nesne{sha1(icerik), icerik.size()};
    destek::dosya_yaz(varlik::nesne_yolu(kok, nesne.ozet), icerik);
    return nesne;
  }

  // Sets the object's modification time (seconds and nanoseconds since 1970).
  void zaman_ver(const Nesne& nesne, std::int64_t saniye, long nanosaniye = 0) {
    // The first entry is the access time and the second the modification time; both are set to the
    // same value.
    const timespec zamanlar[2] = {{saniye, nanosaniye}, {saniye, nanosaniye}};
    ASSERT_EQ(::utimensat(AT_FDCWD, varlik::nesne_yolu(kok, nesne.ozet).c_str(), zamanlar,
                          AT_SYMLINK_NOFOLLOW),
              0);
  }

  varlik::VarlikDenetimi denetle(const std::vector<Nesne>& nesneler,
                                 const varlik::OnbellekGirdileri& onbellek, bool tam) {
    auto sonuc = varlik::varliklari_denetle(kok, nesneler, onbellek, tam);
    // A failed check is reported here and replaced by an empty result, so the calling test can go
    // on. The message is built only on failure.
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    return sonuc.value_or(varlik::VarlikDenetimi{});
  }
};

TEST_F(VarlikDenetimi, OnbellekOzetiYerineGecer) {
  const auto a = nesne_yaz("alfa");
  const auto b = nesne_yaz("beta");
  zaman_ver(a, 1'700'000'000, 5);
  zaman_ver(b, 1'700'000'000, 6);

  // The cache is empty, so both objects are hashed although this is no full check.
  const auto ilk = denetle({a, b}, {}, false);
  EXPECT_EQ(ilk.ozetlenen, 2u);
  EXPECT_TRUE(ilk.indirilecek.empty());
  // Each entry holds the size, 4 bytes here, and the modification time in nanoseconds. The two
  // files differ only by one nanosecond in time, which shows that the fraction is kept.
  const varlik::OnbellekGirdileri beklenen{{a.ozet, {4, 1'700'000'000'000'000'005}},
                                           {b.ozet, {4, 1'700'000'000'000'000'006}}};
  EXPECT_EQ(ilk.yeni, beklenen);

  // Unchanged: nothing is hashed and the entries stay as they were.
  const auto ikinci = denetle({a, b}, ilk.yeni, false);
  EXPECT_EQ(ikinci.ozetlenen, 0u);
  EXPECT_EQ(ikinci.yeni, beklenen);

  // Touched: hashed again, its entry takes the new time.
  zaman_ver(b, 1'700'000'100);
  // The old cache still holds the earlier time for b, so b alone no longer matches and is hashed.
  const auto dokunulmus = denetle({a, b}, ilk.yeni, false);
  EXPECT_EQ(dokunulmus.ozetlenen, 1u);
  EXPECT_EQ(dokunulmus.yeni.at(b.ozet), (varlik::OnbellekGirdisi{4, 1'700'000'100'000'000'000}));

  // A full check hashes everything; an object outside the list drops out.
  const auto tam = denetle({a}, ilk.yeni, true);
  EXPECT_EQ(tam.ozetlenen, 1u);
  EXPECT_EQ(tam.yeni, (varlik::OnbellekGirdileri{{a.ozet, beklenen.at(a.ozet)}}));
}

TEST_F(VarlikDenetimi, HerNesneKendiOnbellekGirdisiyleEslesir) {
  // Forty objects in an order that is not the digests' order; the cache holds every
  // other one (one of them with a wrong time) and entries of digests outside the list
  // below, between and above them.
  std::vector<Nesne> liste;
  // These two digests sort below and above the real ones. A search that walks list and cache side
  // by side would go wrong here if it did not skip foreign entries.
  varlik::OnbellekGirdileri onbellek{{std::string(40, '0'), {1, 1}},
                                     {std::string(40, 'f'), {1, 1}}};
  varlik::OnbellekGirdileri beklenen;
  for (int i = 0; i < 40; ++i) {
    const auto nesne = nesne_yaz(fmt::format("nesne {}", i));
    zaman_ver(nesne, 1'700'000'000, i + 1);
    // Matches the time set one line earlier: object i has i + 1 nanoseconds, so object 0 ends in
    // ...001 and object 39 in ...040.
    const varlik::OnbellekGirdisi girdi{nesne.boyut, 1'700'000'000'000'000'001ULL + i};
    beklenen.emplace(nesne.ozet, girdi);
    if (i % 2 == 0) {
      // Even numbers are put into the cache, 20 in all. Number 10 gets the time 5, so its entry
      // exists but does not match the file.
      onbellek.emplace(nesne.ozet, i == 10 ? varlik::OnbellekGirdisi{nesne.boyut, 5} : girdi);
    } else {
      onbellek.emplace(sha1(fmt::format("yabanci {}", i)), girdi);
    }
    liste.push_back(nesne);
  }
  // Checks the fixture itself: if the list happened to be in digest order, the test would say
  // nothing about unsorted input.
  ASSERT_FALSE(std::is_sorted(liste.begin(), liste.end(),
                              [](const Nesne& a, const Nesne& b) { return a.ozet < b.ozet; }));
  // The result has to be the same for both directions of the list.
  for (bool ters : {false, true}) {
    SCOPED_TRACE(ters);
    if (ters) std::reverse(liste.begin(), liste.end());
    const auto sonuc = denetle(liste, onbellek, false);
    EXPECT_EQ(sonuc.ozetlenen, 21u);  // the twenty outside the cache and the wrong time
    EXPECT_TRUE(sonuc.indirilecek.empty());
    EXPECT_EQ(sonuc.yeni, beklenen);
  }
}

TEST_F(VarlikDenetimi, ZamaniGeriKonanBozukNesneyiYalnizTamDenetimBulur) {
  const auto a = nesne_yaz("alfa");
  zaman_ver(a, 1'700'000'000, 7);
  const auto ilk = denetle({a}, {}, false);

  destek::dosya_yaz(varlik::nesne_yolu(kok, a.ozet), "ALFA");  // same size, other bytes
  // Size and time now agree with the cache entry again, and only the bytes differ.
  zaman_ver(a, 1'700'000'000, 7);

  // A quick check goes by size and time, so it does not notice this change. The full check below
  // reads the bytes, reports the object for download and leaves it out of the new cache.
  const auto hizli = denetle({a}, ilk.yeni, false);
  EXPECT_EQ(hizli.ozetlenen, 0u);
  EXPECT_TRUE(hizli.indirilecek.empty());

  const auto tam = denetle({a}, ilk.yeni, true);
  EXPECT_EQ(tam.ozetlenen, 1u);
  EXPECT_EQ(tam.indirilecek, std::vector<Nesne>{a});
  EXPECT_TRUE(tam.yeni.empty());
}

TEST_F(VarlikDenetimi, SifirZamanHicTutmaz) {
  const auto a = nesne_yaz("alfa");
  zaman_ver(a, 0, 0);
  // Entry and file agree on 4 bytes and time 0, yet the object is hashed. Times before 1970 are
  // stored as 0 as well, so a 0 says nothing about whether the file changed. The entry is written
  // again with 0, so the next check hashes it too.
  const auto sonuc = denetle({a}, {{a.ozet, {4, 0}}}, false);
  EXPECT_EQ(sonuc.ozetlenen, 1u);
  EXPECT_EQ(sonuc.yeni, (varlik::OnbellekGirdileri{{a.ozet, {4, 0}}}));
}

TEST_F(VarlikDenetimi, EksikBozukKlasorVeBaglantiIndirilir) {
  const auto tutan = nesne_yaz("tutan");
  const auto bozuk = nesne_yaz("bozuk");
  destek::dosya_yaz(varlik::nesne_yolu(kok, bozuk.ozet), "BOZUK");
  const auto kisa = nesne_yaz("kisa");
  // Three bytes instead of four: the size already rules it out, so it is not hashed and does not
  // count in ozetlenen.
  destek::dosya_yaz(varlik::nesne_yolu(kok, kisa.ozet), "kis");
  const Nesne eksik{sha1("eksik"), 5};
  const Nesne klasor_olan{sha1("klasor"), 6};
  // A folder stands where the object file should be.
  fs::create_directories(varlik::nesne_yolu(kok, klasor_olan.ozet));
  // A link to the right content still is no object of the tree.
  const Nesne bagli{sha1("bagli"), 5};
  destek::dosya_yaz(klasor / "bagli", "bagli");
  fs::create_directories(varlik::nesne_yolu(kok, bagli.ozet).parent_path());
  fs::create_symlink(klasor / "bagli", varlik::nesne_yolu(kok, bagli.ozet));

  const std::vector<Nesne> liste{tutan, bozuk, kisa, eksik, klasor_olan, bagli};
  for (bool tam : {false, true}) {
    SCOPED_TRACE(tam);
    const auto sonuc = denetle(liste, {}, tam);
    // The objects to download keep the order of the list; the intact one is left out.
    EXPECT_EQ(sonuc.indirilecek, (std::vector<Nesne>{bozuk, kisa, eksik, klasor_olan, bagli}));
    EXPECT_EQ(sonuc.ozetlenen, 2u);  // the intact one and the damaged one of the right size
    EXPECT_EQ(sonuc.yeni.size(), 1u);
    EXPECT_TRUE(sonuc.yeni.contains(tutan.ozet));
  }
}

TEST_F(VarlikDenetimi, NesneKlasorundekiBaglantiDenetimiBitirir) {
  const auto a = nesne_yaz("alfa");
  const auto klasor_yolu = varlik::nesne_yolu(kok, a.ozet).parent_path();
  fs::rename(klasor_yolu, klasor / "asil");
  // The object can still be read through the link, but a linked folder on the way ends the whole
  // check with an error instead of marking the object as missing.
  fs::create_directory_symlink(klasor / "asil", klasor_yolu);

  const auto sonuc = varlik::varliklari_denetle(kok, {a}, {}, true);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{klasor_yolu}));

  // Above the object folders too.
  fs::remove(klasor_yolu);
  // Puts the real folder back, so that the link one level higher is the only one left for the
  // second part.
  fs::rename(klasor / "asil", klasor_yolu);
  const auto objects = kok / "oyun/assets/objects";
  fs::rename(objects, klasor / "objects");
  fs::create_directory_symlink(klasor / "objects", objects);
  const auto ust = varlik::varliklari_denetle(kok, {a}, {}, true);
  ASSERT_FALSE(ust.has_value());
  EXPECT_EQ(ust.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{objects}));
}

TEST_F(VarlikDenetimi, GuvenliYolKuraliKlasorBasinaBirKez) {
  // Three objects in one two-digit folder, one in another.
  std::vector<Nesne> liste;
  for (int i = 0; liste.size() < 3; ++i) {
    const auto icerik = fmt::format("n{}", i);
    // Folders are named after the first two digits of a digest, so about one content in 256 falls
    // into a given one. "n0" itself matches at once, and the loop goes on until two more contents
    // share its folder.
    if (sha1(icerik).starts_with(sha1("n0").substr(0, 2))) liste.push_back(nesne_yaz(icerik));
  }
  const auto ilk_klasor = varlik::nesne_yolu(kok, liste[0].ozet).parent_path();
  for (int i = 0;; ++i) {
    const auto icerik = fmt::format("m{}", i);
    // Looks for the first content that belongs in some other folder.
    if (!sha1(icerik).starts_with(liste[0].ozet.substr(0, 2))) {
      liste.push_back(nesne_yaz(icerik));
      break;
    }
  }
  const auto ikinci_klasor = varlik::nesne_yolu(kok, liste[3].ozet).parent_path();

  std::map<fs::path, int> okumalar;
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
    // Counts attribute reads by path and returns no error, so the check runs as usual.
    if (islem == platform::Islem::OzellikOku) ++okumalar[yol];
    return std::optional<hata::GcHatasi>();
  });
  const auto sonuc = denetle(liste, {}, true);
  EXPECT_EQ(sonuc.ozetlenen, 4u);
  // Three objects lie in this folder, but it is examined once. If it were not examined at all, the
  // map would give 0 here and the comparison would fail as well.
  EXPECT_EQ(okumalar[ilk_klasor], 1);
  EXPECT_EQ(okumalar[ikinci_klasor], 1);
  EXPECT_EQ(okumalar[kok / "oyun/assets/objects"], 2);  // once on the way to each folder
}

TEST(VarlikIndirmeListesi, BosNesnelerYerelDigerleriAdrestenIner) {
  const fs::path kok = "/kok/Tarvosen";
  const Nesne bos{kBos, 0};
  const Nesne a{kA, 10};
  // Also 40 digits, but with the prefix "ab", so it lands in a different folder and address than
  // a.
  const Nesne b{"ab" + std::string(38, '1'), 20};
  const auto liste = varlik::indirme_listesi(kok, {a, bos, b}, "https://nesne.test/");
  // An object of size 0 gets no address: its path is listed apart, to be created locally. The
  // others keep their order, and each address is the base followed by the first two digits and the
  // full digest.
  EXPECT_EQ(liste.bos, std::vector<fs::path>{kok / "oyun/assets/objects/da" / kBos});
  ASSERT_EQ(liste.dosyalar.size(), 2u);
  EXPECT_EQ(liste.dosyalar[0], (PlanDosyasi{OzetTuru::Sha1,
                                            kA,
                                            {"https://nesne.test/aa/" + kA},
                                            kok / "oyun/assets/objects/aa" / kA,
                                            10}));
  EXPECT_EQ(liste.dosyalar[1].adresler,
            std::vector<std::string>{"https://nesne.test/ab/" + b.ozet});
  EXPECT_EQ(liste.dosyalar[1].hedef, kok / "oyun/assets/objects/ab" / b.ozet);
}

// --- The asset step ---------------------------------------------------------------------

using destek::Cevap;
using std::chrono::seconds;
using std::chrono::system_clock;

class VarlikAdimi : public testing::Test {
 public:
  static constexpr std::string_view kAdres = "https://nesne.test/";
  static constexpr std::int64_t kSimdi = 1'800'000'000;

  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path onbellek = klasorler::launcher_klasoru(kok) / varlik::kOnbellekDosyasi;
  destek::TestSunucusu sunucu;
  // The engine is built on the server, and baglam takes its downloader from the engine, so these
  // three have to be declared in this order.
  destek::Motor motor{sunucu};
  akis::KokBaglami baglam{
      .kok = kok, .anahtarlik = dogrula::deneme::test_anahtarligi(), .indirici = motor.indirici};

  void SetUp() override { fs::create_directories(kok); }

  // The index of these objects (names "n0", "n1", ...), served by the data host.
  dogrula::VarlikDizini dizin_yayinla(const std::vector<Nesne>& nesneler) {
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> girdiler;
    // Names follow the position in the list, so they are distinct as long as the digests and sizes
    // are not what the test varies.
    for (std::size_t i = 0; i < nesneler.size(); ++i) {
      girdiler.emplace_back(fmt::format("n{}", i), nesneler[i].ozet, nesneler[i].boyut);
    }
    return metin_yayinla(dizin(girdiler));
  }
  dogrula::VarlikDizini metin_yayinla(const std::string& metin) {
    const auto ozet = sha1(metin);
    // The address contains the digest, so two different indexes get two addresses. The name is
    // "17" in both cases, so they share one file on disk, and a new index replaces the earlier
    // one.
    const auto yol = fmt::format("/v1/{}/17.json", ozet);
    sunucu.rota("veri.test", yol, {Cevap::dosya(metin)});
    return {"17", ozet, metin.size(), "https://veri.test" + yol};
  }

  // An object the asset host serves.
  Nesne nesne_yayinla(std::string icerik) {
    // Digest and size are taken before the content is moved into the answer.
    Nesne nesne{sha1(icerik), icerik.size()};
    sunucu.rota("nesne.test", nesne_adresi(nesne), {Cevap::dosya(std::move(icerik))});
    return nesne;
  }
  static std::string nesne_adresi(const Nesne& nesne) {
    return fmt::format("/{}/{}", nesne.ozet.substr(0, 2), nesne.ozet);
  }
  // An object already on disk.
  Nesne nesne_yaz(std::string_view icerik) {
    // This one is only written to disk; the asset host gets no route for it.
    Nesne nesne{sha1(icerik), icerik.size()};
    destek::dosya_yaz(varlik::nesne_yolu(kok, nesne.ozet), icerik);
    return nesne;
  }

  // The time comes in as seconds since 1970. Tests move it forward by hand, so no outcome depends
  // on the real clock.
  std::expected<varlik::VarlikSonucu, CekirdekHatasi> hazirla(const dogrula::VarlikDizini& d,
                                                              std::int64_t saniye = kSimdi,
                                                              bool onarim = false) {
    return varlik::varliklari_hazirla(baglam, d, kAdres, onarim,
                                      system_clock::time_point(seconds(saniye)));
  }
  varlik::VarlikSonucu hazirla_tamam(const dogrula::VarlikDizini& d, std::int64_t saniye = kSimdi,
                                     bool onarim = false) {
    auto sonuc = hazirla(d, saniye, onarim);
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    return sonuc.value_or(varlik::VarlikSonucu{});
  }
};

TEST_F(VarlikAdimi, BesBinNesneyleYenidenCalisma) {
  constexpr int kSayi = 5'000;
  constexpr int kUzakta = 20;  // of them fetched; the others written beside them later
  // The fetched ones first: the bulk download makes the file system durable, and the
  // many local files are cheaper to create and delete when that happens before them.
  std::vector<Nesne> nesneler;
  for (int i = 0; i < kUzakta; ++i) {
    nesneler.push_back(nesne_yayinla(fmt::format("uzak {}", i)));
  }
  nesneler.push_back(Nesne{kBos, 0});
  const auto ilk = hazirla_tamam(dizin_yayinla(nesneler));
  // The numbers are objects in the index, hashed, and fetched, followed by whether the index was
  // downloaded. The empty object is created locally but still counts as fetched, which makes 21
  // and not 20.
  EXPECT_EQ(ilk, (varlik::VarlikSonucu{kUzakta + 1, 0, kUzakta + 1, true}));
  // One request for the index and 20 for objects give 21.
  EXPECT_EQ(sunucu.kayitlar().size(), std::size_t{kUzakta + 1});  // none for the empty one
  EXPECT_LE(sunucu.en_cok_canli("nesne.test"), 8);
  EXPECT_TRUE(fs::is_regular_file(varlik::nesne_yolu(kok, kBos)));
  EXPECT_EQ(fs::file_size(varlik::nesne_yolu(kok, kBos)), 0u);
  auto kayitli = varlik::onbellek_oku(kok);
  // Without a cache the first run counts as a full check, so its time is stored.
  EXPECT_EQ(kayitli.tamDenetim, std::uint64_t{kSimdi});
  EXPECT_EQ(kayitli.nesneler.size(), std::size_t{kUzakta + 1});

  // A release naming 5,000 objects: the new ones are hashed, the known ones are not.
  for (int i = kUzakta; i < kSayi; ++i) {
    nesneler.push_back(nesne_yaz(fmt::format("nesne {}", i)));
  }
  const auto d = dizin_yayinla(nesneler);
  // 5,000 - 20 = 4,980 objects have no cache entry and are hashed. The 21 from the first run match
  // theirs, and nothing is downloaded except the new index.
  EXPECT_EQ(hazirla_tamam(d, kSimdi + 60),
            (varlik::VarlikSonucu{kSayi + 1, kSayi - kUzakta, 0, true}));
  kayitli = varlik::onbellek_oku(kok);
  // A minute later no full check is due, so the stored time stays that of the first run.
  EXPECT_EQ(kayitli.tamDenetim, std::uint64_t{kSimdi});
  EXPECT_EQ(kayitli.nesneler.size(), std::size_t{kSayi + 1});

  // Unchanged, an hour later: nothing hashed, nothing asked for, the cache untouched.
  const auto istekler = sunucu.kayitlar().size();
  const auto metin = destek::dosya_oku(onbellek);
  const auto zaman = fs::last_write_time(onbellek);
  EXPECT_EQ(hazirla_tamam(d, kSimdi + 3'600), (varlik::VarlikSonucu{kSayi + 1, 0, 0, false}));
  // These comparisons together show that an unchanged run neither asks the server nor rewrites the
  // cache file, not even with the same bytes.
  EXPECT_EQ(sunucu.kayitlar().size(), istekler);
  EXPECT_EQ(fs::last_write_time(onbellek), zaman);
  EXPECT_EQ(destek::dosya_oku(onbellek), metin);

  // One object touched: hashed alone, and its new time recorded.
  const auto& dokunulan = nesneler[kUzakta + 7];
  // Index 27 lies past the 20 fetched objects and the empty one, so this is one of the files
  // written locally. Its content stays the same and only the time changes.
  const timespec zamanlar[2] = {{1'700'000'000, 42}, {1'700'000'000, 42}};
  ASSERT_EQ(::utimensat(AT_FDCWD, varlik::nesne_yolu(kok, dokunulan.ozet).c_str(), zamanlar, 0), 0);
  EXPECT_EQ(hazirla_tamam(d, kSimdi + 7'200), (varlik::VarlikSonucu{kSayi + 1, 1, 0, false}));
  kayitli = varlik::onbellek_oku(kok);
  EXPECT_EQ(kayitli.tamDenetim, std::uint64_t{kSimdi});  // not a full check
  EXPECT_EQ(kayitli.nesneler.at(dokunulan.ozet),
            (varlik::OnbellekGirdisi{dokunulan.boyut, 1'700'000'000'000'000'042}));

  // An object the next index no longer names drops out of the cache.
  const auto cikan = nesneler.back();
  // cikan is a copy, because pop_back destroys the element it was taken from.
  nesneler.pop_back();
  // The shorter list makes a different index, so it is downloaded. No object needs hashing, but
  // the cache is still rewritten without the dropped entry.
  EXPECT_EQ(hazirla_tamam(dizin_yayinla(nesneler), kSimdi + 10'800),
            (varlik::VarlikSonucu{kSayi, 0, 0, true}));
  kayitli = varlik::onbellek_oku(kok);
  EXPECT_EQ(kayitli.nesneler.size(), std::size_t{kSayi});
  EXPECT_FALSE(kayitli.nesneler.contains(cikan.ozet));
  EXPECT_TRUE(fs::exists(varlik::nesne_yolu(kok, cikan.ozet)));  // the file itself stays
}

TEST_F(VarlikAdimi, DizinReddedilirseHicbirSeyIstenmez) {
  const auto a = nesne_yayinla("alfa");
  const auto gecerli = dizin_yayinla({a});
  struct Durum {
    const char* ad;
    std::function<void(dogrula::VarlikDizini&)> degistir;
    CekirdekHatasi hata;
  };
  // The size has to be at least 1 and at most 16 MiB, which is 16,777,216 bytes. These values come
  // from the index description, so they can be refused before any request is made.
  const Durum durumlar[] = {
      {"boyut 0", [](auto& d) { d.boyut = 0; },
       CekirdekHatasi::SinirAsildi{"varlık dizininin boyutu"}},
      {"boyut 16 MiB + 1", [](auto& d) { d.boyut = 16'777'217; },
       CekirdekHatasi::SinirAsildi{"varlık dizininin boyutu"}},
      {"guvensiz ad", [](auto& d) { d.ad = "../17"; },
       CekirdekHatasi::GecersizYol{"`../17.json` güvenli yol değil"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Every case changes its own copy, so the valid description stays as it was for the next one.
    auto dizin = gecerli;
    d.degistir(dizin);
    const auto sonuc = hazirla(dizin);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.hata) << sonuc.error().ileti();
  }
  // The host would have served both index and object, so an empty log shows that the refusal came
  // first.
  EXPECT_TRUE(sunucu.kayitlar().empty());
  EXPECT_FALSE(fs::exists(onbellek));
}

TEST_F(VarlikAdimi, DizinYalnizBozuksaIndirilir) {
  const auto a = nesne_yayinla("alfa");
  const auto d = dizin_yayinla({a});
  EXPECT_TRUE(hazirla_tamam(d).dizin_indirildi);
  EXPECT_FALSE(hazirla_tamam(d).dizin_indirildi);

  const auto dizin_dosyasi = kok / "oyun/assets/indexes/17.json";
  // Spaces of the same length: the size still fits, so only the digest shows that the file is
  // damaged.
  destek::dosya_yaz(dizin_dosyasi, std::string(d.boyut, ' '));
  EXPECT_TRUE(hazirla_tamam(d).dizin_indirildi);
  EXPECT_EQ(sunucu.kayitlar().size(), 3u);  // the index twice, the object once

  // An index that verifies but does not parse stays on disk; the cache stays as it was.
  const auto cache = destek::dosya_oku(onbellek);
  // The digest is computed from this text, so the download verifies; it fails afterwards in the
  // parser, which expects objects to be a map.
  const auto bozuk = metin_yayinla(R"({"objects":[]})");
  const auto sonuc = hazirla(bozuk);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::Manifest>()) << sonuc.error().ileti();
  EXPECT_EQ(destek::dosya_oku(dizin_dosyasi), R"({"objects":[]})");
  EXPECT_EQ(destek::dosya_oku(onbellek), cache);

  // One the host does not give ends the step.
  auto kayip = d;
  // No file on disk has this digest, so the step has to ask the host, which answers 404.
  kayip.sha1 = std::string(40, 'c');
  kayip.url = "https://veri.test/yok.json";
  sunucu.rota("veri.test", "/yok.json", {Cevap::durumlu(404)});
  const auto yok = hazirla(kayip);
  ASSERT_FALSE(yok.has_value());
  EXPECT_TRUE(yok.error().tur_mu<CekirdekHatasi::Ag>()) << yok.error().ileti();
  EXPECT_EQ(destek::dosya_oku(onbellek), cache);
}

TEST_F(VarlikAdimi, BozukOnbellekTamDenetimVeYenidenYazimGetirir) {
  const std::vector<Nesne> nesneler{nesne_yaz("alfa"), nesne_yaz("beta"), nesne_yaz("gama")};
  const auto d = dizin_yayinla(nesneler);
  ASSERT_EQ(hazirla_tamam(d).ozetlenen_sayisi, 3u);
  const auto gecerli = destek::dosya_oku(onbellek);

  struct Durum {
    const char* ad;
    std::string metin;
  };
  // Each text is built from a cache that was just accepted, with one thing changed. The first
  // drops the closing brace and adds a key before closing again.
  const Durum durumlar[] = {
      {"bilinmeyen anahtar", gecerli.substr(0, gecerli.size() - 1) + R"(,"x":1})"},
      {"sondaki baytlar", gecerli + "0"},
      {"16 MiB + 1", gecerli + std::string(varlik::kAzamiOnbellekBoyutu + 1 - gecerli.size(), ' ')},
  };
  std::int64_t saniye = kSimdi;
  for (const auto& durum : durumlar) {
    SCOPED_TRACE(durum.ad);
    // Only a minute passes, so with a readable cache nothing would be hashed. Three hashed objects
    // and the new full-check time show that the cache was taken as empty and then written again.
    saniye += 60;
    destek::dosya_yaz(onbellek, durum.metin);
    EXPECT_EQ(hazirla_tamam(d, saniye).ozetlenen_sayisi, 3u);
    const auto kayitli = varlik::onbellek_oku(kok);
    EXPECT_EQ(kayitli.tamDenetim, std::uint64_t(saniye));
    EXPECT_EQ(kayitli.nesneler.size(), 3u);
  }

  // A folder or a link in the cache's place reads as empty too, but nothing is
  // written over it: the step reports why.
  fs::remove(onbellek);
  // Reading treats this folder as an empty cache, so the step gets as far as saving, and the save
  // is what fails.
  fs::create_directory(onbellek);
  const auto klasorde = hazirla(d, saniye + 60);
  ASSERT_FALSE(klasorde.has_value());
  EXPECT_TRUE(klasorde.error().tur_mu<CekirdekHatasi::DosyaIslemi>()) << klasorde.error().ileti();

  fs::remove(onbellek);
  destek::dosya_yaz(klasor / "asil.json", gecerli);
  fs::create_symlink(klasor / "asil.json", onbellek);
  const auto bagda = hazirla(d, saniye + 60);
  ASSERT_FALSE(bagda.has_value());
  EXPECT_EQ(bagda.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{onbellek}));
  // The target of the link keeps its bytes, so nothing was written through the link.
  EXPECT_EQ(destek::dosya_oku(klasor / "asil.json"), gecerli);
}

TEST_F(VarlikAdimi, OnarimZamaniGeriKonanBozuklukuGiderir) {
  const auto a = nesne_yayinla("alfa");
  const auto b = nesne_yayinla("beta");
  const auto d = dizin_yayinla({a, b});
  ASSERT_EQ(hazirla_tamam(d).indirilen_sayisi, 2u);

  const auto yol = varlik::nesne_yolu(kok, a.ozet);
  // Saved so that it can be put back after the damage. Size and time then match the cache entry,
  // and a quick check cannot tell the difference.
  const auto zaman = fs::last_write_time(yol);
  destek::dosya_yaz(yol, "ALFA");
  fs::last_write_time(yol, zaman);

  // Nothing is hashed or fetched, and the damaged bytes stay in place.
  EXPECT_EQ(hazirla_tamam(d, kSimdi + 60), (varlik::VarlikSonucu{2, 0, 0, false}));
  EXPECT_EQ(destek::dosya_oku(yol), "ALFA");

  // The repair flag forces a full check although the last one is two minutes old: both objects are
  // hashed and the damaged one is fetched.
  EXPECT_EQ(hazirla_tamam(d, kSimdi + 120, true), (varlik::VarlikSonucu{2, 2, 1, false}));
  EXPECT_EQ(destek::dosya_oku(yol), "alfa");
  EXPECT_EQ(varlik::onbellek_oku(kok).tamDenetim, std::uint64_t{kSimdi + 120});
}

TEST_F(VarlikAdimi, BasarisizIndirmeOnbellegiBirakir) {
  const auto a = nesne_yayinla("alfa");
  const auto b = nesne_yayinla("beta");
  const auto d = dizin_yayinla({a, b});
  ASSERT_TRUE(hazirla(d).has_value());
  const auto cache = destek::dosya_oku(onbellek);

  fs::remove(varlik::nesne_yolu(kok, a.ozet));
  fs::remove(varlik::nesne_yolu(kok, b.ozet));
  // Replaces the earlier answer for b. The file of a can still be downloaded, so one of two
  // downloads fails.
  sunucu.rota("nesne.test", nesne_adresi(b), {Cevap::durumlu(404)});
  const auto sonuc = hazirla(d, kSimdi + 60, true);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::Ag>()) << sonuc.error().ileti();
  // The cache is saved only after the downloads have succeeded, so a partly finished run leaves it
  // untouched.
  EXPECT_EQ(destek::dosya_oku(onbellek), cache);
}

TEST_F(VarlikAdimi, DenetimSurdukceKokunKayitlariniTutar) {
  const auto a = nesne_yaz("alfa");
  const auto d = dizin_yayinla({a});
  const auto yol = varlik::nesne_yolu(kok, a.ozet);
  bool birakildi = false;
  // Registers a running operation for this root. The callback fires when the entry is given up,
  // which makes that moment visible to the test.
  auto kayit = kilit::islem_kaydet(kilit::IslemTuru::Kurulum, kok, [&] { birakildi = true; });
  ASSERT_NE(kayit, nullptr);
  std::optional<std::size_t> gorulen;
  platform::EnjektorKurulumu seam(
      [&](platform::Islem islem, const fs::path& p) -> std::optional<hata::GcHatasi> {
        // Runs in the middle of the check, when it looks at the object. Testing kayit limits this
        // to the first time, because the handle is empty after the reset.
        if (islem == platform::Islem::OzellikOku && p == yol && kayit) {
          // The run lets go while the check still works: the entry must stay.
          kayit.reset();
          gorulen = kilit::islemleri_bul(kok).size();
          // Turns an entry released too early into a count of 0, so the single comparison below
          // covers both ways of losing it.
          if (birakildi) gorulen = 0;
        }
        return std::nullopt;
      });
  ASSERT_TRUE(hazirla(d).has_value());
  EXPECT_EQ(gorulen, std::optional<std::size_t>(1));
  // The step holds its own share of the entry while it works and gives it up at the end, which is
  // when the callback runs.
  EXPECT_TRUE(birakildi);
}

TEST_F(VarlikAdimi, CokenDenetimKendiIletisiyleBiter) {
  const auto a = nesne_yaz("alfa");
  const auto d = dizin_yayinla({a});
  const auto yol = varlik::nesne_yolu(kok, a.ozet);
  platform::EnjektorKurulumu seam(
      [&](platform::Islem islem, const fs::path& p) -> std::optional<hata::GcHatasi> {
        // Throws instead of returning an error, to stand for a crash inside the check. The step
        // catches it and returns an error that carries the exception's text after its own prefix.
        if (islem == platform::Islem::OzellikOku && p == yol) throw std::runtime_error("patladı");
        return std::nullopt;
      });
  const auto sonuc = hazirla(d);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::Ag{"varlık denetimi çöktü: patladı"}));
  EXPECT_FALSE(fs::exists(onbellek));
}

}  // namespace
