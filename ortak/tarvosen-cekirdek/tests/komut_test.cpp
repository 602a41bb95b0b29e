#include "tarvosen/cekirdek/komut.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Offline UUID

TEST(CevrimdisiUuid, KnownNamesGiveTheGamesIdentity) {
  // Values the game's own runtime gives for these names.
  EXPECT_EQ(komut::cevrimdisi_uuid("Notch"), "b50ad385-829d-3141-a216-7e7d7539ba7f");
  EXPECT_EQ(komut::cevrimdisi_uuid("Ali"), "ebfa60e3-44c1-3237-900b-774750ed9ef4");
  EXPECT_EQ(komut::cevrimdisi_uuid("ali"), "aee4cde0-a1fb-3ab1-8111-9edff5586444");
}

TEST(CevrimdisiUuid, HasVersionThreeAndTheRfcVariant) {
  for (const std::string ad : {"Ali", "ali", "x", "", "Oyuncu_16_bayt__", "Çağrı"}) {
    SCOPED_TRACE(ad);
    const std::string uuid = komut::cevrimdisi_uuid(ad);
    ASSERT_EQ(uuid.size(), 36u);
    for (const std::size_t tire : {8u, 13u, 18u, 23u}) {
      EXPECT_EQ(uuid[tire], '-');
    }
    EXPECT_EQ(uuid[14], '3');
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos);
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
  }
}

// The JDK on the machine, if any: JAVA_HOME first, then the search path.
std::optional<fs::path> jdk_bin_klasoru() {
  std::vector<fs::path> adaylar;
  if (const char* ev = std::getenv("JAVA_HOME"); ev != nullptr && *ev != '\0') {
    adaylar.push_back(fs::path(ev) / "bin");
  }
  if (const char* yol = std::getenv("PATH"); yol != nullptr) {
    std::stringstream akis(yol);
    std::string parca;
    while (std::getline(akis, parca, ':')) {
      if (!parca.empty()) {
        adaylar.emplace_back(parca);
      }
    }
  }
  for (const auto& klasor : adaylar) {
    std::error_code ec;
    if (fs::is_regular_file(klasor / "javac", ec) && fs::is_regular_file(klasor / "java", ec)) {
      return klasor;
    }
  }
  return std::nullopt;
}

std::string kabuk_tirnagi(const fs::path& yol) {
  std::string metin = "'";
  for (const char c : yol.string()) {
    if (c == '\'') {
      metin += "'\\''";
    } else {
      metin.push_back(c);
    }
  }
  return metin + "'";
}

TEST(CevrimdisiUuid, EqualsJavasNameBasedUuid) {
  const auto jdk = jdk_bin_klasoru();
  if (!jdk) {
    GTEST_SKIP() << "no JDK (javac and java) found in JAVA_HOME or PATH; install "
                    "default-jdk-headless to compare offline UUIDs with Java";
  }
  const std::vector<std::string> adlar = {
      "Ali",     "ali",       "ALI",      "Notch",  "Oyuncu_123", "Çağrı",
      "ŞEYMA",   "ığdır",     "İstanbul", "Gökçe",  "öÖüÜçÇ",     "ğĞışİŞ",
      "a b",     "x",         "",         "😀emoji", "_",          "1234567890123456",
      "Ünal_Öz", "tab\there",
  };
  const fs::path klasor = fs::path(TARVOSEN_DERLEME_KLASORU) / "komut_uuid_java";
  fs::remove_all(klasor);
  fs::create_directories(klasor);
  {
    std::ofstream kaynak(klasor / "Uuid.java");
    kaynak
        << "import java.nio.charset.StandardCharsets;\n"
           "import java.nio.file.Files;\n"
           "import java.nio.file.Paths;\n"
           "import java.util.UUID;\n"
           "public class Uuid {\n"
           "  public static void main(String[] a) throws Exception {\n"
           "    for (String ad : Files.readAllLines(Paths.get(a[0]), StandardCharsets.UTF_8)) {\n"
           "      byte[] b = (\"OfflinePlayer:\" + ad).getBytes(StandardCharsets.UTF_8);\n"
           "      System.out.println(UUID.nameUUIDFromBytes(b));\n"
           "    }\n"
           "  }\n"
           "}\n";
    std::ofstream liste(klasor / "adlar.txt", std::ios::binary);
    for (const auto& ad : adlar) {
      liste << ad << '\n';
    }
  }
  const std::string komut = kabuk_tirnagi(*jdk / "javac") + " -encoding UTF-8 -d " +
                            kabuk_tirnagi(klasor) + " " + kabuk_tirnagi(klasor / "Uuid.java") +
                            " && " + kabuk_tirnagi(*jdk / "java") + " -cp " +
                            kabuk_tirnagi(klasor) + " Uuid " + kabuk_tirnagi(klasor / "adlar.txt") +
                            " > " + kabuk_tirnagi(klasor / "cikti.txt");
  ASSERT_EQ(std::system(komut.c_str()), 0) << komut;
  std::ifstream cikti(klasor / "cikti.txt");
  std::vector<std::string> java_uuidleri;
  for (std::string satir; std::getline(cikti, satir);) {
    java_uuidleri.push_back(satir);
  }
  ASSERT_EQ(java_uuidleri.size(), adlar.size());
  for (std::size_t i = 0; i < adlar.size(); ++i) {
    SCOPED_TRACE(adlar[i]);
    EXPECT_EQ(komut::cevrimdisi_uuid(adlar[i]), java_uuidleri[i]);
  }
  EXPECT_NE(java_uuidleri[0], java_uuidleri[1]);  // the case of the name counts
  fs::remove_all(klasor);
}

