#pragma once

// How a failure reaches the player: one record, `Hata`, with a category the page can
// branch on and a finished Turkish sentence it shows as plain text. Core errors keep
// their technical text only as a cleaned, length-limited detail in parentheses; busy
// tags become advice. Every text from outside (paths, OS messages, server texts) is
// cleaned here before it is shown.

#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/hata.hpp"

namespace kabuk {

// Characters of outside text kept in a message before it is cut with "…".
inline constexpr std::size_t kAzamiAyrintiKarakteri = 300;

// The category of a command error; the names are the JSON values.
enum class HataTuru : std::uint8_t { mesgul, klasorSecilmeli, guncellenmeli, ag, gecersiz, diger };

[[nodiscard]] std::string_view hata_turu_adi(HataTuru tur);

// The command error record.
struct Hata {
  std::string ileti;
  HataTuru tur = HataTuru::diger;
  bool operator==(const Hata&) const = default;
};

// {"tur": ..., "ileti": ...} in this order.
[[nodiscard]] nlohmann::ordered_json hata_json(const Hata& hata);

// Writes JSON text; a byte that is not UTF-8 (a Linux path shown to the player) is
// replaced, never an error, so no answer fails on what the system named.
[[nodiscard]] std::string json_yaz(const nlohmann::ordered_json& belge);

[[nodiscard]] Hata hata_olustur(HataTuru tur, std::string_view metin);

// Control characters (U+0000-U+001F, U+007F-U+009F) become spaces, zero-width and
// direction controls are dropped, and past 300 characters the text is cut with "…".
// Bytes that do not decode count as U+FFFD.
[[nodiscard]] std::string ileti_temizle(std::string_view metin);

// "{sentence} (Ayrıntı: {the error's cleaned message})".
[[nodiscard]] std::string ayrintili_ileti(std::string_view cumle, const CekirdekHatasi& hata);

// The player's record of a core error: one per kind, never failing.
[[nodiscard]] Hata hata_cevir(const CekirdekHatasi& hata);

// As `hata_cevir`, but a limit is the eight-name rule and a rule text of the
// settings reads as its own sentence ("i" capitalised as "İ", a final full stop).
[[nodiscard]] Hata profil_hatasi_cevir(const CekirdekHatasi& hata);

// The first character in upper case, locale-free ("i" gives "İ", "ß" gives "SS").
[[nodiscard]] std::string ilk_harfi_buyut(std::string_view metin);

// A blocking step that threw: "Beklenmeyen bir hata oluştu. (Ayrıntı: arka plan görevi
// çöktü: {what})".
[[nodiscard]] Hata gorev_hatasi(std::string_view aciklama);

// Runs a blocking step of a command on the caller's thread; an exception becomes the
// failed-task record and whatever the step left behind is dropped.
template <typename Islev>
auto gorev_hatasi_cevir(Islev&& islev) -> std::expected<decltype(islev()), Hata> {
  try {
    if constexpr (std::is_void_v<decltype(islev())>) {
      islev();
      return {};
    } else {
      return islev();
    }
  } catch (const std::exception& e) {
    return std::unexpected(gorev_hatasi(e.what()));
  } catch (...) {
    return std::unexpected(gorev_hatasi("bilinmeyen hata"));
  }
}

}  // namespace kabuk
