// The launcher's process entry.

#include "cerceve.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/uygulama/durak.hpp"

int main(int argc, char** argv) {
  using namespace tarvosen::main;
  CerceveSecenekleri secenekler;
  secenekler.yapilandirma = urun_yapilandirmasi();
  secenekler.temizlik = urun_temizligi();
  secenekler.sistem = &win::yerel_sistem();
  // The command dispatcher plugs in here. Until the commands exist, every command
  // answers the start-up failure when there was one, and is otherwise unknown.
  secenekler.dagitici = [](const Durak& durak, KomutIstegi, Yanitla yanit) {
    if (auto red = durak_reddi(durak)) {
      yanit(std::move(*red));
      return true;
    }
    return false;
  };
  calistir(argc, argv, std::move(secenekler));
}
