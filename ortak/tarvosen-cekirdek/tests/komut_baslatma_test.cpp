#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/yedek_java.hpp"
#include "tarvosen/cekirdek/komut.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"

extern "C" char** environ;  // NOLINT: the test process's environment

namespace {

namespace fs = std::filesystem;
using destek::calistirilabilir_yaz;
using destek::kYedekJava;
using std::chrono::sys_days;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Pair;

// Relative to the `oyun` folder, with a forward slash and exactly 16 lowercase hex digits. Several
// tests repeat the text as a literal, so a change here has to be made there too.
constexpr std::string_view kNatives = "natives/0123456789abcdef";
constexpr std::string_view kJava = "runtime/jre/bin/java";

std::string hata_iletisi(const CekirdekHatasi& hata) { return hata.ileti(); }

// Folds success and failure into one string, so that a table can hold both outcomes in one column.
// The success word cannot be mistaken for an error in that table, since the messages there begin
// with "geçersiz yol: ".
template <typename T>
std::string sonuc_metni(const std::expected<T, CekirdekHatasi>& sonuc) {
  return sonuc ? std::string("başarı") : sonuc.error().ileti();
}

// 14:30:05 UTC on 20 December 2026.
std::chrono::system_clock::time_point ornek_an() {
  using namespace std::chrono;
  // Log names are built from this moment: 14:30:05 on 20 December 2026 gives
  // `oyun-20261220-143005.log`.
  return sys_days{year{2026} / 12 / 20} + hours{14} + minutes{30} + seconds{5};
}

// --- Command line -------------------------------------------------------------------

TEST(KomutSatiri, TheExecutableMustBeWritableBetweenQuotes) {
  using namespace std::string_literals;
  // `exe_gerekli` switches on the demand for an `.exe` ending. `ileti` is the whole expected
  // message, or "başarı" when the path must pass.
  struct Durum {
    std::string exe;
    bool exe_gerekli;
    std::string ileti;
  };
  const Durum durumlar[] = {
      {"", false, "geçersiz yol: Java yolu komut satırına yazılamıyor: ``"},
      {"C:\\J\\ja\"va.exe", true,
       "geçersiz yol: Java yolu komut satırına yazılamıyor: `C:\\\\J\\\\ja\\\"va.exe`"},
      {"C:\\J\\java.exe\\", true,
       "geçersiz yol: Java yolu komut satırına yazılamıyor: `C:\\\\J\\\\java.exe\\\\`"},
      {"/j/a\0b"s, false, "geçersiz yol: Java yolu komut satırına yazılamıyor: `/j/a\\u{0}b`"},
      {"C:\\J\\java", true, "geçersiz yol: Java çalıştırılabiliri `.exe` değil: `C:\\J\\java`"},
      {"exe", true, "geçersiz yol: Java çalıştırılabiliri `.exe` değil: `exe`"},
      {"C:\\J\\java.EXE", true, "başarı"},
      {".exe", true, "başarı"},
      {"/usr/lib/jvm/bin/java", false, "başarı"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.exe);
    EXPECT_EQ(sonuc_metni(komut::komut_satiri_denetle(d.exe, {}, d.exe_gerekli)), d.ileti);
  }
  // The `s` suffix keeps the text after the NUL; as a plain literal the string would stop at "a"
  // and pass. The bad argument comes second, so checking only the first would not be enough.
  const std::vector<std::string> nullu = {"-Xmx2G", "a\0b"s};
  auto arguman = komut::komut_satiri_denetle("/j/java", nullu, false);
  ASSERT_FALSE(arguman.has_value());
  EXPECT_EQ(arguman.error(),
            CekirdekHatasi(CekirdekHatasi::Manifest{"argüman NUL karakteri içeriyor"}));
}

TEST(KomutSatiri, LengthIsCountedInUtf16UnitsUpTo32766) {
  // "\"j\" " takes 4 units; a plain argument is written unquoted.
  const std::vector<std::string> tam = {std::string(32'762, 'a')};
  // 4 + 32,762 = 32,766 units is the longest line accepted, and this list makes 32,767.
  const std::vector<std::string> fazla = {std::string(32'763, 'a')};
  // 16,381 emoji at two units each give the same 32,762 units as the plain case. They take 65,524
  // bytes in UTF-8, so counting bytes would refuse `tam_cift`, while counting code points would
  // let `fazla_cift` through.
  std::string ciftler;
  for (int i = 0; i < 16'381; ++i) {
    ciftler += "😀";  // two units each
  }
  const std::vector<std::string> tam_cift = {ciftler};
  const std::vector<std::string> fazla_cift = {ciftler + "a"};
  EXPECT_TRUE(komut::komut_satiri_denetle("j", tam, false).has_value());
  EXPECT_TRUE(komut::komut_satiri_denetle("j", tam_cift, false).has_value());
  for (const auto* liste : {&fazla, &fazla_cift}) {
    auto sonuc = komut::komut_satiri_denetle("j", *liste, false);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(),
              CekirdekHatasi(CekirdekHatasi::SinirAsildi{"komut satırının uzunluğu"}));
  }
}

TEST(KomutSatiri, TheTextQuotesTheExecutableAndOnlyTheArgumentsThatNeedIt) {
  // Each argument shows one rule. A space forces quotes, an empty argument needs them to survive
  // at all, and `*` is quoted although it has no space. In `C:\x y\` only the last backslash is
  // doubled, because it stands before the closing quote; the inner one stays single.
  const std::vector<std::string> argumanlar = {"-Xmx2G", "a b", "", R"(C:\x y\)", "*"};
  EXPECT_EQ(komut::komut_metni(R"(C:\Program Files\J\java.exe)", argumanlar),
            R"("C:\Program Files\J\java.exe" -Xmx2G "a b" "" "C:\x y\\" "*")");
  // The executable is quoted even when it is a single letter, and no space follows it when there
  // are no arguments.
  EXPECT_EQ(komut::komut_metni("j", {}), "\"j\"");
}

// --- Environment --------------------------------------------------------------------

TEST(CocukOrtami, DropsTheLaunchersVariablesInAnyCaseAndAddsItsOwn) {
  // The mixed spellings matter: Windows treats variable names without regard to case, so `Path`
  // has to go before `PATH` is added, or the child would hold both.
  const std::vector<win::AdDeger> ortam = {
      {"HOME", "/ev"},
      {"Path", "/bin"},
      {"classpath", "x.jar"},
      {"_java_options", "-Xx"},
      {"JAVA_TOOL_OPTIONS", "-Xy"},
      {"Jdk_Java_Options", "-Xz"},
      {"TMP", "/tmp"},
      {"temp", "/tmp"},
      {"LANG", "tr_TR.UTF-8"},
  };
  // Without a temporary folder the inherited `TMP` and `temp` stay as they are. Kept entries hold
  // their input order and the added ones follow.
  EXPECT_THAT(komut::cocuk_ortami(ortam, "/usr/bin", std::nullopt),
              ElementsAre(Pair("HOME", "/ev"), Pair("TMP", "/tmp"), Pair("temp", "/tmp"),
                          Pair("LANG", "tr_TR.UTF-8"), Pair("PATH", "/usr/bin")));
  // With a temporary folder, both inherited spellings are dropped and `TEMP` and `TMP` are set to
  // the same value, so a program reading either one gets the same folder.
  EXPECT_THAT(komut::cocuk_ortami(ortam, "C:\\Windows\\System32", "C:\\KISA~1"),
              ElementsAre(Pair("HOME", "/ev"), Pair("LANG", "tr_TR.UTF-8"),
                          Pair("PATH", "C:\\Windows\\System32"), Pair("TEMP", "C:\\KISA~1"),
                          Pair("TMP", "C:\\KISA~1")));
}

// --- Java-readable paths ------------------------------------------------------------

TEST(JavaYolu, TheFullPathWhenJavaReadsItElseAnAsciiShortForm) {
  destek::GeciciKlasor klasor;
  destek::SahteSistem sistem;
  const fs::path tam = klasor / "runtime" / "jre" / "bin" / "java";
  auto dogrudan = komut::java_yolu_coz(sistem, klasor.yol(), kJava);
  ASSERT_TRUE(dogrudan.has_value());
  // The fields are the path to start, the full path, and whether the first is a short form. Here
  // the full path is readable, so the first two are equal.
  EXPECT_EQ(*dogrudan, (komut::JavaYolu{tam, tam, false}));

  // The fake consults these two tables. Marking the full path unreadable makes the resolver ask
  // for a short form, while the full path is still returned beside it.
  sistem.java_okuyamaz.insert(tam);
  sistem.kisa_yollar[tam] = "/KISA~1/JAVA";
  auto kisa = komut::java_yolu_coz(sistem, klasor.yol(), kJava);
  ASSERT_TRUE(kisa.has_value());
  EXPECT_EQ(*kisa, (komut::JavaYolu{"/KISA~1/JAVA", tam, true}));

  // Pins the length of the text, so an edit that changes its size shows up here.
  EXPECT_EQ(komut::kJavaOkuyamazMetni.size(), 228u);
  const auto okuyamaz =
      CekirdekHatasi(CekirdekHatasi::KlasorSecilmeli{std::string(komut::kJavaOkuyamazMetni)});
  // Five short forms that must not be used: none at all, a relative path, one with a non-ASCII
  // letter, one with a control character, and an empty one. They all end in the same folder-choice
  // error.
  for (const std::optional<fs::path>& kotu :
       {std::optional<fs::path>{}, std::optional<fs::path>{"KISA~1/JAVA"},
        std::optional<fs::path>{"/KISA~1/JAVÇ"}, std::optional<fs::path>{"/KISA\t1"},
        std::optional<fs::path>{""}}) {
    SCOPED_TRACE(kotu ? kotu->string() : "yok");
    if (kotu) {
      sistem.kisa_yollar[tam] = *kotu;
    } else {
      sistem.kisa_yollar.erase(tam);
    }
    auto sonuc = komut::java_yolu_coz(sistem, klasor.yol(), kJava);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), okuyamaz);
  }

  // A path that climbs out of the root is a different kind of error from an unreadable one:
  // choosing another folder would not cure it.
  auto kacak = komut::java_yolu_coz(sistem, klasor.yol(), "../java");
  ASSERT_FALSE(kacak.has_value());
  EXPECT_TRUE(kacak.error().tur_mu<CekirdekHatasi::GecersizYol>());
}

TEST(JavaYolu, AFolderPassesWhenJavaCanReadItOneWayOrTheOther) {
  destek::SahteSistem sistem;
  EXPECT_TRUE(komut::klasor_java_denetle(sistem, "/oyunlar/Tarvosen").has_value());
  // Nothing exists on disk under this name; it is only a key in the fake's tables. The same folder
  // goes from readable to refused to accepted again as its short form is added.
  sistem.java_okuyamaz.insert("/oyunlar/Tarvosen");
  EXPECT_TRUE(komut::klasor_java_denetle(sistem, "/oyunlar/Tarvosen")
                  .error()
                  .tur_mu<CekirdekHatasi::KlasorSecilmeli>());
  sistem.kisa_yollar["/oyunlar/Tarvosen"] = "/OYUNLA~1/TARVOS~1";
  EXPECT_TRUE(komut::klasor_java_denetle(sistem, "/oyunlar/Tarvosen").has_value());
}

// --- Empty mods folder --------------------------------------------------------------

TEST(BosMods, TheFolderIsMadeWhenMissingAndMustBeEmpty) {
  destek::GeciciKlasor klasor;
  const fs::path bos = klasor / "oyun" / "launcher-bos-mods";
  // Neither `oyun` nor the folder inside it exists yet, so this call has to create both levels.
  ASSERT_TRUE(komut::bos_mods_denetle(klasor.yol()).has_value());
  EXPECT_TRUE(fs::is_directory(bos));
  destek::dosya_yaz(bos / "kalan.jar", "x");
  auto sonuc = komut::bos_mods_denetle(klasor.yol());
  ASSERT_FALSE(sonuc.has_value());
  // The message names the folder with a backslash on this platform too, and names the file found
  // so the player knows what to remove.
  EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::GecersizYol{
                               "`oyun\\launcher-bos-mods` klasörü boş olmalı (içinde `kalan.jar` "
                               "var). Modsuz başlatmak için bu klasörü boşalt."}));
}

