/*
 * Checks the choice of run mode from the command line and the clean-up mode's output. kip_sec maps
 * the arguments to a mode, and anything but the exact clean-up forms starts the launcher.
 * temizlik_kipi runs the clean-up function it is given, writes one line per reported problem to a
 * stream and returns the exit status.
 */
#include "tarvosen/uygulama/giris.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "destek/sahte_sistem.hpp"

namespace tarvosen::main {
namespace {

TEST(Giris, ModeTable) {
  struct Durum {
    std::vector<std::string_view> argumanlar;
    Kip beklenen;
  };
  // Order, count and letter case all matter: the second flag is accepted only after the first, and
  // one extra argument turns a clean-up request back into a launcher start.
  const Durum durumlar[] = {
      {{}, Kip::Launcher},
      {{"--kaldirma-temizligi"}, Kip::Temizlik},
      {{"--kaldirma-temizligi", "--oyun-dosyalari"}, Kip::TemizlikOyunDosyalari},
      {{"--oyun-dosyalari", "--kaldirma-temizligi"}, Kip::Launcher},
      {{"--kaldirma-temizligi", "--oyun-dosyalari", "x"}, Kip::Launcher},
      {{"--kaldirma-temizligi", "--kaldirma-temizligi"}, Kip::Launcher},
      {{"--Kaldirma-Temizligi"}, Kip::Launcher},
      {{"--kaldirma-temizligi", "--OYUN-DOSYALARI"}, Kip::Launcher},
      {{"--oyun-dosyalari"}, Kip::Launcher},
      {{"--kaldirma-temizligi="}, Kip::Launcher},
      {{"baska", "bir", "sey"}, Kip::Launcher},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(d.argumanlar));
    EXPECT_EQ(kip_sec(d.argumanlar), d.beklenen);
  }
}

// The rewind is required, not just convenient: a stream opened for update must be repositioned
// between writing and reading. The loop ends when fread returns 0.
std::string akis_icerigi(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char tampon[256];
  while (const auto n = std::fread(tampon, 1, sizeof tampon, f)) s.append(tampon, n);
  return s;
}

TEST(Giris, CleanUpLinesAndStatus) {
  const destek::SahteSistem sistem;
  // Starts as false so that the later check can pass only if the true given to temizlik_kipi
  // reached the clean-up function.
  bool istenen = false;
  const auto sorunsuz = [&](const win::Sistem&, bool oyun) {
    istenen = oyun;
    return std::vector<std::string>{};
  };
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(temizlik_kipi(sorunsuz, sistem, true, f), 0);
  EXPECT_TRUE(istenen);
  EXPECT_EQ(akis_icerigi(f), "");
  std::fclose(f);

  const auto iki_sorun = [](const win::Sistem&, bool) {
    return std::vector<std::string>{"birinci sorun", "ikinci sorun"};
  };
  // A fresh stream, so the expected text holds only this run's lines. Two problems still give the
  // one status 3.
  f = std::tmpfile();
  EXPECT_EQ(temizlik_kipi(iki_sorun, sistem, false, f), 3);
  EXPECT_EQ(akis_icerigi(f),
            "[tarvosen] kaldırma temizliği: birinci sorun\n"
            "[tarvosen] kaldırma temizliği: ikinci sorun\n");
  std::fclose(f);
}

}  // namespace
}  // namespace tarvosen::main
