/*
 * Tests ayristir, which reads a URL, alone or against a base, into an optional Url. The corpus
 * test lays each component beside a reference result and sets a floor under the number of accepted
 * texts. The other tests pin single readings, the accessors with the host kinds, and the refusal
 * of malformed UTF-8.
 */
#include "tarvosen/manifest/url.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "destek/url_korpusu.hpp"

namespace url {
namespace {

// Takes the scheme with its colon, as the corpus writes it. A refused text with one of these five
// needs an "xn--" host to be excused.
bool sema_desteklenir_mi(std::string_view protocol) {
  return protocol == "https:" || protocol == "http:" || protocol == "wss:" || protocol == "ws:" ||
         protocol == "ftp:";
}

// Every text the parser accepts reads exactly as the reference parser reads it; it
// refuses only what the reference refuses or what lies outside its subset.
TEST(Url, AgreesWithTheReferenceParserOnTheCorpus) {
  const auto korpus = test_destek::url_korpusu_yukle();
  // Without this, an empty or shortened corpus would leave the loop with little to compare.
  ASSERT_GE(korpus.size(), 300u);
  std::size_t kabul = 0;
  for (const auto& d : korpus) {
    SCOPED_TRACE(testing::Message() << "girdi: " << testing::PrintToString(d.girdi)
                                    << " taban: " << testing::PrintToString(d.taban));
    std::optional<Url> sonuc;
    if (d.taban) {
      auto taban = ayristir(*d.taban);
      ASSERT_TRUE(taban.has_value());
      sonuc = ayristir(d.girdi, *taban);
    } else {
      sonuc = ayristir(d.girdi);
    }
    // Where the reference refuses, the parser has to refuse too; no exception applies in this
    // direction.
    if (!d.sonuc) {
      EXPECT_FALSE(sonuc.has_value()) << "accepted as " << sonuc->href();
      continue;
    }
    const auto& b = *d.sonuc;
    if (!sonuc) {
      // Outside the subset: other schemes, and hosts that need IDNA.
      EXPECT_TRUE(!sema_desteklenir_mi(b.protocol) || b.hostname.find("xn--") != std::string::npos)
          << "refused, reference reads " << b.href;
      continue;
    }
    ++kabul;
    EXPECT_EQ(sonuc->href(), b.href);
    EXPECT_EQ(sonuc->sema() + ":", b.protocol);
    EXPECT_EQ(sonuc->kullanici_adi(), b.username);
    EXPECT_EQ(sonuc->parola(), b.password);
    EXPECT_EQ(sonuc->host(), b.hostname);
    auto port = sonuc->port() ? std::to_string(*sonuc->port()) : std::string();
    EXPECT_EQ(port, b.port);
    EXPECT_EQ(port.empty() ? sonuc->host() : sonuc->host() + ":" + port, b.host);
    EXPECT_EQ(sonuc->yol(), b.pathname);
    const auto& sorgu = sonuc->sorgu();
    // An absent and an empty query both compare as "", so the difference between "/x" and "/x?" is
    // caught by href alone.
    EXPECT_EQ(sorgu && !sorgu->empty() ? "?" + *sorgu : std::string(), b.search);
    EXPECT_EQ(sonuc->parca().has_value(), b.parca);
  }
  // Excused refusals are not counted, so this keeps the parser from passing by refusing too much.
  EXPECT_GE(kabul, 300u);
}

// The readings a looser parser gets wrong, spelled out: each matters to the allow-list.
TEST(Url, ReadsTheCasesALooserParserGetsWrong) {
  struct Durum {
    std::string_view girdi;
    std::string_view href;
  };
  // In the third row "%2e%2e" counts as "..": the two of them remove "launcher" and "dosyalar",
  // leaving "/x". Port 443 disappears because it is the default for https.
  const Durum durumlar[] = {
      {"HTTPS://GitHub.TEST/a", "https://github.test/a"},
      {"https://a.test:443/x", "https://a.test/x"},
      {"https://a.test/dosyalar/launcher/%2e%2e/%2E%2e/x", "https://a.test/x"},
      {"https://a.test/x#", "https://a.test/x#"},
      {"https://a.test/x?", "https://a.test/x?"},
      {"https://@a.test/", "https://a.test/"},
      {"https://a.test/\"{}\"", "https://a.test/%22%7B%7D%22"},
      {"https://a.test", "https://a.test/"},
      {"https://a.test\\x\\y", "https://a.test/x/y"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.girdi);
    auto u = ayristir(d.girdi);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), d.href);
  }
  auto taban = ayristir("https://a.test/p/q?s");
  ASSERT_TRUE(taban.has_value());
  // The backslash reads as a slash, so the text means "//evil.test/z" and replaces the base's
  // host, keeping only its scheme.
  EXPECT_EQ(ayristir("/\\evil.test/z", *taban)->href(), "https://evil.test/z");
  EXPECT_EQ(ayristir("#f", *taban)->href(), "https://a.test/p/q?s#f");
}

TEST(Url, ExposesItsParts) {
  auto u = ayristir("https://u:p@[0:0::1]:8443/a/b?c#");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->host(), "[::1]");
  EXPECT_EQ(u->host_turu(), HostTuru::Ipv6);
  EXPECT_EQ(u->port(), 8443);
  EXPECT_EQ(u->kullanici_adi(), "u");
  EXPECT_EQ(u->parola(), "p");
  EXPECT_EQ(u->yol(), "/a/b");
  EXPECT_EQ(u->sorgu(), "c");
  // Present but empty, because the text ends in "#"; without the "#" there would be no value at
  // all.
  EXPECT_EQ(u->parca(), "");

  // 0x7f is 127, and the last part fills the remaining three bytes, which gives 127.0.0.1.
  auto v = ayristir("https://0x7f.1/");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->host(), "127.0.0.1");
  EXPECT_EQ(v->host_turu(), HostTuru::Ipv4);
  EXPECT_FALSE(v->port().has_value());
  EXPECT_FALSE(v->sorgu().has_value());
  EXPECT_FALSE(v->parca().has_value());
  EXPECT_EQ(ayristir("https://a.test/")->host_turu(), HostTuru::AlanAdi);
}

TEST(Url, RefusesTextThatIsNotUtf8) {
  EXPECT_FALSE(ayristir("https://a.test/\xff").has_value());
  EXPECT_FALSE(ayristir("https://a.test/\xc3").has_value());
  EXPECT_FALSE(ayristir("https://a.test/\xed\xa0\x80").has_value());  // a surrogate
  EXPECT_TRUE(ayristir("https://a.test/\xc3\xa9").has_value());
}

}  // namespace
}  // namespace url
