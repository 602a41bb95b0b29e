/*
 * Tests which download addresses and redirects are accepted, working up from a single text to a
 * whole redirect chain. The strict text reader is compared with a corpus of reference results,
 * then the base rule, the allow-list, the address list, single hops and chains are driven by
 * tables of cases. Most cases pass through oku, which turns a text into a parsed URL first, so the
 * tests can tell a rule on the text from a rule on the URL. The .test table in kIzinler is passed
 * explicitly, except where the default table is tested.
 */
#include "tarvosen/manifest/adres.hpp"

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "destek/imzali_yayin.hpp"
#include "destek/url_korpusu.hpp"

namespace dogrula {
namespace {

// The signed-release kit's table of .test hosts.
const AdresIzinleri& kIzinler = deneme::test_adres_izinleri();

// An allowed address on the host that may redirect elsewhere, which makes it the usual start of
// the redirect cases below.
constexpr std::string_view kJava =
    "https://github.test/adoptium/temurin21-binaries/releases/download/jdk-21.0.5%2B11/jre.zip";
constexpr std::string_view kVarlik = "https://objects.github-varlik.test/asset/1?sig=a";

// An ASSERT cannot be used in a function that returns a value, so a bad text is recorded as a
// failure and a fixed URL is returned in its place. The test then runs on without dereferencing an
// empty optional.
url::Url oku(std::string_view metin) {
  auto u = url::ayristir(metin);
  EXPECT_TRUE(u.has_value()) << metin;
  return u ? *u : *url::ayristir("https://okunamadi.test/");
}

// An address of exactly `boyut` bytes on the mod host.
std::string boyutlu_adres(std::size_t boyut) {
  // The prefix is 26 bytes long, so `boyut` must be at least 26; a smaller value would wrap the
  // unsigned subtraction into a huge count.
  std::string adres = "https://cdn.modrinth.test/";
  adres.append(boyut - adres.size(), 'a');
  return adres;
}

// The strict reading against the reference parser: it accepts a text exactly when the
// reference keeps it unchanged and the base rule holds for what it read.
TEST(AdresAyristir, AcceptsExactlyTheUnchangedTextsThatMeetTheBaseRule) {
  const std::regex ipv4(R"(^\d+\.\d+\.\d+\.\d+$)");
  std::size_t kabul = 0;
  for (const auto& d : test_destek::url_korpusu_yukle()) {
    // Entries with a base URL are relative readings, which adres_ayristir cannot express because
    // it takes a single text.
    if (d.taban) {
      continue;
    }
    SCOPED_TRACE(testing::PrintToString(d.girdi));
    bool ascii = true;
    for (char c : d.girdi) {
      ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    // Stays false when the reference parser rejects the text, so the strict reader must reject it
    // too.
    bool beklenen = false;
    if (d.sonuc) {
      const auto& b = *d.sonuc;
      // Comparing href with the input is what demands an unchanged text: an upper-case host, a
      // default port or a dot segment would all be rewritten by the reference parser and so
      // differ. The remaining conditions restate the base rule on the parsed parts.
      beklenen = ascii && d.girdi.size() <= kAzamiAdresBoyutu && b.href == d.girdi &&
                 b.protocol == "https:" && b.username.empty() && b.password.empty() &&
                 b.port.empty() && !b.parca && !b.hostname.starts_with("[") &&
                 !std::regex_match(b.hostname, ipv4) &&
                 b.hostname.find("xn--") == std::string::npos;  // IDNA hosts lie outside
    }
    auto sonuc = adres_ayristir(d.girdi);
    EXPECT_EQ(sonuc.has_value(), beklenen);
    if (sonuc) {
      EXPECT_EQ(sonuc->href(), d.girdi);
      ++kabul;
    }
  }
  // Guards against a corpus that is empty or holds nearly nothing acceptable, where the comparison
  // above would pass without proving much.
  EXPECT_GT(kabul, 100u);
}

TEST(AdresAyristir, RefusesLengthNonAsciiAndBlanks) {
  // This pair fixes the limit as inclusive: the longest allowed address passes and one more byte
  // fails.
  EXPECT_TRUE(adres_ayristir(boyutlu_adres(kAzamiAdresBoyutu)).has_value());
  EXPECT_FALSE(adres_ayristir(boyutlu_adres(kAzamiAdresBoyutu + 1)).has_value());
  EXPECT_FALSE(adres_ayristir("https://cdn.modrinth.test/é").has_value());
  EXPECT_TRUE(adres_ayristir("https://cdn.modrinth.test/%C3%A9").has_value());  // its encoded form
  EXPECT_FALSE(adres_ayristir("https://cdn.modrinth.test/a b").has_value());
  EXPECT_FALSE(adres_ayristir(" https://cdn.modrinth.test/a").has_value());
  // The default port and the encoded dot segment below are valid URLs, but parsing drops the one
  // and resolves the other, so neither text survives unchanged.
  EXPECT_FALSE(adres_ayristir("https://cdn.modrinth.test:443/a").has_value());
  EXPECT_FALSE(adres_ayristir("https://cdn.modrinth.test/a/%2e%2e/b").has_value());
}

// Unlike the strict reader, adres_kurali_dogrula sees only the parsed URL, so texts the parser had
// to normalise can still pass.
TEST(AdresKurali, HoldsForParsedUrlsWhateverTheirText) {
  struct Durum {
    std::string metin;
    bool beklenen;
  };
  const Durum durumlar[] = {
      {"https://cdn.modrinth.test/a?b=c", true},
      {"https://cdn.modrinth.test:443/a", true},  // the parser drops the default port
      {"HTTPS://CDN.Modrinth.test/a/../a", true},
      {"http://cdn.modrinth.test/a", false},
      {"https://cdn.modrinth.test:8443/a", false},
      {"https://u@cdn.modrinth.test/a", false},
      {"https://:p@cdn.modrinth.test/a", false},
      {"https://cdn.modrinth.test/a#f", false},
      {"https://cdn.modrinth.test/a#", false},
      {"https://1.2.3.4/a", false},
      {"https://0x7f.1/a", false},
      {"https://[::1]/a", false},
      {"wss://cdn.modrinth.test/a", false},
      {boyutlu_adres(kAzamiAdresBoyutu), true},
      {boyutlu_adres(kAzamiAdresBoyutu + 1), false},
      // Within the text limit, beyond it once the parser has encoded the blanks.
      {"https://cdn.modrinth.test/a" + std::string(1000, ' ') + "b", false},
  };
  for (const auto& d : durumlar) {
    // Cut to 60 characters because some rows are as long as the address limit.
    SCOPED_TRACE(d.metin.substr(0, 60));
    EXPECT_EQ(adres_kurali_dogrula(oku(d.metin)), d.beklenen);
  }
}

TEST(BeyazListe, KnowsEachHostAndItsPathRule) {
  struct Durum {
    std::string_view metin;
    bool beklenen;
  };
  // The prefix rules compare case and include the final slash, so `launcher` and `launcherx/a`
  // both fail while `launcher/` passes. Under a prefix, `..` joined to an encoded slash or
  // backslash is refused, since a server that decodes it could step out of the directory. Hosts
  // must match exactly: a subdomain, the parent domain or a trailing dot is not enough.
  const Durum durumlar[] = {
      {kJava, true},
      {"https://github.test/adoptium/temurin21-binaries/releases/download/", true},
      {"https://github.test/adoptium/temurin21-binaries/releases/download/x?y=z", true},
      {"https://github.test/adoptium/temurin21-binaries/releases/download", false},
      {"https://github.test/adoptium/temurin17-binaries/releases/download/x", false},
      {"https://github.test/ADOPTIUM/temurin21-binaries/releases/download/x", false},
      {"https://github.test/evil/repo/releases/download/x", false},
      {"https://tarvosen.test/dosyalar/launcher/son.json", true},
      {"https://tarvosen.test/dosyalar/launcher/", true},
      {"https://tarvosen.test/dosyalar/launcher/manifest/a.json?v=2", true},
      {"https://tarvosen.test/dosyalar/launcher", false},
      {"https://tarvosen.test/dosyalar/launcherx/a", false},
      {"https://tarvosen.test/dosyalar/launcher/..%2F..%2Fgizli", false},
      {"https://tarvosen.test/dosyalar/launcher/..%5cgizli", false},
      {"https://github.test/adoptium/temurin21-binaries/releases/download/..%2f..%2fx", false},
      {"https://cdn.modrinth.test/data/x/y.jar", true},
      {"https://cdn.modrinth.test/..%2Fany%2Fpath", true},  // no prefix to leave
      {"https://maven.fabric.test/net/fabricmc/x.jar", true},
      {"https://piston-meta.oyun.test/mc/game/v2.json", true},
      {"https://piston-data.oyun.test/v1/objects/a/client.jar", true},
      {"https://libraries.oyun.test/com/x.jar", true},
      {"https://resources.oyun.test/ab/abcdef", true},
      {kVarlik, false},  // a redirect target only
      {"https://release-assets.github-varlik.test/a", false},
      {"https://cdn.modrinth.test./a", false},
      {"https://evil.cdn.modrinth.test/a", false},
      {"https://modrinth.test/a", false},
      {"https://unlisted.test/a", false},
      {"https://cdn.modrinth.test:8443/a", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(beyaz_listede_mi(oku(d.metin), kIzinler), d.beklenen);
    // Each text in this table is already in normal form or refused by both, so the check on the
    // URL and the check on the text must agree.
    EXPECT_EQ(adres_izinli_mi(d.metin, kIzinler), d.beklenen);
  }
  // A text that reads onto an allowed path only after the parser's changes passes the
  // allow-list as a parsed URL but not as a text.
  constexpr std::string_view kDegisen = "HTTPS://tarvosen.test/x/../dosyalar/launcher/a";
  // Parsing lower-cases the scheme and resolves `x/..`, giving /dosyalar/launcher/a, which is on
  // the list; the text check refuses because the input was altered.
  EXPECT_TRUE(beyaz_listede_mi(oku(kDegisen), kIzinler));
  EXPECT_FALSE(adres_izinli_mi(kDegisen, kIzinler));
}

// Hosts are compared with parsed ones, so an entry the parser would rewrite, such as one with
// capitals, could never match. Passing each through the strict reader rules that out.
TEST(BeyazListe, TheBuildsTableHoldsCanonicalHosts) {
  const auto& v = varsayilan_adres_izinleri();
  const std::string hostlar[] = {
      v.github,
      v.github_varliklari[0],
      v.github_varliklari[1],
      v.yapimci,
      v.modrinth,
      v.fabric_maven,
      v.oyun_verileri[0],
      v.oyun_verileri[1],
      v.oyun_kutuphaneleri,
      v.oyun_varliklari,
  };
  for (const auto& host : hostlar) {
    SCOPED_TRACE(host);
    EXPECT_TRUE(adres_ayristir("https://" + host + "/x").has_value());
  }
  EXPECT_TRUE(v.yapimci.ends_with(".invalid"));
  // These calls leave out the table and so pin down the default one: its own host is allowed, its
  // asset host is refused as a first address, and a host from the .test table is unknown to it.
  EXPECT_TRUE(adres_izinli_mi("https://" + v.modrinth + "/x"));
  EXPECT_FALSE(adres_izinli_mi("https://" + v.github_varliklari[0] + "/x"));
  EXPECT_FALSE(adres_izinli_mi("https://cdn.modrinth.test/x"));
}

TEST(AdresListesi, HoldsOneToFourAllowedAddresses) {
  const std::string iyi = "https://cdn.modrinth.test/a.jar";
  const std::string kotu = "https://unlisted.test/a.jar";
  struct Durum {
    std::vector<std::string> adresler;
    std::string_view ileti;  // empty when the list passes
  };
  // Repeated addresses are accepted and count separately. One bad entry fails the whole list,
  // wherever it stands.
  const Durum durumlar[] = {
      {{}, "1–4 adres olmalı"},
      {{iyi}, ""},
      {{iyi, iyi, iyi, iyi}, ""},
      {{iyi, iyi, iyi, iyi, iyi}, "1–4 adres olmalı"},
      {{iyi, iyi, kotu, iyi}, "adres beyaz listede değil ya da kural dışı"},
      {{kotu, kotu, kotu, kotu, kotu}, "1–4 adres olmalı"},  // the count comes first
      {{"https://cdn.modrinth.test:443/a.jar"}, "adres beyaz listede değil ya da kural dışı"},
      {{std::string(kVarlik)}, "adres beyaz listede değil ya da kural dışı"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(d.adresler));
    auto sonuc = adres_listesi_dogrula("mods.url", d.adresler, kIzinler);
    if (d.ileti.empty()) {
      EXPECT_TRUE(sonuc.has_value());
    } else {
      // Must stop the test here, because the next lines read the error, which exists only when the
      // check failed.
      ASSERT_FALSE(sonuc.has_value());
      // The field name passed in has to come back in the error, so a caller can tell which
      // manifest field was refused.
      EXPECT_EQ(sonuc.error(), DogrulamaHatasi::kural_disi("mods.url", d.ileti));
      EXPECT_EQ(sonuc.error().ileti(), fmt::format("kural dışı alan `mods.url`: {}", d.ileti));
    }
  }
}

TEST(Yonlendirme, AllowsOnlyTheFixedHops) {
  struct Durum {
    std::string_view simdiki;
    std::string_view hedef;
    bool beklenen;
  };
  // The github host may go to either asset host on any path, or to itself within its own path
  // rule. An asset host may go only to itself, not to its sibling or back. Other hosts stay on the
  // same host, and the target must meet the path rule again. The base rule applies to both ends,
  // so a fragment or user name on the start refuses the hop too.
  const Durum durumlar[] = {
      {kJava, kVarlik, true},
      {kJava, "https://release-assets.github-varlik.test/any/path", true},
      {kVarlik, "https://objects.github-varlik.test/other?x=1", true},
      // A release-asset start is not on the allow-list, so only the base rule guards it.
      {"https://objects.github-varlik.test/a#f", "https://objects.github-varlik.test/b", false},
      {"https://u@objects.github-varlik.test/a", "https://objects.github-varlik.test/b", false},
      {kVarlik, "https://release-assets.github-varlik.test/a", false},
      {kVarlik, kJava, false},
      {kJava, "https://github.test/adoptium/temurin21-binaries/releases/download/v2/jre.zip", true},
      {kJava, "https://github.test/evil/repo", false},
      {kJava, "https://cdn.modrinth.test/a", false},
      {kJava, "https://objects.github-varlik.test:443/a", true},  // the default port is none
      {kJava, "https://objects.github-varlik.test:8443/a", false},
      {kJava, "http://objects.github-varlik.test/a", false},
      {kJava, "https://objects.github-varlik.test/a#f", false},
      {kJava, "https://u@objects.github-varlik.test/a", false},
      {"https://github.test/other/path", kVarlik, false},  // the start is not allowed
      {"https://cdn.modrinth.test/a", "https://cdn.modrinth.test/b", true},
      {"https://cdn.modrinth.test/a", "https://cdn2.modrinth.test/b", false},
      {"https://cdn.modrinth.test/a", kVarlik, false},
      {"https://cdn.modrinth.test/a", "https://maven.fabric.test/b", false},
      {"https://tarvosen.test/dosyalar/launcher/a", "https://tarvosen.test/dosyalar/launcher/b",
       true},
      {"https://tarvosen.test/dosyalar/launcher/a", "https://tarvosen.test/baska/b", false},
      {"https://tarvosen.test/dosyalar/launcher/a", "https://tarvosen.test/dosyalar/launcher",
       false},
      {"https://unlisted.test/a", "https://unlisted.test/b", false},
      {"https://cdn.modrinth.test/a#f", "https://cdn.modrinth.test/b", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.simdiki << " -> " << d.hedef);
    EXPECT_EQ(yonlendirme_izinli_mi(oku(d.simdiki), oku(d.hedef), kIzinler), d.beklenen);
  }
}

// A Location header may be relative, so the rule has to judge the resolved URL. From
// /dosyalar/launcher/a/b, `../c?v=1` gives /dosyalar/launcher/c, still inside the prefix, while
// three steps up give /gizli, outside it.
TEST(Yonlendirme, ResolvesARelativeLocationBeforeTheHopRule) {
  auto simdiki = oku("https://tarvosen.test/dosyalar/launcher/a/b");
  auto icerde = url::ayristir("../c?v=1", simdiki);
  auto disarda = url::ayristir("../../../gizli", simdiki);
  // For https the parser reads a backslash as a slash, so this looks like a path but resolves to
  // the host evil.test.
  auto kacis = url::ayristir("/\\evil.test/x", simdiki);
  ASSERT_TRUE(icerde && disarda && kacis);
  EXPECT_TRUE(yonlendirme_izinli_mi(simdiki, *icerde, kIzinler));
  EXPECT_FALSE(yonlendirme_izinli_mi(simdiki, *disarda, kIzinler));
  EXPECT_FALSE(yonlendirme_izinli_mi(simdiki, *kacis, kIzinler));
}

TEST(YonlendirmeZinciri, HoldsAtMostFiveRedirectsFromAnAllowedStart) {
  // Builds one start plus `varlik_sayisi` asset URLs, so the argument equals the number of
  // redirects and the vector is one longer.
  auto zincir = [](std::size_t varlik_sayisi) {
    std::vector<url::Url> z{oku(kJava)};
    for (std::size_t i = 0; i < varlik_sayisi; ++i) {
      z.push_back(oku(fmt::format("https://objects.github-varlik.test/asset/{}", i)));
    }
    return z;
  };
  // An empty chain has no start to allow and is refused, whereas a start without any redirect
  // passes.
  EXPECT_FALSE(yonlendirme_zinciri_dogrula({}, kIzinler));
  EXPECT_TRUE(yonlendirme_zinciri_dogrula(zincir(0), kIzinler));
  EXPECT_TRUE(yonlendirme_zinciri_dogrula(zincir(1), kIzinler));
  EXPECT_TRUE(yonlendirme_zinciri_dogrula(zincir(5), kIzinler));
  auto yedi = zincir(6);
  ASSERT_EQ(yedi.size(), 7u);
  // Shows that all six hops are allowed one by one, so the refusal below can come only from the
  // length of the chain.
  for (std::size_t i = 1; i < yedi.size(); ++i) {
    EXPECT_TRUE(yonlendirme_izinli_mi(yedi[i - 1], yedi[i], kIzinler));
  }
  EXPECT_FALSE(yonlendirme_zinciri_dogrula(yedi, kIzinler));

  // The start must be on the allow-list itself, not merely a release-asset host.
  std::vector<url::Url> varliktan{oku(kVarlik), oku(kVarlik)};
  EXPECT_TRUE(yonlendirme_izinli_mi(varliktan[0], varliktan[1], kIzinler));
  EXPECT_FALSE(yonlendirme_zinciri_dogrula(varliktan, kIzinler));

  // One bad hop in the middle refuses the chain.
  auto kirik = zincir(3);
  // Replacing the third of four URLs breaks the hop into it as well as the hop out of it, while
  // the start and the first hop stay valid.
  kirik[2] = oku("https://cdn.modrinth.test/a");
  EXPECT_FALSE(yonlendirme_zinciri_dogrula(kirik, kIzinler));
}

}  // namespace
}  // namespace dogrula
