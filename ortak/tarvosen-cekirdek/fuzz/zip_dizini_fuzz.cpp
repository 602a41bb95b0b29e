// Feeds arbitrary bytes to the zip reader as a whole file: the directory reader,
// the header walk and the entry reader must refuse or read, never read out of
// bounds, and an entry they return must have its declared size.
//
// The generated zip corpus is the seed; new inputs go to the first (writable) folder.
// From the build folder build/fuzz/ortak/tarvosen-cekirdek:
//   mkdir -p /tmp/zip_fuzz
//   ./tarvosen_cekirdek_zip_dizini_fuzz -max_total_time=60 /tmp/zip_fuzz zip_korpusu

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarvosen/cekirdek/zip_dizini.hpp"

namespace {

constexpr std::uint64_t kAzamiGirdi = 1024 * 1024;  // bytes per entry

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::span<const std::uint8_t> baytlar(veri, boyut);
  zip_dizini::BellekOkuyucu okuyucu(baytlar);
  auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
  if (!dizin) {
    return 0;
  }
  std::size_t konum = 0;
  for (std::uint16_t i = 0; i < dizin->girdi_sayisi; ++i) {
    // A directory that passed holds exactly this many complete headers.
    auto girdi = zip_dizini::dizin_girdisi_coz(dizin->baytlar, konum);
    if (!girdi) {
      __builtin_trap();
    }
    konum = girdi->sonraki_konum;
    auto icerik = zip_dizini::girdi_oku(*dizin, okuyucu, *girdi, kAzamiGirdi);
    if (icerik && icerik->size() != girdi->acik_boyut) {
      __builtin_trap();
    }
  }
  if (konum != dizin->baytlar.size()) {
    __builtin_trap();
  }
  return 0;
}
