#pragma once

// The frame's own state, shared by its parts. Touched on the main thread only, but for
// the bridge's atomics and the immutable `durak`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cerceve.hpp"
#include "tarvosen/uygulama/durak.hpp"
#include "tarvosen/uygulama/izinler.hpp"

namespace tarvosen::main {

// Where the program's resources live: the page under kSayfaKaynagi, the window icon.
inline constexpr const char* kSayfaKaynagi = "/com/tarvosen/launcher/sayfa";
inline constexpr const char* kSimgeKaynagi = "/com/tarvosen/launcher/simge-128.png";
inline constexpr int kSimgeBoyutu = 128;  // pixels, both sides
inline constexpr std::string_view kKlasorSorusu = "Oyun dosyaları için bir klasör seç";
inline constexpr std::chrono::milliseconds kGecikmeliKapanis{500};

// The application context: the embedded page is registered with GLib, and this is
// what else the window needs of it.
struct UygulamaBaglami {
  GdkPixbuf* simge = nullptr;  // the window icon, owned for the program's life
};

// `main::baglam_uret`: registers the embedded page and loads the icon. Runs on the
// context thread; touches nothing of GTK.
[[nodiscard]] std::expected<UygulamaBaglami, std::string> baglam_uret();

class GtkKoprusu;

struct Cerceve {
  CerceveSecenekleri secenekler;
  UygulamaBaglami baglam;
  GtkApplication* uygulama = nullptr;
  Durak durak;
  std::shared_ptr<GtkKoprusu> kopru;
  GtkWindow* ana = nullptr;          // window "ana" while it exists
  WebKitWebView* gorunum = nullptr;  // its web view
};

// The UI bridge over GTK. Workers never call GTK: what needs the window system is
// posted to the main loop, and visibility is read from atomics the main thread keeps.
class GtkKoprusu final : public kabuk::ArayuzKoprusu {
 public:
  explicit GtkKoprusu(Cerceve& cerceve) : cerceve_(cerceve) {}

  [[nodiscard]] std::expected<void, hata::GcHatasi> hedef_ac(const std::string& hedef) override;
  [[nodiscard]] std::optional<std::filesystem::path> klasor_sor() override;
  [[nodiscard]] bool pencere_gorunur_mu() override;
  void uygulamayi_kapat() override;
  void uygulamayi_gecikmeli_kapat() override;

  // Main thread: what window "ana" now is.
  void gorunurluk_bildir(bool gosteriliyor, bool kucultulmus);

 private:
  Cerceve& cerceve_;
  std::atomic<bool> gosteriliyor_{false};
  std::atomic<bool> kucultulmus_{false};
};

// `main::ana_pencere_olustur`: creates window "ana" with its web view, its handlers
// and its channel, scales it to the monitor, shows it and loads the page.
[[nodiscard]] std::expected<void, std::string> ana_pencere_olustur(Cerceve& cerceve);

// `main::ikinci_acilis_karsila`: a second start was handed to this copy; brings window
// "ana" back: unminimise, show, focus.
void ikinci_acilis_karsila(Cerceve& cerceve);

// The window's URI scheme and the command channel (sema.cpp, kanal.cpp).
void sema_kaydet(Cerceve& cerceve, WebKitWebContext* baglam);
void kanal_kaydet(Cerceve& cerceve, WebKitUserContentManager* icerik);

// One of the frame's three window commands on window "ana" (pencere.cpp).
void pencere_komutu(Cerceve& cerceve, PencereKomutu komut);

// Runs `is` on the main loop; safe from any thread.
void ana_dongude(std::function<void()> is);

}  // namespace tarvosen::main
