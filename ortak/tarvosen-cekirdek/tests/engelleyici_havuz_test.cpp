#include "tarvosen/cekirdek/engelleyici_havuz.hpp"

#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(EngelleyiciHavuz, TasksRunInTheOrderTheyCameAndClosingRunsWhatIsQueued) {
  std::mutex m;
  std::vector<int> sira;
  std::promise<void> ac;
  const auto kapi = ac.get_future().share();
  {
    indirici::EngelleyiciHavuz havuz{1};
    // The first task holds the only thread until the others are queued behind it.
    ASSERT_TRUE(havuz.gonder([kapi] { kapi.wait(); }));
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(havuz.gonder([&, i] {
        std::lock_guard k{m};
        sira.push_back(i);
      }));
    }
    ac.set_value();
  }  // the destructor runs the five queued tasks before it joins
  EXPECT_EQ(sira, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(EngelleyiciHavuz, ATaskThatThrowsKeepsItsThreadForTheNext) {
  indirici::EngelleyiciHavuz havuz{1};
  ASSERT_TRUE(havuz.gonder([] { throw std::runtime_error("kendi başına"); }));
  ASSERT_TRUE(havuz.gonder([] { throw 7; }));
  std::promise<int> sonuc;
  auto gelecek = sonuc.get_future();
  ASSERT_TRUE(havuz.gonder([&] { sonuc.set_value(4); }));
  EXPECT_EQ(gelecek.get(), 4);
}

}  // namespace
