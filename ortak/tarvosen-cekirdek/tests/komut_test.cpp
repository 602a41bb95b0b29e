/*
 * Checks the code that turns a launch request into a Java command: offline UUIDs, Windows quoting,
 * the argument policy and the finished argument list. UUIDs are held against fixed values, against
 * OpenSSL's MD5 and, where a JDK is found, against Java itself. Quoting is checked by reading the
 * quoted text back with a small parser, which has its own table of known answers. Builder cases
 * start from a valid request that owns its values, change some part of it and compare the
 * resulting list or the exact error text, so rewording a message in the module means changing it
 * here too. One case alters OpenSSL's process-wide settings and has to set them again before later
 * cases use MD5.
 */
#include "tarvosen/cekirdek/komut.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "destek/gecici_klasor.hpp"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Offline UUID

TEST(CevrimdisiUuid, KnownNamesGiveTheGamesIdentity) {
  // Values the game's own runtime gives for these names.
  EXPECT_EQ(komut::cevrimdisi_uuid("Notch"), "b50ad385-829d-3141-a216-7e7d7539ba7f");
  EXPECT_EQ(komut::cevrimdisi_uuid("Ali"), "ebfa60e3-44c1-3237-900b-774750ed9ef4");
  // Same letters as above in another case, yet an unrelated UUID: the name must reach the digest
  // without any case folding.
  EXPECT_EQ(komut::cevrimdisi_uuid("ali"), "aee4cde0-a1fb-3ab1-8111-9edff5586444");
}

TEST(CevrimdisiUuid, HasVersionThreeAndTheRfcVariant) {
  for (const std::string ad : {"Ali", "ali", "x", "", "Oyuncu_16_bayt__", "Çağrı"}) {
    SCOPED_TRACE(ad);
    const std::string uuid = komut::cevrimdisi_uuid(ad);
    // A wrong length has to stop the test here, because the checks below index up to position 23.
    ASSERT_EQ(uuid.size(), 36u);
    for (const std::size_t tire : {8u, 13u, 18u, 23u}) {
      EXPECT_EQ(uuid[tire], '-');
    }
    // Position 14 is the high digit of byte 6, which holds the UUID version.
    EXPECT_EQ(uuid[14], '3');
    // Position 19 is the high digit of byte 8. Its top two bits must be 10, which leaves 1000 to
    // 1011, the digits 8, 9, a and b.
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos);
    // Capital hex digits fail here as well, so the text form is pinned to lower case.
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
  }
}

// The UUID from the crypto library's MD5, as a reference for the module's own digest.
std::string kutuphane_uuid(std::string_view ad) {
  const std::string ileti = "OfflinePlayer:" + std::string(ad);
  // Sized for the largest digest OpenSSL can write; MD5 fills the first 16 bytes and the rest
  // stays zero.
  std::array<unsigned char, EVP_MAX_MD_SIZE> ozet{};
  unsigned int boy = 0;
  // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
  // function that returns a string. After a failure the function still goes on and formats
  // whatever the buffer holds.
  EXPECT_EQ(EVP_Digest(ileti.data(), ileti.size(), ozet.data(), &boy, EVP_md5(), nullptr), 1);
  // Keeps the low four bits and forces the high digit to 3, for example 0xA7 becomes 0x37.
  ozet[6] = static_cast<unsigned char>((ozet[6] & 0x0F) | 0x30);
  // Keeps the low six bits and sets the top two to 10, for example 0x12 becomes 0x92 and 0xFF
  // becomes 0xBF.
  ozet[8] = static_cast<unsigned char>((ozet[8] & 0x3F) | 0x80);
  std::string metin;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens go in before bytes 4, 6, 8 and 10, which gives the groups of 8, 4, 4, 4 and 12
    // digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      metin.push_back('-');
    }
    // The zero padding matters: byte 0x0A must give "0a", or the text would come out shorter than
    // 36 characters.
    metin += fmt::format("{:02x}", ozet[i]);
  }
  return metin;
}

TEST(CevrimdisiUuid, AgreesWithTheLibrarysMd5OnEitherSideOfEveryBlockEdge) {
  // With the 14-byte prefix, names of 0 to 150 bytes cross every padding edge of one
  // and two 64-byte blocks (messages of 55, 56, 63, 64, 119 and 120 bytes).
  for (std::size_t n = 0; n <= 150; ++n) {
    std::string ad;
    for (std::size_t i = 0; i < n; ++i) {
      // Gives printable ASCII from 0x20 to 0x7E that varies with both the position and the length.
      // For n = 3 the bytes are 0x23, 0x2A and 0x31, the text "#*1".
      ad.push_back(static_cast<char>(0x20 + (i * 7 + n) % 0x5F));
    }
    SCOPED_TRACE(n);
    EXPECT_EQ(komut::cevrimdisi_uuid(ad), kutuphane_uuid(ad));
  }
  // Two bytes that are not valid UTF-8 and are negative where char is signed. The name must be
  // hashed as raw bytes, without validation or sign extension.
  EXPECT_EQ(komut::cevrimdisi_uuid("\xff\x80"), kutuphane_uuid("\xff\x80"));
}

TEST(CevrimdisiUuid, DoesNotDependOnTheCryptoLibraryOfferingMd5) {
  // A crypto library set up for FIPS use (here: asked for FIPS algorithms only, with
  // no FIPS provider installed) has no MD5; the player's identity must not change.
  ASSERT_EQ(EVP_set_default_properties(nullptr, "fips=yes"), 1);
  // Computed while the restriction is in force; moving this call below the next line would make
  // the test prove nothing.
  const std::string uuid = komut::cevrimdisi_uuid("Ali");
  // The null context is the default one, shared by the whole process. Were the restriction left
  // on, kutuphane_uuid() could no longer get MD5 in any case that runs later.
  ASSERT_EQ(EVP_set_default_properties(nullptr, ""), 1);
  EXPECT_EQ(uuid, "ebfa60e3-44c1-3237-900b-774750ed9ef4");
}

