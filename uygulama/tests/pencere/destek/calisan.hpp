#pragma once

// One run of the launcher's test program on a display of the test's own, attached to
// WebKitWebDriver, with helpers that look at its window from outside (xwininfo,
// xprop) and call its commands from inside the page (through the real kanal.js).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "destek/surec.hpp"
#include "destek/webdriver.hpp"
#include "destek/x_oturumu.hpp"

namespace destek {

struct Geometri {
  int x = -1, y = -1, genislik = -1, yukseklik = -1;
  std::string kimlik;  // X window id
};

// The served name of a page file ("kanal.js" -> "/assets/kanal-0123abcd.js").
std::string sunulan_yol(std::string_view kaynak_adi);

// What an Xvfb window looks like to xwininfo; none when there is no such window.
std::optional<Geometri> pencere_bul(const XOturumu& x, std::string_view ad = "Tarvosen");
// xprop's text for one property of the window.
std::string ozellik(const XOturumu& x, const std::string& kimlik, std::string_view ad);

class Calisan {
 public:
  // Starts the program (with the extra environment) and, unless `surucusuz`, attaches
  // the driver and waits for the page. `x` must outlive it.
  Calisan(XOturumu& x, Ortam ek = {}, bool surucusuz = false,
          const std::string& program = TARVOSEN_DENEME_PROGRAMI);
  ~Calisan();

  [[nodiscard]] bool hazir() const { return surec_.has_value() && (surucusuz_ || wd_ != nullptr); }
  WebDriver& wd() { return *wd_; }
  Surec& surec() { return *surec_; }
  [[nodiscard]] const std::string& gunluk() const { return gunluk_; }
  // The program's output so far.
  [[nodiscard]] std::string cikti() const;

  // Calls a command through kanal.js and waits for it: {"deger": ...} or {"red": ...}.
  nlohmann::json cagir(std::string_view komut,
                       const nlohmann::json& argumanlar = nlohmann::json::object());
  // Starts the call and returns at once; `sonuc(no)` gives it once it settled.
  int baslat(std::string_view komut, const nlohmann::json& argumanlar = nlohmann::json::object());
  std::optional<nlohmann::json> sonuc(int no,
                                      std::chrono::milliseconds sure = std::chrono::seconds(10));

 private:
  XOturumu& x_;
  bool surucusuz_;
  std::string gunluk_;
  std::optional<Surec> surec_;
  std::unique_ptr<WebDriver> wd_;
  int sayac_ = 0;
};

// Waits until the condition holds, at most `sure`; whether it did.
bool bekle_ki(const std::function<bool()>& kosul,
              std::chrono::milliseconds sure = std::chrono::seconds(10));

// The folder picker's X window, once it is shown; empty when none showed in time.
std::string secici_bekle(const XOturumu& x);
// Activates the window, then runs xdotool with the arguments (keys, typing) on it.
void tuslar(const XOturumu& x, const std::string& pencere, std::vector<std::string> komut);
// Chooses the folder in the open picker by typing its path. The picker opens on its
// recent files, where Enter chooses nothing: the home folder first (Alt+Home), then
// the path (Ctrl+L) and Enter. Enter on a folder's path may only open it, so Enter
// again when `secildi` (given how long to wait) does not hold after the first; whether
// it held in the end.
bool klasor_sec(const XOturumu& x, const std::string& secici, const std::filesystem::path& yol,
                const std::function<bool(std::chrono::milliseconds)>& secildi);

}  // namespace destek

namespace destek {
// The colours (0xRRGGBB) of the screen's pixels inside the rectangle; empty on failure.
std::vector<std::uint32_t> pikseller(const XOturumu& x, const Geometri& g);
}  // namespace destek
