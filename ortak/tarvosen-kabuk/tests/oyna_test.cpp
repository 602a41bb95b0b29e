// The notices of a started game: their order, their texts, the six-notice cap and the
// cleaning of each.

#include "tarvosen/kabuk/oyna.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Liste = std::vector<std::string>;

mod_tarama::TaramaSonucu tarama(std::size_t devre_disi, std::size_t atlanan) {
  mod_tarama::TaramaSonucu t;
  for (std::size_t i = 0; i < devre_disi; ++i) {
    t.devreDisi.push_back({"m" + std::to_string(i) + ".jar", "m.jar.devre-disi", "sodium"});
  }
  t.atlanan.resize(atlanan);
  return t;
}

TEST(OynaUyarilari, ModNoticesThenTheServerListThenTheGeneralOnes) {
  const auto u = kabuk::oyna_uyarilari(
      tarama(1, 2), "servers.dat.yedek-1",
      {"sunucu listesi okunamadı: servers.dat.yedek-1", "ekran kartı tercihi yazılamadı"});
  EXPECT_EQ(u, (Liste{
                   "“m0.jar” Tarvosen'un kendi modlarıyla çakıştığı için devre dışı bırakıldı "
                   "(çakışan mod: sodium).",
                   "Modlar klasöründeki 2 dosya okunamadı; o dosyalara dokunulmadı.",
                   "Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.",
                   "Ekran kartı tercihi yazılamadı",
               }));
}

TEST(OynaUyarilari, WithoutAScanOrAReplacedListOnlyTheGeneralNoticesRemain) {
  // A scan that found nothing, or no scan at all (without mods), gives no mod notice.
  for (const auto& t : {std::optional<mod_tarama::TaramaSonucu>{}, std::optional{tarama(0, 0)}}) {
    EXPECT_EQ(kabuk::oyna_uyarilari(t, std::nullopt, {"a"}), Liste{"A"});
  }
}

TEST(OynaUyarilari, FirstLetterUpperCaseWithTheTurkishI) {
  struct Durum {
    std::string girdi, beklenen;
  };
  for (const auto& d : std::vector<Durum>{{"ilk", "İlk"},
                                          {"ılık", "Ilık"},
                                          {"ğ", "Ğ"},
                                          {"ßa", "SSa"},
                                          {"", ""},
                                          {"1 dosya", "1 dosya"}}) {
    SCOPED_TRACE(d.girdi);
    EXPECT_EQ(kabuk::oyna_uyarilari(std::nullopt, std::nullopt, {d.girdi}), Liste{d.beklenen});
  }
}

TEST(OynaUyarilari, SixAreKeptAndEachIsCleaned) {
  const auto u = kabuk::oyna_uyarilari(tarama(3, 0), "yedek", {"bir", "iki", "üç", "dört", "beş"});
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[3], "Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.");
  EXPECT_EQ(u[5], "İki");

  const auto uzun = kabuk::oyna_uyarilari(std::nullopt, std::nullopt,
                                          {std::string(400, 'a'), "satır\nsonu\u200b"});
  ASSERT_EQ(uzun.size(), 2u);
  EXPECT_EQ(uzun[0], "A" + std::string(299, 'a') + "…");
  EXPECT_EQ(uzun[1], "Satır sonu");
}

}  // namespace
