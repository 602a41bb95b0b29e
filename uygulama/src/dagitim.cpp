/*
 * Lets a request be answered only once, even when copies of its callback share the same state, and
 * wraps results and errors in JSON envelopes.
 */
#include "tarvosen/uygulama/dagitim.hpp"

#include <utility>

#include "tarvosen/kabuk/hata.hpp"

namespace tarvosen::main {

Yanitla::Yanitla(Islev islev) : durum_(std::make_shared<Durum>()) {
  durum_->islev = std::move(islev);
}

bool Yanitla::operator()(std::string zarf) const {
  // The exchange sets the flag and reads its old value in one atomic step, so of two racing calls
  // only one reaches islev.
  if (durum_->yanitlandi.exchange(true)) return false;
  durum_->islev(std::move(zarf));
  return true;
}

bool Yanitla::yanitlandi_mi() const { return durum_->yanitlandi.load(); }

std::string basari_zarfi(const nlohmann::ordered_json& deger) {
  nlohmann::ordered_json z = nlohmann::ordered_json::object();
  z["ok"] = true;
  z["deger"] = deger;
  return kabuk::json_yaz(z);
}

std::string hata_zarfi(const nlohmann::ordered_json& hata) {
  nlohmann::ordered_json z = nlohmann::ordered_json::object();
  z["ok"] = false;
  z["hata"] = hata;
  return kabuk::json_yaz(z);
}

}  // namespace tarvosen::main
