// Feeds arbitrary bytes to the servers.dat reader as the current file: it must refuse
// or read, never read out of bounds, and what it writes must read back as a list that
// already holds the entry first (a second update changes nothing).
//
// From the build folder build/fuzz/ortak/tarvosen-cekirdek:
//   mkdir -p /tmp/sunucular_fuzz
//   ./tarvosen_cekirdek_sunucular_fuzz -max_total_time=60 /tmp/sunucular_fuzz

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "tarvosen/cekirdek/sunucular.hpp"

namespace {

const std::string kAd = "Tarvosen";
const std::string kAdres = "oyun.tarvosen.test";
const std::string kEskiler[] = {"eski.tarvosen.test", "a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string baytlar(reinterpret_cast<const char*>(veri), boyut);

  sunucular::NbtOkuyucu okuyucu{baytlar, 0};
  (void)sunucular::nbt_bilesik_oku(okuyucu, 0);
  if (okuyucu.konum > baytlar.size()) {
    __builtin_trap();
  }

  const auto ilk = sunucular::servers_dat_icerigi(baytlar, kAd, kAdres, kEskiler);
  if (!ilk || !ilk->baytlar) {
    return 0;
  }
  const auto ikinci = sunucular::servers_dat_icerigi(*ilk->baytlar, kAd, kAdres, kEskiler);
  if (!ikinci || ikinci->baytlar || !std::holds_alternative<sunucular::Degismedi>(ikinci->sonuc)) {
    __builtin_trap();
  }
  return 0;
}
