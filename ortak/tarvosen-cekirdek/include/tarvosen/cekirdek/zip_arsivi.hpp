#pragma once

// Whole zip archives the launcher unpacks (the Java runtime) or tests (derived jars),
// read through libzip with deflate. The archive is read from a file the platform
// layer has already opened and never opened a second time by its path, so a link or
// another file swapped in under that name after the open is never read. Refusals
// are Turkish texts the caller wraps in its own error.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace zip_arsivi {

// The Unix file-type bits of a recorded mode and the types the callers tell apart.
inline constexpr std::uint32_t kTurMaskesi = 0170000;
inline constexpr std::uint32_t kKlasorTuru = 0040000;
inline constexpr std::uint32_t kBaglantiTuru = 0120000;
// Any of the three execute bits of a recorded mode.
inline constexpr std::uint32_t kCalistirmaBitleri = 0111;

// What the central directory says of one entry.
struct GirdiBilgisi {
  std::string ad;           // the name's bytes as stored, unconverted
  std::uint64_t boyut = 0;  // uncompressed bytes, as declared
  // The Unix mode (type and permission bits), when the archive was made on a Unix
  // system that recorded one; archives made on Windows carry none.
  std::optional<std::uint32_t> unix_kipi;
};

// Reads the uncompressed bytes of one entry, in order. The archive it came from
// must outlive it. A CRC mismatch is reported by the read that reaches the end.
class GirdiOkuyucu {
 public:
  GirdiOkuyucu(GirdiOkuyucu&&) noexcept;
  GirdiOkuyucu& operator=(GirdiOkuyucu&&) noexcept;
  ~GirdiOkuyucu();

  // Fills up to the buffer's size and tells how much; 0 at the end. A failure is a
  // description (code 0) of what went wrong in the archive.
  [[nodiscard]] std::expected<std::size_t, hata::GcHatasi> oku(std::span<std::byte> tampon);

 private:
  friend class ZipArsivi;
  struct Ic;
  explicit GirdiOkuyucu(std::unique_ptr<Ic> ic);
  std::unique_ptr<Ic> ic_;
};

// An open zip archive. Move-only; the open file belongs to it.
class ZipArsivi {
 public:
  // Reads the archive's directory from the open file (a plain file; anything else
  // is refused). On failure the text says why the bytes are no readable zip.
  [[nodiscard]] static std::expected<ZipArsivi, std::string> ac(platform::Dosya dosya);

  ZipArsivi(ZipArsivi&&) noexcept;
  ZipArsivi& operator=(ZipArsivi&&) noexcept;
  ~ZipArsivi();

  // The number of entries the directory holds.
  [[nodiscard]] std::uint64_t girdi_sayisi() const;

  // The entry at the index (0 to girdi_sayisi() - 1).
  [[nodiscard]] std::expected<GirdiBilgisi, std::string> bilgi(std::uint64_t sira) const;

  // Opens the entry at the index for reading; refuses encrypted entries and
  // compression methods other than stored and deflate.
  [[nodiscard]] std::expected<GirdiOkuyucu, std::string> girdi_ac(std::uint64_t sira);

 private:
  struct Ic;
  explicit ZipArsivi(std::unique_ptr<Ic> ic);
  std::unique_ptr<Ic> ic_;
};

}  // namespace zip_arsivi