// --- Log files ----------------------------------------------------------------------

class GunlukDosyasi : public testing::Test {
 protected:
  [[nodiscard]] fs::path kayitlar() const { return klasor_ / "launcher" / "logs"; }
  // The time is set after the write, because writing would move it to the present. `dakika` counts
  // forward from `taban_`, so a larger number means a newer log.
  void eski_yaz(const std::string& ad, int dakika) const {
    destek::dosya_yaz(kayitlar() / ad, ad);
    fs::last_write_time(kayitlar() / ad, taban_ + std::chrono::minutes(dakika));
  }
  [[nodiscard]] std::vector<std::string> adlar() const {
    std::vector<std::string> liste;
    for (const auto& g : fs::directory_iterator(kayitlar())) {
      liste.push_back(g.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(liste);
    return liste;
  }
  destek::GeciciKlasor klasor_;
  // Two hours back, so that offsets of a few minutes still lie before any log opened by the test.
  const fs::file_time_type taban_ = fs::file_time_type::clock::now() - std::chrono::hours(2);
};

TEST_F(GunlukDosyasi, SixOldLogsLeaveFourBesideTheNewOneOldestFirstTiesByName) {
  eski_yaz("oyun-b.log", 1);
  eski_yaz("oyun-a.log", 1);  // same time as oyun-b: goes first by name
  eski_yaz("oyun-z.log", 0);
  eski_yaz("oyun-c.log", 2);
  eski_yaz("oyun-d.log", 3);
  eski_yaz("oyun-e.log", 4);
  eski_yaz("baska.txt", 0);  // not a log
  // This folder matches the log pattern but must be neither counted nor removed. If it counted as
  // a seventh log, three would have to go and `oyun-b.log` would be lost as well.
  fs::create_directories(kayitlar() / "oyun-klasor.log");
  auto gunluk = komut::gunluk_dosyasi_ac(klasor_.yol(), ornek_an());
  ASSERT_TRUE(gunluk.has_value()) << hata_iletisi(gunluk.error());
  EXPECT_TRUE(gunluk->uyarilar.empty());
  EXPECT_TRUE(gunluk->dosya.acik_mi());
  EXPECT_EQ(gunluk->yol, kayitlar() / "oyun-20261220-143005.log");
  // Of the six old logs two must go: `oyun-z.log` as the oldest (minute 0), then `oyun-a.log`,
  // which wins the tie at minute 1 by name.
  EXPECT_THAT(adlar(), ElementsAre("baska.txt", "oyun-20261220-143005.log", "oyun-b.log",
                                   "oyun-c.log", "oyun-d.log", "oyun-e.log", "oyun-klasor.log"));
  EXPECT_EQ(destek::dosya_oku(gunluk->yol), "");
}

TEST_F(GunlukDosyasi, LaterLogsOfTheSameSecondAreNumberedUpToNine) {
  auto ilk = komut::gunluk_dosyasi_ac(klasor_.yol(), ornek_an());
  auto ikinci = komut::gunluk_dosyasi_ac(klasor_.yol(), ornek_an());
  ASSERT_TRUE(ilk.has_value() && ikinci.has_value());
  EXPECT_EQ(ilk->yol.filename(), "oyun-20261220-143005.log");
  // Numbering starts at 2; the first log of a second carries no number.
  EXPECT_EQ(ikinci->yol.filename(), "oyun-20261220-143005-2.log");

  // Running games hold their logs, so old ones of this second cannot go: once all
  // nine names exist, the start is refused.
  for (int i = 3; i <= 8; ++i) {
    destek::dosya_yaz(kayitlar() / fmt::format("oyun-20261220-143005-{}.log", i), "");
  }
  // Makes each deletion fail the way an open file does on Windows, while other operations go
  // ahead. Without this the cleanup would remove some of the eight logs and the names would never
  // run out.
  platform::EnjektorKurulumu kilitli(
      [](platform::Islem islem, const fs::path&) -> std::optional<hata::GcHatasi> {
        if (islem == platform::Islem::Sil) {
          return platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
        }
        return std::nullopt;
      });
  auto dokuzuncu = komut::gunluk_dosyasi_ac(klasor_.yol(), ornek_an());
  ASSERT_TRUE(dokuzuncu.has_value()) << hata_iletisi(dokuzuncu.error());
  EXPECT_EQ(dokuzuncu->yol.filename(), "oyun-20261220-143005-9.log");
  EXPECT_EQ(dokuzuncu->uyarilar.size(), 4u);  // eight old logs, four to go, none went
  // The plain name and the numbers 2 to 9 are now taken, and no tenth name is tried.
  auto onuncu = komut::gunluk_dosyasi_ac(klasor_.yol(), ornek_an());
  ASSERT_FALSE(onuncu.has_value());
  EXPECT_EQ(
      onuncu.error(),
      CekirdekHatasi(CekirdekHatasi::SinirAsildi{"aynı saniyede açılan günlük dosyası sayısı"}));
}

TEST_F(GunlukDosyasi, ATimeBefore1970CountsAs1970AndAFailedDeletionIsANotice) {
  // Five old logs are one more than may stay, so exactly one deletion is attempted, and it falls
  // on `oyun-0.log`, the oldest.
  for (int i = 0; i < 5; ++i) {
    eski_yaz(fmt::format("oyun-{}.log", i), i);
  }
  const fs::path kilitli = kayitlar() / "oyun-0.log";
  platform::EnjektorKurulumu enjektor(
      [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == platform::Islem::Sil && yol == kilitli) {
          return platform::ornek_hata(hata::GcSinifi::Diger);
        }
        return std::nullopt;
      });
  // 48 hours before the epoch is 30 December 1969; the name shows the epoch itself.
  auto gunluk = komut::gunluk_dosyasi_ac(
      klasor_.yol(), std::chrono::system_clock::time_point(std::chrono::hours(-48)));
  ASSERT_TRUE(gunluk.has_value()) << hata_iletisi(gunluk.error());
  EXPECT_EQ(gunluk->yol.filename(), "oyun-19700101-000000.log");
  ASSERT_EQ(gunluk->uyarilar.size(), 1u);
  EXPECT_THAT(gunluk->uyarilar[0], HasSubstr("eski günlük silinemedi: "));
  EXPECT_THAT(gunluk->uyarilar[0], HasSubstr("oyun-0.log"));
  EXPECT_TRUE(fs::exists(kilitli));
}

// --- Starting -----------------------------------------------------------------------

// One game root with the stand-in Java, a fake system and a command for it.
struct BaslatmaOrtami {
  // Sets up a start that succeeds as it stands; each test then changes the one thing it is about.
  // The natives folder is left out on purpose, because creating it is part of the start.
  BaslatmaOrtami() {
    calistirilabilir_yaz(kok() / kJava, kYedekJava);
    komut_.java_yolu = std::string(kJava);
    komut_.natives_yolu = std::string(kNatives);
    komut_.argumanlar = {"-Xmx2G", "a b", "-Djava.io.tmpdir=natives/0123456789abcdef"};
    // `HOME` must reach the child unchanged and `PATH` must be replaced. The Java option variable
    // and the three `LD_` variables must not arrive.
    sistem_.ortam = {{"HOME", "/ev/ali"},
                     {"PATH", "/bin:/usr/local/bin"},
                     {"_JAVA_OPTIONS", "-Dsizinti=1"},
                     {"LD_PRELOAD", "/yok/libsizinti.so"},
                     {"LD_LIBRARY_PATH", "/yok"},
                     {"LD_AUDIT", "/yok/libdenetim.so"}};
  }
  [[nodiscard]] const fs::path& kok() const { return klasor_.yol(); }

