/*
 * Words a core error as a Turkish message. The error holds one alternative of a variant, and a
 * visitor picks the wording for it at compile time, adding the path, text, limit, label or nested
 * error that the alternative carries. One form appends to a string the caller owns; the other
 * starts from an empty string and returns the result. Paths go through the platform's conversion
 * before they are formatted.
 */
#include "tarvosen/cekirdek/hata.hpp"

#include <iterator>
#include <type_traits>

#include "tarvosen/cekirdek/platform.hpp"

namespace hata {

std::string yol_metni(const std::filesystem::path& yol) { return platform::yol_metni(yol); }

}  // namespace hata

void CekirdekHatasi::ileti(std::string& hedef) const {
  // Writing through a back inserter appends, so text already in the caller's string stays in front
  // of the message.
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
          // Only LauncherGuncellenmeli may reach the last branch. An alternative added to the
          // variant without a branch of its own stops the build here instead of being worded as a
          // launcher update.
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
