#include "indirici_kalicilik.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Many files at once: every call returns only after a flush that held its file, the
// flushes come in fewer groups than files, and no file is in two groups.
TEST(KalicilikAsamasi, FlushesFilesInGroupsBeforeAnyReturns) {
  std::mutex m;
  std::set<fs::path> yazilan;
  std::size_t yazilan_toplam = 0;
  indirici::KalicilikAsamasi asama{[&](std::span<const fs::path> grup) {
                                     std::this_thread::sleep_for(1ms);  // a slow disk
                                     std::lock_guard k{m};
                                     for (const auto& d : grup) {
                                       yazilan.insert(d);
                                     }
                                     yazilan_toplam += grup.size();
                                     return std::expected<void, hata::GcHatasi>{};
                                   },
                                   1ms};
  constexpr int kSayi = 64;
  std::atomic<int> erken{0};
  {
    std::vector<std::jthread> isler;
    for (int i = 0; i < kSayi; ++i) {
      isler.emplace_back([&, i] {
        const fs::path d = fmt::format("/d/{}", i);
        ASSERT_TRUE(asama.kalici_yap(d));
        std::lock_guard k{m};
        if (!yazilan.contains(d)) {
          ++erken;
        }
      });
    }
  }
  EXPECT_EQ(erken.load(), 0);
  EXPECT_EQ(yazilan.size(), static_cast<std::size_t>(kSayi));
  EXPECT_EQ(yazilan_toplam, static_cast<std::size_t>(kSayi));
  EXPECT_LT(asama.grup_sayisi(), static_cast<std::uint64_t>(kSayi));
  EXPECT_GE(asama.grup_sayisi(), 1u);
}

// A failed flush fails each file of its group, naming it; the next group starts afresh.
TEST(KalicilikAsamasi, AFailedFlushFailsItsGroupOnly) {
  std::atomic<int> cagri{0};
  indirici::KalicilikAsamasi asama{
      [&](std::span<const fs::path>) -> std::expected<void, hata::GcHatasi> {
        if (cagri++ == 0) {
          return std::unexpected(hata::GcHatasi::aciklamali("disk dolu"));
        }
        return {};
      },
      0ms};
  const auto ilk = asama.kalici_yap("/d/a.bin");
  ASSERT_FALSE(ilk);
  EXPECT_TRUE(ilk.error().tur_mu<CekirdekHatasi::DosyaIslemi>());
  EXPECT_NE(ilk.error().ileti().find("a.bin"), std::string::npos) << ilk.error().ileti();
  EXPECT_NE(ilk.error().ileti().find("disk dolu"), std::string::npos) << ilk.error().ileti();
  EXPECT_TRUE(asama.kalici_yap("/d/b.bin"));
  // A writer that throws counts as a failed flush.
  indirici::KalicilikAsamasi firlatan{
      [](std::span<const fs::path>) -> std::expected<void, hata::GcHatasi> {
        throw std::runtime_error("çöktü");
      },
      0ms};
  EXPECT_FALSE(firlatan.kalici_yap("/d/c.bin"));
}

}  // namespace
