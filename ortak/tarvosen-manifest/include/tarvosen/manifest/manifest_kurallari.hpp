#pragma once

// The field rules of a manifest that has been read: everything that later becomes a
// path under the game root, a download address, a digest, a size, a command-line
// argument, a memory setting or a server address is bounded here. The rules run in
// one fixed order and the first failure is the answer.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace dogrula {

// Checks every field rule of the manifest in order and returns the first failure:
// the schema number as `SemaTaninmiyor`, every other rule as `KuralDisiAlan` naming
// the field (dotted path, no list positions). The channel is not compared with any
// expected one here; only the rule that a "canli" manifest carries a Windows runtime
// reads it. Download addresses are held to `izinler` (the build's allow-list unless
// a caller such as a test brings its own). The record is never changed.
[[nodiscard]] std::expected<void, DogrulamaHatasi> manifest_alanlari_dogrula(
    const Manifest& manifest, const AdresIzinleri& izinler = varsayilan_adres_izinleri());

// The error of a failed graphics preset: field "ayarSetleri." and the preset's name,
// the preset check's message moved in unchanged.
DogrulamaHatasi ayar_seti_hatasi(std::string_view set_adi, std::string ileti);

// The first entry whose ASCII-lower-cased form equals that of an earlier entry,
// copied as written; none when no two entries collide. Only `A`-`Z` are folded.
std::optional<std::string> harf_cakismasi_bul(std::span<const std::string_view> metinler);

}  // namespace dogrula
