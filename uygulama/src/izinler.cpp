/*
 * Sorts a command name into a window command, an application command listed in kKomutlar, or no
 * value when it is neither; the match is exact.
 */
#include "tarvosen/uygulama/izinler.hpp"

#include <algorithm>

namespace tarvosen::main {

std::optional<IzinliKomut> komut_izni(std::string_view ad) {
  if (ad == kPencereKapat) return PencereKomutu::Kapat;
  if (ad == kPencereKucult) return PencereKomutu::Kucult;
  if (ad == kPencereSurukle) return PencereKomutu::SuruklemeyiBaslat;
  const auto bulunan = std::ranges::find(kKomutlar, ad);
  if (bulunan == kKomutlar.end()) return std::nullopt;
  return UygulamaKomutu{*bulunan};
}

}  // namespace tarvosen::main
