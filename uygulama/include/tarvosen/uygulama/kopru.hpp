#pragma once

// `ArayuzKoprusu`, the UI bridge: the only way the shell reaches the window system.
// The core libraries never use it. The frame's implementation lives with the window;
// the shell holds it as an interface object.

#include <filesystem>
#include <optional>
#include <string_view>

#include "tarvosen/cekirdek/win.hpp"

namespace tarvosen::main {

class ArayuzKoprusu {
 public:
  virtual ~ArayuzKoprusu() = default;

  // 1. Opens a web address or a folder with the desktop's handler; success or an I/O
  //    error with its message.
  [[nodiscard]] virtual win::GcSonucu<void> hedef_ac(std::string_view hedef) = 0;
  // 2. Asks the player for a folder ("Oyun dosyaları için bir klasör seç", modal to
  //    window "ana" when it exists); none when the player cancels. Blocks the calling
  //    thread until the player decides; never called on the window's thread.
  [[nodiscard]] virtual std::optional<std::filesystem::path> klasor_sor() = 0;
  // 3. True only while window "ana" exists, is shown and is not minimised.
  [[nodiscard]] virtual bool pencere_gorunur_mu() const = 0;
  // 4. Ends the application with status 0; running tasks are dropped.
  virtual void uygulamayi_kapat() = 0;
  // 5. Returns at once; half a second later the application ends with status 0.
  virtual void uygulamayi_gecikmeli_kapat() = 0;
};

}  // namespace tarvosen::main
