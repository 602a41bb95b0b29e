// The atomic file rules on POSIX: a writer killed at any moment leaves the old content
// or the new one, never a mix; the read cap holds for files that misreport their size.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/atomik.hpp"

namespace {

namespace fs = std::filesystem;

class Atomik : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
};

// The content of version i of the crash test's file: its number, then bytes that
// depend on it, of a size that varies, so a mix of two versions never checks out.
std::string surum_icerigi(std::uint32_t i) {
  const std::size_t boyut = 16 + (i * 7'919u) % 40'000u;
  std::string icerik = fmt::format("{:08}\n", i);
  icerik.reserve(boyut);
  while (icerik.size() < boyut) {
    icerik.push_back(static_cast<char>('a' + (i + icerik.size()) % 26));
  }
  return icerik;
}

std::optional<std::uint32_t> surum_coz(const std::string& icerik) {
  if (icerik.size() < 9) {
    return std::nullopt;
  }
  const auto i = static_cast<std::uint32_t>(std::stoul(icerik.substr(0, 8)));
  if (icerik != surum_icerigi(i)) {
    return std::nullopt;
  }
  return i;
}

TEST_F(Atomik, AKilledWriterLeavesTheOldOrTheNewContentNeverAMix) {
  constexpr std::uint32_t kYazmaSayisi = 1'000;
  constexpr int kTurSayisi = 12;
  const auto hedef = kok / "oyun" / "options.txt";
  ASSERT_TRUE(atomik::atomik_yaz(kok, hedef, surum_icerigi(0)));
  std::mt19937 uretec(std::random_device{}());
  std::uint32_t son = 0;
  for (int tur = 0; tur < kTurSayisi; ++tur) {
    const std::uint32_t baslangic = son + 1;
    const pid_t cocuk = ::fork();
    ASSERT_GE(cocuk, 0);
    if (cocuk == 0) {
      for (std::uint32_t i = baslangic; i < baslangic + kYazmaSayisi; ++i) {
        if (!atomik::atomik_yaz(kok, hedef, surum_icerigi(i))) {
          ::_exit(3);
        }
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150'000)(uretec)));
    ::kill(cocuk, SIGKILL);
    int durum = 0;
    ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
    ASSERT_FALSE(WIFEXITED(durum) && WEXITSTATUS(durum) != 0) << "yazma başarısız";

    const auto icerik = atomik::sinirli_oku(kok, hedef, 1 << 20);
    ASSERT_TRUE(icerik && *icerik) << "tur " << tur;
    const auto surum = surum_coz(**icerik);
    ASSERT_TRUE(surum) << "tur " << tur << ": karışık içerik";
    EXPECT_TRUE(*surum == son || (*surum >= baslangic && *surum < baslangic + kYazmaSayisi))
        << *surum;
    son = *surum;
  }
}

TEST(AtomikSinirliOku, TheCapHoldsAgainstWhatIsReadNotWhatIsReported) {
  // Files under /proc report size 0 and hold more: the read stops at cap + 1 bytes.
  const fs::path kok = fs::path("/proc") / std::to_string(::getpid());
  const auto yol = kok / "status";
  EXPECT_EQ(atomik::sinirli_oku(kok, yol, 10).error(),
            CekirdekHatasi(CekirdekHatasi::SinirAsildi{atomik::kOkunanDosyaSiniri}));
  const auto tam = atomik::sinirli_oku(kok, yol, 1 << 20);
  ASSERT_TRUE(tam && *tam);
  EXPECT_NE((*tam)->find("Pid:"), std::string::npos);
}

}  // namespace
