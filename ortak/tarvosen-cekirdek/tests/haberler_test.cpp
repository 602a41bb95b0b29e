/*
 * Tests the news feed layer by layer. metin_duzelt cleans a single text, haber_coz and akis_coz
 * turn JSON into items, akis_isle weighs a download against the cache on disk, and akis_getir adds
 * the fetch from the server. The helpers build feeds as plain text, so broken items can stand
 * among good ones. The cache and fetch fixtures have a temporary root folder each, so a test
 * starts without a cache and its calls share state through the cache file.
 */
#include "tarvosen/cekirdek/haberler.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"

namespace {

namespace fs = std::filesystem;
using haberler::Haber;
using testing::ElementsAre;

// One row of the table: the raw text, the limit in characters and the exact result. The row's name
// also becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TemizlikDurumu {
  std::string ad;
  std::string metin;
  std::size_t sinir;
  std::string beklenen;
  // GoogleTest prints a parameter through this function, so a failure shows the row's name instead
  // of its fields.
  friend void PrintTo(const TemizlikDurumu& d, std::ostream* os) { *os << d.ad; }
};

class MetinDuzelt : public testing::TestWithParam<TemizlikDurumu> {};

TEST_P(MetinDuzelt, CleansCollapsesAndCuts) {
  EXPECT_EQ(haberler::metin_duzelt(GetParam().metin, GetParam().sinir), GetParam().beklenen);
}

// Repeats a whole string, because one character such as "ğ" takes several bytes and the fill
// constructor of std::string repeats a single char.
std::string tekrar(std::string_view parca, std::size_t kez) {
  std::string s;
  for (std::size_t i = 0; i < kez; ++i) s += parca;
  return s;
}

// Tab, line feed and U+0085 are control characters as well as white space; they become a space, so
// the white-space rule has to win over the dropping of controls. The limit counts characters: 140
// times "ğ" is 280 bytes and passes whole. "ab     cd" has nine characters but only five after
// collapsing, so a limit of 5 leaves it uncut. The soft hyphen and the word joiner are not among
// the dropped marks.
INSTANTIATE_TEST_SUITE_P(
    Tablo, MetinDuzelt,
    testing::Values(
        // Every kind of white space is one space; runs collapse, ends are trimmed.
        TemizlikDurumu{"BoslukKumesi",
                       "\ta\nb\vc\fd\re f\u0085g\u00a0h\u1680i\u2000j\u200ak\u2028l\u2029m"
                       "\u202fn\u205fo\u3000p  ",
                       100, "a b c d e f g h i j k l m n o p"},
        // Dropped without a trace: C0 and C1 controls, DEL, zero-width marks,
        // direction overrides and isolates, the Arabic letter mark, the byte-order mark.
        TemizlikDurumu{"Atilanlar",
                       "a\x01\x1f\x7f\u0080\u009f\u200b\u200c\u200d\u200e\u200f\u202a\u202b"
                       "\u202c\u202d\u202e\u2066\u2067\u2068\u2069\u061c\ufeffb",
                       100, "ab"},
        TemizlikDurumu{"SatirSonuVeYonDegistirici", "Yeni\nsürüm \u202eçıktı\ufeff!", 280,
                       "Yeni sürüm çıktı!"},
        TemizlikDurumu{"KalanlarDokunulmaz", "Çğ İş 😀 \u00ad\u2060", 24, "Çğ İş 😀 \u00ad\u2060"},
        // Only 4 × L characters are looked at: with L 3 the twelfth is the last one.
        TemizlikDurumu{"PencereSiniri", tekrar("\u200b", 11) + "abcd", 3, "a"},
        TemizlikDurumu{"PencereDisiniGormez", tekrar("\u200b", 12) + "abcd", 3, ""},
        // Cut to L characters with "…" as the last, counted in characters, not bytes.
        TemizlikDurumu{"TamSinir", tekrar("ğ", 140), 140, tekrar("ğ", 140)},
        TemizlikDurumu{"BirFazla", tekrar("ğ", 141), 140, tekrar("ğ", 139) + "…"},
        TemizlikDurumu{"IkiYuzHarf", std::string(200, 'a'), 140, std::string(139, 'a') + "…"},
        // The cut comes after collapsing: spaces that vanish do not count.
        TemizlikDurumu{"KesimBosluktanSonra", "ab     cd", 5, "ab cd"},
        TemizlikDurumu{"YalnizBosluk", " \u200b \u3000\u200d", 140, ""}),
    [](const auto& bilgi) { return bilgi.param.ad; });

