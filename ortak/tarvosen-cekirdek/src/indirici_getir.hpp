#pragma once

// The fetch into memory: one small resource (release pointer, signatures, manifest,
// news) read whole under a byte cap, with the engine's permits, attempts, back-off and
// Retry-After; `indirici::kaynak_getir` runs its attempts.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "indirici_is.hpp"

namespace indirici {

// An attempt of a fetch that may be made again: why, and the delay the server asked
// for when it did.
struct GetirmeTekrari {
  std::string neden;
  std::optional<std::chrono::nanoseconds> bekleme;
};
// One attempt's end: the bytes, a final error, or a retry.
using GetirmeSonucu = std::variant<std::string, CekirdekHatasi, GetirmeTekrari>;

// Whether a status refuses the resource for good: 4xx other than 408 and 429.
[[nodiscard]] bool reddedilen_durum_mu(int durum);

// One attempt: the permits, one GET of the address, its status and its body under the
// cap `sinir`.
[[nodiscard]] GetirmeSonucu getirme_denemesi(const std::shared_ptr<Indirici>& indirici,
                                             const url::Url& adres, std::uint64_t sinir);

}  // namespace indirici
