#include "tarvosen/cekirdek/engelleyici_havuz.hpp"

#include <algorithm>
#include <system_error>

namespace indirici {

EngelleyiciHavuz::EngelleyiciHavuz(unsigned is_sayisi) {
  for (unsigned i = 0; i < std::max(is_sayisi, 1U); ++i) {
    try {
      isler_.emplace_back([this] { calis(); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the work
    }
  }
  // Without a single thread nothing queued would ever run: refuse every task instead,
  // so that each step reports its failure.
  if (isler_.empty()) {
    std::lock_guard k{m_};
    kapaniyor_ = true;
  }
}

void EngelleyiciHavuz::calis() {
  for (;;) {
    std::move_only_function<void()> is;
    {
      std::unique_lock k{m_};
      cv_.wait(k, [&] { return kapaniyor_ || !kuyruk_.empty(); });
      if (kuyruk_.empty()) {
        return;
      }
      is = std::move(kuyruk_.front());
      kuyruk_.pop_front();
    }
    // A task reports its own failures (the steps catch and hand them back); one that
    // throws anyway must not take the pool's thread, or the process, with it.
    try {
      is();
    } catch (...) {
    }
  }
}

EngelleyiciHavuz::~EngelleyiciHavuz() {
  {
    std::lock_guard k{m_};
    kapaniyor_ = true;
  }
  cv_.notify_all();
  for (auto& is : isler_) {
    is.join();
  }
}

bool EngelleyiciHavuz::gonder(std::move_only_function<void()> is) {
  {
    std::lock_guard k{m_};
    if (kapaniyor_) {
      return false;
    }
    kuyruk_.push_back(std::move(is));
  }
  cv_.notify_one();
  return true;
}

EngelleyiciHavuz& EngelleyiciHavuz::surec() {
  static auto* havuz = new EngelleyiciHavuz(kEngelleyiciIsSayisi);
  return *havuz;
}

}  // namespace indirici
