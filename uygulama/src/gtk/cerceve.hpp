#pragma once

// The application frame on GTK 3 and WebKitGTK 4.1: the process entry of the launcher
// and of its test program. Everything here runs on the main thread, where the GTK main
// loop runs, except the context build (its own thread) and what the bridge and the
// reply callbacks hand over to the main loop from other threads.

#include <chrono>
#include <memory>
#include <string>

#include "tarvosen/uygulama/dagitim.hpp"
#include "tarvosen/uygulama/giris.hpp"
#include "tarvosen/uygulama/yapilandirma.hpp"

namespace win {
class Sistem;
}

namespace tarvosen::main {

// The application identifier that keys the single running copy.
inline constexpr std::string_view kUygulamaKimligi = "com.tarvosen.launcher";
// The stack of the context thread.
inline constexpr std::size_t kBaglamYigini = 8'388'608;  // bytes, 8 MiB

// What differs between the product and its test program.
struct CerceveSecenekleri {
  UygulamaYapilandirmasi yapilandirma;
  KomutDagitici dagitici;
  TemizlikIslevi temizlik;
  const win::Sistem* sistem = nullptr;  // lives for the whole program
  // The test program lets WebKitWebDriver drive window "ana"; the product clears the
  // inspector variables before the web context exists, so nothing can.
  bool otomasyon = false;
  // Test program only: the page loads this much later, so a test can see the window
  // as it is before the page paints.
  std::chrono::milliseconds sayfa_gecikmesi{0};
  // Test program only: a script run at the start of every document of window "ana",
  // before the page's own (the end-to-end tests record policy violations with it).
  std::string belge_basi_betigi;
};

// `main::main`: the mode choice first (no GTK or GLib before it), then either the
// clean-up or the launcher. Never returns: the process ends with its status.
[[noreturn]] void calistir(int argc, char** argv, CerceveSecenekleri secenekler);

}  // namespace tarvosen::main
