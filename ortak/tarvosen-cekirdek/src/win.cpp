#include "tarvosen/cekirdek/win.hpp"

#include "tarvosen/manifest/utf8.hpp"

namespace win {

bool nul_var_mi(std::string_view metin) { return metin.find('\0') != std::string_view::npos; }

std::uint64_t reg_sz_baytlari(std::string_view metin) {
  return (std::uint64_t{utf8::utf16_uzunlugu(metin)} + 1) * 2;
}

GcSonucu<void> yazma_denetle(std::string_view anahtar, std::string_view ad,
                             std::string_view metin) {
  if (nul_var_mi(anahtar) || nul_var_mi(ad) || nul_var_mi(metin)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  if (utf8::utf16_uzunlugu(metin) + 1 >= kAzamiYazilanBirim) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kDegerCokUzun)));
  }
  return {};
}

}  // namespace win
