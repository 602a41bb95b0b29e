// libFuzzer target for the URL parser and the strict address reading. The input is a
// reference, optionally followed by a NUL byte and a base address to resolve it against.
// Beyond crashes and sanitizer reports it traps when
// - a serialisation does not read back as itself (the checked text must be stable),
// - the strict reading accepts a text it does not serialise to byte for byte, or one
//   that fails the base rule.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/url.hpp"

namespace {

void kararli_olmali(const std::optional<url::Url>& u) {
  if (!u) {
    return;
  }
  auto yeniden = url::ayristir(u->href());
  if (!yeniden || yeniden->href() != u->href() || yeniden->host() != u->host() ||
      yeniden->yol() != u->yol() || yeniden->port() != u->port()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  std::string_view girdi(reinterpret_cast<const char*>(veri), boyut);
  std::string_view taban_metni;
  if (auto ayrac = girdi.find('\0'); ayrac != std::string_view::npos) {
    taban_metni = girdi.substr(ayrac + 1);
    girdi = girdi.substr(0, ayrac);
  }

  auto mutlak = url::ayristir(girdi);
  kararli_olmali(mutlak);

  if (auto siki = dogrula::adres_ayristir(girdi)) {
    if (siki->href() != girdi || !dogrula::adres_kurali_dogrula(*siki)) {
      __builtin_trap();
    }
    (void)dogrula::adres_izinli_mi(girdi);
  }

  auto taban = url::ayristir(taban_metni.empty() ? "https://a.test/b/c?d" : taban_metni);
  if (taban) {
    auto goreli = url::ayristir(girdi, *taban);
    kararli_olmali(goreli);
    // Against a base of another scheme, an absolute URL reads as it does alone.
    if (mutlak && mutlak->sema() != taban->sema() &&
        (!goreli || goreli->href() != mutlak->href())) {
      __builtin_trap();
    }
    if (goreli) {
      (void)dogrula::yonlendirme_izinli_mi(*taban, *goreli);
    }
  }
  return 0;
}