// The JDK on the machine, if any: JAVA_HOME first, then the search path.
std::optional<fs::path> jdk_bin_klasoru() {
  std::vector<fs::path> adaylar;
  // An empty JAVA_HOME counts as unset; otherwise it would add the relative folder "bin" to the
  // candidates.
  if (const char* ev = std::getenv("JAVA_HOME"); ev != nullptr && *ev != '\0') {
    adaylar.push_back(fs::path(ev) / "bin");
  }
  if (const char* yol = std::getenv("PATH"); yol != nullptr) {
    std::stringstream akis(yol);
    std::string parca;
    // Splits at ':', the separator of Unix search paths.
    while (std::getline(akis, parca, ':')) {
      // Empty entries, which a shell reads as the current folder, are left out.
      if (!parca.empty()) {
        adaylar.emplace_back(parca);
      }
    }
  }
  for (const auto& klasor : adaylar) {
    // With an error code the checks do not throw, so a missing or unreadable folder simply does
    // not match and the search goes on.
    std::error_code ec;
    // Both tools must sit in the same folder, so one that holds just a Java runtime is passed over
    // and compiler and runtime come from one place.
    if (fs::is_regular_file(klasor / "javac", ec) && fs::is_regular_file(klasor / "java", ec)) {
      return klasor;
    }
  }
  return std::nullopt;
}

// Quotes a path for a POSIX shell. Inside single quotes nothing is special except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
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
    // The skip returns from the test, so the optional is known to hold a folder wherever it is
    // dereferenced below.
    GTEST_SKIP() << "no JDK (javac and java) found in JAVA_HOME or PATH; install "
                    "default-jdk-headless to compare offline UUIDs with Java";
  }
  // The names travel to Java through a file with one name per line, so none may contain a line
  // break. The empty name becomes an empty line and still gets its own UUID. The first two entries
  // must stay a pair that differs in case alone, because the last check of this test compares
  // them.
  const std::vector<std::string> adlar = {
      "Ali",     "ali",       "ALI",      "Notch",  "Oyuncu_123", "Çağrı",
      "ŞEYMA",   "ığdır",     "İstanbul", "Gökçe",  "öÖüÜçÇ",     "ğĞışİŞ",
      "a b",     "x",         "",         "😀emoji", "_",          "1234567890123456",
      "Ünal_Öz", "tab\there",
  };
  // A folder of this run's own: two runs of one build at once must not share one.
  const destek::GeciciKlasor gecici;
  const fs::path& klasor = gecici.yol();
  {
    // The enclosing block closes both streams at its end. Their contents are thus flushed to disk
    // before the compiler and the Java program read them.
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
    // Binary mode writes the bytes and the '\n' unchanged, as the Java side splits the file into
    // lines and decodes it as UTF-8.
    std::ofstream liste(klasor / "adlar.txt", std::ios::binary);
    for (const auto& ad : adlar) {
      liste << ad << '\n';
    }
  }
  // Compiles, then runs the class if compiling succeeded. Every path is quoted because the
  // temporary folder or the JDK may have blanks in its name. The redirection belongs to the second
  // command, so the output file holds the UUIDs and no compiler messages.
  const std::string komut = kabuk_tirnagi(*jdk / "javac") + " -encoding UTF-8 -d " +
                            kabuk_tirnagi(klasor) + " " + kabuk_tirnagi(klasor / "Uuid.java") +
                            " && " + kabuk_tirnagi(*jdk / "java") + " -cp " +
                            kabuk_tirnagi(klasor) + " Uuid " + kabuk_tirnagi(klasor / "adlar.txt") +
                            " > " + kabuk_tirnagi(klasor / "cikti.txt");
  // The && makes the status cover both steps: a failed compilation or a failed run gives a
  // non-zero value.
  ASSERT_EQ(std::system(komut.c_str()), 0) << komut;
  std::ifstream cikti(klasor / "cikti.txt");
  std::vector<std::string> java_uuidleri;
  for (std::string satir; std::getline(cikti, satir);) {
    java_uuidleri.push_back(satir);
  }
  // The lists are paired by index below, so a missing or extra line has to stop the test first.
  ASSERT_EQ(java_uuidleri.size(), adlar.size());
  for (std::size_t i = 0; i < adlar.size(); ++i) {
    SCOPED_TRACE(adlar[i]);
    EXPECT_EQ(komut::cevrimdisi_uuid(adlar[i]), java_uuidleri[i]);
  }
  EXPECT_NE(java_uuidleri[0], java_uuidleri[1]);  // the case of the name counts
}

// ---------------------------------------------------------------------------
// Windows quoting

// The C runtime's reading of the arguments after the program name (the rules
// CommandLineToArgvW and msvcrt since 2008 share).
std::vector<std::string> windows_ayristir(std::string_view satir) {
  // Each turn of the outer loop reads one argument, and the inner loop ends it at a blank outside
  // quotes or at the end of the line. Quotes and backslashes are resolved on the way, so what is
  // collected is the text the program would receive.
  std::vector<std::string> argumanlar;
  std::size_t i = 0;
  const std::size_t n = satir.size();
  while (true) {
    while (i < n && (satir[i] == ' ' || satir[i] == '\t')) {
      ++i;
    }
    // Looked at after the blanks are skipped, so trailing blanks do not yield an extra empty
    // argument.
    if (i == n) {
      break;
    }
    std::string arguman;
    // The quote state starts afresh with each argument; a quote left open runs to the end of the
    // line.
    bool tirnakta = false;
    while (i < n) {
      const char c = satir[i];
      if (!tirnakta && (c == ' ' || c == '\t')) {
        break;
      }
      if (c == '\\') {
        // Counts the whole run of backslashes first, since their meaning depends on whether a
        // quote follows the last one.
        std::size_t k = 0;
        while (i + k < n && satir[i + k] == '\\') {
          ++k;
        }
        if (i + k < n && satir[i + k] == '"') {
          // Before a quote, each pair of backslashes stands for one. With k = 4 two are kept and
          // the quote is left for the next turn, where it opens or closes a quoted part.
          arguman.append(k / 2, '\\');
          i += k;
          // An odd one left over escapes the quote: with k = 3 the argument gains one backslash
          // and a literal quote, and the quote state does not change.
          if (k % 2 == 1) {
            arguman.push_back('"');
            ++i;
          }
        } else {
          // Backslashes not followed by a quote are plain text, even in pairs, so \\srv keeps
          // both. A run at the very end of the line lands here too.
          arguman.append(k, '\\');
          i += k;
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, a doubled quote stands for one literal quote and the quoted part goes on:
        // "a""b" reads as a"b.
        if (tirnakta && i + 1 < n && satir[i + 1] == '"') {
          arguman.push_back('"');
          i += 2;
        } else {
          // Any other quote switches the state and is dropped without ending the argument, so d"e
          // f"g reads as the single argument de fg.
          tirnakta = !tirnakta;
          ++i;
        }
        continue;
      }
      arguman.push_back(c);
      ++i;
    }
    // Added even when nothing was collected; this is how a bare pair of quotes becomes an empty
    // argument.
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
      {"a", "a"},
      {R"(a\)", R"(a\)"},  // no quotes, so the backslash stays single
      {R"(a\b)", R"(a\b)"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"a\vb", "\"a\vb\""},
      {"a\nb", "\"a\nb\""},
      {"*.jar", R"("*.jar")"},
      {"a?", R"("a?")"},
      {R"(a b\)", R"("a b\\")"},
      {R"(a b\\)", R"("a b\\\\")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(\\srv\pay dir\)", R"("\\srv\pay dir\\")"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    EXPECT_EQ(komut::arguman_tirnakla(d.arguman), d.tirnakli);
  }
}

TEST(ArgumanTirnakla, QuotedListParsesBackToTheSameList) {
  // Mixes empty and blank arguments, backslash runs of different lengths at the end and before
  // quotes, and texts that already look quoted, because these are where doubling too much or too
  // little changes the result.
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
    // Comparing with a list of one also catches an argument that falls apart into several or
    // vanishes, as an unquoted empty one would.
    EXPECT_EQ(windows_ayristir(t), std::vector<std::string>{a});
    // The separator depends on the line being non-empty. That works even though the first argument
    // is empty, because its quoted form is two quote characters long.
    if (!satir.empty()) {
      satir.push_back(' ');
    }
    satir += t;
  }
  // The joined line finds what the single checks miss. An argument without its closing quote still
  // reads correctly at the end of a line, but here it would swallow the arguments after it.
  EXPECT_EQ(windows_ayristir(satir), argumanlar);
}

TEST(ArgumanTirnakla, ReferenceParserFollowsTheRuntimesRules) {
  // Guards the parser itself, so a quoting fault cannot hide behind a parser fault.
  struct Durum {
    std::string_view satir;
    std::vector<std::string> beklenen;
  };
  // The rows cover backslashes before ordinary text, an odd run before a quote (three give one
  // backslash and a literal quote), an even run (four give two and open a quoted part), a doubled
  // quote, and an empty argument followed by another.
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
  // A refusal of another kind is reported here, even if its text happens to match. The message is
  // still returned, so the caller compares it too.
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::Manifest>());
  return sonuc.error().ileti();
}