// A feed document whose items are the given JSON texts.
std::string akis(const std::vector<std::string>& ogeler) {
  // Joins the texts without checking them, so an invalid item reaches the reader unchanged. An
  // empty list gives a well-formed feed with an empty array.
  std::string s = R"({"surum":1,"haberler":[)";
  for (std::size_t i = 0; i < ogeler.size(); ++i) {
    if (i > 0) s += ',';
    s += ogeler[i];
  }
  return s + "]}";
}

// Doubled braces stand for literal ones in the format string. The values are inserted without JSON
// escaping, so a quotation mark in them would break the document.
std::string oge(std::string_view slug, std::string_view baslik = "Başlık") {
  return fmt::format(R"({{"slug":"{}","baslik":"{}"}})", slug, baslik);
}

// Keeps the order of the items, so comparisons also check that the feed's order survives.
std::vector<std::string> sluglar(const std::vector<Haber>& h) {
  std::vector<std::string> s;
  for (const auto& x : h) s.push_back(x.slug);
  return s;
}

TEST(AkisCoz, InvalidItemsAreSkippedAndDoNotCountTowardsTheFive) {
  // The local variable has the same name as the namespace; a name before "::" is looked up only
  // among namespaces and types, so the call still resolves.
  const auto haberler = haberler::akis_coz(akis({
      oge("bir"),
      oge("Iki"),  // a capital letter
      oge("uc"),
      R"("metin")",
      oge("dort", " \u200b "),         // a title of nothing
      R"({"slug":"bes","baslik":7})",  // a title that is no text
      oge("alti"),
      R"({"baslik":"slug yok"})",
      oge("yedi"),
      oge("sekiz"),
      oge("dokuz"),
  }));
  // Six of the eleven items are valid and "dokuz" falls beyond the limit. If invalid items
  // counted, the first five would leave only "bir" and "uc".
  EXPECT_THAT(sluglar(haberler), ElementsAre("bir", "uc", "alti", "yedi", "sekiz"));
}

TEST(AkisCoz, FieldsAreTakenByTheirRules) {
  const auto haberler = haberler::akis_coz(akis({
      R"({"slug":"a-1","baslik":"  Güncelleme\n1.2  ","ozet":"Kısa\u202e özet","tarih":"2026-12-20T10:00:00Z","etiket":"Duyuru","fazla":[1]})",
      R"({"slug":"b","baslik":"B","ozet":3,"tarih":"20-12-2026","etiket":null})",
      R"({"slug":"c","baslik":"C","tarih":"2026-12-2"})",
      R"({"slug":"d","baslik":"D","tarih":"2026-1a-20"})",
      R"({"slug":"e","baslik":"E","tarih":"0000-00-00"})",
      R"({"slug":"e","baslik":"E","etiket":")" + std::string(30, 'x') + R"("})",
  }));
  ASSERT_EQ(haberler.size(), 5u);  // the sixth is beyond the five
  // The line break in the title became a space, the direction override is gone, the time was cut
  // to its first ten characters and the unknown key had no effect.
  EXPECT_EQ(haberler[0], (Haber{"a-1", "Güncelleme 1.2", "Kısa özet", "2026-12-20", "Duyuru"}));
  // An optional field of the wrong type or form is left empty and the item stays, whereas a bad
  // slug or title costs the whole item.
  EXPECT_EQ(haberler[1], (Haber{"b", "B", "", "", ""}));
  // "2026-12-2" is one character short, and the next item has a letter where a digit belongs.
  EXPECT_EQ(haberler[2].tarih, "");
  EXPECT_EQ(haberler[3].tarih, "");
  EXPECT_EQ(haberler[4].tarih, "0000-00-00");  // only the form is looked at
  // The last item of the feed was cut off by the limit of five, so its label is checked by parsing
  // that item alone.
  const auto etiketli = haberler::haber_coz(nlohmann::json::parse(
      R"({"slug":"e","baslik":"E","etiket":")" + std::string(30, 'x') + R"("})"));
  ASSERT_TRUE(etiketli.has_value());
  // Labels are limited to 24 characters: 30 letters become 23 and the ellipsis.
  EXPECT_EQ(etiketli->etiket, std::string(23, 'x') + "…");
}

