#pragma once

// The capability of window "ana": the seventeen names its page may call. Fourteen are
// the launcher's commands, which go to the dispatcher; three are the frame's own
// window commands. Every other name, the frame's maximise included, is refused before
// any launcher code runs.

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace tarvosen::main {

// The capability's identifier.
inline constexpr std::string_view kYetkiKimligi = "tarvosen-launcher";

// The fourteen commands, in the order of the command table.
inline constexpr std::array<std::string_view, 14> kKomutlar = {
    "baslangic",   "durum",    "akis",       "profil_ekle", "profil_sec", "profil_sil",
    "ayar_kaydet", "set_sec",  "klasor_sec", "oyna",        "onar",       "launcher_guncelle",
    "ac",          "haber_ac",
};

enum class PencereKomutu { Kapat, Kucult, SuruklemeyiBaslat };

inline constexpr std::string_view kPencereKapat = "plugin:window|close";
inline constexpr std::string_view kPencereKucult = "plugin:window|minimize";
inline constexpr std::string_view kPencereSurukle = "plugin:window|start_dragging";

// An allowed name: one of the fourteen commands (the name itself) or a window command.
struct UygulamaKomutu {
  std::string_view ad;
  bool operator==(const UygulamaKomutu&) const = default;
};
using IzinliKomut = std::variant<UygulamaKomutu, PencereKomutu>;

// What the name is, when the capability allows it; none otherwise. The comparison is
// byte for byte and case-sensitive.
[[nodiscard]] std::optional<IzinliKomut> komut_izni(std::string_view ad);

}  // namespace tarvosen::main
