#pragma once

// The play command's notices: what the answer's `uyarilar` shows of the prepare and
// launch phases.

#include <optional>
#include <string>
#include <vector>

#include "tarvosen/cekirdek/mod_tarama.hpp"

namespace kabuk {

// Notices a play answer carries at most.
inline constexpr std::size_t kAzamiOynaUyarisi = 6;

// The notices of a started game, in this order: one per jar the user-mod scan disabled
// and one for the jars it could not read (only when the scan ran); one for a server
// list that was unreadable and replaced (when `sunucu_yedegi` is present; the backup
// name is not shown); then the general notices, each with its first character in
// upper case ("i" as "İ"), except the detailed server-list notice the previous one
// replaces. The first kAzamiOynaUyarisi are kept, each cleaned by `ileti_temizle`.
[[nodiscard]] std::vector<std::string> oyna_uyarilari(
    const std::optional<mod_tarama::TaramaSonucu>& tarama,
    const std::optional<std::string>& sunucu_yedegi, const std::vector<std::string>& genel);

}  // namespace kabuk
