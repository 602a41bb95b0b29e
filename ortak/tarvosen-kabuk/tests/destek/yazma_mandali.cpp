/*
 * Stops the first rename inside one folder and keeps the writing thread waiting until birak.
 * tutuldu_ tells the test that a write is held, birakildi_ lets it go on.
 */
#include "destek/yazma_mandali.hpp"

#include <optional>
#include <utility>

namespace destek {

YazmaMandali::YazmaMandali(std::filesystem::path klasor)
    : klasor_(std::move(klasor)),
      seam_([this](platform::Islem islem, const std::filesystem::path& yol) {
        // Paths are compared as written, so the folder must be spelled as the writer spells it.
        if (islem != platform::Islem::YenidenAdlandir || yol.parent_path() != klasor_) {
          return std::optional<hata::GcHatasi>();
        }
        std::unique_lock k(m_);
        if (tutuldu_) return std::optional<hata::GcHatasi>();  // only the first one
        tutuldu_ = true;
        cv_.notify_all();
        cv_.wait(k, [&] { return birakildi_; });
        return std::optional<hata::GcHatasi>();
      }) {}

YazmaMandali::~YazmaMandali() { birak(); }

bool YazmaMandali::tutulana_kadar(std::chrono::milliseconds sure) {
  std::unique_lock k(m_);
  return cv_.wait_for(k, sure, [&] { return tutuldu_; });
}

void YazmaMandali::birak() {
  {
    std::lock_guard k(m_);
    // Not reset afterwards: a rename that comes after birak passes without stopping.
    birakildi_ = true;
  }
  cv_.notify_all();
}

}  // namespace destek
