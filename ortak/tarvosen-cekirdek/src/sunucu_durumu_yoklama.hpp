#pragma once

// The ping with its name resolution replaceable, for tests that script what a host
// resolves to.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ag.hpp"
#include "tarvosen/cekirdek/sunucu_durumu.hpp"

namespace sunucu_durumu {

// Resolutions still running past their deadline at most; beyond that a ping gives up
// at once instead of starting another thread.
inline constexpr int kAzamiSurenCozumleme = 4;

// A blocking resolution of a host and port to socket addresses.
using Cozumleyici = std::function<platform::Sonuc<std::vector<platform::ag::SoketAdresi>>(
    const std::string& ana_makine, std::uint16_t port)>;

// Runs the resolution on a thread of its own and waits at most `en_cok` for it. None
// when it fails, throws or answers late (its thread then ends on its own).
[[nodiscard]] std::optional<std::vector<platform::ag::SoketAdresi>> sureli_coz(
    Cozumleyici cozumleyici, const std::string& ana_makine, std::uint16_t port,
    std::chrono::nanoseconds en_cok);

[[nodiscard]] std::optional<Acik> sunucu_yokla(const std::string& ana_makine, std::uint16_t port,
                                               const YoklamaSureleri& sureler,
                                               Cozumleyici cozumleyici);

}  // namespace sunucu_durumu
