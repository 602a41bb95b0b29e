// Feeds arbitrary bytes to the status answer reader as what a server sends, in pieces
// of a size taken from the first byte: it must refuse or read, never take more bytes
// than it was given, and the counts it returns stay within their cap.
//
// From the build folder build/fuzz/ortak/tarvosen-cekirdek:
//   mkdir -p /tmp/sunucu_durumu_fuzz
//   ./tarvosen_cekirdek_sunucu_durumu_fuzz -max_total_time=60 /tmp/sunucu_durumu_fuzz

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "tarvosen/cekirdek/sunucu_durumu.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  if (boyut == 0) {
    return 0;
  }
  const std::size_t parca = std::max<std::size_t>(veri[0], 1);
  const std::span<const std::uint8_t> baytlar(veri + 1, boyut - 1);
  std::size_t konum = 0;
  sunucu_durumu::SureliOkuyucu okuyucu{
      [&](std::span<std::byte> tampon, std::chrono::nanoseconds)
          -> std::expected<std::optional<std::size_t>, sunucu_durumu::OkumaHatasi> {
        const std::size_t n = std::min({tampon.size(), parca, baytlar.size() - konum});
        std::memcpy(tampon.data(), baytlar.data() + konum, n);
        konum += n;
        return n;
      },
      std::chrono::steady_clock::now() + std::chrono::hours(1)};
  const auto sayilar = sunucu_durumu::durum_yaniti_oku(okuyucu);
  if (konum > baytlar.size()) {
    __builtin_trap();
  }
  if (sayilar && (sayilar->oyuncu > sunucu_durumu::kAzamiOyuncu ||
                  sayilar->enCok > sunucu_durumu::kAzamiOyuncu)) {
    __builtin_trap();
  }
  return 0;
}
