// The Linux side of the operating-system interfaces: the file-backed registry store,
// folders from the environment, the locale check, DRM adapters, process start values
// and the opener.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "platform/posix/posix_sistem.hpp"
#include "tarvosen/cekirdek/win.hpp"

namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr std::string_view kAnahtar = "Software\\Tarvosen";

// Folds the three outcomes of a read into one string, so that a single comparison tells an error,
// an absent value and a present one apart and a failed test prints which it was.
std::string okunan(const win::GcSonucu<std::optional<std::string>>& sonuc) {
  if (!sonuc) {
    return "<hata: " + sonuc.error().metin() + ">";
  }
  return sonuc->value_or("<yok>");
}

}  // namespace

namespace {

// Sets (or, with nullptr, removes) an environment variable for the guard's lifetime.
class OrtamAyari {
 public:
  // The old value is copied before the change, because setenv or unsetenv may invalidate the
  // pointer getenv returned. The name is kept only as a pointer and must outlive the guard, as the
  // string literals used here do.
  OrtamAyari(const char* ad, const char* deger) : ad_(ad) {
    if (const char* eski = std::getenv(ad)) {
      eski_ = eski;
    }
    deger ? ::setenv(ad, deger, 1) : ::unsetenv(ad);
  }
  ~OrtamAyari() { eski_ ? ::setenv(ad_, eski_->c_str(), 1) : ::unsetenv(ad_); }
  // A copy would restore the variable a second time, possibly over a newer setting.
  OrtamAyari(const OrtamAyari&) = delete;
  OrtamAyari& operator=(const OrtamAyari&) = delete;

 private:
  const char* ad_;
  // Empty means the variable was not set, which differs from set to an empty string; the
  // destructor then removes it instead of restoring it.
  std::optional<std::string> eski_;
};

// The children write separate names, s0-0 to s0-39 and s1-0 to s1-39, into one key. If a writer
// read the store, added its value and wrote it back without excluding the other, it would drop
// what the other had added meanwhile. The store folder does not exist at first, so its creation is
// contested too.
TEST(LinuxKayitDeposu, TwoProcessesWritingAtOnceLoseNoValue) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  constexpr int kYazma = 40;
  pid_t cocuklar[2] = {};
  for (int c = 0; c < 2; ++c) {
    cocuklar[c] = ::fork();
    ASSERT_GE(cocuklar[c], 0);
    if (cocuklar[c] == 0) {
      // Each child opens the store after the fork, so the two share no open state and can only
      // coordinate through the file system. They leave with `_exit`, which skips the destructor
      // that would clean up the parent's temporary folder.
      const auto defter = platform::posix::dosya_kayit_defteri(depo);
      int hata = 0;
      for (int i = 0; i < kYazma; ++i) {
        hata += defter->deger_yaz(kAnahtar, fmt::format("s{}-{}", c, i), "x") ? 0 : 1;
      }
      ::_exit(hata == 0 ? 0 : 1);
    }
  }
  // Both children must have ended before the list is read, or values still on their way would
  // count as lost.
  for (const pid_t cocuk : cocuklar) {
    int durum = 0;
    ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
    EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0);
  }
  auto liste = platform::posix::dosya_kayit_defteri(depo)->degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value()) << liste.error().metin();
  EXPECT_EQ(liste->size(), 2u * kYazma);
}

