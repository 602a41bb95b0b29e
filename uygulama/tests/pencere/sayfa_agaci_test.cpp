// The served tree that the build wrote (and compiled into the program): the table's 34
// files, each named by its digest, every reference resolving inside the tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/uygulama/varliklar.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the digest depends on; a file that cannot be
// opened reads as empty.
std::string oku(const fs::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(SayfaAgaci, EveryReferenceResolves) {
  const fs::path kok = TARVOSEN_SAYFA_AGACI;
  std::set<std::string> yollar;
  for (const auto& g : fs::recursive_directory_iterator(kok)) {
    if (g.is_regular_file()) yollar.insert("/" + fs::relative(g.path(), kok).generic_string());
  }
  // Files on disk are compared in number with the table compiled into the program, so a leftover
  // or a missing file fails here.
  ASSERT_EQ(yollar.size(), tarvosen::main::kVarlikSayisi);
  ASSERT_TRUE(yollar.contains("/index.html"));
  const std::regex bicim(R"(/assets/[a-z0-9-]+-([0-9a-f]{8})\.(js|css|svg|png|woff2))");
  for (const auto& yol : yollar) {
    SCOPED_TRACE(yol);
    const auto icerik = oku(kok / yol.substr(1));
    // The entry page keeps a fixed name; the others must carry the first 8 hex digits of the
    // SHA-256 of their contents, captured by the pattern's first group.
    if (yol != "/index.html") {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(yol, m, bicim));
      auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
      ozet::ozet_guncelle(h, icerik);
      EXPECT_EQ(m[1].str(), ozet::ozet_bitir(std::move(h)).substr(0, 8));
    }
    // References come without their folder, so "/assets/" is put in front before looking them up;
    // the entry page's references are checked too.
    for (const auto& ad : tarvosen::main::basvurular(icerik)) {
      EXPECT_TRUE(yollar.contains("/assets/" + ad)) << ad;
    }
  }
}

}  // namespace
