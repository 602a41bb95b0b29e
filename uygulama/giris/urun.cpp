// The launcher's process entry.

#include "cerceve.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/uygulama/durak.hpp"
#include "tarvosen/uygulama/komutlar.hpp"

int main(int argc, char** argv) {
  using namespace tarvosen::main;
  CerceveSecenekleri secenekler;
  secenekler.yapilandirma = urun_yapilandirmasi();
  secenekler.temizlik = urun_temizligi();
  secenekler.sistem = &win::yerel_sistem();
  secenekler.dagitici = komut_dagitici();
  // Moving hands over the filled options, so the fields must be set before this line. If calistir
  // returns, main ends with status 0.
  calistir(argc, argv, std::move(secenekler));
}
