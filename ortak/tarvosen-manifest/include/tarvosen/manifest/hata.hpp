#pragma once

// The one error type of the release checks: every refusal of a release pointer, a
// manifest, a signature file, the key ring or an address list is one value of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace dogrula {

// An error of the strict JSON reader: a description and, when known, the position
// (1-based line and column; line 0 means "no position").
struct JsonHatasi {
  std::string aciklama;
  std::size_t satir = 0;
  std::size_t sutun = 0;
};

class DogrulamaHatasi {
 public:
  // The twelve kinds, in their fixed order; the variant index is the kind number.
  struct BoyutSinirDisi {
    std::string nesne;  // "son.json" or "manifest"
    bool operator==(const BoyutSinirDisi&) const = default;
  };
  struct ImzaBicimiGecersiz {
    bool operator==(const ImzaBicimiGecersiz&) const = default;
  };
  struct BilinmeyenAnahtar {
    std::string anahtar_kimligi;
    bool operator==(const BilinmeyenAnahtar&) const = default;
  };
  struct ImzaGecersiz {
    bool operator==(const ImzaGecersiz&) const = default;
  };
  struct Okunamadi {
    std::string ayrinti;
    bool operator==(const Okunamadi&) const = default;
  };
  struct SemaTaninmiyor {
    std::uint32_t sema = 0;
    bool operator==(const SemaTaninmiyor&) const = default;
  };
  struct KanalBeklenmedik {
    bool operator==(const KanalBeklenmedik&) const = default;
  };
  struct EskiSurum {
    std::uint64_t sunulan = 0;
    std::uint64_t bilinen = 0;
    bool operator==(const EskiSurum&) const = default;
  };
  struct AyniBuildFarkliIcerik {
    bool operator==(const AyniBuildFarkliIcerik&) const = default;
  };
  struct ManifestOzetiTutmuyor {
    bool operator==(const ManifestOzetiTutmuyor&) const = default;
  };
  struct ManifestKanaliTutmuyor {
    bool operator==(const ManifestKanaliTutmuyor&) const = default;
  };
  struct KuralDisiAlan {
    std::string alan;
    std::string ileti;
    bool operator==(const KuralDisiAlan&) const = default;
  };

  using Deger =
      std::variant<BoyutSinirDisi, ImzaBicimiGecersiz, BilinmeyenAnahtar, ImzaGecersiz, Okunamadi,
                   SemaTaninmiyor, KanalBeklenmedik, EskiSurum, AyniBuildFarkliIcerik,
                   ManifestOzetiTutmuyor, ManifestKanaliTutmuyor, KuralDisiAlan>;

  template <typename Tur>
  requires std::is_constructible_v<Deger, Tur&&> DogrulamaHatasi(Tur&& tur)
      : deger_(std::forward<Tur>(tur)) {}  // NOLINT: implicit by design

  // A rule refusal naming a field (dotted JSON path) and a fixed message or the value.
  static DogrulamaHatasi kural_disi(std::string_view alan, std::string_view ileti);
  // The same for a message the caller has already formatted.
  static DogrulamaHatasi kural_disi_bicimli(std::string_view alan, std::string ileti);
  // A reader error as `Okunamadi`: its description, then " at line L column C" when
  // the reader reported a line other than 0.
  static DogrulamaHatasi json_hatasi_cevir(JsonHatasi hata);

  // The kind's text form, appended to `hedef`.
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

  bool operator==(const DogrulamaHatasi&) const = default;

 private:
  Deger deger_;
};

}  // namespace dogrula

template <>
struct fmt::formatter<dogrula::DogrulamaHatasi> : fmt::formatter<std::string_view> {
  auto format(const dogrula::DogrulamaHatasi& hata, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hata.ileti(), ctx);
  }
};
