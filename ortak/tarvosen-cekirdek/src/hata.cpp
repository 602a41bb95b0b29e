#include "tarvosen/cekirdek/hata.hpp"

#include <iterator>
#include <type_traits>

namespace hata {

std::string GcHatasi::metin() const {
  if (os_kodu == 0) {
    return aciklama;
  }
  return fmt::format("{} (os error {})", aciklama, os_kodu);
}

std::string yol_metni(const std::filesystem::path& yol) {
  // Paths are bytes here; anything that is not well-formed UTF-8 becomes U+FFFD.
  const std::string& ham = yol.native();
  std::string cikti;
  cikti.reserve(ham.size());
  constexpr std::string_view kYerine = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < ham.size()) {
    const auto b0 = static_cast<unsigned char>(ham[i]);
    std::size_t uzunluk = 0;
    char32_t en_az = 0;
    if (b0 < 0x80) {
      cikti.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    if ((b0 & 0xE0) == 0xC0) {
      uzunluk = 2;
      en_az = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      uzunluk = 3;
      en_az = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      uzunluk = 4;
      en_az = 0x10000;
    }
    bool gecerli = uzunluk != 0 && i + uzunluk <= ham.size();
    char32_t kod = 0;
    if (gecerli) {
      kod = b0 & (0x7F >> uzunluk);
      for (std::size_t k = 1; k < uzunluk; ++k) {
        const auto b = static_cast<unsigned char>(ham[i + k]);
        if ((b & 0xC0) != 0x80) {
          gecerli = false;
          break;
        }
        kod = (kod << 6) | (b & 0x3F);
      }
      gecerli = gecerli && kod >= en_az && kod <= 0x10FFFF && !(kod >= 0xD800 && kod <= 0xDFFF);
    }
    if (gecerli) {
      cikti.append(ham, i, uzunluk);
      i += uzunluk;
    } else {
      cikti.append(kYerine);
      ++i;
    }
  }
  return cikti;
}

}  // namespace hata

void CekirdekHatasi::ileti(std::string& hedef) const {
  auto cikis = std::back_inserter(hedef);
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, KlasorBaglantisi>) {
          fmt::format_to(cikis,
                         "{}: klasör bağlantısı (junction/symlink) bulundu; güvenlik için işlem "
                         "yapılmadı",
                         hata::yol_metni(t.yol));
        } else if constexpr (std::is_same_v<T, GecersizYol>) {
          fmt::format_to(cikis, "geçersiz yol: {}", t.metin);
        } else if constexpr (std::is_same_v<T, DosyaIslemi>) {
          fmt::format_to(cikis, "{}: {}", hata::yol_metni(t.yol), t.hata.metin());
        } else if constexpr (std::is_same_v<T, Ag>) {
          fmt::format_to(cikis, "ağ hatası: {}", t.metin);
        } else if constexpr (std::is_same_v<T, IzinsizAdres>) {
          fmt::format_to(cikis, "izin verilmeyen adres: {}", t.metin);
        } else if constexpr (std::is_same_v<T, OzetTutmadi>) {
          fmt::format_to(cikis, "özet/boyut tutmadı: {}", t.metin);
        } else if constexpr (std::is_same_v<T, Arsiv>) {
          fmt::format_to(cikis, "arşiv hatası: {}", t.metin);
        } else if constexpr (std::is_same_v<T, SinirAsildi>) {
          fmt::format_to(cikis, "sınır aşıldı: {}", t.sinir);
        } else if constexpr (std::is_same_v<T, Manifest>) {
          fmt::format_to(cikis, "manifest: {}", t.metin);
        } else if constexpr (std::is_same_v<T, GuvenZinciri>) {
          fmt::format_to(cikis, "güven zinciri: {}", t.hata.ileti());
        } else if constexpr (std::is_same_v<T, BicimOkunamadi>) {
          fmt::format_to(cikis, "dosya biçimi okunamadı: {}", t.metin);
        } else if constexpr (std::is_same_v<T, ZatenSuruyor>) {
          fmt::format_to(cikis, "{} zaten sürüyor", t.etiket);
        } else if constexpr (std::is_same_v<T, KlasorSecilmeli>) {
          fmt::format_to(cikis, "oyun dosyaları için bir klasör seçilmeli: {}", t.metin);
        } else {
          static_assert(std::is_same_v<T, LauncherGuncellenmeli>);
          fmt::format_to(cikis, "launcher güncellenmeli; güncelleme yapılamadı: {}", t.metin);
        }
      },
      deger_);
}

std::string CekirdekHatasi::ileti() const {
  std::string metin;
  ileti(metin);
  return metin;
}
