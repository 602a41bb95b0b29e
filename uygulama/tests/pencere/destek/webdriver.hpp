#pragma once

// A small WebDriver client for the window tests. WebKitWebDriver is attached to a
// launcher that the test started itself (so the test sees its exit status): the
// program runs with WEBKIT_INSPECTOR_SERVER pointing at a local port and the driver is
// started with --target at that port.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "destek/surec.hpp"

namespace destek {

// A TCP port that was free a moment ago.
int bos_port();

class WebDriver {
 public:
  // Starts the driver against the inspector port and opens a session; none on failure.
  static std::unique_ptr<WebDriver> baglan(const Ortam& ortam, int hedef_port,
                                           const std::string& gunluk);
  ~WebDriver();

  // Runs a script in the page (WebDriver "execute sync"); its value, or
  // {"hata": message} when the script threw or the call failed.
  nlohmann::json betik(std::string_view kod,
                       const nlohmann::json& argumanlar = nlohmann::json::array());
  // The same for "execute async": the script calls arguments[last] with the value.
  nlohmann::json zaman_uyumsuz(std::string_view kod,
                               const nlohmann::json& argumanlar = nlohmann::json::array());
  // The page's address as the driver sees it.
  std::string adres();
  // A screenshot of the page, PNG bytes.
  std::string ekran_goruntusu();
  // Clicks the first element matching the CSS selector; false when none.
  bool tikla(std::string_view secici);

 private:
  WebDriver() = default;
  nlohmann::json istek(const char* yontem, const std::string& yol, const nlohmann::json* govde,
                       long zaman_asimi_sn = 60);
  std::optional<Surec> surucu_;
  int port_ = 0;
  std::string oturum_;
};

}  // namespace destek
