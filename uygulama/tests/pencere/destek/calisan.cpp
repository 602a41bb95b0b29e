/*
 * Runs the launcher on a test display and drives it from two sides: X tools look at its windows
 * and send keys, while WebDriver scripts call commands inside the page. A Calisan starts the
 * process first, then attaches the driver to the inspector port it gave that process, and waits
 * for the page. Calls are started in the page under a number and their results are polled from
 * there, so a test can act while a command is still pending. Nearly all waiting goes through one
 * polling helper.
 */
#include "destek/calisan.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

namespace destek {

// The condition is tried before the clock is looked at, so it runs at least once even with a limit
// of 0. The time it takes itself can push the wait past `sure`.
bool bekle_ki(const std::function<bool()>& kosul, std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  while (!kosul()) {
    if (std::chrono::steady_clock::now() >= son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string secici_bekle(const XOturumu& x) {
  std::string kimlik;
  bekle_ki([&] {
    kimlik = cikti_al({TARVOSEN_XDOTOOL, "search", "--onlyvisible", "--name",
                       "Oyun dosyaları için bir klasör seç"},
                      x.ortam());
    return !kimlik.empty();
  });
  // xdotool prints one window id per line; with several matches the first is taken, so
  // "123\n456\n" becomes "123".
  if (const auto n = kimlik.find('\n'); n != std::string::npos) kimlik.resize(n);
  return kimlik;
}

void tuslar(const XOturumu& x, const std::string& pencere, std::vector<std::string> komut) {
  komut.insert(komut.begin(), {TARVOSEN_XDOTOOL});
  // The keys are sent without naming a window and land in the active one, so `--sync` waits for
  // the activation before they follow.
  cikti_al({TARVOSEN_XDOTOOL, "windowactivate", "--sync", pencere}, x.ortam());
  cikti_al(komut, x.ortam());
}

bool klasor_sec(const XOturumu& x, const std::string& secici, const std::filesystem::path& yol,
                const std::function<bool(std::chrono::milliseconds)>& secildi) {
  tuslar(x, secici, {"key", "--clearmodifiers", "alt+Home"});
  // The pauses give the picker time to change folder and to open its path field; keys sent too
  // early would land in the wrong place.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  tuslar(x, secici, {"key", "--clearmodifiers", "ctrl+l"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tuslar(x, secici, {"type", "--delay", "20", yol.string()});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  tuslar(x, secici, {"key", "--clearmodifiers", "Return"});
  if (secildi(std::chrono::seconds(2))) return true;
  tuslar(x, secici, {"key", "Return"});
  return secildi(std::chrono::seconds(5));
}

// The name must contain a dot, where the hash is inserted: "kanal.js" gives the pattern
// kanal-[0-9a-f]{8}\.js. The result is empty when no file in the assets folder matches.
std::string sunulan_yol(std::string_view kaynak_adi) {
  const auto nokta = kaynak_adi.rfind('.');
  const std::string kok(kaynak_adi.substr(0, nokta));
  const std::string uzanti(kaynak_adi.substr(nokta));
  const std::regex bicim(kok + "-[0-9a-f]{8}\\" + uzanti);
  for (const auto& g : std::filesystem::directory_iterator(
           std::filesystem::path(TARVOSEN_SAYFA_AGACI) / "assets")) {
    const auto ad = g.path().filename().string();
    if (std::regex_match(ad, bicim)) return "/assets/" + ad;
  }
  return {};
}

std::optional<Geometri> pencere_bul(const XOturumu& x, std::string_view ad) {
  const auto metin = cikti_al({TARVOSEN_XWININFO, "-name", std::string(ad)}, x.ortam());
  Geometri g;
  std::smatch m;
  const auto al = [&](const char* kalip, int& hedef) {
    if (std::regex_search(metin, m, std::regex(kalip))) hedef = std::stoi(m[1]);
  };
  al(R"(Absolute upper-left X:\s+(-?\d+))", g.x);
  al(R"(Absolute upper-left Y:\s+(-?\d+))", g.y);
  al(R"(Width:\s+(\d+))", g.genislik);
  al(R"(Height:\s+(\d+))", g.yukseklik);
  if (std::regex_search(metin, m, std::regex(R"(Window id:\s+(0x[0-9a-f]+))"))) g.kimlik = m[1];
  // Fields whose line is missing keep their initial -1 or empty value, so a missing id or width
  // means that no window was described.
  if (g.kimlik.empty() || g.genislik < 0) return std::nullopt;
  return g;
}

std::string ozellik(const XOturumu& x, const std::string& kimlik, std::string_view ad) {
  return cikti_al({"/usr/bin/xprop", "-id", kimlik, std::string(ad)}, x.ortam());
}

Calisan::Calisan(XOturumu& x, Ortam ek, bool surucusuz, const std::string& program)
    : x_(x), surucusuz_(surucusuz) {
  // Logs are opened for appending, so the counter gives each run a file of its own even when
  // several share one session folder.
  static std::atomic<int> sira{0};
  gunluk_ = (x.klasor() / fmt::format("launcher-{}.log", sira++)).string();
  auto ortam = x.ortam();
  const int port = bos_port();
  if (!surucusuz) ortam.push_back(fmt::format("WEBKIT_INSPECTOR_SERVER=127.0.0.1:{}", port));
  // An extra entry replaces the session's entry of the same name.
  for (auto& e : ek) {
    // The "=" stays in the compared prefix, so replacing "LANG=" leaves an entry such as
    // "LANGUAGE=tr" alone.
    const auto ad = e.substr(0, e.find('=') + 1);
    std::erase_if(ortam, [&](const std::string& o) { return o.starts_with(ad); });
    ortam.push_back(std::move(e));
  }
  surec_ = Surec::baslat({program}, ortam, gunluk_);
  if (!surec_ || surucusuz) return;
  wd_ = WebDriver::baglan(x.ortam(), port, gunluk_ + ".surucu");
  if (!wd_) return;
  const bool yuklendi = bekle_ki([&] {
    const auto r = wd_->betik("return document.readyState === 'complete' && location.href;");
    return r.is_string() && r.get<std::string>() == "tarvosen://app/index.html";
  });
  // Dropping the driver makes `hazir()` false, so a page that never loaded is reported like a
  // failed start.
  if (!yuklendi) wd_.reset();
}

Calisan::~Calisan() {
  // The driver goes first, so its session is closed while the program it controls is still
  // running.
  wd_.reset();
  surec_.reset();
}

std::string Calisan::cikti() const {
  std::ifstream f(gunluk_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

nlohmann::json Calisan::cagir(std::string_view komut, const nlohmann::json& argumanlar) {
  const int no = baslat(komut, argumanlar);
  auto s = sonuc(no);
  return s ? *s : nlohmann::json{{"zaman_asimi", true}};
}

int Calisan::baslat(std::string_view komut, const nlohmann::json& argumanlar) {
  const int no = sayac_++;
  // The script returns at once, and the promise later files `deger` or `red` under the number in
  // the page's own window object. Results therefore last only as long as that page, and a driver
  // must be attached.
  wd_->betik(
      "const [no, yol, komut, argumanlar] = arguments;"
      "window.__sonuclar = window.__sonuclar || {};"
      "import(yol).then((k) => k.cagir(komut, argumanlar))"
      "  .then((deger) => { window.__sonuclar[no] = { deger }; },"
      "        (red) => { window.__sonuclar[no] = { red }; });"
      "return true;",
      {no, sunulan_yol("kanal.js"), komut, argumanlar});
  return no;
}

std::optional<nlohmann::json> Calisan::sonuc(int no, std::chrono::milliseconds sure) {
  nlohmann::json r;
  const bool geldi = bekle_ki(
      [&] {
        r = wd_->betik(
            "const s = (window.__sonuclar || {})[arguments[0]]; return s === undefined ? null : s;",
            {no});
        // null means not settled yet and `hata` means the script call failed; both keep the
        // polling going until the time is up.
        return r.is_object() && !r.contains("hata");
      },
      sure);
  if (!geldi) return std::nullopt;
  return r;
}

}  // namespace destek
