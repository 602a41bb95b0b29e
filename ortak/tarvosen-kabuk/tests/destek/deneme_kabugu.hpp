#pragma once

// A shell as the start-up code builds it, for the tests of the commands: test
// addresses, engines that never reach a server, a Unix clock fixed before any server
// opens (so no snapshot schedules a check or a ping on its own), and a release step
// that answers offline unless the test puts in its own.

#include <chrono>
#include <filesystem>
#include <memory>

#include "destek/kurulum_fiksturu.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace destek {

[[nodiscard]] std::shared_ptr<kabuk::Kabuk> deneme_kabugu(std::shared_ptr<SahteSistem> sistem,
                                                          std::shared_ptr<SahteKopru> kopru);

// Serves the install fixture on `sunucu` and makes the shell's foreground context one
// for the root `kok` on it, with the shell's own system; gives that context.
std::shared_ptr<const akis::KokBaglami> fiksture_bagla(kabuk::Kabuk& kabuk,
                                                       const KurulumFiksturu& fikstur,
                                                       TestSunucusu& sunucu,
                                                       const std::filesystem::path& kok);

// Waits up to `sure` until no background release check runs; false when one still does.
[[nodiscard]] bool yayin_kontrolu_bitene_kadar(
    kabuk::Kabuk& kabuk, std::chrono::milliseconds sure = std::chrono::seconds(10));
// Whether a background release check was asked for since the last look: the test
// shell's check always fails and leaves its message behind, which this waits for and
// then clears.
[[nodiscard]] bool yayin_kontrolu_istendi(kabuk::Kabuk& kabuk);
// That none was: a moment later no check runs and none left its message.
[[nodiscard]] bool yayin_kontrolu_yok(kabuk::Kabuk& kabuk);

// A ready release of the sample manifest (memory policy enAz 1024, enCok 8192 MB).
[[nodiscard]] std::shared_ptr<const kabuk::GecerliYayin> hazir_yayin(std::uint64_t build = 12);

}  // namespace destek
