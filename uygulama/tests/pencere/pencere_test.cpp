// Window "ana" under Xvfb, driven from outside (xwininfo, xprop) and from its page
// (WebKitWebDriver, the real kanal.js), with the test program's stand-in dispatcher.

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "destek/calisan.hpp"

namespace {

using destek::Calisan;
using destek::XOturumu;

void ekran_goruntusu_kaydet(Calisan& c, std::string_view ad) {
  std::ofstream(fmt::format("{}/{}.png", TARVOSEN_DERLEME_KLASORU, ad), std::ios::binary)
      << c.wd().ekran_goruntusu();
}

TEST(Pencere, FullSizeCentredUndecoratedAndFixed) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->genislik, 1120);
  EXPECT_EQ(g->yukseklik, 660);
  EXPECT_EQ(g->x, (1280 - 1120) / 2);
  EXPECT_EQ(g->y, (800 - 660) / 2);
  const auto ipuclari = destek::ozellik(x, g->kimlik, "WM_NORMAL_HINTS");
  EXPECT_NE(ipuclari.find("program specified minimum size: 1120 by 660"), std::string::npos)
      << ipuclari;
  EXPECT_NE(ipuclari.find("program specified maximum size: 1120 by 660"), std::string::npos)
      << ipuclari;
  // No decorations: the MOTIF hints' decorations field (the third value) is 0.
  EXPECT_NE(destek::ozellik(x, g->kimlik, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"),
            std::string::npos);
  EXPECT_EQ(c.wd().betik("return [innerWidth, innerHeight];"), nlohmann::json({1120, 660}));
  ekran_goruntusu_kaydet(c, "pencere-1280x800");
}

TEST(Pencere, ShrinksByTwentiethsOnASmallWorkArea) {
  XOturumu x(1024, 544);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->genislik, 896);
  EXPECT_EQ(g->yukseklik, 528);
  EXPECT_EQ(g->x, (1024 - 896) / 2);
  EXPECT_EQ(g->y, (544 - 528) / 2);
  // The page is still laid out for 1120 x 660, shown at 0.80.
  EXPECT_EQ(c.wd().betik("return [innerWidth, innerHeight];"), nlohmann::json({1120, 660}));
  ekran_goruntusu_kaydet(c, "pencere-1024x544");
}

}  // namespace
