#pragma once

// Counts the files put in place while it lives: every atomic write ends with one
// rename, so a count of zero shows that nothing was written. Installs the platform's
// fault seam (process-wide) without making anything fail.

#include <filesystem>
#include <optional>

#include "tarvosen/cekirdek/platform.hpp"

namespace destek {

class YazmaSayaci {
 public:
  YazmaSayaci()
      : seam_([this](platform::Islem islem, const std::filesystem::path&) {
          if (islem == platform::Islem::YenidenAdlandir) ++sayi_;
          return std::optional<hata::GcHatasi>();
        }) {}
  YazmaSayaci(const YazmaSayaci&) = delete;
  YazmaSayaci& operator=(const YazmaSayaci&) = delete;

  [[nodiscard]] int sayi() const { return sayi_; }

 private:
  int sayi_ = 0;
  platform::EnjektorKurulumu seam_;
};

}  // namespace destek
