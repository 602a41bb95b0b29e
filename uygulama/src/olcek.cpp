#include "tarvosen/uygulama/olcek.hpp"

#include <algorithm>

namespace tarvosen::main {

std::optional<Olcek> olcek_hesapla(int alan_genislik, int alan_yukseklik) {
  if (alan_genislik >= kIcGenislik && alan_yukseklik >= kIcYukseklik) {
    return std::nullopt;
  }
  // floor(20 * w / 1120) = floor(w / 56) and floor(20 * h / 660) = floor(h / 33);
  // the floor of the smaller ratio is the smaller of the floors.
  constexpr int kGenislikAdimi = kIcGenislik / kOlcekPaydasi;    // 56
  constexpr int kYukseklikAdimi = kIcYukseklik / kOlcekPaydasi;  // 33
  const int w = std::max(alan_genislik, 0);
  const int h = std::max(alan_yukseklik, 0);
  const int pay =
      std::clamp(std::min(w / kGenislikAdimi, h / kYukseklikAdimi), kEnAzPay, kEnCokPay);
  return Olcek{pay, kGenislikAdimi * pay, kYukseklikAdimi * pay};
}

}  // namespace tarvosen::main
