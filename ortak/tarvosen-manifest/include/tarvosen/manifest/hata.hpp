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
  // The twelve kinds, in their fixed order; the variant index is the kind number. A
  // refusal of signed data never goes away by asking again for the same bytes: a caller
  // may fetch the data anew (another mirror, a later release) but must not accept it.

  // The release pointer or the manifest is larger (or smaller) than its cap; names which.
  // The same bytes fail again; fetching afresh may help.
  struct BoyutSinirDisi {
    std::string nesne;  // "son.json" or "manifest"
    bool operator==(const BoyutSinirDisi&) const = default;
  };
  // The signature file is not one comment line and one Base64 line of the right length.
  // Not to be retried with the same file.
  struct ImzaBicimiGecersiz {
    bool operator==(const ImzaBicimiGecersiz&) const = default;
  };
  // The signature names a key id outside the key ring; names the id. Only a launcher
  // with a newer key ring can accept it: not to be retried.
  struct BilinmeyenAnahtar {
    std::string anahtar_kimligi;
    bool operator==(const BilinmeyenAnahtar&) const = default;
  };
  // The signature does not verify: the file was not published by the maker. Never
  // retried, never accepted.
  struct ImzaGecersiz {
    bool operator==(const ImzaGecersiz&) const = default;
  };
  // The signed document is no JSON the strict reader accepts; carries the reader's text
  // and position. Not to be retried with the same bytes.
  struct Okunamadi {
    std::string ayrinti;
    bool operator==(const Okunamadi&) const = default;
  };
  // A schema number this launcher does not know; names it. Only a newer launcher reads
  // it: not to be retried.
  struct SemaTaninmiyor {
    std::uint32_t sema = 0;
    bool operator==(const SemaTaninmiyor&) const = default;
  };
  // The release pointer is for another channel than the one asked for. Not retried.
  struct KanalBeklenmedik {
    bool operator==(const KanalBeklenmedik&) const = default;
  };
  // Anti-rollback: the offered build is older than the trusted one; names both. A replay
  // or a stale mirror: not to be accepted, a later fetch may bring the current one.
  struct EskiSurum {
    std::uint64_t sunulan = 0;
    std::uint64_t bilinen = 0;
    bool operator==(const EskiSurum&) const = default;
  };
  // Anti-rollback: the trusted build number came with other bytes. Never accepted.
  struct AyniBuildFarkliIcerik {
    bool operator==(const AyniBuildFarkliIcerik&) const = default;
  };
  // The manifest's digest or size is not the one its release pointer names. A broken
  // download may cause it: the manifest may be fetched again, never accepted as it is.
  struct ManifestOzetiTutmuyor {
    bool operator==(const ManifestOzetiTutmuyor&) const = default;
  };
  // The manifest's channel or build is not its release pointer's. Not retried.
  struct ManifestKanaliTutmuyor {
    bool operator==(const ManifestKanaliTutmuyor&) const = default;
  };
  // A field breaks its rule (key ring, release pointer, manifest, address list); names
  // the field as a dotted JSON path and the message or value. Not retried.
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
