// The game start on Windows, through a stand-in java.exe that reports how it was
// started: every argument comes back as quoted, the environment is the clean one,
// standard input is the null device and both output streams land in the log.

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/komut.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/win.hpp"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::Not;

// Written with forward slashes and relative to the root folder. SetUp copies the test program to
// this place and calistir puts the same text into the command, so the two must stay in step.
constexpr std::string_view kJava = "runtime/java-21-windows/bin/java.exe";

// Decodes two hex digits per byte, so "6162" becomes "ab" and an empty text stays empty. The hex
// form lets an argument that holds a line break or a tab travel inside a report read line by line.
// A single digit left over at the end is dropped; digits that are not hex make std::stoi throw.
std::string cozulmus(std::string_view onaltilik) {
  std::string cikti;
  for (std::size_t i = 0; i + 1 < onaltilik.size(); i += 2) {
    cikti += static_cast<char>(std::stoi(std::string(onaltilik.substr(i, 2)), nullptr, 16));
  }
  return cikti;
}

// What the stand-in wrote, line by line.
struct Rapor {
  std::vector<std::string> argumanlar;
  std::vector<std::string> ortam;
  std::string klasor;
  std::string girdi;
  bool hata_akisi = false;
};

// Cuts the log into lines and sorts each by its leading word. Lines with no known word are passed
// over, so other output in the same log does no harm. Arguments and environment entries are hex
// and get decoded; the folder and the input type are taken as plain text.
Rapor rapor_oku(const fs::path& gunluk) {
  Rapor r;
  const std::string metin = destek::dosya_oku(gunluk);
  std::size_t bas = 0;
  while (bas < metin.size()) {
    std::size_t son = metin.find('\n', bas);
    if (son == std::string::npos) {
      // A last line without a line break still counts: it ends at the text's end, and bas then
      // moves one past it, which stops the loop.
      son = metin.size();
    }
    std::string_view satir(metin.data() + bas, son - bas);
    // Output written in text mode on Windows ends lines in "\r\n". Left in place, the '\r' would
    // spoil the folder's path and the comparison with "hata-akisi".
    if (satir.ends_with('\r')) {
      satir.remove_suffix(1);
    }
    if (satir.starts_with("arg ")) {
      r.argumanlar.push_back(cozulmus(satir.substr(4)));
    } else if (satir.starts_with("env ")) {
      r.ortam.push_back(cozulmus(satir.substr(4)));
    } else if (satir.starts_with("cwd ")) {
      r.klasor = satir.substr(4);
    } else if (satir.starts_with("stdin ")) {
      r.girdi = satir.substr(6);
    } else if (satir == "hata-akisi") {
      r.hata_akisi = true;
    }
    bas = son + 1;
  }
  return r;
}

class Win32OyunBaslatma : public testing::Test {
 protected:
  // Runs before each test and builds a fresh root with the program where the command expects Java.
  // The parent folders come first because copy_file creates none.
  void SetUp() override {
    kok_ = klasor_ / "Tarvosen";
    const fs::path java = kok_ / platform::metinden_yol(kJava);
    fs::create_directories(java.parent_path());
    fs::copy_file(fs::absolute(fs::path(TARVOSEN_JAVA_YERINE)), java);
  }

  // Starts the stand-in with the arguments, waits for it and reads its report.
  Rapor calistir(const std::vector<std::string>& argumanlar, std::string_view ad = "Oyuncu") {
    const komut::OyunKomutu komut{std::string(kJava), "natives/0123456789abcdef", argumanlar};
    auto oyun =
        komut::oyunu_baslat(kok_, win::yerel_sistem(), komut, ad, std::chrono::system_clock::now());
    if (!oyun) {
      // ASSERT macros return without a value and so can't be used in a function that returns a
      // Rapor. The failure is recorded here and an empty report goes back to the test.
      ADD_FAILURE() << oyun.error().ileti();
      return {};
    }
    EXPECT_FALSE(oyun->kisa_yol);
    EXPECT_TRUE(oyun->uyarilar.empty());
    pid_ = oyun->pid;
    // The log is read only after the process has ended; read sooner, it could lack the last lines
    // or be empty.
    auto kod = oyun->surec.bekle();
    EXPECT_EQ(kod, 0);
    return rapor_oku(oyun->gunluk_yolu);
  }

  destek::GeciciKlasor klasor_;
  fs::path kok_;
  // Stays 0 until calistir has started a process; the record test compares it with the stored one.
  std::uint32_t pid_ = 0;
};