  // Waits for the stand-in and returns its log.
  std::string baslat_ve_bekle(komut::OyunSureci& surec) const {
    // Despite the name, the process is already running when it gets here. The log is read after
    // the exit, so it is complete, and `value_or(-1)` turns a failed wait into a plain mismatch
    // with 0.
    auto bitti = surec.surec.bekle();
    EXPECT_TRUE(bitti.has_value());
    EXPECT_EQ(bitti.value_or(-1), 0);
    return destek::dosya_oku(surec.gunluk_yolu);
  }

  // Nothing of a start exists yet: no natives folder, no log.
  void hic_iz_yok() const {
    EXPECT_FALSE(fs::exists(kok() / "oyun" / "natives"));
    EXPECT_FALSE(fs::exists(kok() / "launcher" / "logs"));
  }

  destek::GeciciKlasor klasor_;
  destek::SahteSistem sistem_;
  komut::OyunKomutu komut_;
};

// GoogleTest builds a new fixture for each test, so changes to `komut_` and `sistem_` do not carry
// over.
class OyunuBaslat : public testing::Test, protected BaslatmaOrtami {};

TEST_F(OyunuBaslat, TheProcessGetsItsFolderArgumentsEnvironmentAndTheLog) {
  const int acik = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(acik, 0);
  // Hands the descriptor's number to the child, which needs it to tell whether that descriptor is
  // still open on its side.
  sistem_.ortam.emplace_back("ACIK_TANITICI", std::to_string(acik));
  // Lets the fake report start values of real processes. Without one, no entry is written to the
  // list of running games.
  sistem_.gercek_surecler = true;
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ::close(acik);
  ASSERT_TRUE(surec.has_value()) << hata_iletisi(surec.error());
  EXPECT_FALSE(surec->kisa_yol);
  EXPECT_TRUE(surec->uyarilar.empty());
  EXPECT_EQ(surec->gunluk_yolu, kok() / "launcher" / "logs" / "oyun-20261220-143005.log");
  EXPECT_TRUE(fs::is_directory(kok() / "oyun" / "natives" / "0123456789abcdef"));

  // Recorded right after the start, with the start value of that very process, which
  // can still be read while the stand-in runs (an ended one has none left).
  auto liste = oyunlar::liste_oku(kok());
  ASSERT_TRUE(liste.has_value());
  ASSERT_EQ(liste->size(), 1u);
  EXPECT_EQ(liste->front().pid, surec->pid);
  EXPECT_EQ(liste->front().ad, "Ali");
  if (const auto simdi = win::yerel_sistem().surec_baslangici(surec->pid)) {
    EXPECT_EQ(liste->front().basladi, *simdi);
  }

  const std::string gunluk = baslat_ve_bekle(*surec);
  EXPECT_THAT(gunluk, HasSubstr("klasor=" + (kok() / "oyun").string() + "\n"));
  EXPECT_THAT(gunluk, HasSubstr("arguman=-Xmx2G\narguman=a b\narguman=-Djava.io.tmpdir="
                                "natives/0123456789abcdef\n"));
  EXPECT_THAT(gunluk, HasSubstr("girdi=/dev/null\n"));
  // Both numbers must equal the returned pid, so the pid on record is that of the process which
  // ran the script.
  EXPECT_THAT(gunluk, HasSubstr(fmt::format("oturum={} kendi={}\n", surec->pid, surec->pid)));
  EXPECT_THAT(gunluk, Not(HasSubstr("sizan-tanitici")));
  EXPECT_THAT(gunluk, HasSubstr("hata-akisi\n"));
  // Exactly the child environment, less the loader's variables; sh adds PWD itself.
  std::vector<std::string> ortam;
  std::size_t bas = 0;
  // Collects the text after each `ortam:` mark, which is 6 characters long, up to the line end:
  // `ortam:HOME=/ev/ali` gives `HOME=/ev/ali`. The search resumes at that line end, so no line is
  // read twice.
  while ((bas = gunluk.find("ortam:", bas)) != std::string::npos) {
    const std::size_t son = gunluk.find('\n', bas);
    ortam.push_back(gunluk.substr(bas + 6, son - bas - 6));
    bas = son;
  }
  // An exact list, so one extra variable fails the test. It expects alphabetical order, not that
  // of `sistem_.ortam`, where `HOME` comes before `ACIK_TANITICI`.
  EXPECT_THAT(ortam,
              ElementsAre(fmt::format("ACIK_TANITICI={}", acik), "HOME=/ev/ali", "PATH=/usr/bin",
                          fmt::format("PWD={}", (kok() / "oyun").string())));
}

TEST_F(OyunuBaslat, ASecondStartUnderTheSameNameIsRefusedBeforeAnythingIsMade) {
  // The fake process and the record agree on pid 77 and start value 770, so the entry stands for a
  // game still running. The start below asks for "ali", which must match the recorded "Ali".
  sistem_.surec_koy(77, 770);
  destek::dosya_yaz(kok() / "launcher" / "oyunlar.json",
                    R"({"oyunlar":[{"pid":77,"basladi":770,"ad":"Ali"}]})");
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "ali", ornek_an());
  ASSERT_FALSE(surec.has_value());
  EXPECT_EQ(surec.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"ayni-ad"}));
  hic_iz_yok();
}

