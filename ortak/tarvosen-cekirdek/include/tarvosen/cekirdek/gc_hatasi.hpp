#pragma once

// The I/O error of the operating-system layer. It knows nothing of release data, so
// the platform layer and its implementations need nothing but this header and the
// standard library.

#include <string>
#include <utility>

namespace hata {

// The class of an operating-system I/O error, for callers that must tell them apart.
// The platform layer decides which system codes fall into which class.
enum class GcSinifi {
  Diger,
  Bulunamadi,        // the file or one of its folders does not exist
  ErisimEngellendi,  // access denied
  PaylasimIhlali,    // another process holds the file (sharing violation)
  ZatenVar,          // create-new found an existing file
};

// An I/O error: a system error code with the system's text, or a description of a
// failure that did not come from the system (code 0).
struct GcHatasi {
  int os_kodu = 0;
  GcSinifi sinif = GcSinifi::Diger;
  std::string aciklama;

  static GcHatasi sistem(int kod, GcSinifi sinif, std::string sistem_iletisi) {
    return GcHatasi{kod, sinif, std::move(sistem_iletisi)};
  }
  static GcHatasi aciklamali(std::string aciklama) {
    return GcHatasi{0, GcSinifi::Diger, std::move(aciklama)};
  }

  // "<system text> (os error N)", or the description alone.
  [[nodiscard]] std::string metin() const {
    if (os_kodu == 0) {
      return aciklama;
    }
    return aciklama + " (os error " + std::to_string(os_kodu) + ")";
  }
  bool operator==(const GcHatasi&) const = default;
};

}  // namespace hata