TEST_F(Win32OyunBaslatma, EveryArgumentComesBackAsItWasGiven) {
  // The cases a Windows command line can lose: blanks, an empty argument, quotes, backslashes
  // before a quote or at the end, wildcards a C runtime might expand, control characters and text
  // outside ASCII. An argument split or dropped would also shift the ones after it, which
  // comparing the whole list shows.
  const std::vector<std::string> argumanlar = {"-Xmx2G",
                                               "iki kelime",
                                               "",
                                               "sonda\\",
                                               "ters\\\\\"tırnak",
                                               "\"tırnak\" içinde",
                                               "yıldız*",
                                               "soru?",
                                               "\\\\sunucu\\pay\\",
                                               "sekme\tvar",
                                               "satır\nsonu",
                                               "ğüşİöç 😀",
                                               "a\\b\\c",
                                               "\\\"",
                                               "   "};
  const Rapor rapor = calistir(argumanlar);
  EXPECT_EQ(rapor.argumanlar, argumanlar);
  // Standard input is the null device (a character device), never the launcher's.
  EXPECT_EQ(rapor.girdi, std::to_string(FILE_TYPE_CHAR));
  EXPECT_TRUE(rapor.hata_akisi);
  // Compared as folders on disk, not as text, since one folder can be spelled in several ways.
  EXPECT_TRUE(fs::equivalent(platform::metinden_yol(rapor.klasor), kok_ / "oyun")) << rapor.klasor;
  EXPECT_TRUE(fs::is_directory(kok_ / "oyun" / "natives" / "0123456789abcdef"));
}

TEST_F(Win32OyunBaslatma, TheGameSeesTheSystemFolderAsItsPathAndNoJavaOptions) {
  // These are set in the test's own process, the environment the start works from. Windows ignores
  // case in variable names, so the lower-case spelling addresses the same variable as
  // _JAVA_OPTIONS.
  for (const wchar_t* ad : {L"CLASSPATH", L"_JAVA_OPTIONS", L"JAVA_TOOL_OPTIONS",
                            L"JDK_JAVA_OPTIONS", L"_java_options"}) {
    ASSERT_TRUE(::SetEnvironmentVariableW(ad, L"-javaagent:kotu.jar"));
  }
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TARVOSEN_KALAN", L"evet"));
  const Rapor rapor = calistir({"-version"});
  // Removed before the first check on the report, so that a failing ASSERT can't leave them behind
  // for later tests in this process.
  for (const wchar_t* ad : {L"CLASSPATH", L"_JAVA_OPTIONS", L"JAVA_TOOL_OPTIONS",
                            L"JDK_JAVA_OPTIONS", L"TARVOSEN_KALAN"}) {
    ::SetEnvironmentVariableW(ad, nullptr);
  }
  const auto sistem = win::yerel_sistem().sistem_klasoru();
  ASSERT_TRUE(sistem.has_value());
  EXPECT_THAT(rapor.ortam, Contains("PATH=" + *sistem));
  EXPECT_THAT(rapor.ortam, Contains("TARVOSEN_KALAN=evet"));
  for (const auto& girdi : rapor.ortam) {
    // The search starts at 1 because Windows keeps entries whose names begin with '=', such as
    // "=C:=C:\x"; that one gives the name "=C:" instead of an empty one.
    std::string ad = girdi.substr(0, girdi.find('=', 1));
    for (auto& c : ad) {
      // Raises ASCII letters only, so that a forbidden name is caught in whatever case it arrives.
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    EXPECT_THAT((std::vector<std::string>{"CLASSPATH", "_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS",
                                          "JDK_JAVA_OPTIONS"}),
                Not(Contains(ad)))
        << girdi;
    // Catches a second entry too: "Path=..." is raised to PATH here, but then fails the exact
    // comparison.
    if (ad == "PATH") {
      EXPECT_EQ(girdi, "PATH=" + *sistem);
    }
  }
}

TEST_F(Win32OyunBaslatma, TheStartedGameIsRecordedWithItsStartTime) {
  const Rapor rapor = calistir({"-version"}, "Kayitli");
  const auto kayitlar = oyunlar::liste_oku(kok_);
  ASSERT_TRUE(kayitlar.has_value());
  ASSERT_EQ(kayitlar->size(), 1u);
  EXPECT_EQ(kayitlar->front().pid, pid_);
  EXPECT_EQ(kayitlar->front().ad, "Kayitli");
  EXPECT_NE(kayitlar->front().basladi, 0u);
}

TEST_F(Win32OyunBaslatma, ACommandLineOfTheLongestLengthArrivesWhole) {
  // The program in quotes, then one blank and the argument: 32766 units in all.
  const std::string program = platform::yol_metni(kok_ / platform::metinden_yol(kJava));
  // The 3 stands for two quotes and one blank. With a program path of 60 characters the argument
  // gets 32766 - 60 - 3 = 32703 letters, and 62 + 1 + 32703 is 32766 again. size() counts UTF-8
  // bytes, which equal UTF-16 units only while the path is ASCII.
  const std::string uzun(komut::kAzamiKomutSatiriBirimi - program.size() - 3, 'a');
  // Confirms the sum before anything runs: were the argument quoted as well, the text would be two
  // units longer.
  ASSERT_EQ(komut::komut_metni(program, std::vector{uzun}).size(), komut::kAzamiKomutSatiriBirimi);
  const Rapor rapor = calistir({uzun});
  ASSERT_EQ(rapor.argumanlar.size(), 1u);
  EXPECT_EQ(rapor.argumanlar.front(), uzun);

  // One unit more is refused before anything starts.
  const komut::OyunKomutu fazla{std::string(kJava), "natives/0123456789abcdef", {uzun + "a"}};
  auto sonuc = komut::oyunu_baslat(kok_, win::yerel_sistem(), fazla, "Baska",
                                   std::chrono::system_clock::now());
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_THAT(sonuc.error().ileti(), testing::HasSubstr("komut satırının uzunluğu"));
}

}  // namespace
