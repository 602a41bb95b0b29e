#pragma once

// A shell as the start-up code builds it, for the tests of the commands: test
// addresses, engines that never reach a server, a Unix clock fixed before any server
// opens (so no snapshot schedules a check or a ping on its own), and a release step
// that answers offline unless the test puts in its own.

#include <memory>

#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace destek {

[[nodiscard]] std::shared_ptr<kabuk::Kabuk> deneme_kabugu(std::shared_ptr<SahteSistem> sistem,
                                                          std::shared_ptr<SahteKopru> kopru);

// A ready release of the sample manifest (memory policy enAz 1024, enCok 8192 MB).
[[nodiscard]] std::shared_ptr<const kabuk::GecerliYayin> hazir_yayin(std::uint64_t build = 12);

}  // namespace destek
