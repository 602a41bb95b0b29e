#include "tarvosen/uygulama/olcek.hpp"

#include <gtest/gtest.h>

namespace tarvosen::main {
namespace {

struct Durum {
  int w, h;
  std::optional<Olcek> beklenen;
};

TEST(Olcek, WorkAreaTable) {
  const Durum durumlar[] = {
      {1920, 1040, std::nullopt},
      {1366, 728, std::nullopt},           // r = min(1.2196, 1.1030)
      {1120, 660, std::nullopt},           // exactly fits
      {1024, 544, Olcek{16, 896, 528}},    // 1280 x 680 at 1.25: r = 0.824, N = 0.80
      {500, 300, Olcek{10, 560, 330}},     // below the floor: N = 0.5
      {1109, 700, Olcek{19, 1064, 627}},   // r = 0.99: N = 0.95, not 1
      {1119, 2000, Olcek{19, 1064, 627}},  // one pixel short still shrinks
      {1500, 659, Olcek{19, 1064, 627}},
      {1120, 594, Olcek{18, 1008, 594}},  // h / 660 = 0.9 exactly: 18 twentieths
      {0, 0, Olcek{10, 560, 330}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.w << "x" << d.h);
    EXPECT_EQ(olcek_hesapla(d.w, d.h), d.beklenen);
  }
  EXPECT_DOUBLE_EQ(olcek_hesapla(1024, 544)->n(), 0.8);
}

}  // namespace
}  // namespace tarvosen::main
