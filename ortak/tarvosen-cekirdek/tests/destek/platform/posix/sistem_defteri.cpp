#include "destek/sistem_defteri.hpp"

#include "destek/gecici_klasor.hpp"
#include "platform/posix/posix_sistem.hpp"

namespace destek {

namespace {

// The Linux store, in a folder of its own that does not exist yet.
struct DosyaOrtami final : DefterOrtami {
  GeciciKlasor klasor;
  std::unique_ptr<win::KayitDefteri> dosya =
      platform::posix::dosya_kayit_defteri(klasor / "yapilandirma" / "tarvosen");
  [[nodiscard]] const win::KayitDefteri& defter() const override { return *dosya; }
};

}  // namespace

std::unique_ptr<DefterOrtami> sistem_defteri_ortami() { return std::make_unique<DosyaOrtami>(); }

}  // namespace destek
