#pragma once

// How window "ana" shrinks on a small screen. The page is always laid out for
// 1120 x 660 logical pixels; when the monitor's work area cannot hold that, the
// window shrinks and the web view zooms out by the same factor N, a whole number of
// twentieths between 0.5 and 0.95.

#include <optional>

namespace tarvosen::main {

inline constexpr int kIcGenislik = 1120;  // logical pixels
inline constexpr int kIcYukseklik = 660;  // logical pixels
inline constexpr int kOlcekPaydasi = 20;  // N is a whole number of twentieths
inline constexpr int kEnAzPay = 10;       // N >= 0.5
inline constexpr int kEnCokPay = 19;      // N <= 0.95

struct Olcek {
  int pay = kOlcekPaydasi;  // N = pay / 20
  int genislik = kIcGenislik;
  int yukseklik = kIcYukseklik;
  [[nodiscard]] double n() const { return static_cast<double>(pay) / kOlcekPaydasi; }
  bool operator==(const Olcek&) const = default;
};

// The factor for a work area of the given logical size: none when the full window
// fits (r = min(w / 1120, h / 660) >= 1), else N = floor(20 r) / 20 within [0.5, 0.95]
// and the window 1120 N x 660 N. Computed in whole numbers, so 0.80 is exactly 16/20
// and the window exactly 896 x 528. A work area of no size counts as the smallest.
[[nodiscard]] std::optional<Olcek> olcek_hesapla(int alan_genislik, int alan_yukseklik);

}  // namespace tarvosen::main
