#pragma once

// The background release check and when it runs. There is no timer: the status
// snapshot, `baslangic`, a folder change and the flow commands decide what is due,
// under the state mutex, and only ever spawn the check; the check runs the release
// flow on the root's background context on a thread of its own and stores its
// outcome only if the game root was not switched meanwhile.

#include <cstdint>
#include <memory>

#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

// The check itself: the release step on `baglam`, then, under the state mutex and
// only for generation `nesil`, the outcome stored (a release replaces the last one and
// clears the error; a failure keeps the release and stores its message) and the
// running flag cleared. Blocking; the starter runs it on a thread of its own.
void yayin_yenilemesi(std::shared_ptr<const akis::KokBaglami> baglam, std::shared_ptr<Kabuk> kabuk,
                      std::uint64_t nesil);

// Starts a check when a background context exists and none runs. The caller holds
// the state mutex; nothing waits.
void yayin_yenilemesi_baslat(Kabuk& kabuk, KabukVerisi& veri);

// `yayin_yenilemesi_baslat` under the state mutex.
void yayin_yenilemesi_tetikle(Kabuk& kabuk);

// The address-wait schedule: while the server's opening time has passed and the
// release publishes no address, a check 0 to 90 s after the first visible look, then
// every 120 to 150 s, each only while the window is visible and no check runs.
// `unix_saniye` is now on the shell's Unix clock.
void adres_yenilemesi_planla(Kabuk& kabuk, KabukVerisi& veri, bool pencere_gorunur,
                             std::uint64_t unix_saniye);

// The opening schedule: whether the server status may be shown. A server open at the
// first look is shown at once; one that opens while the launcher runs only after one
// release check, started 0 to 60 s after the opening was noticed, has finished.
[[nodiscard]] bool acilis_yenilemesi_planla(Kabuk& kabuk, KabukVerisi& veri, bool pencere_gorunur,
                                            std::uint64_t unix_saniye);

}  // namespace kabuk
