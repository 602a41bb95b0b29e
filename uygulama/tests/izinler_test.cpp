/*
 * Checks which command names komut_izni lets through: fourteen application commands and three
 * window commands, compared exactly, with everything else in the tables refused.
 */
#include "tarvosen/uygulama/izinler.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvosen::main {
namespace {

TEST(Izinler, SeventeenNamesPassAndNothingElse) {
  // Written out here, so that a name dropped from or renamed in the list fails.
  const std::string_view komutlar[] = {
      "baslangic",   "durum",    "akis",       "profil_ekle", "profil_sec", "profil_sil",
      "ayar_kaydet", "set_sec",  "klasor_sec", "oyna",        "onar",       "launcher_guncelle",
      "ac",          "haber_ac",
  };
  // A set, so a name written twice in the table above would leave fewer than 14 entries and fail
  // the count below.
  std::set<std::string> gecen;
  for (const auto ad : komutlar) {
    SCOPED_TRACE(ad);
    const auto izin = komut_izni(ad);
    ASSERT_TRUE(izin.has_value());
    EXPECT_EQ(*izin, IzinliKomut{UygulamaKomutu{ad}});
    gecen.emplace(ad);
  }
  // The loop shows that each name here is allowed; equal sizes then show that the program's own
  // list has no additional entry.
  EXPECT_EQ(kKomutlar.size(), std::size(komutlar));
  EXPECT_EQ(komut_izni("plugin:window|close"), IzinliKomut{PencereKomutu::Kapat});
  EXPECT_EQ(komut_izni("plugin:window|minimize"), IzinliKomut{PencereKomutu::Kucult});
  EXPECT_EQ(komut_izni("plugin:window|start_dragging"),
            IzinliKomut{PencereKomutu::SuruklemeyiBaslat});
  EXPECT_EQ(gecen.size(), 14u);

  // Includes window commands outside the three allowed ones, and allowed names with a changed case
  // or an extra space or line break. The last entry gives its length of 6 explicitly to keep the
  // trailing NUL; built from the bare literal it would be plain "durum", which is allowed.
  const std::string_view reddedilen[] = {
      "plugin:window|maximize",
      "plugin:window|toggle_maximize",
      "plugin:window|set_size",
      "Durum",
      "DURUM",
      "durum ",
      " durum",
      "",
      "x",
      "kabuk",
      "plugin:window|close\n",
      std::string_view("durum\0", 6),
  };
  for (const auto ad : reddedilen) {
    SCOPED_TRACE(ad);
    EXPECT_FALSE(komut_izni(ad).has_value());
  }
}

}  // namespace
}  // namespace tarvosen::main