// ---------------------------------------------------------------------------
// Windows quoting

// The C runtime's reading of the arguments after the program name (the rules
// CommandLineToArgvW and msvcrt since 2008 share).
std::vector<std::string> windows_ayristir(std::string_view satir) {
  std::vector<std::string> argumanlar;
  std::size_t i = 0;
  const std::size_t n = satir.size();
  while (true) {
    while (i < n && (satir[i] == ' ' || satir[i] == '\t')) {
      ++i;
    }
    if (i == n) {
      break;
    }
    std::string arguman;
    bool tirnakta = false;
    while (i < n) {
      const char c = satir[i];
      if (!tirnakta && (c == ' ' || c == '\t')) {
        break;
      }
      if (c == '\\') {
        std::size_t k = 0;
        while (i + k < n && satir[i + k] == '\\') {
          ++k;
        }
        if (i + k < n && satir[i + k] == '"') {
          arguman.append(k / 2, '\\');
          i += k;
          if (k % 2 == 1) {
            arguman.push_back('"');
            ++i;
          }
        } else {
          arguman.append(k, '\\');
          i += k;
        }
        continue;
      }
      if (c == '"') {
        if (tirnakta && i + 1 < n && satir[i + 1] == '"') {
          arguman.push_back('"');
          i += 2;
        } else {
          tirnakta = !tirnakta;
          ++i;
        }
        continue;
      }
      arguman.push_back(c);
      ++i;
    }
    argumanlar.push_back(std::move(arguman));
  }
  return argumanlar;
}

TEST(ArgumanTirnakla, ExactFormsOfTheAwkwardCases) {
  struct Durum {
    std::string_view arguman;
    std::string_view tirnakli;
  };
  const Durum durumlar[] = {
      {"", R"("")"},
      {"a", R"("a")"},
      {"a b", R"("a b")"},
      {R"(a\)", R"("a\\")"},
      {R"(a\\)", R"("a\\\\")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\b)", R"("a\b")"},
      {R"(\\srv\pay\)", R"("\\srv\pay\\")"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    EXPECT_EQ(komut::arguman_tirnakla(d.arguman), d.tirnakli);
  }
}

TEST(ArgumanTirnakla, QuotedListParsesBackToTheSameList) {
  const std::vector<std::string> argumanlar = {
      "",
      " ",
      "  ",
      "a b",
      "a\tb",
      "sondaki ",
      R"(\)",
      R"(\\)",
      R"(a\)",
      R"(a\\\)",
      R"(C:\Program Files\Tarvosen\)",
      R"(")",
      R"("")",
      R"(a"b)",
      R"("a b")",
      R"(\")",
      R"(a\"b)",
      R"(a\\"b)",
      R"(a\\\"b)",
      R"(\\"\\)",
      R"(\\sunucu\pay\dosya.jar)",
      R"(natives\00ff00ff00ff00ff)",
      R"(-Dx="y z")",
      "-cp",
      "libraries\\a.jar;libraries\\b c.jar",
      "ç ğ ı",
      "--quickPlayMultiplayer",
  };
  // One by one, and all on one line.
  std::string satir;
  for (const auto& a : argumanlar) {
    SCOPED_TRACE(a);
    const std::string t = komut::arguman_tirnakla(a);
    EXPECT_EQ(windows_ayristir(t), std::vector<std::string>{a});
    if (!satir.empty()) {
      satir.push_back(' ');
    }
    satir += t;
  }
  EXPECT_EQ(windows_ayristir(satir), argumanlar);
}

