#pragma once

// The result of the flow commands (`oyna`, `onar`, `launcher_guncelle`), tagged by
// "sonuc": the game was started, a repair finished, the launcher's installer was
// started, or no newer launcher is published.

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kabuk {

struct Sonuc {
  struct Baslatildi {
    std::vector<std::string> uyarilar;  // at most six
  };
  struct Onarildi {
    std::vector<std::string> uyarilar;
  };
  struct LauncherGuncelleniyor {
    std::string surum;
  };
  struct Guncel {};
  std::variant<Baslatildi, Onarildi, LauncherGuncelleniyor, Guncel> deger;
};

// {"sonuc": <variant>, then its one other key}.
[[nodiscard]] nlohmann::ordered_json sonuc_json(const Sonuc& sonuc);

}  // namespace kabuk
