/*
 * Checks the rules for single manifest values, mostly with tables whose rows sit at the edges of
 * what is accepted. The parsers return an optional, so a refused text compares equal to nullopt,
 * while the validators return a bool. Where a rule takes a list, the empty list passes and one bad
 * entry refuses the whole list. The table loops trace the text of the current row, so a failure
 * names its input. The timestamp parser is also compared with the C library on random dates.
 */
#include "tarvosen/manifest/degerler.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace dogrula {
namespace {

TEST(SurumAyristir, ReadsThreePartsAndRefusesEverythingElse) {
  struct Durum {
    std::string_view metin;
    std::optional<Surum> beklenen;
  };
  // A part may be a lone 0 but may not begin with one. "0.0.0000000001" would fit into 32 bits, so
  // it shows that the leading zero alone is enough to refuse, apart from the range check that
  // stops 4294967296.
  const Durum durumlar[] = {
      {"1.10.0", Surum{1, 10, 0}},
      {"0.0.0", Surum{0, 0, 0}},
      {"4294967295.4294967295.4294967295", Surum{4294967295u, 4294967295u, 4294967295u}},
      {"4294967296.0.0", std::nullopt},   // one past 32 bits
      {"0.0.99999999999", std::nullopt},  // 11 digits
      {"0.0.0000000001", std::nullopt},   // 10 digits but a leading zero
      {"01.2.3", std::nullopt},
      {"1.00.3", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"1.2.+3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"1..3", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(surum_ayristir(d.metin), d.beklenen);
  }
}

TEST(SurumAyristir, ComparesPartByPart) {
  // Numeric order matters here: as plain text "1.10.0" would sort before "1.9.9", since '1' is
  // less than '9'. The optionals are dereferenced unchecked, so the texts in this test must be
  // valid versions.
  EXPECT_LT(*surum_ayristir("1.9.9"), *surum_ayristir("1.10.0"));
  EXPECT_LT(*surum_ayristir("1.2.3"), *surum_ayristir("2.0.0"));
  EXPECT_EQ(*surum_ayristir("1.2.3"), *surum_ayristir("1.2.3"));
}

TEST(ZamanDamgasiAyristir, EdgesOfTheFormAndTheCalendar) {
  struct Durum {
    std::string_view metin;
    std::optional<std::uint64_t> beklenen;
  };
  // The value is seconds since 1970 in UTC. The two stamps of 2000 check the leap day: 951'868'800
  // - 951'782'400 = 86'400, one day from 29 February to 1 March. The last second of 1969 would be
  // -1, which the unsigned result cannot hold. Only one 20-byte form passes, with capital T and Z,
  // no fraction and no numeric offset; second 60 is refused as well.
  const Durum durumlar[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-03-01T00:00:00Z", 951'868'800},
      {"2024-02-29T12:00:00Z", 1'709'208'000},
      {"2000-02-29T00:00:00Z", 951'782'400},  // divisible by 400
      {"9999-12-31T23:59:59Z", 253'402'300'799},
      {"2024-12-31T23:59:59Z", 1'735'689'599},
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2100-02-29T00:00:00Z", std::nullopt},  // divisible by 100, not 400
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-00-10T00:00:00Z", std::nullopt},
      {"2024-13-10T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-32T00:00:00Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:60:00Z", std::nullopt},
      {"2024-01-01T00:00:60Z", std::nullopt},
      {"2024-01-01t00:00:00z", std::nullopt},
      {"2024-01-01T00:00:00z", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00.5Z", std::nullopt},
      {"2024-01-01T00:00:00+00:00", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"2024-01-01T00:00:00ZZ", std::nullopt},
      {"2024/01/01T00:00:00Z", std::nullopt},
      {"2024-1-01T00:00:00ZZ", std::nullopt},  // 20 bytes, fields shifted
      {"+024-01-01T00:00:00Z", std::nullopt},
      {"2024-01-01T0a:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(zaman_damgasi_ayristir(d.metin), d.beklenen);
  }
}

TEST(ZamanDamgasiAyristir, AgreesWithTimegmOnRandomStamps) {
  std::mt19937_64 uretec(0x7a6d'616e'2024ULL);  // fixed seed: the same stamps every run
  std::uniform_int_distribution<int> yillar(1970, 9999);
  std::uniform_int_distribution<int> aylar(1, 12);
  std::uniform_int_distribution<int> saatler(0, 23);
  std::uniform_int_distribution<int> dakikalar(0, 59);
  constexpr int kAylarinGunleri[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < 20'000; ++i) {
    // The first 200 rounds cycle through 1970, 1971 and the leap year 1972. A plain draw over 8030
    // years would hit each of them only two or three times in 20'000 rounds.
    const int yil = i < 200 ? 1970 + i % 3 : yillar(uretec);  // stress the first years too
    const int ay = aylar(uretec);
    const bool artik = (yil % 4 == 0 && yil % 100 != 0) || yil % 400 == 0;
    // The day is drawn last, within the real length of the month. An impossible date such as 30
    // February would be rolled over into March by timegm, while the parser refuses it, and the two
    // could not be compared.
    const int ay_sonu = (ay == 2 && artik) ? 29 : kAylarinGunleri[ay - 1];
    const int gun = std::uniform_int_distribution<int>(1, ay_sonu)(uretec);
    const int saat = saatler(uretec);
    const int dakika = dakikalar(uretec);
    // Seconds share the minutes' range of 0 to 59, which keeps out second 60.
    const int saniye = dakikalar(uretec);
    const std::string metin =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", yil, ay, gun, saat, dakika, saniye);
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so June 2024 is 124 and 5.
    tm.tm_year = yil - 1900;
    tm.tm_mon = ay - 1;
    tm.tm_mday = gun;
    tm.tm_hour = saat;
    tm.tm_min = dakika;
    tm.tm_sec = saniye;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone. No year is
    // below 1970, so the cast to unsigned never sees a negative value.
    const auto beklenen = static_cast<std::uint64_t>(timegm(&tm));
    const auto okunan = zaman_damgasi_ayristir(metin);
    // A fatal assertion is needed here, because the next line dereferences the optional.
    ASSERT_TRUE(okunan.has_value()) << metin;
    ASSERT_EQ(*okunan, beklenen) << metin;
  }
}

TEST(GuvenliAdDogrula, Table) {
  struct Durum {
    // An owning string, since some rows are built from temporaries that a view would outlive. It
    // also keeps the embedded zero byte of one row, which is given an explicit length of 3.
    std::string ad;
    bool beklenen;
  };
  // A name has 1 to 100 printable ASCII bytes without the characters Windows reserves, has no
  // space at either end and no full stop at the end. Windows device names are matched without
  // regard to case, on the part before the first full stop and with trailing spaces dropped:
  // "LPT1.tar.gz" gives LPT1 and "aux .log" gives aux, so both are refused. "COM0" and "com10"
  // pass, as only the digits 1 to 9 make a device.
  const Durum durumlar[] = {
      {"options.txt", true},
      {"a", true},
      {".hidden", true},  // a leading full stop is the manifest rules' business
      {"a b", true},
      {"a~!@#$%^&()[]{};',=+`", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},  // ends with a full stop
      {" a", false},
      {"a ", false},
      {"a.", false},
      {"a\tb", false},
      {"a\x7f", false},
      {"\xc3\xa7", false},  // non-ASCII
      {std::string("a\0b", 3), false},
      {"a<b", false},
      {"a>b", false},
      {"a:b", false},
      {"a\"b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"con", false},
      {"CON", false},
      {"Con.txt", false},
      {"aux .log", false},
      {"LPT1.tar.gz", false},
      {"nul", false},
      {"prn.x", false},
      {"conin$", false},
      {"CONOUT$.log", false},
      {"com9", false},
      {"COM0", true},
      {"LPT0", true},
      {"CONSOLE", true},
      {"com10", true},
      {"acon", true},
      {"x.con", true},  // only the stem counts
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(guvenli_ad_dogrula(d.ad), d.beklenen);
  }
}

TEST(GuvenliYolDogrula, Table) {
  // Longest names joined by one "/": exactly at and one past the path limit.
  const std::string yol200 = std::string(100, 'a') + "/" + std::string(99, 'b');
  // Both names are within the 100-byte limit for a single name, so 100 + 1 + 100 = 201 can be
  // refused only for the length of the whole path.
  const std::string yol201 = std::string(100, 'a') + "/" + std::string(100, 'b');
  ASSERT_EQ(yol200.size(), 200u);
  ASSERT_EQ(yol201.size(), 201u);
  struct Durum {
    std::string yol;
    bool beklenen;
  };
  // The path is judged name by name between slashes. A leading, trailing or doubled slash leaves
  // an empty name and fails, and one reserved name in the middle, as in "a/con/b", refuses the
  // whole path.
  const Durum durumlar[] = {
      {"mods/sodium.jar", true},
      {"a", true},
      {"config/.hidden/x.json", true},
      {yol200, true},
      {yol201, false},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"./a", false},
      {"a/../b", false},
      {"a/.", false},
      {"a\\b", false},
      {"C:/a", false},
      {"c:a", false},
      {"a/\xc3\xa7", false},
      {"a/con/b", false},
      {"a/b ", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    EXPECT_EQ(guvenli_yol_dogrula(d.yol), d.beklenen);
  }
}

TEST(OzetMetniDogrula, Table) {
  const std::string tam(64, 'a');
  struct Durum {
    std::string metin;
    std::size_t uzunluk;
    bool beklenen;
  };
  // The expected length is the number of hex characters: 64 for SHA-256, 40 for SHA-1. Capital
  // letters are refused, so a digest has one spelling. A length of 0 accepts the empty text, so
  // the caller must pass the real length.
  const Durum durumlar[] = {
      {"0123456789abcdef" + std::string(48, '0'), 64, true},
      {tam, 64, true},
      {std::string(63, 'a') + "A", 64, false},
      {std::string(63, 'a'), 64, false},
      {std::string(65, 'a'), 64, false},
      {std::string(63, 'a') + "g", 64, false},
      {std::string(40, 'f'), 40, true},
      {"", 0, true},
      {"", 40, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(ozet_metni_dogrula(d.metin, d.uzunluk), d.beklenen);
  }
}

TEST(AlanAdiVeSunucuAdresi, Table) {
  const std::string etiket63(63, 'a');
  // 4 labels: 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 bytes.
  const std::string ad253 = etiket63 + "." + etiket63 + "." + etiket63 + "." + std::string(61, 'b');
  // The last label has 62 bytes, still below the label limit of 63, so only the total of 254 can
  // cause the refusal.
  const std::string ad254 = etiket63 + "." + etiket63 + "." + etiket63 + "." + std::string(62, 'b');
  ASSERT_EQ(ad253.size(), 253u);
  struct Durum {
    std::string metin;
    bool alan_adi;
    bool sunucu;
  };
  const Durum durumlar[] = {
      {"a.b", true, true},
      {"oyun.tarvosen.com", true, true},
      {"x-1.a2", true, true},
      {"1.a", true, true},
      {etiket63 + ".com", true, true},
      {std::string(64, 'a') + ".com", false, false},
      {ad253, true, true},
      {ad254, false, false},
      {"localhost", false, false},
      {"1.2.3.4", false, false},
      {"a.b1", true, true},
      {"a.12", false, false},
      {"-a.com", false, false},
      {"a-.com", false, false},
      {"A.com", false, false},
      {"a.Com", false, false},
      {"a..com", false, false},
      {".a.com", false, false},
      {"a.com.", false, false},
      {"a_b.com", false, false},
      {"", false, false},
      {"a.b:25565", false, true},
      {"a.b:1", false, true},
      {"a.b:65535", false, true},
      {"a.b:", false, false},
      {"a.b:0", false, false},
      {"a.b:025565", false, false},
      {"a.b:65536", false, false},
      {"a.b:99999", false, false},
      {"a.b:123456", false, false},
      {"a.b:1:2", false, false},
      {"a.b:+1", false, false},
      {":25565", false, false},
      {"1.2.3.4:25565", false, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(alan_adi_dogrula(d.metin), d.alan_adi);
    EXPECT_EQ(sunucu_adresi_dogrula(d.metin), d.sunucu);
  }
}

TEST(ModKimligi, TableAndList) {
  struct Durum {
    std::string kimlik;
    bool beklenen;
  };
  // An id has 2 to 64 characters and starts with a lower-case letter; digits, "_" and "-" may only
  // follow. "a" is refused for its length alone, which the list check below relies on.
  const Durum durumlar[] = {
      {"a", false},
      {"a-", true},
      {"sodium", true},
      {"fabric_api-2", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"1abc", false},
      {"_abc", false},
      {"Sodium", false},
      {"soDium", false},
      {"so.dium", false},
      {"", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.kimlik);
    EXPECT_EQ(mod_kimligi_dogrula(d.kimlik), d.beklenen);
  }
  EXPECT_TRUE(mod_kimlikleri_dogrula({}));
  EXPECT_TRUE(mod_kimlikleri_dogrula(std::vector<std::string>{"sodium", "iris"}));
  EXPECT_FALSE(mod_kimlikleri_dogrula(std::vector<std::string>{"sodium", "a"}));
}

TEST(AdAlaniTuru, Table) {
  struct Durum {
    std::string girdi;
    bool beklenen;
  };
  // The part before the colon has 1 to 32 characters and the part after it 1 to 64. A slash is
  // accepted only in the second part.
  const Durum durumlar[] = {
      {"minecraft:item_frame", true},
      {"create:contraption/x.y-z", true},
      {"a:b", true},
      {"a:b:c", false},  // ":" is not allowed after the first one
      {std::string(32, 'a') + ":b", true},
      {std::string(33, 'a') + ":b", false},
      {"a:" + std::string(64, 'b'), true},
      {"a:" + std::string(65, 'b'), false},
      {"ab", false},
      {":b", false},
      {"a:", false},
      {"a/b:c", false},
      {"Minecraft:x", false},
      {"a:B", false},
      {"a :b", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.girdi);
    // The rule takes a list, so each row is wrapped as a list of one and its result is that of the
    // single entry.
    EXPECT_EQ(ad_alani_turu_dogrula(std::vector<std::string>{d.girdi}), d.beklenen);
  }
  EXPECT_TRUE(ad_alani_turu_dogrula({}));
  EXPECT_FALSE(ad_alani_turu_dogrula(std::vector<std::string>{"a:b", "c"}));
}

TEST(YasakliAd, Table) {
  struct Durum {
    std::string ad;
    bool beklenen;
  };
  // An entry has 1 to 16 lower-case letters, digits or underscores.
  const Durum durumlar[] = {
      {"admin", true},
      {"a_1", true},
      {std::string(16, 'x'), true},
      {std::string(17, 'x'), false},
      {"", false},
      {"Admin", false},
      {"ad-min", false},
      {"ad min", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(yasakli_ad_dogrula(std::vector<std::string>{d.ad}), d.beklenen);
  }
  EXPECT_TRUE(yasakli_ad_dogrula({}));
  EXPECT_FALSE(yasakli_ad_dogrula(std::vector<std::string>{"admin", "Root"}));
}

TEST(YasakBayrak, Table) {
  struct Durum {
    std::string_view arguman;
    bool yasak;
  };
  // True means forbidden here, the reverse of the validators above. The match is a prefix match
  // that ignores case and starts at the first byte: "-javaagent" matches even without a value,
  // while "-XX:OnErro" is one letter short of a listed prefix.
  const Durum durumlar[] = {
      {"-javaagent:x.jar", true},
      {"-AgentLib:jdwp", true},
      {"-agentpath:/x.so", true},
      {"-Xbootclasspath/a:x.jar", true},
      {"-XX:OnError=sh", true},
      {"-XX:OnOutOfMemoryError=kill", true},
      {"-Xrunhprof", true},
      {"-XX:VMOptionsFile=x", true},
      {"-XX:Flags=.hotspotrc", true},
      {"-javaagent", true},
      {"-XX:OnErro", false},
      {"-XX:+UseG1GC", false},
      {"-Xmx4G", false},
      {"javaagent:x", false},
      {" -javaagent:x", false},
      {"", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    EXPECT_EQ(yasak_bayrak_mi(d.arguman), d.yasak);
  }
}

}  // namespace
}  // namespace dogrula
