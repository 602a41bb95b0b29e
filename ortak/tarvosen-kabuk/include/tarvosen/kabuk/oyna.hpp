#pragma once

// The play command: brings the current root's game up to date, prepares its settings
// files, starts it and asks the application to end; and the notices its answer shows
// of the prepare and launch phases.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hazirlik.hpp"
#include "tarvosen/cekirdek/mod_tarama.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/kabuk/sonuc.hpp"

namespace kabuk {

inline constexpr std::string_view kAdSecilmedi = "Önce bir oyuncu adı ekle.";
// The general notice of a start from the cached release; the braces hold why.
inline constexpr std::string_view kCevrimdisiAcilis =
    "sürüm bilgisi alınamadı; son doğrulanan sürümle açıldı ({})";

// The three blocking steps of play. They are parameters so that a test can script
// them; the command uses the defaults (the update pipeline without repair, and the
// prepare and launch phases of the flow).
struct OynaAdimlari {
  std::function<std::expected<kurulum::HazirlikSonucu, CekirdekHatasi>(const akis::KokBaglami&)>
      hazirla = [](const akis::KokBaglami& b) { return kurulum::oyun_hazirla(b, false); };
  std::function<std::expected<akis::HazirlikRaporu, CekirdekHatasi>(
      const std::filesystem::path& kok, const win::Sistem& sistem,
      const dogrula::Manifest& manifest, bool modsuz, bool fps_gostergesi,
      std::chrono::system_clock::time_point simdi)>
      hazirlik = [](const std::filesystem::path& kok, const win::Sistem& sistem,
                    const dogrula::Manifest& manifest, bool modsuz, bool fps,
                    std::chrono::system_clock::time_point simdi) {
        return akis::hazirlik_gorevi(kok, sistem, manifest, modsuz, fps, simdi);
      };
  std::function<std::expected<akis::BaslatmaRaporu, CekirdekHatasi>(
      const std::filesystem::path& kok, const win::Sistem& sistem,
      const dogrula::Manifest& manifest, std::string_view platform_adi, std::string_view surum,
      const akis::OynaIstegi& istek)>
      baslatma = [](const std::filesystem::path& kok, const win::Sistem& sistem,
                    const dogrula::Manifest& manifest, std::string_view platform_adi,
                    std::string_view surum, const akis::OynaIstegi& istek) {
        return akis::baslatma_gorevi(kok, sistem, manifest, platform_adi, surum, istek);
      };
};

// Play on the current root, `modsuz` without any mods. Refused before anything starts
// without a usable root (its record) or a selected name (gecersiz kAdSecilmedi). Then,
// under the root's flow slot: the name rule, the same-name game check, the pipeline,
// phase `ayarlar` and the prepare phase, phase `baslatma` and the launch phase, each
// phase holding the root's running-operation entries until it returns; a phase that
// throws counts as a task that did not complete. The slot is free again before the
// answer. A started game: its process record dropped, the application asked to end,
// `baslatildi` with its notices. The launcher's installer started instead:
// `launcherGuncelleniyor`, the application ending half a second later. A failure asks
// for a background release check and keeps a folder error as the folder-choice text.
[[nodiscard]] std::expected<Sonuc, Hata> oyna(Kabuk& kabuk, bool modsuz,
                                              const OynaAdimlari& adimlar = {});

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
