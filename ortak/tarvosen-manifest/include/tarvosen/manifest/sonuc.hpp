#pragma once

// Error propagation for std::expected. g++ 12 has no monadic and_then/transform,
// so a failed result is returned early with this macro:
//
//   auto veri = TRY(atomik::sinirli_oku(kok, yol, azami));
//
// The error is moved into the caller's own error type, so an implicit conversion
// (DogrulamaHatasi -> CekirdekHatasi) applies on the way out.

#include <expected>
#include <utility>

#define TRY(...)                                                       \
  __extension__({                                                      \
    auto tarvosen_try_sonucu_ = (__VA_ARGS__);                         \
    if (!tarvosen_try_sonucu_) {                                       \
      return std::unexpected(std::move(tarvosen_try_sonucu_).error()); \
    }                                                                  \
    std::move(tarvosen_try_sonucu_).value();                           \
  })
