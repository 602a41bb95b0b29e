#pragma once

// The repair command: the update pipeline in repair mode on the current root, under
// its flow slot. It verifies every managed file and restores what is missing or
// damaged, refuses while a game started by the launcher runs, and starts the
// launcher's installer instead when the release demands a newer launcher.

#include <expected>

#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/kabuk/sonuc.hpp"

namespace kabuk {

inline constexpr std::string_view kCevrimdisiOnarim =
    "İnternete ulaşılamadı; dosyalar son indirilen sürüme göre kontrol edildi.";

// `onarildi` (with the offline notice when the cached release was used) or
// `launcherGuncelleniyor` (the application then ends half a second later). Every outcome
// but the installer's start asks for a background release check; a failure keeps a
// folder error as the folder-choice text.
[[nodiscard]] std::expected<Sonuc, Hata> onar(Kabuk& kabuk);

}  // namespace kabuk
