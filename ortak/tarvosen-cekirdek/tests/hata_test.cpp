/*
 * Checks how a CekirdekHatasi turns into text. One table pairs an error of each kind number from 0
 * to 13 with its full message, and two smaller tests cover the operating-system error suffix and
 * path bytes that are not valid UTF-8. The tests share no state, so they can run in any order.
 */
#include "tarvosen/cekirdek/hata.hpp"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using H = CekirdekHatasi;

TEST(CekirdekHatasi, EveryKindDisplaysItsMessageForm) {
  struct Durum {
    CekirdekHatasi hata;
    // Written out by hand, so moving a kind to another number fails here even when its text stays
    // the same.
    std::size_t tur;
    std::string_view metin;
  };
  const Durum durumlar[] = {
      {H::KlasorBaglantisi{"/k/oyun/bag"}, 0,
       "/k/oyun/bag: klasör bağlantısı (junction/symlink) bulundu; güvenlik için işlem yapılmadı"},
      {H::GecersizYol{"../x"}, 1, "geçersiz yol: ../x"},
      {hata::dosya_hatasi("/k/a.json", hata::GcHatasi::aciklamali("kısa yazma")), 2,
       "/k/a.json: kısa yazma"},
      {H::Ag{"zaman aşımı"}, 3, "ağ hatası: zaman aşımı"},
      {H::IzinsizAdres{"http://x"}, 4, "izin verilmeyen adres: http://x"},
      {H::OzetTutmadi{"a.jar"}, 5, "özet/boyut tutmadı: a.jar"},
      {H::Arsiv{"bozuk"}, 6, "arşiv hatası: bozuk"},
      {H::SinirAsildi{"indirilecek dosyanın boyutu"}, 7,
       "sınır aşıldı: indirilecek dosyanın boyutu"},
      {H::Manifest{"yok"}, 8, "manifest: yok"},
      {dogrula::DogrulamaHatasi(dogrula::DogrulamaHatasi::EskiSurum{7, 12}), 9,
       "güven zinciri: eski sürüm listesi sunuldu (build 7, bilinen 12)"},
      {H::BicimOkunamadi{"ayarlar.json"}, 10, "dosya biçimi okunamadı: ayarlar.json"},
      {H::ZatenSuruyor{"kurulum"}, 11, "kurulum zaten sürüyor"},
      {H::KlasorSecilmeli{"yazılamıyor"}, 12,
       "oyun dosyaları için bir klasör seçilmeli: yazılamıyor"},
      {H::LauncherGuncellenmeli{"imza"}, 13, "launcher güncellenmeli; güncelleme yapılamadı: imza"},
      // A brace inside a path or a text is shown as it is.
      {H::GecersizYol{"{}{:x}"}, 1, "geçersiz yol: {}{:x}"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(d.hata.tur_no(), d.tur);
    EXPECT_EQ(d.hata.ileti(), d.metin);
    // The fmt formatter and ileti() must agree. The row with braces would break if a message were
    // itself used as a format string.
    EXPECT_EQ(fmt::format("{}", d.hata), d.metin);
  }
}

TEST(CekirdekHatasi, SystemErrorNamesItsCode) {
  // ENOENT is 2, hence the fixed "os error 2" below. The wording comes from strerror because it
  // differs between platforms.
  const auto gc = hata::GcHatasi::sistem(ENOENT, hata::GcSinifi::Bulunamadi, std::strerror(ENOENT));
  EXPECT_EQ(hata::dosya_hatasi("/k/yok", gc).ileti(),
            fmt::format("/k/yok: {} (os error 2)", std::strerror(ENOENT)));
}

TEST(CekirdekHatasi, PathBytesThatAreNotUtf8ShowAsReplacementCharacters) {
  // The literal is split because a hex escape swallows each hex digit that follows: "\xffa" would
  // be read as one escape.
  EXPECT_EQ(hata::yol_metni("/k/\xff"
                            "a"),
            "/k/\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(hata::yol_metni("/k/çğ"), "/k/çğ");
  EXPECT_EQ(hata::yol_metni("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
  EXPECT_EQ(hata::yol_metni("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // One replacement per byte, not one for the whole cut sequence.
  EXPECT_EQ(hata::yol_metni("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // cut short
}

}  // namespace
