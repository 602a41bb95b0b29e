#pragma once

// Undoes the launcher's changes to the system when it is uninstalled. Always: the GPU
// preference value the launcher wrote, and its marker. With the game files: the oyun,
// runtime and launcher folders of the default and of the registered game root, never
// while a game started by the launcher runs there and never through a link, and then
// the registered root is forgotten, but only when every game-files step went without a
// problem, so a later run can try again.
//
// The clean-up never fails as a whole: every problem becomes one text of the report
// and the work goes on where that is safe. The program runs it without a window when
// started with the clean-up switches (kaldirma_girisi).

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/win.hpp"

namespace kaldirma {

// The switches: the first alone, or the first followed by the second.
inline constexpr std::string_view kTemizlikAnahtari = "--kaldirma-temizligi";
inline constexpr std::string_view kOyunDosyalariAnahtari = "--oyun-dosyalari";
// Exit statuses of the clean-up mode.
constexpr int kSorunsuzCikis = 0;
constexpr int kSorunluCikis = 3;

struct KaldirmaRaporu {
  std::vector<std::filesystem::path> silinenler;  // roots whose three folders all went
  std::vector<std::string> uyarilar;              // every problem, in the order it arose
  std::optional<std::string> ekranKartiDegeri;    // the GPU preference value deleted
  bool operator==(const KaldirmaRaporu&) const = default;
};

// The clean-up. The GPU preference value goes only when the marker names it and it
// still holds the launcher's data; a value the player changed stays. A root that is a
// link or no folder, that cannot be examined, or where a recorded game runs keeps its
// files; a missing root is skipped without a word.
[[nodiscard]] KaldirmaRaporu kaldirma_temizligi(const win::Sistem& sistem, bool oyun_dosyalari);

// Deletes one folder and everything in it without following a link: a link (or
// junction) in its place or inside it is removed as a link, its target untouched. A
// missing folder is success. A read-only entry that refuses removal loses the
// attribute and is tried once more. The first failure stops the deletion and is the
// result; what was removed stays removed.
[[nodiscard]] win::GcSonucu<void> klasor_temizle(const std::filesystem::path& klasor);

// What the arguments after the program name ask for: none when they are not exactly
// one of the two switch patterns (compared byte for byte), else whether the game files
// go too.
[[nodiscard]] std::optional<bool> kaldirma_istegi(std::span<const std::string> argumanlar);

// Runs the clean-up and writes each problem as the line
// "[tarvosen] kaldırma temizliği: {}" to `hata_akisi`; gives kSorunluCikis when there
// was at least one, else kSorunsuzCikis.
[[nodiscard]] int kaldirma_calistir(const win::Sistem& sistem, bool oyun_dosyalari,
                                    std::ostream& hata_akisi);

// The process entry's step: none when the arguments do not ask for the clean-up (the
// launcher starts), else the clean-up's exit status, its problems written to
// `hata_akisi` (the overload without one writes to standard error).
[[nodiscard]] std::optional<int> kaldirma_girisi(std::span<const std::string> argumanlar,
                                                 const win::Sistem& sistem,
                                                 std::ostream& hata_akisi);
[[nodiscard]] std::optional<int> kaldirma_girisi(std::span<const std::string> argumanlar,
                                                 const win::Sistem& sistem);

}  // namespace kaldirma
