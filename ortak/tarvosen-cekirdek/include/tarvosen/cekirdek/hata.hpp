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

// The kinds in their fixed order (the variant index is the kind's identity). Each says
// when it is raised, what it names and whether the caller may try again.
class CekirdekHatasi {
 public:
  // A symbolic link, junction or other reparse point lies on a path the launcher would
  // write or delete under the game root; names the link found, not the path asked for.
  // Nothing was touched. Not retried: the player has to remove the link.
  struct KlasorBaglantisi {
    std::filesystem::path yol;
    bool operator==(const KlasorBaglantisi&) const = default;
  };
  // A path that breaks the safe-path rule or has no usable form (outside the root, "..",
  // no parent, no file name, not absolute); names the path or value. Not retried.
  struct GecersizYol {
    std::string metin;
    bool operator==(const GecersizYol&) const = default;
  };
  // A file operation failed in the operating system; names the file worked on and keeps
  // the system's error and class. Transient locks were already retried where the
  // operation does so; a caller may try the whole operation again later.
  struct DosyaIslemi {
    std::filesystem::path yol;
    hata::GcHatasi hata;
    bool operator==(const DosyaIslemi&) const = default;
  };
  // A network failure after the engine's own attempts, a refused resource, a closed
  // engine or a stopped download; the text names the host or file, never a whole address.
  // The engine has already retried what can be: a caller may start again later.
  struct Ag {
    std::string metin;
    bool operator==(const Ag&) const = default;
  };
  // An address outside the download allow-list, or a redirect that left it; names the
  // address (its first 80 characters) or the host. Not retried.
  struct IzinsizAdres {
    std::string metin;
    bool operator==(const IzinsizAdres&) const = default;
  };
  // Downloaded or stored bytes whose size or digest is not the planned one, after the
  // job's own second try; names the file. A later run may fetch it again.
  struct OzetTutmadi {
    std::string metin;
    bool operator==(const OzetTutmadi&) const = default;
  };
  // A zip archive that cannot be read (bad directory, entry, method or CRC); names the
  // archive or the entry. Not retried with the same archive.
  struct Arsiv {
    std::string metin;
    bool operator==(const Arsiv&) const = default;
  };
  // A limit of the program was passed (file size, entry count, depth, range, command
  // line); names the limit with a fixed text. Not retried: the same input fails again.
  struct SinirAsildi {
    std::string_view sinir;  // a fixed text of the program naming the limit
    bool operator==(const SinirAsildi&) const = default;
  };
  // A manifest value the core cannot act on (no address, a bad digest text, a path it
  // cannot place); names the value. Not retried until the release changes.
  struct Manifest {
    std::string metin;
    bool operator==(const Manifest&) const = default;
  };
  // The release data failed verification; wraps the verification error unchanged (see
  // its kinds for whether fetching afresh may help).
  struct GuvenZinciri {
    dogrula::DogrulamaHatasi hata;
    bool operator==(const GuvenZinciri&) const = default;
  };
  // A stored file of the launcher or the game is not in its format; names the file. The
  // callers that may treat it as absent do so; others report it.
  struct BicimOkunamadi {
    std::string metin;
    bool operator==(const BicimOkunamadi&) const = default;
  };
  // The operation is already running or a running game forbids it; carries a fixed busy
  // tag. The caller may try again once the other operation has ended.
  struct ZatenSuruyor {
    std::string_view etiket;  // a fixed busy tag of the program
    bool operator==(const ZatenSuruyor&) const = default;
  };
  // The game root is missing, not writable or not usable: the player must choose a
  // folder; names why. Retried only with another folder.
  struct KlasorSecilmeli {
    std::string metin;
    bool operator==(const KlasorSecilmeli&) const = default;
  };
  // The release needs a newer launcher and the update could not be made; names why.
  // Retried by the next update attempt.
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
