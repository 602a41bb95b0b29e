/*
 * Decides page loads by one exact comparison, refusing sub-frames before comparing addresses.
 */
#include "tarvosen/uygulama/gezinme.hpp"

namespace tarvosen::main {

bool gezinme_izinli_mi(std::string_view adres, bool ana_cerceve) {
  return ana_cerceve && adres == kSayfaAdresi;
}

}  // namespace tarvosen::main