TEST(ArgumanTirnakla, ReferenceParserFollowsTheRuntimesRules) {
  // Guards the parser itself, so a quoting fault cannot hide behind a parser fault.
  struct Durum {
    std::string_view satir;
    std::vector<std::string> beklenen;
  };
  const Durum durumlar[] = {
      {R"("abc" d e)", {"abc", "d", "e"}},      {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
      {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}}, {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
      {R"("a""b" c)", {R"(a"b)", "c"}},         {R"("" x)", {"", "x"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.satir);
    EXPECT_EQ(windows_ayristir(d.satir), d.beklenen);
  }
}

// ---------------------------------------------------------------------------
// Argument policy

// The message a refused argument gives, or nothing when it passes.
std::optional<std::string> ileti_ya_da_gecer(const std::expected<void, CekirdekHatasi>& sonuc) {
  if (sonuc) {
    return std::nullopt;
  }
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::Manifest>());
  return sonuc.error().ileti();
}

struct PolitikaDurumu {
  std::string_view arguman;
  std::optional<std::string_view> ileti;  // none: passes
};

TEST(JvmArgumaniDenetle, ChecksInOrderWithTheirMessages) {
  const PolitikaDurumu durumlar[] = {
      // 1. empty passes here
      {"", std::nullopt},
      // 2. argument files, before anything else
      {"@argumanlar.txt", "manifest: `@dosya` argümanı kabul edilmez"},
      {"@-Djava.library.path=x", "manifest: `@dosya` argümanı kabul edilmez"},
      {"@-javaagent:x.jar", "manifest: `@dosya` argümanı kabul edilmez"},
      // 3. owned properties: the name alone or with '=', naming the property
      {"-Djava.library.path",
       "manifest: `-Djava.library.path` launcher'a aittir; manifest taşıyamaz"},
      {"-Djna.tmpdir=x", "manifest: `-Djna.tmpdir` launcher'a aittir; manifest taşıyamaz"},
      {"-Dorg.lwjgl.system.SharedLibraryExtractPath=/tmp",
       "manifest: `-Dorg.lwjgl.system.SharedLibraryExtractPath` launcher'a aittir; manifest "
       "taşıyamaz"},
      {"-Dio.netty.native.workdir=",
       "manifest: `-Dio.netty.native.workdir` launcher'a aittir; manifest taşıyamaz"},
      {"-Djava.io.tmpdir", "manifest: `-Djava.io.tmpdir` launcher'a aittir; manifest taşıyamaz"},
      {"-Djava.io.tmpdir=C:\\x=y",
       "manifest: `-Djava.io.tmpdir` launcher'a aittir; manifest taşıyamaz"},
      // Owned is tested before the Log4j rule.
      {"-Dlog4j.configurationFile=x.xml",
       "manifest: `-Dlog4j.configurationFile` launcher'a aittir; manifest taşıyamaz"},
      {"-Dfabric.modsFolder=mods",
       "manifest: `-Dfabric.modsFolder` launcher'a aittir; manifest taşıyamaz"},
      // A longer name, or another case, is not owned.
      {"-Djava.io.tmpdirx=1", std::nullopt},
      {"-Djava.library.path2", std::nullopt},
      {"-DJava.io.tmpdir=x", std::nullopt},
      {"-Dfabric.modsFolderX", std::nullopt},
      // 4. forbidden flags, naming the whole argument
      {"-javaagent:x.jar", "manifest: yasak JVM bayrağı: `-javaagent:x.jar`"},
      {"-AgentLib:jdwp=transport=dt_socket",
       "manifest: yasak JVM bayrağı: `-AgentLib:jdwp=transport=dt_socket`"},
      {"-Xbootclasspath/a:x.jar", "manifest: yasak JVM bayrağı: `-Xbootclasspath/a:x.jar`"},
      {"-XX:OnOutOfMemoryError=calc", "manifest: yasak JVM bayrağı: `-XX:OnOutOfMemoryError=calc`"},
      {"-XX:Flags=.hotspotrc", "manifest: yasak JVM bayrağı: `-XX:Flags=.hotspotrc`"},
      {"-XX:OnErro", std::nullopt},
      {"-XX:+UseG1GC", std::nullopt},
      // 5. Log4j: the normalised property name, naming the whole argument
      {"-Dlog4j2.formatMsgNoLookups=true", std::nullopt},
      {"-Dlog4j2.formatMsgNoLookups=TRUE",
       "manifest: Log4j özelliği manifestte bulunamaz: `-Dlog4j2.formatMsgNoLookups=TRUE`"},
      {"-Dlog4j2.formatMsgNoLookups",
       "manifest: Log4j özelliği manifestte bulunamaz: `-Dlog4j2.formatMsgNoLookups`"},
      {"-Dlog4j.debug", "manifest: Log4j özelliği manifestte bulunamaz: `-Dlog4j.debug`"},
      {"-DLOG4J2.level=ALL", "manifest: Log4j özelliği manifestte bulunamaz: `-DLOG4J2.level=ALL`"},
      {"-D_L-o.g/4_j2.x=1", "manifest: Log4j özelliği manifestte bulunamaz: `-D_L-o.g/4_j2.x=1`"},
      {"-Dorg.apache.logging.log4j.simplelog.level=x",
       "manifest: Log4j özelliği manifestte bulunamaz: "
       "`-Dorg.apache.logging.log4j.simplelog.level=x`"},
      {"-DOrg.Apache-Logging/Log4j=1",
       "manifest: Log4j özelliği manifestte bulunamaz: `-DOrg.Apache-Logging/Log4j=1`"},
      // Only the name before '=' counts; a key that merely holds "log4j" later passes.
      {"-Dx=log4j", std::nullopt},
      {"-Dxlog4j.y=1", std::nullopt},
      {"-Dlog4=1", std::nullopt},
      {"-Dorg.apache.logging=1", std::nullopt},
      // Non-ASCII capitals do not fold.
      {"-DİLOG4J=1", std::nullopt},
      // 6. anything else
      {"-Xmx4G", std::nullopt},
      {"-cp", std::nullopt},
      {"${classpath}", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    const auto ileti = ileti_ya_da_gecer(komut::jvm_argumani_denetle(d.arguman));
    EXPECT_EQ(ileti, d.ileti ? std::optional<std::string>(*d.ileti) : std::nullopt);
  }
}

TEST(OyunArgumaniDenetle, RefusesArgumentFilesAndReservedArguments) {
  const PolitikaDurumu durumlar[] = {
      {"", std::nullopt},
      {"@x", "manifest: `@dosya` argümanı kabul edilmez"},
      {"@--gameDir", "manifest: `@dosya` argümanı kabul edilmez"},
      {"--gameDir", "manifest: `--gameDir` manifestte bulunamaz"},
      {"--quickPlayMultiplayer=a.b", "manifest: `--quickPlayMultiplayer` manifestte bulunamaz"},
      {"--quickPlaySingleplayer", "manifest: `--quickPlaySingleplayer` manifestte bulunamaz"},
      {"--quickPlayRealms", "manifest: `--quickPlayRealms` manifestte bulunamaz"},
      {"--quickPlayPath=x", "manifest: `--quickPlayPath` manifestte bulunamaz"},
      {"--port", "manifest: `--port` manifestte bulunamaz"},
      {"--server=a.b", "manifest: `--server` manifestte bulunamaz"},
      {"--servers", std::nullopt},
      {"--serverX=1", std::nullopt},
      {"--GameDir", std::nullopt},
      // Forbidden JVM flags are not the game's business.
      {"-javaagent:x.jar", std::nullopt},
      {"--width", std::nullopt},
      {"${ad}", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    const auto ileti = ileti_ya_da_gecer(komut::oyun_argumani_denetle(d.arguman));
    EXPECT_EQ(ileti, d.ileti ? std::optional<std::string>(*d.ileti) : std::nullopt);
  }
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(KomutYardimcilari, SeparatorsNormaliserAndLength) {
  EXPECT_EQ(komut::yol_ayiricisi_uygula('\\', "libraries/a/b.jar"), R"(libraries\a\b.jar)");
  EXPECT_EQ(komut::yol_ayiricisi_uygula('/', "libraries/a/b.jar"), "libraries/a/b.jar");
  EXPECT_EQ(komut::yol_ayiricisi_uygula('\\', "tek.jar"), "tek.jar");

  EXPECT_EQ(komut::secenek_adi_sadelestir("Log4J2.Format-Msg/No_Lookups"),
            "log4j2formatmsgnolookups");
  EXPECT_EQ(komut::secenek_adi_sadelestir("org.apache.logging.log4j.level"),
            "orgapachelogginglog4jlevel");
  // Only ASCII capitals fold; other bytes stay as they are.
  EXPECT_EQ(komut::secenek_adi_sadelestir("İ.LOG"), "İlog");

  const std::vector<std::string> liste = {"", "ab", "cde"};
  EXPECT_EQ(komut::komut_uzunlugu(liste), 3u + 5u + 6u);
  EXPECT_EQ(komut::komut_uzunlugu(std::vector<std::string>{}), 0u);
}

}  // namespace