// The suite has its own name because GoogleTest does not allow `TEST` and `TEST_F` in one suite.
// Each row needs a fresh environment, which a fixture shared by the loop would not give.
TEST(OyunuBaslatma, RefusalsBeforeTheProcessStartsLeaveNoLog) {
  struct Durum {
    std::string ad;
    // Spoils one thing in an environment that would otherwise start.
    std::function<void(BaslatmaOrtami&)> hazirla;
    std::string ileti;  // "{}" stands for the root
  };
  auto natives = [](std::string_view yol) {
    return fmt::format(
        "geçersiz yol: natives klasörü `natives/<16 onaltılık>` biçiminde değil: `{}`", yol);
  };
  // The doubled braces leave a literal `{}` after formatting. The root is filled in later, because
  // each row's temporary folder exists only once the loop reaches it.
  const std::string dosya_degil =
      fmt::format("geçersiz yol: {{}}/{} olağan bir dosya değil", kJava);
  const Durum durumlar[] = {
      {"ters bölü", [](auto& t) { t.komut_.natives_yolu = "natives\\0123456789abcdef"; },
       natives("natives\\0123456789abcdef")},
      {"15 hane", [](auto& t) { t.komut_.natives_yolu = "natives/0123456789abcde"; },
       natives("natives/0123456789abcde")},
      {"17 hane", [](auto& t) { t.komut_.natives_yolu = "natives/0123456789abcdef0"; },
       natives("natives/0123456789abcdef0")},
      {"büyük harf", [](auto& t) { t.komut_.natives_yolu = "natives/0123456789ABCDEF"; },
       natives("natives/0123456789ABCDEF")},
      {"klasör",
       [](auto& t) {
         fs::remove(t.kok() / kJava);
         fs::create_directories(t.kok() / kJava);
       },
       dosya_degil},
      {"bağlantı",
       [](auto& t) {
         // The link points at a working script, so it is refused for being a link and not for what
         // it leads to.
         fs::rename(t.kok() / kJava, t.kok() / "gercek-java");
         fs::create_symlink(t.kok() / "gercek-java", t.kok() / kJava);
       },
       fmt::format("{{}}/{}: klasör bağlantısı (junction/symlink) bulundu; güvenlik için işlem "
                   "yapılmadı",
                   kJava)},
      {"fifo",
       [](auto& t) {
         // Opening a FIFO for reading can block until a writer appears, so it has to be refused by
         // its file type.
         fs::remove(t.kok() / kJava);
         ASSERT_EQ(::mkfifo((t.kok() / kJava).c_str(), 0700), 0);
       },
       dosya_degil},
      {"sistem klasörü", [](auto& t) { t.sistem_.sistem_klasoru_metni.reset(); },
       "geçersiz yol: sistem klasörü (System32) bulunamadı"},
      {"Java okuyamaz", [](auto& t) { t.sistem_.java_okuyamaz.insert(t.kok() / kJava); },
       "oyun dosyaları için bir klasör seçilmeli: " + std::string(komut::kJavaOkuyamazMetni)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    BaslatmaOrtami ortam;
    d.hazirla(ortam);
    auto surec = komut::oyunu_baslat(ortam.kok(), ortam.sistem_, ortam.komut_, "Ali", ornek_an());
    ASSERT_FALSE(surec.has_value());
    std::string beklenen = d.ileti;
    if (const auto yer = beklenen.find("{}"); yer != std::string::npos) {
      beklenen.replace(yer, 2, ortam.kok().string());
    }
    EXPECT_EQ(surec.error().ileti(), beklenen);
    // Only the log is ruled out here; unlike `hic_iz_yok`, this makes no claim about the natives
    // folder.
    EXPECT_FALSE(fs::exists(ortam.kok() / "launcher" / "logs"));
  }
}

TEST_F(OyunuBaslat, AModsFreeStartRefusesALeftoverModBeforeTheLog) {
  // The relative name resolves against `oyun`, the child's working folder, which is where the
  // leftover jar is placed.
  komut_.argumanlar.push_back("-Dfabric.modsFolder=launcher-bos-mods");
  destek::dosya_yaz(kok() / "oyun" / "launcher-bos-mods" / "kalan.jar", "x");
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ASSERT_FALSE(surec.has_value());
  EXPECT_THAT(surec.error().ileti(), HasSubstr("`kalan.jar`"));
  EXPECT_FALSE(fs::exists(kok() / "launcher" / "logs"));
}

TEST_F(OyunuBaslat, ThroughTheShortPathTheGameGetsTheNativesShortPathAsItsTemporaryFolder) {
  const fs::path tam = kok() / kJava;
  const fs::path natives = kok() / "oyun" / "natives" / "0123456789abcdef";
  // The short path gets its own copy of the script, because a Linux file system gives files no
  // second, short name.
  calistirilabilir_yaz(kok() / "KISA~1" / "JAVA", kYedekJava);
  sistem_.java_okuyamaz.insert(tam);
  sistem_.kisa_yollar[tam] = kok() / "KISA~1" / "JAVA";
  // An inherited value that the short natives path must replace.
  sistem_.ortam.emplace_back("TMP", "/tmp");

  // Without a short path for the natives folder: the folder-choice text, no process.
  auto kisasiz = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ASSERT_FALSE(kisasiz.has_value());
  EXPECT_TRUE(kisasiz.error().tur_mu<CekirdekHatasi::KlasorSecilmeli>());
  EXPECT_FALSE(fs::exists(kok() / "launcher" / "logs"));

  // Now both the Java file and the natives folder have a short form, which is what a start through
  // the short path requires. The test never creates `NATIVE~1`; only its text is compared.
  sistem_.kisa_yollar[natives] = kok() / "NATIVE~1";
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ASSERT_TRUE(surec.has_value()) << hata_iletisi(surec.error());
  EXPECT_TRUE(surec->kisa_yol);
  // The fake cannot tell the start value: nothing recorded, nothing said.
  EXPECT_TRUE(surec->uyarilar.empty());
  EXPECT_FALSE(fs::exists(kok() / "launcher" / "oyunlar.json"));
  const std::string gunluk = baslat_ve_bekle(*surec);
  const std::string kisa = (kok() / "NATIVE~1").string();
  EXPECT_THAT(gunluk, HasSubstr("ortam:TEMP=" + kisa + "\n"));
  EXPECT_THAT(gunluk, HasSubstr("ortam:TMP=" + kisa + "\n"));
  // Needed beside the check above: an environment can hold one name twice, and the new value alone
  // would not show that the old one is gone.
  EXPECT_THAT(gunluk, Not(HasSubstr("ortam:TMP=/tmp\n")));
}

TEST_F(OyunuBaslat, AFailedRecordIsANoticeAndTheGameRunsOn) {
  sistem_.gercek_surecler = true;
  fs::create_directories(kok() / "launcher" / "oyunlar.json");  // a folder: cannot be replaced
  // The check for a running game of the same name uses this path as well, so an unreadable list
  // must not stop the start either.
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ASSERT_TRUE(surec.has_value()) << hata_iletisi(surec.error());
  ASSERT_EQ(surec->uyarilar.size(), 1u);
  EXPECT_THAT(surec->uyarilar[0], testing::StartsWith("oyun kaydı yazılamadı: "));
  baslat_ve_bekle(*surec);
}

TEST_F(OyunuBaslat, TwoStartsUnderOneNameAtOnceStartOneGame) {
  // A game that stays up until the test ends it.
  calistirilabilir_yaz(kok() / kJava, "#!/bin/sh\nexec sleep 30\n");
  // The losing start has to recognise the winner as alive, which takes real start values. The
  // script's `exec` keeps the pid, so the kill below reaches `sleep` itself.
  sistem_.gercek_surecler = true;
  // Each thread writes only its own slot, so the array needs no lock; an empty slot would mean
  // that a thread never finished its call.
  std::optional<std::expected<komut::OyunSureci, CekirdekHatasi>> sonuclar[2];
  {
    // The inner block makes both threads join at its closing brace, before the results are read.
    // "Ali" and "ALI" count as one name, and either thread may win.
    std::jthread birinci(
        [&] { sonuclar[0] = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an()); });
    std::jthread ikinci(
        [&] { sonuclar[1] = komut::oyunu_baslat(kok(), sistem_, komut_, "ALI", ornek_an()); });
  }
  int baslayan = 0;
  for (auto& sonuc : sonuclar) {
    ASSERT_TRUE(sonuc.has_value());
    if (sonuc->has_value()) {
      ++baslayan;
      ::kill(static_cast<pid_t>((*sonuc)->pid), SIGKILL);
      (void)(*sonuc)->surec.bekle();
    } else {
      EXPECT_EQ(sonuc->error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"ayni-ad"}));
    }
  }
  // Exactly one: two would mean the check and the record can interleave, and none would mean the
  // starts refused each other.
  EXPECT_EQ(baslayan, 1);
}