TEST(AkisCoz, SlugsAreSmallLettersDigitsAndDashesUpToAHundredBytes) {
  for (const auto& [slug, gecerli] :
       std::vector<std::pair<std::string, bool>>{{"a", true},
                                                 {std::string(100, 'z'), true},
                                                 {std::string(101, 'z'), false},
                                                 {"", false},
                                                 {"yeni-surum-2", true},
                                                 {"yeni_surum", false},
                                                 {"Yeni", false},
                                                 {"ç", false},
                                                 {"a/b", false},
                                                 {"a.b", false}}) {
    SCOPED_TRACE(slug);
    // Parsing an item and building its address must accept the same slugs, or an item could be
    // listed that has no address.
    EXPECT_EQ(haberler::haber_coz({{"slug", slug}, {"baslik", "B"}}).has_value(), gecerli);
    EXPECT_EQ(haberler::haber_adresi(slug).has_value(), gecerli);
  }
  // The host is optional; without it the address uses kSiteAlanAdi.
  EXPECT_EQ(haberler::haber_adresi("yeni-sezon", "tarvosen.test"),
            "https://tarvosen.test/haberler/yeni-sezon");
  EXPECT_EQ(haberler::haber_adresi("a"),
            fmt::format("https://{}/haberler/a", indirici::kSiteAlanAdi));
}

TEST(AkisCoz, UnusableDocumentsGiveNoItems) {
  // A feed with one good item, so an empty result below means that the document as a whole was
  // refused.
  const std::string iyi = akis({oge("a")});
  // Exactly the cap is read, one byte more is not (padding is trailing white space).
  EXPECT_EQ(
      haberler::akis_coz(iyi + std::string(haberler::kAzamiAkisBoyutu - iyi.size(), ' ')).size(),
      1u);
  EXPECT_TRUE(
      haberler::akis_coz(iyi + std::string(haberler::kAzamiAkisBoyutu + 1 - iyi.size(), ' '))
          .empty());

  // Nesting beyond the strict reader's limit, even under a key that is ignored.
  const std::size_t derin = dogrula::kAzamiIcIceDerinlik + 1;
  // The enclosing object is a level too, so this document is two levels over the limit.
  const std::string cok_derin = R"({"haberler":[)" + oge("a") + R"(],"x":)" +
                                std::string(derin, '[') + std::string(derin, ']') + "}";
  EXPECT_TRUE(haberler::akis_coz(cok_derin).empty());
  // Two brackets fewer make the limit less one, and the enclosing object brings the depth to
  // exactly the limit, which is still read.
  const std::string sinirda = R"({"haberler":[)" + oge("a") + R"(],"x":)" +
                              std::string(derin - 2, '[') + std::string(derin - 2, ']') + "}";
  EXPECT_EQ(haberler::akis_coz(sinirda).size(), 1u);

  // The rows built from iyi still contain its good item, yet nothing of it is kept. The raw string
  // passes the surrogate on as an escape, so it is the JSON reader that meets it.
  for (const std::string& belge : {
           iyi + "x",                                                        // trailing bytes
           "\xef\xbb\xbf" + iyi,                                             // a byte-order mark
           std::string(R"({"haberler":{}})"),                                // not an array
           std::string(R"({"haber":[]})"),                                   // no such key
           "[" + iyi + "]",                                                  // not an object
           std::string(R"({"haberler":[{"slug":"a","baslik":"\ud800"}]})"),  // a lone surrogate
           std::string(""),
       }) {
    SCOPED_TRACE(belge.substr(0, 40));
    EXPECT_TRUE(haberler::akis_coz(belge).empty());
  }
}

