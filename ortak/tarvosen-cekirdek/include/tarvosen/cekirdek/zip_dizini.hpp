#pragma once

// Reads single small entries out of zip files that come from players (the jars in
// the mods folder) without trusting them: only plain single-disk zips without zip64
// records, stored or deflated entries, no encryption. Every size and position is
// checked before it is used; every refusal is a Turkish text the caller wraps.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

namespace zip_dizini {

// The largest comment a zip can carry, the end record and a zip64 locator before it.
inline constexpr std::size_t kAzamiYorumBoyutu = 65'535;  // bytes
inline constexpr std::size_t kDizinSonuBoyutu = 22;       // bytes, without the comment
inline constexpr std::size_t kZip64BulucuBoyutu = 20;     // bytes
inline constexpr std::size_t kKuyrukBoyutu = 65'577;      // bytes read from the end of the file
inline constexpr std::uint64_t kAzamiDizinBoyutu = 16'777'216;  // bytes (16 MiB)
inline constexpr std::size_t kMerkezBaslikBoyutu = 46;  // bytes, without name, extra, comment
inline constexpr std::size_t kYerelBaslikBoyutu = 30;   // bytes, without name and extra

// A seekable source of a zip file's bytes.
class Okuyucu {
 public:
  virtual ~Okuyucu() = default;
  // Reads up to `hedef.size()` bytes starting at `konum` and returns how many it
  // read; fewer only at the end of the source. Seek and read failures are errors.
  [[nodiscard]] virtual std::expected<std::size_t, hata::GcHatasi> oku(
      std::uint64_t konum, std::span<std::uint8_t> hedef) = 0;
};

// A reader over bytes already in memory (tests, fuzzing, a file read whole).
// The bytes must outlive the reader.
class BellekOkuyucu final : public Okuyucu {
 public:
  explicit BellekOkuyucu(std::span<const std::uint8_t> baytlar) : baytlar_(baytlar) {}
  [[nodiscard]] std::expected<std::size_t, hata::GcHatasi> oku(
      std::uint64_t konum, std::span<std::uint8_t> hedef) override;

 private:
  std::span<const std::uint8_t> baytlar_;
};

// A central directory that passed every check of `merkez_dizini_oku`.
struct ZipDizini {
  std::vector<std::uint8_t> baytlar;  // the directory's bytes, as read
  std::uint16_t girdi_sayisi = 0;
  std::uint64_t dizin_konumu = 0;  // where in the file the directory was read
  // The directory's real position minus the one the end record declares; added to
  // every local header offset, so zip data behind a stub (self-extractor) is found.
  std::uint64_t konum_farki = 0;
};

// One central-directory header. Sizes and offsets are the directory's, never the
// local header's.
struct ZipGirdisi {
  std::string ad;  // the name's bytes as stored
  std::uint32_t crc32 = 0;
  std::uint32_t sikistirilmis_boyut = 0;
  std::uint32_t acik_boyut = 0;
  std::uint32_t yerel_baslik_konumu = 0;
  std::uint16_t bayraklar = 0;
  std::uint16_t yontem = 0;
  std::size_t sonraki_konum = 0;  // where the next header starts in the directory
  bool operator==(const ZipGirdisi&) const = default;
};

// Finds the end record in the last bytes of the file (`dosya_boyutu` long) and reads
// and checks the central directory: single disk, no zip64, at most 16 MiB, inside the
// file before the end record, and exactly `girdi_sayisi` headers filling it.
[[nodiscard]] std::expected<ZipDizini, std::string> merkez_dizini_oku(Okuyucu& okuyucu,
                                                                      std::uint64_t dosya_boyutu);

// The header at `konum` of the directory bytes, or nothing when no complete header
// (signature, name, extra field and comment inside the directory) stands there.
// Callers walk the entries from 0 along `sonraki_konum`, `girdi_sayisi` times.
std::optional<ZipGirdisi> dizin_girdisi_coz(std::span<const std::uint8_t> dizin, std::size_t konum);

// Whether a valid end record starts at `konum` of the file's tail: its signature is
// there and its comment length reaches exactly the end of the tail (the file's end).
bool dizin_sonu_dogrula(std::span<const std::uint8_t> kuyruk, std::size_t konum);

// The uncompressed bytes of one entry, at most `azami_boyut` bytes. Refuses
// encryption, zip64 fields, entries above the cap, local headers or data that reach
// into the directory, methods other than stored and deflate, a size other than the
// declared one and a CRC mismatch. Decoding never produces more than the declared
// size plus one byte.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> girdi_oku(
    const ZipDizini& dizin, Okuyucu& okuyucu, const ZipGirdisi& girdi, std::uint64_t azami_boyut);

}  // namespace zip_dizini
