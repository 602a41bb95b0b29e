#pragma once

// Where the game root lies. By default it is the folder "Tarvosen" in the user's
// local application-data folder; when the player chooses another place, it is a
// folder "Tarvosen" inside the chosen folder, checked, prepared, proven writable and
// remembered in the current user's registry. At start-up the registered root wins
// over the default, and a registered root that fails its checks is reported, never
// replaced by the default: the player then chooses again.
//
// Root texts come in two forms: the Windows form (a drive letter, ':' and '\', then
// names split at '\') and the POSIX form (a leading '/', names split at '/'). The
// platform layer decides which one the player's folders are in
// (platform::kWindowsYolBicimi); the pure checks take the form as an argument.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/win.hpp"

namespace kok_secimi {

// The registry value that remembers the chosen root, under the current user.
inline constexpr std::string_view kKayitAnahtari = "Software\\Tarvosen";
inline constexpr std::string_view kKayitDegeri = "OyunKlasoru";

// The last piece of every root.
inline constexpr std::string_view kKokAdi = "Tarvosen";

// A root text holds at most this many bytes.
constexpr std::size_t kAzamiYolUzunlugu = 120;  // bytes

// The write test: a file "<kYazmaDenemesiOneki><16 lower-case hex digits>" in the
// root's launcher folder holding these bytes, deleted again at once.
inline constexpr std::string_view kYazmaDenemesiOneki = ".yazma-denemesi-";
inline constexpr std::string_view kYazmaDenemesiIcerigi = "tarvosen";

// The root in force and whether it came from the registry (false: the default).
struct BulunanKok {
  std::filesystem::path yol;
  bool kayitli = false;
  bool operator==(const BulunanKok&) const = default;
};

// A root made ready from the player's choice: its path and the text to remember.
struct HazirKok {
  std::filesystem::path yol;
  std::string metin;
  bool operator==(const HazirKok&) const = default;
};

// The current root: the registered one when the registry holds a value (checked and
// prepared by kok_dogrula, whose error is returned as is), otherwise the default,
// prepared (created when missing). A registry read failure gives
// CekirdekHatasi::KlasorSecilmeli "kayıtlı oyun klasörü okunamadı: {}"; neither a
// failure nor a refused value falls back to the default.
[[nodiscard]] std::expected<BulunanKok, CekirdekHatasi> kok_bul(const win::Sistem& sistem);

// The default root, not created: "Tarvosen" in the local application-data folder
// when that is an absolute path of an existing folder (links followed), else in the
// user's folder's AppData/Local under the same condition, else
// CekirdekHatasi::GecersizYol "uygulama verisi klasörü (%LOCALAPPDATA%) bulunamadı".
// The path rules do not apply to it.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> varsayilan_kok(
    const win::Sistem& sistem);

// Makes a root of the folder the player chose: the chosen path must be UTF-8 text, the
// root text is derived from it (kok_yolu_turet), checked and prepared (kok_dogrula),
// and a small file is written into its launcher folder and deleted again to prove the
// launcher can write there ("bu klasöre yazılamıyor: {}"). Every failure is
// CekirdekHatasi::KlasorSecilmeli. The registry is not touched; a failed write test
// leaves the created folders in place.
[[nodiscard]] std::expected<HazirKok, CekirdekHatasi> kok_hazirla(
    const std::filesystem::path& secilen);

// Remembers the prepared root's text in the registry. A failure gives
// CekirdekHatasi::KlasorSecilmeli "seçim kaydedilemedi: {}".
[[nodiscard]] std::expected<void, CekirdekHatasi> secim_kaydet(const win::Sistem& sistem,
                                                               const HazirKok& kok);

// The root text for a chosen folder text: the folder, one trailing separator dropped,
// then a separator and kKokAdi; the result must pass yol_denetle, whose text is
// returned on failure. In the Windows form a bare drive ("D:") is refused with a hint
// to choose "D:\".
[[nodiscard]] std::expected<std::string, std::string> kok_yolu_turet(std::string_view secilen,
                                                                     bool windows_bicimi);

// The path rules of a root text, in order, the first failure's text returned: 1 to
// kAzamiYolUzunlugu bytes; printable ASCII only; the form's beginning (a drive letter,
// ':' and '\', or a '/'); every piece after it a safe file name (an empty piece of a
// doubled or trailing separator fails); the last piece exactly kKokAdi.
[[nodiscard]] std::expected<void, std::string> yol_denetle(std::string_view kok,
                                                           bool windows_bicimi);

// Checks and prepares a root text in the platform's form: the path rules, a parent
// folder that exists and is a real folder (no link or junction), then the root made
// to exist (klasorler::kok_hazirla). Every failure is CekirdekHatasi::KlasorSecilmeli.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> kok_dogrula(
    std::string_view kok_metni);

}  // namespace kok_secimi
