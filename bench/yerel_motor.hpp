#pragma once

// The download engine of the hand-run benchmarks against the local nginx their scripts
// start (bench/nginx_ortak.sh): the product's foreground settings, the script's
// throw-away CA trusted, and every named host sent to 127.0.0.1:<port> while the
// requests keep their host names.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/cekirdek/indirici.hpp"

namespace olcum {

inline std::shared_ptr<Indirici> yerel_motor_kur(const std::string& ca_yolu,
                                                 const std::string& port,
                                                 dogrula::AdresIzinleri izinler,
                                                 const std::vector<std::string>& hostlar) {
  std::ifstream ca{ca_yolu};
  std::stringstream ss;
  ss << ca.rdbuf();
  indirici::IndiriciOrtami ortam;
  ortam.izinler = std::move(izinler);
  ortam.ek_guvenilen_ca = ss.str();
  for (const auto& h : hostlar) {
    ortam.baglanti_yonlendirmeleri.push_back(fmt::format("{}:443:127.0.0.1:{}", h, port));
  }
  auto motor = indirici::istemci_kur(indirici::on_plan_ayarlari(), std::move(ortam));
  if (!motor) {
    fmt::print(stderr, "{}\n", motor.error().ileti());
    std::exit(2);
  }
  return *std::move(motor);
}

}  // namespace olcum
