#pragma once

// The one error type of every fallible core operation. Each kind has a fixed
// Turkish message form; the shell maps kinds (and busy tags) to user messages.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "tarvosen/cekirdek/gc_hatasi.hpp"
#include "tarvosen/manifest/hata.hpp"

namespace hata {

// A path as display text: the platform's `platform::yol_metni` (UTF-8, with U+FFFD for
// whatever does not convert), under the name the error messages have always used.
[[nodiscard]] std::string yol_metni(const std::filesystem::path& yol);

}  // namespace hata

class CekirdekHatasi {
 public:
  struct KlasorBaglantisi {
    std::filesystem::path yol;
    bool operator==(const KlasorBaglantisi&) const = default;
  };
  struct GecersizYol {
    std::string metin;
    bool operator==(const GecersizYol&) const = default;
  };
  struct DosyaIslemi {
    std::filesystem::path yol;
    hata::GcHatasi hata;
    bool operator==(const DosyaIslemi&) const = default;
  };
  struct Ag {
    std::string metin;
    bool operator==(const Ag&) const = default;
  };
  struct IzinsizAdres {
    std::string metin;
    bool operator==(const IzinsizAdres&) const = default;
  };
  struct OzetTutmadi {
    std::string metin;
    bool operator==(const OzetTutmadi&) const = default;
  };
  struct Arsiv {
    std::string metin;
    bool operator==(const Arsiv&) const = default;
  };
  struct SinirAsildi {
    std::string_view sinir;  // a fixed text of the program naming the limit
    bool operator==(const SinirAsildi&) const = default;
  };
  struct Manifest {
    std::string metin;
    bool operator==(const Manifest&) const = default;
  };
  struct GuvenZinciri {
    dogrula::DogrulamaHatasi hata;
    bool operator==(const GuvenZinciri&) const = default;
  };
  struct BicimOkunamadi {
    std::string metin;
    bool operator==(const BicimOkunamadi&) const = default;
  };
  struct ZatenSuruyor {
    std::string_view etiket;  // a fixed busy tag of the program
    bool operator==(const ZatenSuruyor&) const = default;
  };
  struct KlasorSecilmeli {
    std::string metin;
    bool operator==(const KlasorSecilmeli&) const = default;
  };
  struct LauncherGuncellenmeli {
    std::string metin;
    bool operator==(const LauncherGuncellenmeli&) const = default;
  };

  // The variant index is the kind's identity (the shell maps by it).
  using Deger = std::variant<KlasorBaglantisi, GecersizYol, DosyaIslemi, Ag, IzinsizAdres,
                             OzetTutmadi, Arsiv, SinirAsildi, Manifest, GuvenZinciri,
                             BicimOkunamadi, ZatenSuruyor, KlasorSecilmeli, LauncherGuncellenmeli>;

  template <typename Tur>
  requires std::is_constructible_v<Deger, Tur&&> CekirdekHatasi(Tur&& tur)
      : deger_(std::forward<Tur>(tur)) {}  // NOLINT: implicit by design

  // A verification failure passes through the core unchanged, wrapped.
  CekirdekHatasi(dogrula::DogrulamaHatasi hata)  // NOLINT: implicit by design
      : deger_(GuvenZinciri{std::move(hata)}) {}

  void ileti(std::string& hedef) const;
  [[nodiscard]] std::string ileti() const;

  [[nodiscard]] const Deger& deger() const { return deger_; }
  [[nodiscard]] std::size_t tur_no() const { return deger_.index(); }
  template <typename Tur>
  [[nodiscard]] bool tur_mu() const {
    return std::holds_alternative<Tur>(deger_);
  }
  template <typename Tur>
  [[nodiscard]] const Tur* al() const {
    return std::get_if<Tur>(&deger_);
  }

  bool operator==(const CekirdekHatasi&) const = default;

 private:
  Deger deger_;
};

namespace hata {

// The error of a failed file operation, naming the file it was working on.
inline CekirdekHatasi dosya_hatasi(const std::filesystem::path& yol, GcHatasi hata) {
  return CekirdekHatasi::DosyaIslemi{yol, std::move(hata)};
}

}  // namespace hata

template <>
struct fmt::formatter<CekirdekHatasi> : fmt::formatter<std::string_view> {
  auto format(const CekirdekHatasi& hata, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hata.ileti(), ctx);
  }
};