TEST(LinuxKayitDeposu, ACorruptStoreIsReportedAndKeptNeverReset) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  const auto dosya = depo / "kayit-defteri.json";
  // Four kinds of damage: text cut off inside a string, a number where a text belongs, an unknown
  // field beside the known one, and a file one byte over the cap of 1,048,576.
  const std::string bozuklar[] = {
      R"({"anahtarlar":[{"ad":"Software\\Tarvosen","degerler":[{"ad":"OyunKlasoru","metin":"D:\\T)",
      R"({"anahtarlar":[{"ad":"k","degerler":[{"ad":"a","metin":7}]}]})",
      R"({"anahtarlar":[],"fazla":1})",
      std::string(1'048'577, ' '),
  };
  for (const auto& bozuk : bozuklar) {
    SCOPED_TRACE(bozuk.substr(0, 60));
    destek::dosya_yaz(dosya, bozuk);
    const auto defter = platform::posix::dosya_kayit_defteri(depo);
    auto oku = defter->deger_oku(kAnahtar, "OyunKlasoru");
    ASSERT_FALSE(oku.has_value());
    EXPECT_THAT(oku.error().metin(), testing::HasSubstr("kayıt defteri deposu bozuk"));
    EXPECT_THAT(oku.error().metin(), testing::HasSubstr("kayit-defteri.json"));
    EXPECT_FALSE(defter->deger_yaz(kAnahtar, "Yeni", "x").has_value());
    EXPECT_FALSE(defter->deger_sil(kAnahtar, "OyunKlasoru").has_value());
    EXPECT_FALSE(defter->degerleri_listele(kAnahtar).has_value());
    // Writing and deleting must fail before they touch the file. Starting again from an empty
    // store would destroy values that might still be recovered by hand, so the bytes have to match
    // exactly.
    EXPECT_EQ(destek::dosya_oku(dosya), bozuk);
  }
}

TEST(LinuxKayitDeposu, ReadingAndDeletingCreateNothingAndAStoreAboveTheCapIsNotWritten) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  const auto defter = platform::posix::dosya_kayit_defteri(depo);
  ASSERT_TRUE(defter->deger_oku(kAnahtar, "a").has_value());
  ASSERT_TRUE(defter->deger_sil(kAnahtar, "a").has_value());
  ASSERT_TRUE(defter->degerleri_listele(kAnahtar).has_value());
  // A missing store reads as empty, and deleting an absent value succeeds with nothing to write,
  // so not even the folder appears.
  EXPECT_FALSE(std::filesystem::exists(depo));

  ASSERT_TRUE(defter->deger_yaz(kAnahtar, "a", std::string(600'000, 'x')).has_value());
  // One value of 600,000 bytes fits under 1 MiB (1,048,576), but two make 1,200,000. The size is
  // judged for the whole store, and the refused write must leave the stored file as it was.
  auto ikinci = defter->deger_yaz(kAnahtar, "b", std::string(600'000, 'y'));
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_THAT(ikinci.error().metin(), testing::HasSubstr("1 MiB"));
  EXPECT_EQ(okunan(defter->deger_oku(kAnahtar, "b")), "<yok>");
  // The first value is still there, though too long for a read.
  EXPECT_EQ(okunan(defter->deger_oku(kAnahtar, "a")),
            "<hata: " + std::string(win::kDegerBeklenendenUzun) + ">");
}

TEST(LinuxKayitDeposu, TheStoreLivesInTheUserConfigurationFolder) {
  {
    // The guards live in a block of their own, so both variables are back to their old values
    // before the next case sets them.
    OrtamAyari xdg("XDG_CONFIG_HOME", "/ayar");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(), std::filesystem::path("/ayar/tarvosen"));
  }
  {
    OrtamAyari xdg("XDG_CONFIG_HOME", "goreli/ayar");  // only an absolute one counts
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(),
              std::filesystem::path("/ev/ali/.config/tarvosen"));
  }
  {
    OrtamAyari xdg("XDG_CONFIG_HOME", nullptr);
    OrtamAyari ev("HOME", nullptr);
    // With neither variable usable there is no fallback folder; callers have to handle the empty
    // result.
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(), std::nullopt);
  }
}

TEST(LinuxSistemi, FoldersComeFromTheEnvironmentOnlyWhenAbsolute) {
  // The system object is fetched once, before the variables change, so its folder methods must
  // read the environment on each call and not keep an earlier answer.
  const auto& sistem = win::yerel_sistem();
  {
    OrtamAyari veri("XDG_DATA_HOME", "/veri");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::filesystem::path("/veri"));
    EXPECT_EQ(sistem.kullanici_klasoru(), std::filesystem::path("/ev/ali"));
  }
  {
    OrtamAyari veri("XDG_DATA_HOME", "veri");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::filesystem::path("/ev/ali/.local/share"));
  }
  {
    OrtamAyari veri("XDG_DATA_HOME", nullptr);
    // A relative HOME is refused for the home folder itself and also as the base for
    // `.local/share`.
    OrtamAyari ev("HOME", "ev");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::nullopt);
    EXPECT_EQ(sistem.kullanici_klasoru(), std::nullopt);
  }
  EXPECT_EQ(sistem.kisa_yol("/ev/ali"), std::nullopt);
  EXPECT_EQ(sistem.sistem_klasoru(), std::optional<std::string>("/usr/bin"));
  const auto bellek = sistem.toplam_bellek_mb();
  ASSERT_TRUE(bellek.has_value());
  EXPECT_GT(*bellek, 0u);
}

