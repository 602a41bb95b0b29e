/*
 * Picks the launcher or the clean-up from the argument list, and turns the clean-up's problems
 * into lines on a stream and an exit status.
 */
#include "tarvosen/uygulama/giris.hpp"

#include <fmt/format.h>

#include "tarvosen/cekirdek/kaldirma.hpp"

namespace tarvosen::main {

Kip kip_sec(std::span<const std::string_view> argumanlar) {
  // The size is tested first, so an empty list is never indexed and an extra argument falls
  // through to the launcher.
  if (argumanlar.size() == 1 && argumanlar[0] == kTemizlikAnahtari) return Kip::Temizlik;
  if (argumanlar.size() == 2 && argumanlar[0] == kTemizlikAnahtari &&
      argumanlar[1] == kOyunDosyalariAnahtari) {
    return Kip::TemizlikOyunDosyalari;
  }
  return Kip::Launcher;
}

TemizlikIslevi urun_temizligi() {
  return [](const win::Sistem& sistem, bool oyun_dosyalari) {
    return kaldirma::kaldirma_temizligi(sistem, oyun_dosyalari).uyarilar;
  };
}

int temizlik_kipi(const TemizlikIslevi& temizlik, const win::Sistem& sistem, bool oyun_dosyalari,
                  std::FILE* hata_akisi) {
  const auto sorunlar = temizlik(sistem, oyun_dosyalari);
  for (const auto& sorun : sorunlar) {
    fmt::print(hata_akisi, "[tarvosen] kaldırma temizliği: {}\n", sorun);
  }
  // Pushes the lines out before returning, in case the stream is buffered.
  std::fflush(hata_akisi);
  return sorunlar.empty() ? 0 : kTemizlikSorunluCikis;
}

}  // namespace tarvosen::main