// The real thing: a runtime folder whose java is a plain file that runs the system's
// Java on a one-file program reporting what the game would see.
TEST_F(OyunuBaslat, ARealJavaSeesItsFolderPropertiesHeapAndNoOptionVariables) {
  std::error_code hata;
  // Resolves links and fails when the path does not exist, which skips the test on such machines.
  const fs::path sistem_java = fs::canonical("/usr/bin/java", hata);
  if (hata) {
    GTEST_SKIP() << "no Java on this machine";
  }
  // A wrapper script and not a link, because a link at this path is refused.
  calistirilabilir_yaz(kok() / kJava,
                       fmt::format("#!/bin/sh\nexec '{}' \"$@\"\n", sistem_java.string()));
  destek::dosya_yaz(kok() / "Ana.java", R"(public class Ana {
  public static void main(String[] a) {
    System.out.println("klasor=" + System.getProperty("user.dir"));
    System.out.println("kutuphane=" + System.getProperty("java.library.path"));
    System.out.println("gecici=" + System.getProperty("java.io.tmpdir"));
    System.out.println("ozellik=" + System.getProperty("tarvosen.ozellik"));
    System.out.println("sizinti=" + System.getProperty("sizinti"));
    System.out.println("bellek=" + Runtime.getRuntime().maxMemory());
    System.out.println("path=" + System.getenv("PATH"));
    System.err.println("hata-akisi");
  }
}
)");
  // Java compiles and runs a single source file named in place of a class. Its path is absolute,
  // since the child works in `oyun` while the file lies in the root.
  komut_.argumanlar = {"-Xmx256m",
                       "-XX:+UseG1GC",
                       "-Djava.library.path=natives/0123456789abcdef",
                       "-Djava.io.tmpdir=natives/0123456789abcdef",
                       "-Dtarvosen.ozellik=deger",
                       (kok() / "Ana.java").string()};
  // Real Java gets the test's own environment in place of the fixture's made-up one.
  sistem_.ortam.clear();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string girdi(*e);
    const auto esit = girdi.find('=');
    // Splits at the first `=`, so `A=b=c` becomes `A` and `b=c`. Entries without a name are left
    // out.
    if (esit != std::string::npos && esit > 0) {
      sistem_.ortam.emplace_back(girdi.substr(0, esit), girdi.substr(esit + 1));
    }
  }
  // If one of these got through, `sizinti` would read 1 instead of null, and Java would announce
  // it on the error stream with a "Picked up" line.
  for (const char* ad : {"_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS"}) {
    sistem_.ortam.emplace_back(ad, "-Dsizinti=1");
  }
  sistem_.gercek_surecler = true;
  auto surec = komut::oyunu_baslat(kok(), sistem_, komut_, "Ali", ornek_an());
  ASSERT_TRUE(surec.has_value()) << hata_iletisi(surec.error());
  const std::string gunluk = baslat_ve_bekle(*surec);
  SCOPED_TRACE(gunluk);
  EXPECT_THAT(gunluk, HasSubstr("klasor=" + (kok() / "oyun").string() + "\n"));
  EXPECT_THAT(gunluk, HasSubstr("kutuphane=natives/0123456789abcdef\n"));
  EXPECT_THAT(gunluk, HasSubstr("gecici=natives/0123456789abcdef\n"));
  EXPECT_THAT(gunluk, HasSubstr("ozellik=deger\n"));
  EXPECT_THAT(gunluk, HasSubstr("sizinti=null\n"));
  EXPECT_THAT(gunluk, Not(HasSubstr("Picked up")));
  EXPECT_THAT(gunluk, HasSubstr("path=/usr/bin\n"));
  EXPECT_THAT(gunluk, HasSubstr("hata-akisi\n"));
  const auto bellek = gunluk.find("bellek=");
  ASSERT_NE(bellek, std::string::npos);
  // Skips the 7 characters of `bellek=`; `stoull` stops at the line end by itself.
  const auto bayt = std::stoull(gunluk.substr(bellek + 7));
  // `maxMemory` need not match `-Xmx256m` to the byte, so a band of 230 to 256 MiB is accepted.
  // The upper bound shows that the limit arrived.
  EXPECT_LE(bayt, 256ULL << 20);
  EXPECT_GE(bayt, 230ULL << 20);

  auto liste = oyunlar::liste_oku(kok());
  ASSERT_TRUE(liste.has_value());
  ASSERT_EQ(liste->size(), 1u);
  EXPECT_EQ(liste->front().pid, surec->pid);
  // The process has ended by now, so its start value can no longer be compared; it is enough that
  // one was recorded.
  EXPECT_NE(liste->front().basladi, 0u);
}

}  // namespace
