// The launcher of the end-to-end tests: the product's entry with its real commands and
// real shell, and three differences.
//   - Its configuration comes from the file that TARVOSEN_DENEME_YAPILANDIRMASI names
//     (it refuses to start without one): the test release keys, the ".test" allow-list
//     and addresses, the local release server's CA and routes.
//   - WebKitWebDriver may drive window "ana" (the inspector variables are kept).
//   - A script at the start of every document records the page's policy violations
//     in window.__tarvosenIhlalleri, which the tests read after each step.

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "cerceve.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/uygulama/durak.hpp"
#include "tarvosen/uygulama/komutlar.hpp"

namespace {

constexpr std::string_view kIhlalKaydi = R"js((() => {
  const kayit = [];
  Object.defineProperty(window, "__tarvosenIhlalleri", { value: kayit });
  document.addEventListener("securitypolicyviolation", (e) => {
    kayit.push(`${e.effectiveDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
  });
})();)js";

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvosen::main;
  auto y = deneme_yapilandirmasi();
  if (!y) {
    fmt::print(stderr, "test configuration: {}\n", y.error());
    return 2;
  }
  CerceveSecenekleri secenekler;
  secenekler.yapilandirma = std::move(*y);
  if (auto sorunlar = secenekler.yapilandirma.temizlik_sorunlari) {
    secenekler.temizlik = [sorunlar = *sorunlar](const win::Sistem&, bool) { return sorunlar; };
  } else {
    secenekler.temizlik = urun_temizligi();
  }
  secenekler.sistem = &win::yerel_sistem();
  secenekler.dagitici = komut_dagitici();
  secenekler.otomasyon = true;
  secenekler.belge_basi_betigi = std::string(kIhlalKaydi);
  calistir(argc, argv, std::move(secenekler));
}
