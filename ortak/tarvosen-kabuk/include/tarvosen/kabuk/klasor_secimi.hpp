#pragma once

// The folder choice: while the game root cannot be used and a folder must be chosen,
// the player picks a folder, "Tarvosen" inside it becomes the game root, the current
// player names and preferences go with it (or the settings already stored there are
// adopted), the registry remembers it, and the shell switches to it and starts a
// release check.

#include <expected>
#include <filesystem>
#include <string_view>

#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/kabuk/durum.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

// The operation lock is held: another folder choice, or a settings change.
inline constexpr std::string_view kSecimSuruyor = "Klasör seçimi zaten sürüyor.";
// No folder has to be chosen.
inline constexpr std::string_view kSecimGerekmiyor =
    "Oyun klasörünü değiştirmek şu anda gerekmiyor.";

// A root made of the player's choice, with the settings to use there.
struct YeniKok {
  std::filesystem::path kok;
  ayarlar::Ayarlar ayarlar;
  bool bozuk = false;  // the root's settings file exists but is unusable: defaults
  bool operator==(const YeniKok&) const = default;
};

// Prepares "Tarvosen" in the chosen folder as a root (kok_secimi::kok_hazirla) and
// settles its settings: a file already there is adopted as it reads (never rewritten),
// a missing one is written from `mevcut`. Then the registry names the root; when that
// fails, a settings file written here is deleted again and the registry error is
// returned. A lookup of the settings file that fails other than "not found" is
// CekirdekHatasi::DosyaIslemi for that path. Blocking.
[[nodiscard]] std::expected<YeniKok, CekirdekHatasi> yeni_kok_hazirla(
    const std::filesystem::path& secilen, ayarlar::Ayarlar mevcut, const win::Sistem& sistem);

// The command. Only tries the operation lock (held: `mesgul` kSecimSuruyor) and keeps
// it until the answer is built, the open picker included. Refuses when no folder must
// be chosen (`gecersiz` kSecimGerekmiyor), and, before the picker opens, while a flow
// runs on the current root or a game the launcher started is alive. A cancel answers
// the unchanged snapshot; the settings carried over are read after the picker closed.
// A failure changes no state and leaves the folder-choice text as it was.
[[nodiscard]] std::expected<Durum, Hata> klasor_sec(Kabuk& kabuk);

}  // namespace kabuk
