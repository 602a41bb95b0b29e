#pragma once

// The command that applies a graphics set: a level, or the release's "maks" preset on
// top of one, written into the game files of the current root. It needs the verified
// manifest of the current release, runs under the root's flow slot and refuses while a
// game started by the launcher runs; it answers the status snapshot.

#include <expected>

#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/kabuk/durum.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

inline constexpr std::string_view kSurumBilgisiYok =
    "Sürüm bilgisi henüz alınamadı; biraz sonra yeniden dene.";
inline constexpr std::string_view kOnceLauncher =
    "Önce launcher güncellenmeli; grafik ayarları ondan sonra seçilebilir.";

// Refuses, in this order, a root that cannot be used, no release yet, a release that
// asks for a newer launcher; then applies the set on the command's own thread with a
// copy of the release's manifest. Its notices are not shown.
[[nodiscard]] std::expected<Durum, Hata> set_sec(Kabuk& kabuk, setler::Set set, bool maks);

}  // namespace kabuk
