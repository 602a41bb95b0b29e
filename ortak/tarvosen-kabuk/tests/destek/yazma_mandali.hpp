#pragma once

// Holds the first atomic write into one folder at its final rename until the test lets
// it go, so a test can act while a command is in the middle of its write. Installs the
// platform's fault seam (process-wide) for its lifetime; nothing is made to fail.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "tarvosen/cekirdek/platform.hpp"

namespace destek {

class YazmaMandali {
 public:
  explicit YazmaMandali(std::filesystem::path klasor);
  ~YazmaMandali();  // lets a held write go
  YazmaMandali(const YazmaMandali&) = delete;
  YazmaMandali& operator=(const YazmaMandali&) = delete;

  // Waits up to `sure` until a write is held.
  [[nodiscard]] bool tutulana_kadar(std::chrono::milliseconds sure = std::chrono::seconds(10));
  void birak();

 private:
  std::filesystem::path klasor_;
  std::mutex m_;
  std::condition_variable cv_;
  bool tutuldu_ = false;
  bool birakildi_ = false;
  platform::EnjektorKurulumu seam_;
};

}  // namespace destek
