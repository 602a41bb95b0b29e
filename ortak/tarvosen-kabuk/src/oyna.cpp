#include "tarvosen/kabuk/oyna.hpp"

#include <fmt/format.h>

#include "tarvosen/kabuk/hata.hpp"

namespace kabuk {

namespace {

// The detailed server-list notice of the prepare phase; the short one replaces it.
constexpr std::string_view kSunucuAyrintisi = "sunucu listesi okunamadı";

}  // namespace

std::vector<std::string> oyna_uyarilari(const std::optional<mod_tarama::TaramaSonucu>& tarama,
                                        const std::optional<std::string>& sunucu_yedegi,
                                        const std::vector<std::string>& genel) {
  std::vector<std::string> uyarilar;
  if (tarama) {
    for (const auto& mod : tarama->devreDisi) {
      uyarilar.push_back(
          fmt::format("“{}” Tarvosen'un kendi modlarıyla çakıştığı için devre dışı bırakıldı "
                      "(çakışan mod: {}).",
                      mod.ad, mod.kimlik));
    }
    if (!tarama->atlanan.empty()) {
      uyarilar.push_back(
          fmt::format("Modlar klasöründeki {} dosya okunamadı; o dosyalara dokunulmadı.",
                      tarama->atlanan.size()));
    }
  }
  if (sunucu_yedegi) {
    uyarilar.emplace_back("Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.");
  }
  for (const auto& metin : genel) {
    if (metin.starts_with(kSunucuAyrintisi)) continue;
    uyarilar.push_back(ilk_harfi_buyut(metin));
  }
  if (uyarilar.size() > kAzamiOynaUyarisi) uyarilar.resize(kAzamiOynaUyarisi);
  for (auto& u : uyarilar) u = ileti_temizle(u);
  return uyarilar;
}

}  // namespace kabuk