class AkisIsle : public testing::Test {
 protected:
  fs::path onbellek() const { return haberler::akis_yolu(kok_.yol()); }
  // No value stands for a download that did not succeed; a value holds the bytes that arrived,
  // usable or not.
  std::expected<haberler::AkisSonucu, CekirdekHatasi> isle(std::optional<std::string> bayt) {
    return haberler::akis_isle(kok_.yol(), bayt);
  }

  destek::GeciciKlasor kok_;
  const std::string ilk_ = akis({oge("ilk")});
  const std::string ikinci_ = akis({oge("ikinci"), oge("ucuncu")});
};

TEST_F(AkisIsle, AGoodDownloadReplacesTheCacheAndAnEmptyOrInvalidOneKeepsIt) {
  auto s = isle(std::nullopt);
  ASSERT_TRUE(s.has_value());
  // A missing cache is not an error: the result equals a default one, with no items.
  EXPECT_EQ(*s, haberler::AkisSonucu{});  // no download, no cache

  s = isle(ilk_);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->taze);
  EXPECT_THAT(sluglar(s->haberler), ElementsAre("ilk"));
  // The cache holds the downloaded bytes as they came, not a rewritten form of the items.
  EXPECT_EQ(destek::dosya_oku(onbellek()), ilk_);

  // An empty feed, a feed with only an invalid item, broken JSON and a body one byte above the
  // cap. The cache file is compared after each of them, so a bad download that overwrote it would
  // show at once.
  for (const std::string& kotu : {akis({}), akis({oge("Gecersiz")}), std::string("{bozuk"),
                                  std::string(haberler::kAzamiAkisBoyutu + 1, ' ')}) {
    s = isle(kotu);
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->taze);
    EXPECT_THAT(sluglar(s->haberler), ElementsAre("ilk"));
    EXPECT_EQ(destek::dosya_oku(onbellek()), ilk_);
  }

  s = isle(ikinci_);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->taze);
  EXPECT_EQ(destek::dosya_oku(onbellek()), ikinci_);
  // Without a download the items can only come from disk, which shows that the second feed
  // replaced the first there too.
  s = isle(std::nullopt);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->taze, false);
  EXPECT_THAT(sluglar(s->haberler), ElementsAre("ikinci", "ucuncu"));
}

TEST_F(AkisIsle, AnUnusableCacheGivesNoItems) {
  // With no download to fall back on, a damaged or oversized cache gives a default result and not
  // an error.
  for (const std::string& icerik :
       {std::string("{bozuk"), std::string(haberler::kAzamiAkisBoyutu + 1, ' ')}) {
    destek::dosya_yaz(onbellek(), icerik);
    auto s = isle(std::nullopt);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, haberler::AkisSonucu{});
  }
  fs::remove(onbellek());
  // A folder under the cache's name makes the read itself fail, and that too ends in a default
  // result.
  fs::create_directory(onbellek());
  auto s = isle(std::nullopt);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s, haberler::AkisSonucu{});
}

