/*
 * Sets up a private X display and session bus in a temporary folder and tears them down again. The
 * constructor starts Xvfb, then dbus-daemon, reads from a pipe the line each one reports, and
 * stores both results before openbox runs, because ortam() builds openbox's environment from them.
 * A failed mkdtemp, pipe or Xvfb start returns early without throwing and leaves the strings
 * empty, so callers must check hazir() first.
 */
#include "destek/x_oturumu.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

namespace destek {
namespace {

// Reads one line the child writes to the pipe, within a few seconds.
std::string satir_oku(int fd) {
  // Each of the 200 rounds waits up to 50 ms or takes one byte, so a line can have at most 199
  // characters; end of file or the last round returns what has arrived, perhaps nothing.
  std::string s;
  for (int i = 0; i < 200; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    const auto n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return s;
    s += c;
  }
  return s;
}

}  // namespace

XOturumu::XOturumu(int genislik, int yukseklik, bool pencere_yoneticisi) {
  char sablon[] = "/tmp/pencere-oturumXXXXXX";
  if (mkdtemp(sablon) == nullptr) return;
  klasor_ = sablon;
  for (const char* alt : {"ev", "calisma", "onbellek", "ayar", "veri"}) {
    std::filesystem::create_directories(klasor_ / alt);
  }
  // The XDG runtime directory must be accessible to its owner alone.
  std::filesystem::permissions(klasor_ / "calisma", std::filesystem::perms::owner_all);
  const Ortam temel = {"PATH=/usr/bin:/bin"};

  int boru[2];
  if (pipe(boru) != 0) return;
  xvfb_ = Surec::baslat({TARVOSEN_XVFB, "-displayfd", "3", "-screen", "0",
                         fmt::format("{}x{}x24", genislik, yukseklik), "-nolisten", "tcp"},
                        temel, (klasor_ / "xvfb.log").string(), boru[1]);
  // With the parent's write end closed, the child's exit ends the read at once instead of using up
  // the rounds.
  close(boru[1]);
  const auto no = satir_oku(boru[0]);
  close(boru[0]);
  if (!xvfb_ || no.empty()) return;

  if (pipe(boru) != 0) return;
  dbus_ = Surec::baslat({TARVOSEN_DBUS_DAEMON, "--session", "--nofork", "--print-address=3"}, temel,
                        (klasor_ / "dbus.log").string(), boru[1]);
  close(boru[1]);
  veriyolu_ = satir_oku(boru[0]);
  close(boru[0]);
  ekran_ = ":" + no;

  if (pencere_yoneticisi) {
    openbox_ = Surec::baslat({TARVOSEN_OPENBOX}, ortam(), (klasor_ / "openbox.log").string());
    // openbox owns the screen once it has set its check window.
    for (int i = 0; i < 100; ++i) {
      if (cikti_al({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, ortam())
              .find("window id") != std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

XOturumu::~XOturumu() {
  // Clients stop before their display, and the folder goes last because the logs and HOME are in
  // it.
  openbox_.reset();
  dbus_.reset();
  xvfb_.reset();
  std::error_code hk;
  if (!klasor_.empty()) std::filesystem::remove_all(klasor_, hk);
}

Ortam XOturumu::ortam() const {
  Ortam o = {
      "PATH=/usr/bin:/bin",
      "DISPLAY=" + ekran_,
      "DBUS_SESSION_BUS_ADDRESS=" + veriyolu_,
      "HOME=" + (klasor_ / "ev").string(),
      "XDG_RUNTIME_DIR=" + (klasor_ / "calisma").string(),
      "XDG_CACHE_HOME=" + (klasor_ / "onbellek").string(),
      "XDG_CONFIG_HOME=" + (klasor_ / "ayar").string(),
      "XDG_DATA_HOME=" + (klasor_ / "veri").string(),
      "LANG=C.UTF-8",
      "GDK_BACKEND=x11",
      "NO_AT_BRIDGE=1",
  };
  // The sanitizer lane's settings reach the programs under test.
  for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* d = std::getenv(ad)) o.push_back(fmt::format("{}={}", ad, d));
  }
  return o;
}

}  // namespace destek
