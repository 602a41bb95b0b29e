#pragma once

// The POSIX services of src/platform/sistem.hpp with what they read from the system
// passed in, so tests can give them a made-up machine.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/win.hpp"

namespace platform::posix {

// Whether Java, started under a locale of that kind, can open the path by its name:
// valid UTF-8 under a UTF-8 locale, plain ASCII under any other; no NUL, at most
// 32767 UTF-16 units.
bool java_okuyabilir_mi(const std::filesystem::path& yol, bool utf8_yerel);

// The graphics adapters the DRM folder lists (/sys/class/drm on a real machine):
// its card<N> entries in the order of N. None when the folder cannot be listed.
std::optional<std::vector<win::EkranKarti>> drm_kartlari(const std::filesystem::path& drm);

// The environment block's entries ("NAME=value") as pairs, in order; entries without
// '=' after their first byte, or whose name or value is not valid UTF-8, are left out.
std::vector<win::AdDeger> ortam_cevir(const char* const* ortam);

// The start value of a process as surec_baslangici reports it, from the text of its
// /proc/<pid>/stat and the boot id: none for a zombie, a dead process or a text that
// does not parse.
std::optional<std::uint64_t> baslangic_degeri(std::string_view stat, std::string_view boot_id);

// The file-backed registry kept in the given folder (the store file and its lock
// file inside it). The folder is created when the first value is written.
std::unique_ptr<win::KayitDefteri> dosya_kayit_defteri(std::filesystem::path klasor);

// The folder of the user's registry store: $XDG_CONFIG_HOME/tarvosen when that is
// absolute, else $HOME/.config/tarvosen; none without either.
std::optional<std::filesystem::path> kayit_deposu_klasoru();

// Runs the opener program (an absolute path) with the target as its one argument on
// a thread "kabukla-ac" and waits for it; an exit status other than 0 (128 plus the
// signal for a killed opener) is the failure. A target that begins with '-' is
// refused, since the opener would read it as an option.
win::GcSonucu<void> acici_ile_ac(const std::filesystem::path& acici, std::string_view hedef);

}  // namespace platform::posix