TEST_F(AkisIsle, ALinkOnThePathStopsTheCallAndOtherFailuresDoNot) {
  // A failed write (other than a link) still shows the fresh items.
  {
    // While it lives, this seam makes each file open in the process fail, for reading as well as
    // writing; an empty result lets the other operations run. The block's end removes it before
    // the link is tested.
    platform::EnjektorKurulumu seam([](platform::Islem islem, const fs::path&) {
      return islem == platform::Islem::Ac
                 ? std::optional(platform::ornek_hata(hata::GcSinifi::ErisimEngellendi))
                 : std::nullopt;
    });
    auto s = isle(ilk_);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->taze);
    EXPECT_EQ(s->haberler.size(), 1u);
    // A failed cache read gives no items.
    s = isle(std::nullopt);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, haberler::AkisSonucu{});
  }
  // The failed write left no cache file behind, so the fresh items above came from memory.
  EXPECT_FALSE(fs::exists(onbellek()));
  // Frees the name, so that a link can be created in the folder's place.
  fs::remove_all(kok_ / "launcher");

  destek::GeciciKlasor dis;
  fs::create_directory_symlink(dis.yol(), kok_ / "launcher");
  // With bytes the call has to write the cache, without them it has to read it; both ways must
  // stop at the link.
  for (const auto& bayt : {std::optional<std::string>(ilk_), std::optional<std::string>()}) {
    auto s = isle(bayt);
    ASSERT_FALSE(s.has_value());
    const auto* baglanti = s.error().al<CekirdekHatasi::KlasorBaglantisi>();
    ASSERT_NE(baglanti, nullptr) << s.error().ileti();
    // The error names the link itself and not the cache file beneath it.
    EXPECT_EQ(baglanti->yol, kok_ / "launcher");
  }
  // Nothing was written through the link into the folder it points to.
  EXPECT_TRUE(fs::is_empty(dis.yol()));
}

class AkisGetir : public testing::Test {
 protected:
  static constexpr std::string_view kYol = "/dosyalar/launcher/akis.json";

  // Builds a new engine on each call, for the same server and root folder. The default address is
  // on the allow-list of test_motoru.
  akis::KokBaglami baglam(std::string taban = "https://yapimci.test/dosyalar/launcher/") {
    auto ayarlar = IndiriciAyarlari::varsayilan();
    // With a single attempt a failed fetch is not repeated, which keeps the request counts below
    // exact.
    ayarlar.deneme_sayisi = 1;
    return akis::KokBaglami{.kok = kok_.yol(),
                            .anahtarlik = dogrula::deneme::test_anahtarligi(),
                            .launcher_adresi = std::move(taban),
                            .indirici = destek::test_motoru(sunucu_, ayarlar)};
  }

  destek::TestSunucusu sunucu_;
  destek::GeciciKlasor kok_;
};

TEST_F(AkisGetir, FetchesTheFeedAndFallsBackToTheCache) {
  const std::string belge = akis({oge("ilk")});
  sunucu_.rota(std::string(kYol), {destek::Cevap::dosya(belge)});
  const auto b = baglam();
  auto s = haberler::akis_getir(b);
  ASSERT_TRUE(s.has_value()) << s.error().ileti();
  EXPECT_TRUE(s->taze);
  EXPECT_THAT(sluglar(s->haberler), ElementsAre("ilk"));
  EXPECT_EQ(destek::dosya_oku(haberler::akis_yolu(kok_.yol())), belge);

  // A refused fetch and a body above the cap both leave the cache in force.
  sunucu_.rota(std::string(kYol), {destek::Cevap::durumlu(404)});
  // The 404 is not passed on as an error; the call succeeds with the cached items, marked as not
  // fresh.
  s = haberler::akis_getir(b);
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->taze);
  EXPECT_THAT(sluglar(s->haberler), ElementsAre("ilk"));

  const std::string buyuk = akis({oge("buyuk")});
  // The body is a valid feed padded to one byte above the cap, so only its size can rule it out.
  // Its slug differs from the cached one, which shows where the items came from.
  sunucu_.rota(std::string(kYol),
               {destek::Cevap::dosya(
                   buyuk + std::string(haberler::kAzamiAkisBoyutu + 1 - buyuk.size(), ' '))});
  s = haberler::akis_getir(b);
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->taze);
  EXPECT_THAT(sluglar(s->haberler), ElementsAre("ilk"));
  // Three calls made three requests, so a cached feed does not spare the fetch.
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), 3u);
}

TEST_F(AkisGetir, AnAddressOffTheAllowListIsNeverRequested) {
  sunucu_.rota(std::string(kYol), {destek::Cevap::dosya(akis({oge("ilk")}))});
  // The server has a certificate for a.test and answers this path on any host, so only the
  // allow-list can keep the request from arriving. The call still succeeds, with a default result.
  auto s = haberler::akis_getir(baglam("https://a.test/dosyalar/launcher/"));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s, haberler::AkisSonucu{});
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), 0u);
}

}  // namespace
