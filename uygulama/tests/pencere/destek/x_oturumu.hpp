#pragma once

// A display and a session bus of a window test's own: Xvfb on a free display (found
// with -displayfd, stopped by its pid), a private dbus-daemon, optionally openbox as
// the window manager, and fresh HOME and XDG folders. Nothing of the machine's own
// display or bus is used.

#include <filesystem>
#include <optional>
#include <string>

#include "destek/surec.hpp"

namespace destek {

class XOturumu {
 public:
  XOturumu(int genislik, int yukseklik, bool pencere_yoneticisi = false);
  ~XOturumu();
  XOturumu(const XOturumu&) = delete;
  XOturumu& operator=(const XOturumu&) = delete;

  [[nodiscard]] bool hazir() const { return !ekran_.empty() && !veriyolu_.empty(); }
  [[nodiscard]] const std::string& ekran() const { return ekran_; }
  [[nodiscard]] const std::string& veriyolu() const { return veriyolu_; }
  [[nodiscard]] const std::filesystem::path& klasor() const { return klasor_; }
  // The environment of a program on this display and bus.
  [[nodiscard]] Ortam ortam() const;

 private:
  std::filesystem::path klasor_;
  std::optional<Surec> xvfb_;
  std::optional<Surec> dbus_;
  std::optional<Surec> openbox_;
  std::string ekran_;
  std::string veriyolu_;
};

}  // namespace destek