TEST(LinuxSistemi, JavaReadsUtf8NamesOnlyUnderAUtf8Locale) {
  using namespace std::string_literals;
  struct Durum {
    std::string yol;
    bool utf8_yerelde;
    bool baska_yerelde;
  };
  // ASCII paths pass under both locales, and other valid UTF-8 only under a UTF-8 one. Bad bytes
  // and an embedded NUL fail under both; the `s` suffix keeps the bytes after the NUL. The length
  // limit includes the slash: 1 + 32,766 = 32,767 passes and one more fails.
  const Durum durumlar[] = {
      {"", true, true},
      {"/home/ali/.local/share/Tarvosen", true, true},
      {"/home/çağrı/Tarvosen", true, false},
      {"/home/a\xff/Tarvosen", false, false},  // not UTF-8
      {"/home/a\0b"s, false, false},
      {"/" + std::string(32'766, 'a'), true, true},  // 32767 units
      {"/" + std::string(32'767, 'a'), false, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol.substr(0, 40));
    EXPECT_EQ(platform::posix::java_okuyabilir_mi(d.yol, true), d.utf8_yerelde);
    EXPECT_EQ(platform::posix::java_okuyabilir_mi(d.yol, false), d.baska_yerelde);
  }
}

TEST(LinuxSistemi, TheEnvironmentKeepsItsOrderAndLeavesOutWhatIsNoPair) {
  // A pair splits at its first `=`, so `ESIT=a=b` has the value `a=b`, and an empty value is kept.
  // Entries with no `=`, with an empty name, or with bytes that are not UTF-8 on either side are
  // left out.
  const char* ortam[] = {"PATH=/usr/bin", "BOS=",     "ESIT=a=b", "ADSIZ", "=GIZLI",
                         "KOT=\xff",      "AD\xfe=x", "Ç=ğ",      nullptr};
  EXPECT_THAT(
      platform::posix::ortam_cevir(ortam),
      ElementsAre(Pair("PATH", "/usr/bin"), Pair("BOS", ""), Pair("ESIT", "a=b"), Pair("Ç", "ğ")));
  ::setenv("TARVOSEN_WIN_TEST", "var", 1);
  EXPECT_THAT(win::yerel_sistem().ortam_degiskenleri(),
              testing::Contains(Pair("TARVOSEN_WIN_TEST", "var")));
  ::unsetenv("TARVOSEN_WIN_TEST");
}

TEST(LinuxSistemi, GraphicsAdaptersAreTheNumberedCardsOfTheDrmFolder) {
  destek::GeciciKlasor klasor;
  const auto drm = klasor / "drm";
  // A folder that is missing gives no answer at all, while an empty one gives an empty list, so
  // callers can tell "unknown" from "no adapters".
  EXPECT_EQ(platform::posix::drm_kartlari(drm), std::nullopt);
  std::filesystem::create_directories(drm);
  EXPECT_EQ(platform::posix::drm_kartlari(drm), std::vector<win::EkranKarti>{});

  // card10 is written first and would also sort before card2 as text; the expected list has card2
  // ahead of it, so the order goes by number.
  destek::dosya_yaz(drm / "card10" / "device" / "uevent", "DRIVER=i915\nPCI_ID=8086:46A6\n");
  destek::dosya_yaz(drm / "card2" / "device" / "uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
  // The file holds bytes and the result is in MiB: 17,163,091,968 / 1,048,576 = 16,368. Cards
  // without this file report 0.
  destek::dosya_yaz(drm / "card2" / "device" / "mem_info_vram_total", "17163091968\n");
  destek::dosya_yaz(drm / "card0" / "device" / "uevent", "DRIVER=simpledrm\n");
  // A connector and a render node have a device folder too, but their names are not `card`
  // followed by digits alone, so they must not appear as further adapters.
  destek::dosya_yaz(drm / "card0-HDMI-A-1" / "device" / "uevent", "DRIVER=amdgpu\n");
  destek::dosya_yaz(drm / "renderD128" / "device" / "uevent", "DRIVER=amdgpu\n");
  std::filesystem::create_directories(drm / "card3");  // no device: skipped
  EXPECT_EQ(platform::posix::drm_kartlari(drm),
            (std::vector<win::EkranKarti>{{"simpledrm", 0, true},
                                          {"amdgpu (1002:73BF)", 16368, false},
                                          {"i915 (8086:46A6)", 0, false}}));
}

TEST(LinuxSistemi, GraphicsAdaptersStopAtSixteen) {
  destek::GeciciKlasor klasor;
  for (int i = 0; i < 20; ++i) {
    destek::dosya_yaz(klasor / "drm" / fmt::format("card{}", i) / "device" / "uevent",
                      fmt::format("DRIVER=d{}\n", i));
  }
  const auto kartlar = platform::posix::drm_kartlari(klasor / "drm");
  ASSERT_TRUE(kartlar.has_value());
  ASSERT_EQ(kartlar->size(), win::kAzamiEkranKarti);
  // The last one kept is d15, so cards 0 to 15 stay. Sorting has to come before the cut, or the
  // order of the directory listing would decide which cards are dropped.
  EXPECT_EQ(kartlar->back().ad, "d15");
}

TEST(LinuxSistemi, StartValueParsesAfterTheLastParenthesisAndRefusesTheDead) {
  const std::string_view boot = "5f1c2b0e-8d63-4c3e-9b7a-2f4d6e8a1c3b";
  // Builds a line in the layout of `/proc/<pid>/stat`: the name in parentheses, the state right
  // after it, and the start time in clock ticks as field 22.
  auto satir = [](std::string_view ad, char durum, std::uint64_t tik) {
    return fmt::format(
        "4242 ({}) {} 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 {} "
        "1000 200 18446744073709551615\n",
        ad, durum, tik);
  };
  const auto calisan = platform::posix::baslangic_degeri(satir("java", 'S', 123456), boot);
  ASSERT_TRUE(calisan.has_value());
  // A process name may itself hold parentheses and spaces. Parsing from the first `)` would shift
  // the fields; from the last one, the result equals that of the plain name, which also shows that
  // neither name nor state is part of the value.
  EXPECT_EQ(platform::posix::baslangic_degeri(satir("ja) R 1 (va", 'R', 123456), boot), calisan);
  EXPECT_NE(platform::posix::baslangic_degeri(satir("java", 'S', 123457), boot), calisan);
  // Ticks count from boot, so after a restart another process could have the same tick. The boot
  // id keeps the two values apart.
  EXPECT_NE(platform::posix::baslangic_degeri(satir("java", 'S', 123456),
                                              "0b5e7d2a-1111-4c3e-9b7a-2f4d6e8a1c3b"),
            calisan);
  for (const char olu : {'Z', 'X', 'x'}) {
    EXPECT_EQ(platform::posix::baslangic_degeri(satir("java", olu, 123456), boot), std::nullopt);
  }
  // The line ends before the start time field, and the next one has no parenthesis at all; both
  // give no value instead of a partial one.
  EXPECT_EQ(platform::posix::baslangic_degeri("4242 (java) S 1 2", boot), std::nullopt);
  EXPECT_EQ(platform::posix::baslangic_degeri("bozuk", boot), std::nullopt);
}

TEST(LinuxSistemi, AChildCountsAsRunningUntilItEndsEvenBeforeItIsReaped) {
  const auto& sistem = win::yerel_sistem();
  EXPECT_EQ(sistem.surec_baslangici(0), std::nullopt);
  const auto kendi = sistem.surec_baslangici(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(kendi.has_value());
  EXPECT_EQ(sistem.surec_baslangici(static_cast<std::uint32_t>(::getpid())), kendi);

  int boru[2];
  // The pipe keeps the child alive for as long as the parent holds the write end. The child closes
  // its own copy of that end first, since otherwise its read would never see the end of the file.
  ASSERT_EQ(::pipe(boru), 0);
  // Start values count clock ticks (10 ms): a child forked within the parent's own
  // first tick would share its value, so let a few ticks pass first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) {
    char bayt = 0;
    ::close(boru[1]);
    (void)!::read(boru[0], &bayt, 1);  // runs until the parent closes its end
    ::_exit(0);
  }
  ::close(boru[0]);
  const auto pid = static_cast<std::uint32_t>(cocuk);
  const auto baslangic = sistem.surec_baslangici(pid);
  ASSERT_TRUE(baslangic.has_value());
  EXPECT_NE(baslangic, kendi);
  EXPECT_EQ(sistem.surec_baslangici(pid), baslangic);

  ::close(boru[1]);
  // Ended but not reaped: wait until the kernel shows it as a zombie.
  siginfo_t bilgi{};
  // WNOWAIT waits for the exit but leaves the child unreaped, so its process entry is still there
  // in the next check and only its state shows that it has ended.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(cocuk), &bilgi, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(sistem.surec_baslangici(pid), std::nullopt);
  ASSERT_EQ(::waitpid(cocuk, nullptr, 0), cocuk);
  EXPECT_EQ(sistem.surec_baslangici(pid), std::nullopt);
}

// An opener that writes its argument count and arguments, one per line, and exits
// with the given status.
std::filesystem::path kaydeden_acici(const destek::GeciciKlasor& klasor, int cikis) {
  const auto yol = klasor / fmt::format("acici-{}", cikis);
  // `$#` comes first, so the record shows whether the target arrived whole or was split into
  // several arguments. Every opener made in one folder writes to the same `kayit`, replacing what
  // was there.
  destek::dosya_yaz(yol, fmt::format("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '{}'\nexit {}\n",
                                     (klasor / "kayit").string(), cikis));
  ::chmod(yol.c_str(), 0755);
  return yol;
}

TEST(LinuxKabuk, TheOpenerGetsTheExactTargetAsItsOneArgument) {
  destek::GeciciKlasor klasor;
  const auto acici = kaydeden_acici(klasor, 0);
  // The targets hold what a shell would act on: `&` and `?`, a space, and command substitution
  // with quotes and a wildcard. Each must arrive unchanged, so the opener has to be started
  // directly and not through a command line.
  for (const std::string hedef : {"https://tarvosen.invalid/kayit?a=1&b=2",
                                  "/home/ali/Oyun Klasörü/logs", "$(touch x); `y` 'z' \"q\" *"}) {
    SCOPED_TRACE(hedef);
    auto sonuc = platform::posix::acici_ile_ac(acici, hedef);
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().metin();
    EXPECT_EQ(destek::dosya_oku(klasor / "kayit"), "1\n" + hedef + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(klasor / "x"));
}

TEST(LinuxKabuk, FailuresOfTheOpenerAndRefusedTargets) {
  destek::GeciciKlasor klasor;
  auto hata = platform::posix::acici_ile_ac(kaydeden_acici(klasor, 3), "https://a.invalid");
  ASSERT_FALSE(hata.has_value());
  EXPECT_EQ(hata.error().metin(), "Windows hedefi açamadı (kod 3)");
  // The failing opener has run and left its record. It is removed so that a record found after the
  // next call could only come from that call.
  std::filesystem::remove(klasor / "kayit");

  auto eksi = platform::posix::acici_ile_ac(kaydeden_acici(klasor, 0), "--help");
  ASSERT_FALSE(eksi.has_value());
  EXPECT_EQ(eksi.error().metin(), "hedef `-` ile başlayamaz");
  // An opener could take a target that begins with `-` as an option. The refusal comes before
  // anything is started, which the absent record shows.
  EXPECT_FALSE(std::filesystem::exists(klasor / "kayit"));

  auto yok = platform::posix::acici_ile_ac(klasor / "yok", "https://a.invalid");
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().sinif, hata::GcSinifi::Bulunamadi);

  using namespace std::string_literals;
  // Program arguments end at the first NUL, so this three-byte target would be passed on as just
  // `a`; it is refused instead of opening something else.
  auto nul = win::kabukla_ac("a\0b"s);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().metin(), win::kNulVar);
}

}  // namespace
