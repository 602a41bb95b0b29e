#pragma once

// SHA-1 and SHA-256 digests, and the check by which the launcher decides that a file
// on disk is the file a record describes: present, of the expected size and with
// the expected digest. Lists of files are verified on up to four threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

// The digest kind of a file record.
enum class OzetTuru : std::uint8_t {
  Sha256 = 0,  // 64 hex digits
  Sha1 = 1,    // 40 hex digits
};

// The result of verifying one file.
enum class DenetimSonucu : std::uint8_t {
  Tutuyor = 0,  // size and digest match
  Eksik = 1,    // the file is missing
  Bozuk = 2,    // anything else: a link, a folder, a wrong size or digest, unreadable
};

// One entry of a parallel verification.
struct DenetlenecekDosya {
  OzetTuru tur = OzetTuru::Sha256;
  std::string ozet;  // expected digest, lower-case hex
  std::filesystem::path yol;
  std::uint64_t boyut = 0;  // expected size, bytes
};

class OzetHesaplayici;
namespace ozet {
OzetHesaplayici hesaplayici_olustur(OzetTuru tur);
}

// A running digest of one kind: fed bytes in any pieces, finished once.
class OzetHesaplayici {
 public:
  OzetHesaplayici(OzetHesaplayici&&) noexcept = default;
  OzetHesaplayici& operator=(OzetHesaplayici&&) noexcept = default;
  ~OzetHesaplayici() = default;

  [[nodiscard]] OzetTuru tur() const { return tur_; }

 private:
  struct Durum;
  struct Silici {
    void operator()(Durum* durum) const;
  };
  OzetHesaplayici(OzetTuru tur, std::unique_ptr<Durum, Silici> durum)
      : tur_(tur), durum_(std::move(durum)) {}
  friend OzetHesaplayici ozet::hesaplayici_olustur(OzetTuru tur);
  friend struct OzetErisimi;

  OzetTuru tur_;
  std::unique_ptr<Durum, Silici> durum_;  // null once moved from
};

namespace ozet {

constexpr std::size_t kTamponBoyutu = 262'144;    // bytes per read of a digest
constexpr unsigned kAzamiIsciSayisi = 4;          // worker threads of a verification
constexpr unsigned kVarsayilanIslemciSayisi = 2;  // when the system does not say

// A source of bytes: fills up to the buffer's size and tells how much; 0 at the end.
using Okuyucu = std::function<std::expected<std::size_t, hata::GcHatasi>(std::span<std::byte>)>;

// A digest and how many bytes went into it.
struct OkunanOzet {
  std::string ozet;  // lower-case hex
  std::uint64_t bayt = 0;
  bool operator==(const OkunanOzet&) const = default;
};

// A fresh digest state of the kind.
OzetHesaplayici hesaplayici_olustur(OzetTuru tur);

// Feeds bytes to the state.
void ozet_guncelle(OzetHesaplayici& hesaplayici, std::span<const std::byte> veri);
void ozet_guncelle(OzetHesaplayici& hesaplayici, std::string_view veri);

// Finishes the state: the digest as lower-case hex, most significant nibble first.
std::string ozet_bitir(OzetHesaplayici&& hesaplayici);

// Digests what the reader gives, at most sinir + 1 bytes (so a count above the
// limit tells that the source holds more), through one 256 KiB buffer. A read error
// ends it with that error, unretried.
[[nodiscard]] std::expected<OkunanOzet, hata::GcHatasi> okuyucu_ozetle(const Okuyucu& okuyucu,
                                                                       OzetHesaplayici hesaplayici,
                                                                       std::uint64_t sinir);

// Verifies one file against its record, never failing: Eksik when the file (or a
// folder above it) is missing, Tutuyor when it is a plain file of the expected size
// whose digest equals the expected text exactly, Bozuk for everything else (a link,
// a folder, a FIFO, a wrong size, a file that changes while read, a read error, a
// digest mismatch). The size is checked before anything is read. The caller has
// applied the safe-path rule to the path.
DenetimSonucu dosya_dogrula(const std::filesystem::path& yol, OzetTuru tur,
                            std::string_view beklenen, std::uint64_t boyut);

// The number of workers for a list of this many entries, given the processors the
// program may use (nullopt: unknown, taken as 2): at most 4, at most one per entry,
// at least 1.
unsigned isci_sayisi(std::optional<unsigned> islemci, std::size_t girdi_sayisi);

// One worker of a parallel verification: takes the next index from the shared
// counter until the list is done and verifies that entry; returns its own
// (index, result) pairs.
std::vector<std::pair<std::size_t, DenetimSonucu>> denetim_iscisi(
    std::atomic<std::size_t>& sonraki, std::span<const DenetlenecekDosya> girdiler);

// Verifies every entry on isci_sayisi() threads; the results are in the order of
// the entries. An entry that could not be verified (a worker that failed) is Bozuk,
// never Tutuyor. Never fails.
std::vector<DenetimSonucu> dosyalari_dogrula(std::span<const DenetlenecekDosya> girdiler);

}  // namespace ozet