// One row for either policy table. Both texts are views of string literals, so they stay valid for
// as long as the table is used.
struct PolitikaDurumu {
  std::string_view arguman;
  std::optional<std::string_view> ileti;  // none: passes
};

TEST(JvmArgumaniDenetle, ChecksInOrderWithTheirMessages) {
  // Arguments go in as they stand, without substitution, which is why ${classpath} passes. For the
  // Log4j rows the name is reduced before it is compared: _L-o.g/4_j2.x loses its separators and
  // capitals and becomes log4j2x, which starts with log4j. The name org.apache.logging becomes
  // orgapachelogging, which falls short of the refused orgapachelogginglog4j. The one value let
  // through for formatMsgNoLookups is exactly "true", in lower case.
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
    // Turns the expected view into an owned string, so both sides have the same type and a passing
    // argument compares as empty against empty.
    EXPECT_EQ(ileti, d.ileti ? std::optional<std::string>(*d.ileti) : std::nullopt);
  }
}

TEST(OyunArgumaniDenetle, RefusesArgumentFilesAndReservedArguments) {
  // A reserved name is refused alone or with '=' after it, and the message leaves the value out. A
  // longer name such as --servers or another case such as --GameDir is a different argument and
  // passes.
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
// The builder

constexpr std::string_view kAnaSinif = "net.fabricmc.loader.impl.launch.knot.KnotClient";
// Sixteen lower-case hex digits, the form the request check demands; the rows on natives names
// below show what is refused.
constexpr std::string_view kNatives = "0123456789abcdef";

// Makes one manifest entry. Leaving the platform out makes the entry count on both platforms, as
// libraries/ortak/a.jar does in the Linux and the Windows command.
dogrula::Dosya dosya(std::string yol, dogrula::DosyaTuru tur, bool classpath,
                     std::optional<std::string> platform = std::nullopt) {
  dogrula::Dosya d;
  d.yol = std::move(yol);
  d.tur = tur;
  d.classpath = classpath;
  d.platform = std::move(platform);
  return d;
}

// A manifest that passes all checks on both platforms and from which the builder cases start.
// Several expectations below rely on its details, such as the number of JVM arguments and the
// order of the files, so a change here shifts them.
dogrula::Manifest ornek_manifest() {
  using dogrula::DosyaTuru;
  dogrula::Manifest m;
  m.anaSinif = std::string(kAnaSinif);
  // Six arguments, so the class path lands at index 5 of the finished command and the properties
  // the builder adds begin at index 6.
  m.jvmArgs = {
      "-Xmx${yigin}M", "-Xms${yari}M", "-XX:G1HeapRegionSize=${g1}M", "-Dtarvosen.surum=${surum}",
      "-cp",           "${classpath}"};
  // The final "0" doubles as a marker: when no quick-play arguments are added, it must still be
  // the last argument of the command.
  m.oyunArgs = {"--username", "${ad}", "--uuid", "${uuid}", "--accessToken", "0"};
  m.java["linux-x64"].kok = "java-21-linux";
  m.java["linux-x64"].exe = "bin/java";
  m.java["windows-x64"].kok = "java-21-windows";
  m.java["windows-x64"].exe = "bin/javaw.exe";
  // The order counts. The class path keeps it, and the first log configuration that fits the
  // platform wins: windows.xml on Windows, client.xml on Linux, while ikinci.xml is passed over on
  // both.
  m.dosyalar = {
      dosya("libraries/ortak/a.jar", DosyaTuru::Kitaplik, true),
      dosya("libraries/lwjgl/lwjgl-natives-windows.jar", DosyaTuru::Kitaplik, true, "windows-x64"),
      dosya("libraries/lwjgl/lwjgl-natives-linux.jar", DosyaTuru::Kitaplik, true, "linux-x64"),
      dosya("config/kaynak.txt", DosyaTuru::Oyun, false),
      dosya("log_configs/windows.xml", DosyaTuru::Gunluk, false, "windows-x64"),
      dosya("log_configs/client.xml", DosyaTuru::Gunluk, false),
      dosya("log_configs/ikinci.xml", DosyaTuru::Gunluk, false),
      dosya("versions/1.21.1/1.21.1.jar", DosyaTuru::Oyun, true),
  };
  // Heap bounds in MB, chosen around the 4096 that the sample request asks for. The lower one is
  // capped at 1536 when the request is checked, as the heap rows show.
  m.bellek.enAz = 2048;
  m.bellek.enCok = 8192;
  m.server.ad = "Tarvosen";
  m.server.adres = "oyna.tarvosen.test";
  m.server.port = 25565;
  // With user mods allowed, and modsuz off in the sample request, the command carries no
  // -Dfabric.modsFolder argument.
  m.politika.kullaniciModlari = true;
  return m;
}

// A launch request with owned values, so that a case can change any part of it.
struct Hazirlik {
  // The defaults together form a valid request, so a refusal in a test comes from what that test
  // changed.
  dogrula::Manifest manifest = ornek_manifest();
  std::string platform = "linux-x64";
  std::string ad = "Oyuncu_1";
  std::string surum = "1.0.4";
  std::string natives_adi = std::string(kNatives);
  // This is 2027-01-15T08:00:00Z in seconds since 1970, the moment the opening-time rows are built
  // around.
  std::int64_t simdi = 1'800'000'000;
  std::uint32_t yigin_mb = 4096;
  std::uint32_t g1_mb = 16;
  bool modsuz = false;
  bool dogrudan_baglan = false;

  // Put together anew on each call, so changes made to the fields beforehand are always taken in.
  [[nodiscard]] komut::BaslatmaIstegi istek() const {
    return komut::BaslatmaIstegi{
        .platform = platform,
        .ad = ad,
        .surum = surum,
        .natives_adi = natives_adi,
        .simdi = simdi,
        .manifest = manifest,
        .yigin_mb = yigin_mb,
        .g1_mb = g1_mb,
        .modsuz = modsuz,
        .dogrudan_baglan = dogrudan_baglan,
    };
  }
  // Runs the builder on the fields as they are now. A refusal comes back as the error side of the
  // result, so callers must test the result before reading either side.
  [[nodiscard]] std::expected<komut::OyunKomutu, CekirdekHatasi> olustur() const {
    return komut::oyun_komutu_olustur(istek());
  }
};

TEST(OyunKomutuOlustur, LinuxCommandInFullOrder) {
  const Hazirlik h;
  const auto komut = h.olustur();
  // The message after << is evaluated just when the assertion fails, so error() is not read on a
  // successful result.
  ASSERT_TRUE(komut) << komut.error().ileti();
  EXPECT_EQ(komut->java_yolu, "runtime/java-21-linux/bin/java");
  EXPECT_EQ(komut->natives_yolu, "natives/0123456789abcdef");
  // The manifest's JVM arguments come first, then five properties pointing at the natives folder,
  // the log configuration, the main class and last the game arguments. The order is part of the
  // contract, since Java hands whatever follows the main class to the game. -Xms is half of 4096,
  // and the Windows jar is missing from the class path.
  const std::vector<std::string> beklenen = {
      "-Xmx4096M",
      "-Xms2048M",
      "-XX:G1HeapRegionSize=16M",
      "-Dtarvosen.surum=1.0.4",
      "-cp",
      "libraries/ortak/a.jar:libraries/lwjgl/lwjgl-natives-linux.jar:versions/1.21.1/1.21.1.jar",
      "-Djava.library.path=natives/0123456789abcdef",
      "-Djna.tmpdir=natives/0123456789abcdef",
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=natives/0123456789abcdef",
      "-Dio.netty.native.workdir=natives/0123456789abcdef",
      "-Djava.io.tmpdir=natives/0123456789abcdef",
      "-Dlog4j.configurationFile=log_configs/client.xml",
      std::string(kAnaSinif),
      "--username",
      "Oyuncu_1",
      "--uuid",
      komut::cevrimdisi_uuid("Oyuncu_1"),
      "--accessToken",
      "0",
  };
  EXPECT_EQ(komut->argumanlar, beklenen);
}

TEST(OyunKomutuOlustur, WindowsUsesBackslashesAndSemicolons) {
  Hazirlik h;
  h.platform = "windows-x64";
  const auto komut = h.olustur();
  ASSERT_TRUE(komut) << komut.error().ileti();
  // The two relative paths of the result keep '/'; only the arguments change.
  EXPECT_EQ(komut->java_yolu, "runtime/java-21-windows/bin/javaw.exe");
  EXPECT_EQ(komut->natives_yolu, "natives/0123456789abcdef");
  const auto& a = komut->argumanlar;
  // Guards the fixed indexes below: 0 to 5 are the manifest's JVM arguments, 6 to 10 the natives
  // properties and 11 the log configuration.
  ASSERT_GE(a.size(), 12u);
  EXPECT_EQ(a[5], R"(libraries\ortak\a.jar;libraries\lwjgl\lwjgl-natives-windows.jar;)"
                  R"(versions\1.21.1\1.21.1.jar)");
  EXPECT_EQ(a[6], R"(-Djava.library.path=natives\0123456789abcdef)");
  EXPECT_EQ(a[10], R"(-Djava.io.tmpdir=natives\0123456789abcdef)");
  // The first log configuration of this platform, in manifest order.
  EXPECT_EQ(a[11], R"(-Dlog4j.configurationFile=log_configs\windows.xml)");
}

TEST(OyunKomutuOlustur, VariablesOfJvmArguments) {
  struct Durum {
    std::string_view arguman;
    std::string_view sonuc;
  };
  // With a heap of 3001 the half is 1500, rounded down, so three variables in a row give 3001,
  // 1500 and 2 joined as 300115002. A '$' without '{' right after it is plain text, as is a '}'
  // that closes nothing: $${g1}} keeps its first '$' and its last '}' and becomes $2}.
  const Durum durumlar[] = {
      {"-Xmx${yigin}M", "-Xmx3001M"},
      {"-Xss${yari}K", "-Xss1500K"},
      {"-XX:A=${g1}:${g1}", "-XX:A=2:2"},
      {"${surum}", "9.10.11"},
      {"-Dk=${yigin}${yari}${g1}", "-Dk=300115002"},
      {"-Dk=$yigin}", "-Dk=$yigin}"},
      {"-Dk=$ {yigin}", "-Dk=$ {yigin}"},
      {"-Dk=}${g1}$", "-Dk=}2$"},
      {"-Dk=$${g1}}", "-Dk=$2}"},
      {"-Dcp=${classpath}", "-Dcp=kitap/${yigin}.jar"},  // values are not scanned again
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.arguman);
    Hazirlik h;
    h.yigin_mb = 3001;
    h.g1_mb = 2;
    h.surum = "9.10.11";
    // The sole class-path file has a variable's text in its own name, which the last row needs to
    // show that an inserted value is left alone.
    h.manifest.dosyalar = {dosya("kitap/${yigin}.jar", dogrula::DosyaTuru::Kitaplik, true)};
    h.manifest.jvmArgs = {std::string(d.arguman)};
    const auto komut = h.olustur();
    ASSERT_TRUE(komut) << komut.error().ileti();
    // The manifest's JVM arguments open the command, so the one under test is at the front
    // whatever the builder adds after it.
    EXPECT_EQ(komut->argumanlar.front(), d.sonuc);
  }
}

