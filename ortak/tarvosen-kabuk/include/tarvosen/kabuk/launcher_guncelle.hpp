#pragma once

// The command that updates the launcher itself: the current release pointer fetched
// and verified (no fallback to the cache), then, when a newer launcher is published,
// its installer downloaded, verified and started; the application then ends half a
// second later.

#include <expected>

#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/kabuk/sonuc.hpp"

namespace kabuk {

// Works while a folder choice is pending, as long as a root is loaded. Under the root's
// flow slot, phases `yayin` then `launcherGuncellemesi`; after every outcome but the
// started installer a background release check is asked for.
[[nodiscard]] std::expected<Sonuc, Hata> launcher_guncelle(Kabuk& kabuk);

}  // namespace kabuk
