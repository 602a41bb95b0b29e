// The launcher's test program: the product's entry with three differences.
//   - Its configuration comes from the file that TARVOSEN_DENEME_YAPILANDIRMASI names
//     (the product's values when the variable is unset), so a test can inject keys,
//     engine settings and the clean-up's problems.
//   - WebKitWebDriver may drive window "ana" (the inspector variables are kept).
//   - A stand-in dispatcher answers the commands, so the window, the channel and the
//     bridge can be driven before the commands exist:
//       every command   the start-up failure first, as every command does
//       oyna            `kip` must be "normal" or "modsuz" (the frame's argument text
//                       otherwise); answers {"komut", "argumanlar"}
//       durum           {"gorunur": the bridge's visibility}
//       klasor_sec      the bridge's folder picker: the path, or null when cancelled
//       onar            the bridge's exit now; answers null first
//       launcher_guncelle  the bridge's exit after half a second; answers null
//       any other       {"komut", "argumanlar"}
//     Every command runs on a thread of its own and answers from there.
//   - TARVOSEN_DENEME_SAYFA_GECIKMESI (milliseconds) holds the page load back.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/uygulama/durak.hpp"

namespace {

using namespace tarvosen::main;
using Json = nlohmann::ordered_json;

Json yanki(const KomutIstegi& istek) {
  Json j = Json::object();
  j["komut"] = istek.ad;
  j["argumanlar"] = Json::parse(istek.argumanlar, nullptr, false);
  return j;
}

std::optional<std::string> kip_hatasi(const std::string& argumanlar) {
  const auto j = Json::parse(argumanlar, nullptr, false);
  if (!j.is_object() || !j.contains("kip")) {
    return fmt::format(kGecersizArguman, "kip", "oyna", "missing field `kip`");
  }
  const auto& kip = j["kip"];
  if (kip.is_string() && (kip == "normal" || kip == "modsuz")) return std::nullopt;
  const auto neden = kip.is_string()
                         ? fmt::format("unknown variant `{}`, expected `normal` or `modsuz`",
                                       kip.get<std::string>())
                         : std::string("invalid type, expected a string");
  return fmt::format(kGecersizArguman, "kip", "oyna", neden);
}

bool yedek_dagitici(const Durak& durak, KomutIstegi istek, Yanitla yanit) {
  std::thread([&durak, istek = std::move(istek), yanit] {
    if (auto red = durak_reddi(durak)) {
      yanit(std::move(*red));
      return;
    }
    auto& kopru = *(*durak.sonuc)->kopru;
    if (istek.ad == "oyna") {
      if (auto hata = kip_hatasi(istek.argumanlar)) {
        yanit(hata_zarfi(*hata));
        return;
      }
    } else if (istek.ad == "durum") {
      Json j = Json::object();
      j["gorunur"] = kopru.pencere_gorunur_mu();
      yanit(basari_zarfi(j));
      return;
    } else if (istek.ad == "klasor_sec") {
      const auto yol = kopru.klasor_sor();
      yanit(basari_zarfi(yol ? Json(yol->string()) : Json()));
      return;
    } else if (istek.ad == "onar") {
      yanit(basari_zarfi(nullptr));
      kopru.uygulamayi_kapat();
      return;
    } else if (istek.ad == "launcher_guncelle") {
      kopru.uygulamayi_gecikmeli_kapat();
      yanit(basari_zarfi(nullptr));
      return;
    }
    yanit(basari_zarfi(yanki(istek)));
  }).detach();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CerceveSecenekleri secenekler;
  if (std::getenv(std::string(kYapilandirmaDegiskeni).c_str()) != nullptr) {
    auto y = deneme_yapilandirmasi();
    if (!y) {
      fmt::print(stderr, "test configuration: {}\n", y.error());
      return 2;
    }
    secenekler.yapilandirma = std::move(*y);
  } else {
    secenekler.yapilandirma = urun_yapilandirmasi();
  }
  if (auto sorunlar = secenekler.yapilandirma.temizlik_sorunlari) {
    secenekler.temizlik = [sorunlar = *sorunlar](const win::Sistem&, bool) { return sorunlar; };
  } else {
    secenekler.temizlik = urun_temizligi();
  }
  secenekler.sistem = &win::yerel_sistem();
  secenekler.dagitici = yedek_dagitici;
  secenekler.otomasyon = true;
  if (const char* gecikme = std::getenv("TARVOSEN_DENEME_SAYFA_GECIKMESI")) {
    secenekler.sayfa_gecikmesi = std::chrono::milliseconds(std::atoi(gecikme));
  }
  calistir(argc, argv, std::move(secenekler));
}