TEST(OyunKomutuOlustur, EmptyModsFolderStandsRightBeforeTheMainClass) {
  struct Durum {
    bool modsuz;
    bool kullanici_modlari;
    bool bos_klasor;
  };
  // The empty folder is used when the request asks for no mods or the manifest forbids user mods;
  // either is enough, and both together still add it just once.
  const Durum durumlar[] = {
      {false, true, false},
      {true, true, true},
      {false, false, true},
      {true, false, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(fmt::format("modsuz {} kullaniciModlari {}", d.modsuz, d.kullanici_modlari));
    Hazirlik h;
    h.modsuz = d.modsuz;
    h.manifest.politika.kullaniciModlari = d.kullanici_modlari;
    const auto komut = h.olustur();
    ASSERT_TRUE(komut) << komut.error().ileti();
    const auto& a = komut->argumanlar;
    const auto ana = std::ranges::find(a, kAnaSinif);
    ASSERT_NE(ana, a.end());
    // Without this, stepping back one place from the main class could leave the list.
    ASSERT_NE(ana, a.begin());
    EXPECT_EQ(*(ana - 1) == "-Dfabric.modsFolder=launcher-bos-mods", d.bos_klasor);
    // Counted over the whole command, so a second copy, or one standing in the wrong place, is
    // noticed too.
    EXPECT_EQ(std::ranges::count_if(
                  a, [](const std::string& x) { return x.starts_with("-Dfabric.modsFolder"); }),
              d.bos_klasor ? 1 : 0);
  }
}

TEST(OyunKomutuOlustur, NoLogConfigurationWithoutOneForThePlatform) {
  Hazirlik h;
  std::erase_if(h.manifest.dosyalar, [](const dogrula::Dosya& d) {
    return d.tur == dogrula::DosyaTuru::Gunluk && !d.platform;
  });
  const auto komut = h.olustur();  // linux: only the windows log configuration is left
  ASSERT_TRUE(komut) << komut.error().ileti();
  // Searches for the prefix and not a full path, so an argument with an empty or a foreign file
  // name would also fail.
  EXPECT_EQ(std::ranges::count_if(komut->argumanlar,
                                  [](const std::string& x) { return x.starts_with("-Dlog4j"); }),
            0);
}

TEST(OyunKomutuOlustur, DirectConnectOnlyToAnOpenServer) {
  struct Durum {
    std::string_view ad;
    bool dogrudan_baglan;
    std::optional<std::string> adres;
    std::uint16_t port;
    std::optional<std::string> acilis;
    std::int64_t simdi;
    std::optional<std::string_view> hedef;  // none: no quick-play arguments
  };
  // The port is added to the target when it differs from 25565. A server counts as open from its
  // opening second on: 08:00:00Z equals the request's clock and connects, 08:00:01Z does not. The
  // last row expects a connection although -5 lies before the opening time 0, as if the clock
  // stood at 0.
  const Durum durumlar[] = {
      {"off", false, "oyna.tarvosen.test", 25565, std::nullopt, 1'800'000'000, std::nullopt},
      {"default port", true, "oyna.tarvosen.test", 25565, std::nullopt, 1'800'000'000,
       "oyna.tarvosen.test"},
      {"other port", true, "oyna.tarvosen.test", 25566, std::nullopt, 1'800'000'000,
       "oyna.tarvosen.test:25566"},
      {"no address", true, std::nullopt, 25565, std::nullopt, 1'800'000'000, std::nullopt},
      {"opens later", true, "a.b", 25565, "2027-01-15T18:00:00Z", 1'800'000'000, std::nullopt},
      {"opening second", true, "a.b", 25565, "2027-01-15T08:00:00Z", 1'800'000'000, "a.b"},
      {"one second before", true, "a.b", 25565, "2027-01-15T08:00:01Z", 1'800'000'000,
       std::nullopt},
      {"clock before 1970", true, "a.b", 25565, "1970-01-01T00:00:00Z", -5, "a.b"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Hazirlik h;
    h.dogrudan_baglan = d.dogrudan_baglan;
    h.manifest.server.adres = d.adres;
    h.manifest.server.port = d.port;
    h.manifest.server.acilis = d.acilis;
    h.simdi = d.simdi;
    const auto komut = h.olustur();
    ASSERT_TRUE(komut) << komut.error().ileti();
    const auto& a = komut->argumanlar;
    if (d.hedef) {
      ASSERT_GE(a.size(), 2u);
      // The flag and its target are two separate arguments at the very end, after the manifest's
      // own game arguments.
      EXPECT_EQ(a[a.size() - 2], "--quickPlayMultiplayer");
      EXPECT_EQ(a.back(), *d.hedef);
    } else {
      EXPECT_EQ(std::ranges::count(a, std::string("--quickPlayMultiplayer")), 0);
      // The last game argument of the sample manifest is still the last one, so nothing else was
      // appended in place of the flag.
      EXPECT_EQ(a.back(), "0");
    }
  }
}

TEST(OyunKomutuOlustur, LengthRuleAtItsLimitAndOnePast) {
  Hazirlik taban;
  const auto olcu = taban.olustur();
  ASSERT_TRUE(olcu);
  // The unpadded command is measured first, so the padding below adjusts itself when the sample
  // manifest changes.
  const std::uint64_t uzunluk = komut::komut_uzunlugu(olcu->argumanlar);
  const std::string on_ek = "-Ddolgu=";
  // One more argument of n bytes adds n + 3.
  const std::uint64_t dolgu = komut::kAzamiKomutUzunlugu - uzunluk - 3 - on_ek.size();

  Hazirlik sinirda;
  // The prefix has 8 bytes, so this argument adds 8 + dolgu + 3 to the measured length and brings
  // the total exactly to the limit, which must still pass.
  sinirda.manifest.jvmArgs.push_back(on_ek + std::string(dolgu, 'x'));
  const auto tam = sinirda.olustur();
  ASSERT_TRUE(tam) << tam.error().ileti();
  // Written as a number and not as the constant, so a change of the constant is noticed here.
  EXPECT_EQ(komut::komut_uzunlugu(tam->argumanlar), 32'000u);

  Hazirlik fazla;
  // One more byte makes 32,001, the shortest command that is refused. This refusal has a kind of
  // its own, unlike the manifest errors elsewhere.
  fazla.manifest.jvmArgs.push_back(on_ek + std::string(dolgu + 1, 'x'));
  const auto asan = fazla.olustur();
  ASSERT_FALSE(asan);
  EXPECT_TRUE(asan.error().tur_mu<CekirdekHatasi::SinirAsildi>());
  EXPECT_EQ(asan.error().ileti(), "sınır aşıldı: komut satırının uzunluğu");
}

TEST(OyunKomutuOlustur, RequestChecksInOrder) {
  using H = CekirdekHatasi;
  // The kind is taken as the index of the alternative in the error's value. Deriving it here keeps
  // the table right if the alternatives are reordered.
  constexpr auto kManifest = H::Deger(H::Manifest{}).index();
  constexpr auto kYol = H::Deger(H::GecersizYol{}).index();
  const std::string kAd =
      "manifest: oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi";
  const std::string kNativesIletisi =
      "geçersiz yol: natives klasör adı 16 onaltılık karakter olmalı";
  struct Durum {
    std::string_view ad;
    // Changes a fresh sample request in place; what it leaves alone stays valid.
    std::function<void(Hazirlik&)> degistir;
    std::optional<std::size_t> tur;  // none: passes
    std::string ileti;
  };
  // The checks run in the order platform, player name, natives name, heap and G1, launcher
  // version, Java entry, class path. Rows with two faults pin that order by expecting the message
  // of the earlier check. The dotted natives name is exactly 16 characters long, so it passes on
  // length and is refused for its characters. G1 sizes from 1 to 32 pass if they are powers of
  // two, so 24 fails as well as 0 and 64.
  const Durum durumlar[] = {
      // platform
      {"capital W", [](Hazirlik& h) { h.platform = "Windows-x64"; }, kManifest,
       "manifest: bilinmeyen platform `Windows-x64`"},
      {"unknown platform before a bad name",
       [](Hazirlik& h) {
         h.platform = "linux-arm64";
         h.ad = "x";
       },
       kManifest, "manifest: bilinmeyen platform `linux-arm64`"},
      // player name
      {"2 bytes", [](Hazirlik& h) { h.ad = "ab"; }, kManifest, kAd},
      {"17 bytes", [](Hazirlik& h) { h.ad = "a234567890123456z"; }, kManifest, kAd},
      {"c cedilla", [](Hazirlik& h) { h.ad = "Çağrı"; }, kManifest, kAd},
      {"dash", [](Hazirlik& h) { h.ad = "ali-veli"; }, kManifest, kAd},
      {"blank", [](Hazirlik& h) { h.ad = "ali veli"; }, kManifest, kAd},
      {"3 bytes", [](Hazirlik& h) { h.ad = "A_1"; }, std::nullopt, ""},
      {"16 bytes", [](Hazirlik& h) { h.ad = "Abcdefgh_1234567"; }, std::nullopt, ""},
      {"bad name before bad natives",
       [](Hazirlik& h) {
         h.ad = "";
         h.natives_adi = "";
       },
       kManifest, kAd},
      // natives folder name
      {"capital hex", [](Hazirlik& h) { h.natives_adi = "0123456789ABCDEF"; }, kYol,
       kNativesIletisi},
      {"15 digits", [](Hazirlik& h) { h.natives_adi = "0123456789abcde"; }, kYol, kNativesIletisi},
      {"dots", [](Hazirlik& h) { h.natives_adi = "../../../../tmp1"; }, kYol, kNativesIletisi},
      {"leading zeros", [](Hazirlik& h) { h.natives_adi = "0000000000000000"; }, std::nullopt, ""},
      // heap and G1
      {"floor 1536 under a higher enAz",
       [](Hazirlik& h) {
         // The effective floor is the smaller of enAz and 1536: an enAz of 4096 still lets 1536
         // through.
         h.manifest.bellek.enAz = 4096;
         h.yigin_mb = 1536;
       },
       std::nullopt, ""},
      {"1535 under a higher enAz",
       [](Hazirlik& h) {
         h.manifest.bellek.enAz = 4096;
         h.yigin_mb = 1535;
         // The G1 size is valid by itself; it differs from the default to show that the message
         // prints the requested values.
         h.g1_mb = 8;
       },
       kManifest, "manifest: yığın 1535 MB / G1 8 MB manifestteki sınırların dışında"},
      {"lower enAz holds",
       [](Hazirlik& h) {
         // Below 1536 it is enAz that counts, so 1024 passes here and 1023 is refused in the next
         // row.
         h.manifest.bellek.enAz = 1024;
         h.yigin_mb = 1024;
       },
       std::nullopt, ""},
      {"below a lower enAz",
       [](Hazirlik& h) {
         h.manifest.bellek.enAz = 1024;
         h.yigin_mb = 1023;
       },
       kManifest, "manifest: yığın 1023 MB / G1 16 MB manifestteki sınırların dışında"},
      {"enCok holds", [](Hazirlik& h) { h.yigin_mb = 8192; }, std::nullopt, ""},
      {"above enCok", [](Hazirlik& h) { h.yigin_mb = 8193; }, kManifest,
       "manifest: yığın 8193 MB / G1 16 MB manifestteki sınırların dışında"},
      {"G1 64", [](Hazirlik& h) { h.g1_mb = 64; }, kManifest,
       "manifest: yığın 4096 MB / G1 64 MB manifestteki sınırların dışında"},
      {"G1 0", [](Hazirlik& h) { h.g1_mb = 0; }, kManifest,
       "manifest: yığın 4096 MB / G1 0 MB manifestteki sınırların dışında"},
      {"G1 24", [](Hazirlik& h) { h.g1_mb = 24; }, kManifest,
       "manifest: yığın 4096 MB / G1 24 MB manifestteki sınırların dışında"},
      {"G1 1", [](Hazirlik& h) { h.g1_mb = 1; }, std::nullopt, ""},
      {"G1 32", [](Hazirlik& h) { h.g1_mb = 32; }, std::nullopt, ""},
      // launcher version
      {"two parts", [](Hazirlik& h) { h.surum = "1.2"; }, kManifest,
       "manifest: launcher sürümü `sayı.sayı.sayı` biçiminde değil"},
      {"leading zero", [](Hazirlik& h) { h.surum = "01.2.3"; }, kManifest,
       "manifest: launcher sürümü `sayı.sayı.sayı` biçiminde değil"},
      // Java entry
      {"no Java for the platform", [](Hazirlik& h) { h.manifest.java.erase("linux-x64"); },
       kManifest, "manifest: `linux-x64` için Java tanımı yok"},
      // class path
      {"no class-path file",
       [](Hazirlik& h) {
         for (auto& d : h.manifest.dosyalar) {
           d.classpath = false;
         }
       },
       kManifest, "manifest: classpath boş"},
      {"class path only for another platform",
       [](Hazirlik& h) {
         // The request is for Linux, so the one class-path file is filtered out and the list
         // counts as empty although the manifest has an entry.
         h.manifest.dosyalar = {dosya("a.jar", dogrula::DosyaTuru::Kitaplik, true, "windows-x64")};
       },
       kManifest, "manifest: classpath boş"},
      // each check before the next one
      {"bad natives before a bad heap",
       [](Hazirlik& h) {
         h.natives_adi = "x";
         h.yigin_mb = 1;
       },
       kYol, kNativesIletisi},
      {"bad heap before a bad version",
       [](Hazirlik& h) {
         h.yigin_mb = 1;
         h.surum = "1.2";
       },
       kManifest, "manifest: yığın 1 MB / G1 16 MB manifestteki sınırların dışında"},
      {"bad version before a missing Java",
       [](Hazirlik& h) {
         h.surum = "1.2";
         h.manifest.java.clear();
       },
       kManifest, "manifest: launcher sürümü `sayı.sayı.sayı` biçiminde değil"},
      {"missing Java before an empty class path",
       [](Hazirlik& h) {
         h.manifest.java.clear();
         h.manifest.dosyalar.clear();
       },
       kManifest, "manifest: `linux-x64` için Java tanımı yok"},
      {"empty class path before a refused argument",
       [](Hazirlik& h) {
         h.manifest.dosyalar.clear();
         // This argument would be refused by the policy, but the class path is put together before
         // the arguments are looked at.
         h.manifest.jvmArgs = {"@x"};
       },
       kManifest, "manifest: classpath boş"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Hazirlik h;
    d.degistir(h);
    const auto komut = h.olustur();
    if (!d.tur) {
      EXPECT_TRUE(komut) << komut.error().ileti();
      // A result that passed has no error to read, so the checks below must be skipped.
      continue;
    }
    ASSERT_FALSE(komut);
    // The kind and the text are compared separately, since the kind is not evident from a matching
    // message.
    EXPECT_EQ(komut.error().tur_no(), *d.tur);
    EXPECT_EQ(komut.error().ileti(), d.ileti);
  }
}

TEST(OyunKomutuOlustur, ArgumentChecksInOrder) {
  struct Durum {
    std::string_view ad;
    std::vector<std::string> jvm;   // replaces jvmArgs when not empty
    std::vector<std::string> oyun;  // replaces oyunArgs when not empty
    std::string ileti;
    // Its path reaches the command through ${classpath}, so a row can bring in text that is absent
    // from the raw argument. Rows that leave it out get this default.
    std::string cp = "kitap/a.jar";  // the only class-path file
  };
  // JVM arguments meet the policy twice, raw and after substitution. The raw -java${classpath}
  // passes, but with agent.jar it becomes -javaagent.jar and is refused under that text. A
  // variable's name ends at the first '}', so ${a${yigin}} is reported as ${a${yigin}. The check
  // for empty, control and non-ASCII characters runs after the policies of both lists and ahead of
  // the length rule: the last row exceeds 32,000 bytes and still fails for its tab.
  const Durum durumlar[] = {
      // variables of JVM arguments
      {"unclosed", {"-Xmx${yigin"}, {}, "manifest: argümanda kapanmamış değişken: `-Xmx${yigin`"},
      {"unclosed after a good one",
       {"-Dk=${g1}${yari"},
       {},
       "manifest: argümanda kapanmamış değişken: `-Dk=${g1}${yari`"},
      {"other case",
       {"-Xmx${Yigin}M"},
       {},
       "manifest: argümanda tanınmayan değişken `${Yigin}`; launcher güncellenmeli"},
      {"empty name",
       {"-Dk=${}"},
       {},
       "manifest: argümanda tanınmayan değişken `${}`; launcher güncellenmeli"},
      {"game variable in a JVM argument",
       {"-Dk=${ad}"},
       {},
       "manifest: argümanda tanınmayan değişken `${ad}`; launcher güncellenmeli"},
      {"name up to the first closing brace",
       {"-Dk=${a${yigin}}"},
       {},
       "manifest: argümanda tanınmayan değişken `${a${yigin}`; launcher güncellenmeli"},
      // policy on the raw text comes before the variables
      {"@ before an unknown variable", {"@${x}"}, {}, "manifest: `@dosya` argümanı kabul edilmez"},
      {"owned before an unclosed variable",
       {"-Djava.library.path=${g1"},
       {},
       "manifest: `-Djava.library.path` launcher'a aittir; manifest taşıyamaz"},
      {"forbidden raw",
       {"-XX:OnError=${g1}"},
       {},
       "manifest: yasak JVM bayrağı: `-XX:OnError=${g1}`"},
      {"Log4j raw",
       {"-Dlog4j2.level=${g1}"},
       {},
       "manifest: Log4j özelliği manifestte bulunamaz: `-Dlog4j2.level=${g1}`"},
      {"first failing argument wins",
       {"-Xmx${yigin}M", "-Dk=${bilinmeyen}", "-javaagent:x.jar"},
       {},
       "manifest: argümanda tanınmayan değişken `${bilinmeyen}`; launcher güncellenmeli"},
      // policy on the substituted text, reporting it
      {"@ after substitution",
       {"${classpath}"},
       {},
       "manifest: `@dosya` argümanı kabul edilmez",
       "@kotu.txt"},
      {"owned after substitution",
       {"-Djava.io.tmp${classpath}"},
       {},
       "manifest: `-Djava.io.tmpdir` launcher'a aittir; manifest taşıyamaz",
       "dir=x"},
      {"forbidden after substitution",
       {"-java${classpath}"},
       {},
       "manifest: yasak JVM bayrağı: `-javaagent.jar`",
       "agent.jar"},
      {"Log4j after substitution",
       {"-Dlog${classpath}=1"},
       {},
       "manifest: Log4j özelliği manifestte bulunamaz: `-Dlog4j.kotu=1`",
       "4j.kotu"},
      // game arguments
      {"@ game argument", {}, {"@x"}, "manifest: `@dosya` argümanı kabul edilmez"},
      {"reserved", {}, {"--port"}, "manifest: `--port` manifestte bulunamaz"},
      {"reserved with a value", {}, {"--server=a.b"}, "manifest: `--server` manifestte bulunamaz"},
      {"reserved before a variable",
       {},
       {"--gameDir=${ad}"},
       "manifest: `--gameDir` manifestte bulunamaz"},
      {"variable inside a longer text",
       {},
       {"--username=${ad}"},
       "manifest: oyun argümanında değişken yalnız argümanın tamamı olabilir (`${ad}`, `${uuid}`): "
       "`--username=${ad}`"},
      {"JVM variable in a game argument",
       {},
       {"${yigin}"},
       "manifest: oyun argümanında değişken yalnız argümanın tamamı olabilir (`${ad}`, `${uuid}`): "
       "`${yigin}`"},
      {"unclosed in a game argument",
       {},
       {"x${"},
       "manifest: oyun argümanında değişken yalnız argümanın tamamı olabilir (`${ad}`, `${uuid}`): "
       "`x${`"},
      // empty or non-ASCII, escaped
      {"empty JVM argument", {""}, {}, "manifest: argüman ASCII değil ya da boş: ``"},
      {"empty game argument", {}, {"--x", ""}, "manifest: argüman ASCII değil ya da boş: ``"},
      {"controls and quotes",
       {"-Dk=a\tb\r\nc\"d'e\\f"},
       {},
       R"(manifest: argüman ASCII değil ya da boş: `-Dk=a\tb\r\nc\"d\'e\\f`)"},
      {"non-ASCII",
       {},
       {"Çalış\x7F😀"},
       R"(manifest: argüman ASCII değil ya da boş: `\u{c7}al\u{131}\u{15f}\u{7f}\u{1f600}`)"},
      {"other control",
       {"-Dk=\x01"},
       {},
       R"(manifest: argüman ASCII değil ya da boş: `-Dk=\u{1}`)"},
      {"non-ASCII class path",
       {"${classpath}"},
       {},
       R"(manifest: argüman ASCII değil ya da boş: `kitap/\u{e7}.jar`)",
       "kitap/ç.jar"},
      // JVM arguments before game arguments, every policy before the final check
      {"JVM argument before a game argument",
       {"-javaagent:x.jar"},
       {"--port"},
       "manifest: yasak JVM bayrağı: `-javaagent:x.jar`"},
      {"game policy before the final check",
       {"-Dk=\xc3\xa7"},
       {"--port"},
       "manifest: `--port` manifestte bulunamaz"},
      {"final check before the length rule",
       {"-Dk=" + std::string(40'000, 'x') + "\t"},
       {},
       "manifest: argüman ASCII değil ya da boş: `-Dk=" + std::string(40'000, 'x') + "\\t`"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Hazirlik h;
    // Replaces all files, so d.cp alone makes up the class path and there is no log configuration.
    h.manifest.dosyalar = {dosya(d.cp, dogrula::DosyaTuru::Kitaplik, true)};
    // An empty list means the sample arguments stay. A row that wants an empty argument therefore
    // gives a list holding one empty string, which is not an empty list.
    if (!d.jvm.empty()) {
      h.manifest.jvmArgs = d.jvm;
    }
    if (!d.oyun.empty()) {
      h.manifest.oyunArgs = d.oyun;
    }
    const auto komut = h.olustur();
    ASSERT_FALSE(komut);
    EXPECT_TRUE(komut.error().tur_mu<CekirdekHatasi::Manifest>());
    EXPECT_EQ(komut.error().ileti(), d.ileti);
  }
}

TEST(OyunKomutuOlustur, NonAsciiMainClassIsRefusedToo) {
  Hazirlik h;
  // The main class belongs to neither argument list, so this shows that the final check covers the
  // whole command. In the message the space stays as it is, and the dotless i appears as its code
  // point, 131 in hex.
  h.manifest.anaSinif = "net.Ana Sınıf";
  const auto komut = h.olustur();
  ASSERT_FALSE(komut);
  EXPECT_EQ(komut.error().ileti(),
            R"(manifest: argüman ASCII değil ya da boş: `net.Ana S\u{131}n\u{131}f`)");
}

TEST(OyunKomutuOlustur, WholeGameVariablesBecomeNameAndUuid) {
  Hazirlik h;
  h.ad = "Ali";
  // A variable counts here when it is the whole argument, and it may occur more than once. A lone
  // '$' and a name in braces without '$' are ordinary text, and --serverX is not the reserved
  // --server.
  h.manifest.oyunArgs = {"${ad}", "${uuid}", "${ad}", "$", "{ad}", "--serverX"};
  const auto komut = h.olustur();
  ASSERT_TRUE(komut) << komut.error().ileti();
  // The six game arguments close the command because direct connect is off by default, so counting
  // back from the end finds them whatever stands before.
  const std::vector<std::string> son(komut->argumanlar.end() - 6, komut->argumanlar.end());
  EXPECT_EQ(son, (std::vector<std::string>{"Ali", "ebfa60e3-44c1-3237-900b-774750ed9ef4", "Ali",
                                           "$", "{ad}", "--serverX"}));
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(KomutYardimcilari, SeparatorsNormaliserAndLength) {
  EXPECT_EQ(komut::yol_ayiricisi_uygula('\\', "libraries/a/b.jar"), R"(libraries\a\b.jar)");
  EXPECT_EQ(komut::yol_ayiricisi_uygula('/', "libraries/a/b.jar"), "libraries/a/b.jar");
  // A path without separators comes back unchanged.
  EXPECT_EQ(komut::yol_ayiricisi_uygula('\\', "tek.jar"), "tek.jar");

  // Drops '.', '-', '/' and '_' and lowers the capitals, so different spellings of one property
  // compare as equal.
  EXPECT_EQ(komut::secenek_adi_sadelestir("Log4J2.Format-Msg/No_Lookups"),
            "log4j2formatmsgnolookups");
  EXPECT_EQ(komut::secenek_adi_sadelestir("org.apache.logging.log4j.level"),
            "orgapachelogginglog4jlevel");
  // Only ASCII capitals fold; other bytes stay as they are.
  EXPECT_EQ(komut::secenek_adi_sadelestir("İ.LOG"), "İlog");

  const std::vector<std::string> liste = {"", "ab", "cde"};
  // Each argument counts its bytes plus 3, so the empty one still adds 3; the total here is 14.
  EXPECT_EQ(komut::komut_uzunlugu(liste), 3u + 5u + 6u);
  // There is no fixed part: an empty list has length 0.
  EXPECT_EQ(komut::komut_uzunlugu(std::vector<std::string>{}), 0u);
}

}  // namespace
