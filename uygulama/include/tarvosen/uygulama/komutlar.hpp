#pragma once

// The launcher's commands behind window "ana": each name the page may call, its
// arguments read strictly from the request's JSON object in a fixed order, then the
// start-up check, then the command's body on a thread of its own (never the window's),
// its answer or its `Hata` written into the reply envelope.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/kabuk/baglantilar.hpp"
#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/uygulama/dagitim.hpp"
#include "tarvosen/uygulama/durak.hpp"

namespace tarvosen::main {

// The mode of `oyna` (its argument `kip`): with the managed mods, or without any.
enum class OynaKipi : std::uint8_t { normal, modsuz };

// One argument read from a request's object: the value, or the reader's message.
template <typename T>
using ArgumanSonucu = std::expected<T, std::string>;

// The arguments' readers, each by its key; a missing key, a wrong type or a text
// outside its list gives the reader's message ("missing field `kip`", "unknown variant
// `Normal`, expected `normal` or `modsuz`", ...). Other keys of the object are ignored.
[[nodiscard]] ArgumanSonucu<std::string> metin_argumani(std::string_view nesne,
                                                        std::string_view ad);
[[nodiscard]] ArgumanSonucu<bool> mantiksal_argumani(std::string_view nesne, std::string_view ad);
[[nodiscard]] ArgumanSonucu<OynaKipi> kip_argumani(std::string_view nesne, std::string_view ad);
[[nodiscard]] ArgumanSonucu<kabuk::Hedef> hedef_argumani(std::string_view nesne,
                                                         std::string_view ad);
[[nodiscard]] ArgumanSonucu<setler::Set> set_argumani(std::string_view nesne, std::string_view ad);
// The preferences: exactly their five keys; `bellekMb` a u32, null or absent.
[[nodiscard]] ArgumanSonucu<ayarlar::Tercihler> tercihler_argumani(std::string_view nesne,
                                                                   std::string_view ad);

// Runs one request: false for a name it does not know (compared byte for byte), and
// then it has not answered. An unreadable argument answers "invalid args `{}` for
// command `{}`: {}" as text before the start-up check; a failed start-up answers its
// rejection; otherwise the body runs on a thread of its own with the shell start-up
// built and answers once, also when it throws.
bool komut_dagit(const Durak& durak, KomutIstegi istek, Yanitla yanit);

// The product's dispatcher.
[[nodiscard]] KomutDagitici komut_dagitici();

}  // namespace tarvosen::main
