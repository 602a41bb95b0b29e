#pragma once

// What window "ana" may load. The page lives at one fixed address of the window's own
// scheme; nothing else is ever shown, in the main frame or in any sub-frame.

#include <string_view>

namespace tarvosen::main {

// The window's own URI scheme, served from the embedded page only.
inline constexpr std::string_view kSema = "tarvosen";
// The origin of that scheme's one host.
inline constexpr std::string_view kSayfaKoku = "tarvosen://app";
// The one address the main frame may show.
inline constexpr std::string_view kSayfaAdresi = "tarvosen://app/index.html";

// True only for a main-frame load of exactly kSayfaAdresi (byte for byte: no query,
// no fragment, no other letter case). Every sub-frame load is refused, whatever its
// address.
[[nodiscard]] bool gezinme_izinli_mi(std::string_view adres, bool ana_cerceve);

}  // namespace tarvosen::main
