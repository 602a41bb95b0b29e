#pragma once

// The seam between window "ana" and the launcher's commands. The frame checks the
// capability, then hands each of the fourteen commands to a dispatcher: the command's
// name, its argument object as JSON text, and a reply callback. The dispatcher answers
// through the callback exactly once, from any thread; the frame carries the answer to
// the page's promise on the window's thread.
//
// Every answer is one JSON envelope, because WebKit hands an error reply to the page
// as a bare Error without its value:
//   {"ok":true,"deger":<answer>}        the promise resolves with <answer>
//   {"ok":false,"hata":<Hata or text>}  the promise rejects with the object or the text

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvosen::main {

// The frame's own rejection texts.
// The name is outside the window's capability.
inline constexpr std::string_view kIzinsizKomut = "command `{}` is not allowed";
// The dispatcher does not know the name.
inline constexpr std::string_view kBilinmeyenKomut = "command `{}` not found";
// The message is not what the frame's channel script sends.
inline constexpr std::string_view kGecersizIleti = "invalid command message";
// An argument cannot be read: argument name, command name, the reader's message.
inline constexpr std::string_view kGecersizArguman = "invalid args `{}` for command `{}`: {}";

// The reply callback. Copies share one state: the first call answers, later calls of
// any copy are dropped. Safe to call from any thread.
class Yanitla {
 public:
  using Islev = std::function<void(std::string zarf)>;
  explicit Yanitla(Islev islev);

  // Answers with the envelope's JSON text; true for the call that answered.
  bool operator()(std::string zarf) const;
  [[nodiscard]] bool yanitlandi_mi() const;

 private:
  struct Durum {
    Islev islev;
    std::atomic<bool> yanitlandi{false};
  };
  std::shared_ptr<Durum> durum_;
};

// One invoke request of the page.
struct KomutIstegi {
  std::string ad;          // one of the fourteen commands
  std::string argumanlar;  // the argument object as JSON text, "{}" when none
};

// The start-up state `durak` that every command looks at first (see durak.hpp).
struct Durak;

// Runs one request and answers through `yanit`; false when it does not know the name,
// and then it has not answered (the frame rejects the call with kBilinmeyenKomut).
using KomutDagitici = std::function<bool(const Durak& durak, KomutIstegi istek, Yanitla yanit)>;

// The envelopes as JSON text. Text that is not UTF-8 is written with U+FFFD, so an
// answer never fails to be written because of an odd path byte.
// Members keep the order they were written in.
[[nodiscard]] std::string basari_zarfi(const nlohmann::ordered_json& deger);
[[nodiscard]] std::string hata_zarfi(const nlohmann::ordered_json& hata);

}  // namespace tarvosen::main
