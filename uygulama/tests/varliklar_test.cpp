/*
 * Checks how the served file tree is built from an in-memory sample page, and how addresses and
 * file names map to served paths and content types. The sample page maps file names to bytes; a
 * reader over it feeds sunulan_agac_kur, which returns either the served files or an error text.
 * The tree tests index the result by source name, while the refusal test edits a fresh page per
 * case and compares the whole message.
 */
#include "tarvosen/uygulama/varliklar.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include <fmt/format.h>

#include "tarvosen/cekirdek/ozet.hpp"

namespace tarvosen::main {
namespace {

std::string sha256(std::string_view veri) {
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  ozet::ozet_guncelle(h, veri);
  return ozet::ozet_bitir(std::move(h));
}

// A page of the table's shape: the page leads to its script and style sheet, the
// script to both frame scripts, one frame script to the other, the style sheet to the
// fonts, images and icons.
std::map<std::string, std::string> ornek_sayfa() {
  std::map<std::string, std::string> d;
  d["index.html"] =
      "<link rel=\"icon\" href=\"/assets/simge.png\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/stil.css\">\n"
      "<script type=\"module\" src=\"/assets/arayuz.js\"></script>\n";
  // The script's trailing comment names kanal.js again, followed by a full stop, so the scan has
  // to end the name at .js and leave the stop in place.
  d["arayuz.js"] =
      "import { invoke } from \"/assets/kanal.js\";\n"
      "const p = import(\"/assets/pencere.js\"); // see /assets/kanal.js.\n";
  d["pencere.js"] = "import { invoke } from \"/assets/kanal.js\";\n";
  d["kanal.js"] = "export const invoke = () => 0;\n";
  std::string stil;
  for (const auto* f : {"a-latin", "a-latin-ext", "b-latin", "b-latin-ext"}) {
    stil += fmt::format("@font-face {{ src: url(\"/assets/{}.woff2\"); }}\n", f);
    d[fmt::format("{}.woff2", f)] = fmt::format("font {}", f);
  }
  for (const auto r : kResimler) {
    // simge is linked from index.html, so it gets no rule here. Fonts use double quotes, these
    // images none and the icons single quotes, which covers three url() spellings.
    if (r != "simge") stil += fmt::format(".{0} {{ background: url(/assets/{0}.png); }}\n", r);
    d[fmt::format("{}.png", r)] = fmt::format("png {}", r);
  }
  for (const auto s : kSimgeler) {
    stil += fmt::format(".i-{0} {{ mask-image: url('/assets/{0}.svg'); }}\n", s);
    d[fmt::format("{}.svg", s)] = fmt::format("<svg id=\"{}\"/>", s);
  }
  d["stil.css"] = stil;
  return d;
}

// The lambda holds a reference to the map, so the map must outlive the reader. An absent name
// gives nullopt and an empty file an empty string; the refusal cases need the two kept apart.
KaynakOkuyucu okuyucu(const std::map<std::string, std::string>& d) {
  return [&d](std::string_view ad) -> std::optional<std::string> {
    const auto b = d.find(std::string(ad));
    if (b == d.end()) return std::nullopt;
    return b->second;
  };
}

// Copies each file, so the result stays valid after the tree it came from, sometimes a temporary,
// is gone.
std::map<std::string, SunulanDosya> kaynaga_gore(const std::vector<SunulanDosya>& agac) {
  std::map<std::string, SunulanDosya> m;
  for (const auto& f : agac) m.emplace(f.kaynak, f);
  return m;
}

TEST(Varliklar, TreeHashesEveryFileAndEveryReferenceResolves) {
  const auto kaynak = ornek_sayfa();
  const auto agac = sunulan_agac_kur(okuyucu(kaynak));
  ASSERT_TRUE(agac.has_value()) << agac.error();
  ASSERT_EQ(agac->size(), kVarlikSayisi);
  EXPECT_EQ(agac->front().yol, "/index.html");

  std::set<std::string> yollar;
  for (const auto& f : *agac) yollar.insert(f.yol);
  // For example /assets/a-latin-ext-0123abcd.woff2 splits into a-latin-ext, 0123abcd and .woff2;
  // joining the first and third gives back the source name.
  const std::regex bicim(R"(/assets/([a-z-]+)-([0-9a-f]{8})(\.[a-z0-9]+))");
  for (const auto& f : *agac) {
    SCOPED_TRACE(f.kaynak);
    if (f.yol != "/index.html") {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(f.yol, m, bicim)) << f.yol;
      EXPECT_EQ(m[1].str() + m[3].str(), f.kaynak);
      EXPECT_EQ(m[2].str(), sha256(f.icerik).substr(0, 8));  // the digest of the served bytes
    }
    for (const auto& ad : basvurular(f.icerik)) {
      EXPECT_TRUE(yollar.contains("/assets/" + ad)) << ad;
    }
  }
  const auto m = kaynaga_gore(*agac);
  // A comment's trailing full stop is no part of the name.
  EXPECT_NE(m.at("arayuz.js").icerik.find("see " + m.at("kanal.js").yol + ".\n"),
            std::string::npos);
  // Binary files are served as they are.
  EXPECT_EQ(m.at("logo.png").icerik, kaynak.at("logo.png"));
}

TEST(Varliklar, AChangeRenamesTheFileAndEveryFileLeadingToIt) {
  auto kaynak = ornek_sayfa();
  const auto once = kaynaga_gore(*sunulan_agac_kur(okuyucu(kaynak)));
  // One extra byte changes the font's digest and so its name. The style sheet quotes that name, so
  // its own bytes and name change, and then the text of index.html, which is compared by content
  // because its path is fixed.
  kaynak["b-latin.woff2"] += "!";
  const auto sonra = kaynaga_gore(*sunulan_agac_kur(okuyucu(kaynak)));
  EXPECT_NE(once.at("b-latin.woff2").yol, sonra.at("b-latin.woff2").yol);
  EXPECT_NE(once.at("stil.css").yol, sonra.at("stil.css").yol);
  EXPECT_NE(once.at("index.html").icerik, sonra.at("index.html").icerik);
  EXPECT_EQ(once.at("arayuz.js").yol, sonra.at("arayuz.js").yol);
  EXPECT_EQ(once.at("a-latin.woff2").yol, sonra.at("a-latin.woff2").yol);
}

TEST(Varliklar, RefusedTrees) {
  struct Durum {
    std::string ad;
    std::function<void(std::map<std::string, std::string>&)> degistir;
    std::string beklenen;
  };
  // In the cycle case kanal.js leads to pencere.js, which names kanal.js while that is still being
  // worked on. No name could be settled there, as each digest would depend on the other. The empty
  // name sits in a script comment and still counts as a reference.
  const Durum durumlar[] = {
      {"missing page", [](auto& d) { d.erase("index.html"); },
       "page assets: missing file index.html"},
      {"missing referenced file", [](auto& d) { d.erase("ok.svg"); },
       "page assets: missing file ok.svg (named by stil.css)"},
      {"missing frame script", [](auto& d) { d.erase("pencere.js"); },
       "page assets: missing file pencere.js (named by arayuz.js)"},
      {"unknown kind",
       [](auto& d) { d["stil.css"] += "x { background: url(/assets/resim.gif); }"; },
       "page assets: stil.css refers to /assets/resim.gif, not a page file kind"},
      {"empty name", [](auto& d) { d["kanal.js"] += "// /assets/\n"; },
       "page assets: kanal.js refers to /assets/, not a page file kind"},
      {"cycle", [](auto& d) { d["kanal.js"] += "import \"/assets/pencere.js\";"; },
       "page assets: pencere.js refers back to kanal.js (a cycle)"},
      {"icon never used",
       [](auto& d) {
         auto& s = d["stil.css"];
         // Without a length, erase cuts to the end of the sheet, so rules of any icons after
         // yenile would go as well.
         s.erase(s.find(".i-yenile"));
       },
       "page assets: yenile.svg is never referenced"},
      {"fifth font",
       [](auto& d) {
         // The new font is both referenced and present, so the count is what fails. The message
         // lists names in byte order: a-latin-ext.woff2 precedes a-latin.woff2 because '-' sorts
         // before '.'.
         d["stil.css"] += "@font-face { src: url(/assets/c.woff2); }";
         d["c.woff2"] = "c";
       },
       "page assets: expected 4 .woff2 file(s), found 5 (a-latin-ext.woff2, a-latin.woff2, "
       "b-latin-ext.woff2, b-latin.woff2, c.woff2)"},
      {"fourth script",
       [](auto& d) {
         d["arayuz.js"] += "import \"/assets/ek.js\";";
         // An empty file counts as present, so the error is a wrong count and not a missing file.
         d["ek.js"] = "";
       },
       "page assets: expected 3 .js file(s), found 4 (arayuz.js, ek.js, kanal.js, pencere.js)"},
      {"second page",
       [](auto& d) {
         d["arayuz.js"] += "// /assets/ikinci.html";
         d["ikinci.html"] = "";
       },
       "page assets: expected 1 .html file(s), found 2 (ikinci.html, index.html)"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto kaynak = ornek_sayfa();
    d.degistir(kaynak);
    const auto agac = sunulan_agac_kur(okuyucu(kaynak));
    ASSERT_FALSE(agac.has_value());
    EXPECT_EQ(agac.error(), d.beklenen);
  }
}

TEST(Varliklar, ServedPathOfAnAddress) {
  // Queries, fragments, further slashes, percent escapes and leading dots are refused, not
  // stripped or decoded. The app.diger case shows that the host must match whole, not just by its
  // beginning.
  const std::pair<std::string_view, std::optional<std::string>> durumlar[] = {
      {"tarvosen://app/index.html", "/index.html"},
      {"tarvosen://app/assets/stil-0123abcd.css", "/assets/stil-0123abcd.css"},
      {"tarvosen://app/assets/kar-ust-0123abcd.png", "/assets/kar-ust-0123abcd.png"},
      {"tarvosen://app/", std::nullopt},
      {"tarvosen://app/index.html?v=1", std::nullopt},
      {"tarvosen://app/index.html#x", std::nullopt},
      {"tarvosen://app/assets/", std::nullopt},
      {"tarvosen://app/assets/a/b.css", std::nullopt},
      {"tarvosen://app/assets/..", std::nullopt},
      {"tarvosen://app/assets/.gizli", std::nullopt},
      {"tarvosen://app/assets/%2e%2e", std::nullopt},
      {"tarvosen://app/assets/a.css?x", std::nullopt},
      {"tarvosen://diger/index.html", std::nullopt},
      {"tarvosen://app.diger/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
  };
  for (const auto& [adres, beklenen] : durumlar) {
    SCOPED_TRACE(adres);
    EXPECT_EQ(sunulan_yol(adres), beklenen);
  }
}

TEST(Varliklar, ContentTypes) {
  EXPECT_EQ(dosya_turu("/index.html")->icerik_turu, "text/html; charset=utf-8");
  EXPECT_EQ(dosya_turu("/assets/a-0123abcd.js")->icerik_turu, "text/javascript; charset=utf-8");
  EXPECT_EQ(dosya_turu("stil.css")->icerik_turu, "text/css; charset=utf-8");
  EXPECT_EQ(dosya_turu("x.svg")->icerik_turu, "image/svg+xml");
  EXPECT_EQ(dosya_turu("x.png")->icerik_turu, "image/png");
  EXPECT_EQ(dosya_turu("x.woff2")->icerik_turu, "font/woff2");
  EXPECT_FALSE(dosya_turu("x.gif").has_value());
  // With no dot there is no extension, so a bare js is not taken for a script.
  EXPECT_FALSE(dosya_turu("js").has_value());
}

}  // namespace
}  // namespace tarvosen::main
