#pragma once

// The folders of the game root the launcher owns outright: nothing may lie in them
// that the current release does not list. The check (while another game runs)
// changes nothing and refuses at the first file that does not belong; the clean-up
// (before an install) deletes such files, keeps download parts for a week, empties
// oyun/natives and launcher/guncelleme, and removes folders that became empty.
// Both walk every folder they judge before they judge anything, so a link or a
// limit anywhere stops them before the first delete. Every call blocks its thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/kurulum_plani.hpp"

namespace kurulum {

// The walk of each managed folder.
inline constexpr agac::AgacSiniri kYonetilenSinir{.azami_girdi = 200'000, .azami_derinlik = 32};
// A download part at least this old is deleted.
constexpr std::int64_t kParcaOmru = 604'800;  // seconds (7 days)
// The busy tag of the check's refusal: the files need a repair, which must wait.
inline constexpr std::string_view kOnarimEtiketi = "oyun-onarim";

// The managed folders, each by its path below the game root; in the order they are
// walked and cleaned. The first four hold only what the release lists, and a failed
// deletion there is fatal; the check looks at those four alone.
inline constexpr std::array<std::string_view, 8> kYonetilenKokler = {
    "runtime",      "oyun/versions",    "oyun/libraries",      "oyun/yonetilen-modlar",
    "oyun/natives", "launcher/indirme", "launcher/guncelleme", "oyun/assets",
};
inline constexpr std::size_t kListeliKokSayisi = 4;

// What a clean-up deleted and what it could not delete (where that is no reason to
// stop), as display names "<folder>/<relative name>", or the full path as display
// text when the relative name is not UTF-8; in processing order.
struct TemizlikSonucu {
  std::vector<std::string> silinen;
  std::vector<std::string> silinemeyen;
  bool operator==(const TemizlikSonucu&) const = default;
};

// Deletes one file by its absolute path.
using Silme = std::function<std::expected<void, CekirdekHatasi>(const std::filesystem::path&)>;

// Succeeds when the four listed folders hold only expected files (empty folders are
// fine); the first file that does not belong, or whose name is not UTF-8, gives
// ZatenSuruyor with kOnarimEtiketi. A walk error (a link, a limit, a folder that is
// a file) is returned as it is. Touches nothing.
[[nodiscard]] std::expected<void, CekirdekHatasi> yonetilen_klasorleri_denetle(
    const std::filesystem::path& kok, const BeklenenDosyalar& beklenen);

// Deletes what does not belong in the eight folders and removes folders left empty
// (never one under oyun/assets, never a managed folder itself). `simdi` is the
// system time the caller read just before, against which parts age. A walk error
// stops it before anything is deleted; a failed deletion under the four listed
// folders, or a link met by any deletion, stops it with that error (what was deleted
// stays deleted); other failed deletions are listed and passed over.
[[nodiscard]] std::expected<TemizlikSonucu, CekirdekHatasi> yonetilen_klasorleri_temizle(
    const std::filesystem::path& kok, const BeklenenDosyalar& beklenen,
    std::chrono::system_clock::time_point simdi);

// The same, deleting each file through `sil` (yol_sil for the launcher itself).
[[nodiscard]] std::expected<TemizlikSonucu, CekirdekHatasi> yonetilen_klasorleri_temizle(
    const std::filesystem::path& kok, const BeklenenDosyalar& beklenen,
    std::chrono::system_clock::time_point simdi, const Silme& sil);

// Deletes one file under the game root (agac::dosya_sil: the safe-path rule, a
// read-only file made writable, a missing file counted as deleted).
[[nodiscard]] std::expected<void, CekirdekHatasi> yol_sil(const std::filesystem::path& kok,
                                                          const std::filesystem::path& yol);

// Whether the file at the relative name under the managed folder of that label is
// expected, comparing by the sets' rule. False for a label outside the first four
// and, under oyun/yonetilen-modlar, for anything in a subfolder.
[[nodiscard]] bool beklenen_dosya_mi(const BeklenenDosyalar& beklenen, std::string_view etiket,
                                     std::string_view goreli_ad);

// Whether the label is one of the four folders that hold only listed files.
[[nodiscard]] bool yonetilen_kok_mu(std::string_view etiket);

// Whether the file name is one of the download engine's part files: a digest of 64
// or 40 lower-case hex digits, optionally followed by "-<n>-<i>" with a part count n
// of 2 to 4 and an index i below it (one digit each), then ".parca".
[[nodiscard]] bool parca_adi_mi(std::string_view ad);

// Whether the last component of the relative name is the temporary file of an
// atomic write: "<name>.<16 lower-case hex digits>.tmp" with a name not empty.
[[nodiscard]] bool gecici_ad_mi(std::string_view goreli_ad);

}  // namespace kurulum
