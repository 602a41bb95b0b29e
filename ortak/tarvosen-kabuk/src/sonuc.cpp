/*
 * Turns a command's outcome into JSON: a `sonuc` tag, placed first because ordered_json keeps
 * insertion order, then the fields of that case.
 */
#include "tarvosen/kabuk/sonuc.hpp"

namespace kabuk {

nlohmann::ordered_json sonuc_json(const Sonuc& sonuc) {
  nlohmann::ordered_json j;
  if (const auto* b = std::get_if<Sonuc::Baslatildi>(&sonuc.deger)) {
    j["sonuc"] = "baslatildi";
    j["uyarilar"] = b->uyarilar;
  } else if (const auto* o = std::get_if<Sonuc::Onarildi>(&sonuc.deger)) {
    j["sonuc"] = "onarildi";
    j["uyarilar"] = o->uyarilar;
  } else if (const auto* l = std::get_if<Sonuc::LauncherGuncelleniyor>(&sonuc.deger)) {
    j["sonuc"] = "launcherGuncelleniyor";
    j["surum"] = l->surum;
  } else {
    // The remaining case carries no data, so the tag is enough.
    j["sonuc"] = "guncel";
  }
  return j;
}

}  // namespace kabuk
