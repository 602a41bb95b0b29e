#pragma once

// The two modes of the program and the clean-up mode's whole run. The mode is chosen
// from the arguments before anything of GTK or GLib is touched, so the clean-up runs
// with no display, no session bus and no window.

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win {
class Sistem;
}

namespace tarvosen::main {

inline constexpr std::string_view kTemizlikAnahtari = "--kaldirma-temizligi";
inline constexpr std::string_view kOyunDosyalariAnahtari = "--oyun-dosyalari";

// Exit statuses.
inline constexpr int kTemizlikSorunluCikis = 3;  // some clean-up step failed
inline constexpr int kBaslatilamadiCikis = 101;  // no context, no frame

enum class Kip {
  Launcher,               // the window
  Temizlik,               // the clean-up, game files kept
  TemizlikOyunDosyalari,  // the clean-up, game files removed too
};

// Exactly "--kaldirma-temizligi" is the clean-up; exactly it followed by
// "--oyun-dosyalari" the clean-up with the game files. Byte for byte and
// case-sensitive; every other list (none, other words, the switches reversed, a third
// argument) starts the launcher. The list is the arguments after the program name.
[[nodiscard]] Kip kip_sec(std::span<const std::string_view> argumanlar);

// The uninstall clean-up: the problems it met, in order, as texts.
using TemizlikIslevi =
    std::function<std::vector<std::string>(const win::Sistem& sistem, bool oyun_dosyalari)>;

// The product's clean-up: `kaldirma::kaldirma_temizligi` and its problem texts.
[[nodiscard]] TemizlikIslevi urun_temizligi();

// The clean-up mode: runs it, writes "[tarvosen] kaldırma temizliği: {}" and a line
// feed to `hata_akisi` for each problem in order, and gives the exit status: 3 when
// there was a problem, else 0. Writes nothing when there was none.
[[nodiscard]] int temizlik_kipi(const TemizlikIslevi& temizlik, const win::Sistem& sistem,
                                bool oyun_dosyalari, std::FILE* hata_akisi);

}  // namespace tarvosen::main
