/*
 * Checks how core errors become the records the interface shows: a Turkish sentence and a kind.
 * hata_cevir picks the sentence, often with a detail in brackets, ileti_temizle makes free text
 * fit to show, profil_hatasi_cevir turns the short rule texts of player names into sentences, and
 * gorev_hatasi_cevir catches what a task throws. The last test covers the JSON form. The tables
 * compare whole records or strings, so a changed letter in a sentence fails them.
 */
#include "tarvosen/kabuk/hata.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kabuk::Hata;
using kabuk::HataTuru;
using C = CekirdekHatasi;

// Repeats a whole piece, because the count constructor of std::string repeats one byte and a
// letter such as ş takes two.
std::string tekrar(std::string_view parca, int sayi) {
  std::string s;
  for (int i = 0; i < sayi; ++i) s += parca;
  return s;
}

TEST(HataCevir, OneRecordPerKind) {
  struct Durum {
    CekirdekHatasi hata;
    HataTuru tur;
    std::string ileti;
  };
  // The rows show three patterns. Most errors give a fixed sentence followed by their own text as
  // the detail. GecersizYol and KlasorSecilmeli pass their text through alone. ZatenSuruyor shows
  // no detail: its tag only selects the sentence.
  const std::vector<Durum> durumlar{
      {C::KlasorBaglantisi{"/k/oyun"}, HataTuru::diger,
       "Oyun klasöründe başka bir yere yönlendiren bir bağlantı (kısayol klasörü) var; güvenlik "
       "için işlem yapılmadı. (Ayrıntı: /k/oyun: klasör bağlantısı (junction/symlink) bulundu; "
       "güvenlik için işlem yapılmadı)"},
      {C::GecersizYol{"`a` adlı mod açılamadı"}, HataTuru::diger, "`a` adlı mod açılamadı"},
      {C::DosyaIslemi{"/k/x", hata::GcHatasi::aciklamali("erişim engellendi")}, HataTuru::diger,
       "Bir dosya okunamadı ya da yazılamadı. Disk dolu olabilir ya da antivirüs dosyayı tutuyor "
       "olabilir; yeniden dene. (Ayrıntı: /k/x: erişim engellendi)"},
      {C::Ag{"zaman aşımı"}, HataTuru::ag,
       "İnternete ulaşılamadı. Bağlantını kontrol edip yeniden dene. (Ayrıntı: ağ hatası: zaman "
       "aşımı)"},
      {C::IzinsizAdres{"x.test: yönlendirme reddedildi"}, HataTuru::ag,
       "Dosyalardan biri güvenilir olmayan bir adrese yönlendirildi; indirilmedi. Biraz sonra "
       "yeniden dene. (Ayrıntı: izin verilmeyen adres: x.test: yönlendirme reddedildi)"},
      {C::OzetTutmadi{"a.jar"}, HataTuru::diger,
       "İnen bir dosya bozuk çıktı ve kullanılmadı. Yeniden dene; sürerse Ayarlar › Bakım › "
       "Onar'ı kullan. (Ayrıntı: özet/boyut tutmadı: a.jar)"},
      {C::Arsiv{"bozuk"}, HataTuru::diger,
       "İnen bir dosya bozuk çıktı ve kullanılmadı. Yeniden dene; sürerse Ayarlar › Bakım › "
       "Onar'ı kullan. (Ayrıntı: arşiv hatası: bozuk)"},
      {C::SinirAsildi{"varlık sayısı"}, HataTuru::diger,
       "Bu sürüm başlatılamıyor. Biraz sonra yeniden dene. (Ayrıntı: sınır aşıldı: varlık sayısı)"},
      {C::Manifest{"eksik"}, HataTuru::diger,
       "Bu sürüm başlatılamıyor. Biraz sonra yeniden dene. (Ayrıntı: manifest: eksik)"},
      {dogrula::DogrulamaHatasi{dogrula::DogrulamaHatasi::AyniBuildFarkliIcerik{}}, HataTuru::diger,
       "Sürüm bilgisi doğrulanamadı. Güvenlik için hiçbir dosya kullanılmadı; biraz sonra yeniden "
       "dene. (Ayrıntı: güven zinciri: aynı build numarasıyla farklı içerik sunuldu)"},
      {C::BicimOkunamadi{"x"}, HataTuru::diger,
       "Bir ayar dosyası okunamadı; dosyaya dokunulmadı. (Ayrıntı: dosya biçimi okunamadı: x)"},
      {C::KlasorSecilmeli{"Klasör seç."}, HataTuru::klasorSecilmeli, "Klasör seç."},
      {C::LauncherGuncellenmeli{"ağ hatası: yok"}, HataTuru::guncellenmeli,
       "Güncelleme kurulamadı. İnternet bağlantını kontrol edip yeniden dene ya da launcher'ı "
       "siteden indir. (Ayrıntı: ağ hatası: yok)"},
      {C::ZatenSuruyor{"oyun"}, HataTuru::mesgul,
       "Oyun açık. Bunu yapmak için önce açık oyunları kapat."},
      {C::ZatenSuruyor{"ayni-ad"}, HataTuru::mesgul,
       "Bu oyuncu adıyla zaten bir oyun açık. Başka bir ad seç ya da o oyunu kapat."},
      {C::ZatenSuruyor{"oyun-onarim"}, HataTuru::mesgul,
       "Oyun dosyalarında eksik ya da bozuk dosya var. Açık oyunları kapatıp OYNA'ya bas; "
       "launcher onarır."},
      {C::ZatenSuruyor{"oyun-guncelleme"}, HataTuru::mesgul,
       "Oyun güncellendi. Yeni bir oyun açmadan önce açık oyunları kapat, sonra OYNA'ya bas."},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ileti);
    EXPECT_EQ(kabuk::hata_cevir(d.hata), (Hata{d.ileti, d.tur}));
  }
  // Tags without a sentence of their own share the general one. The capitalised "Oyun" is among
  // them, so tags are matched by exact case.
  for (std::string_view etiket :
       {"kurulum", "açılış", "sürüm bilgisinin alınması", "aynı dosyanın indirilmesi", "Oyun"}) {
    EXPECT_EQ(kabuk::hata_cevir(C::ZatenSuruyor{etiket}),
              (Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}))
        << etiket;
  }
}

TEST(IletiTemizle, ControlCharactersLengthAndInvisibleMarks) {
  struct Durum {
    const char* ad;
    std::string girdi, beklenen;
  };
  // The limit is 300 characters, not bytes: 300 times ş is 600 bytes and stays whole, while 301
  // letters become 300 and an ellipsis. Each control character turns into one space, even at the
  // end. Invisible marks are removed before counting, so 50 of them before 300 letters cause no
  // cut. The literal after \xff is split because a following b would be read as another hex digit.
  const std::vector<Durum> durumlar{
      {"300 kept whole", std::string(300, 'a'), std::string(300, 'a')},
      {"301 cut", std::string(301, 'a'), std::string(300, 'a') + "…"},
      {"400 cut", std::string(400, 'a'), std::string(300, 'a') + "…"},
      {"300 two-byte letters", tekrar("ş", 300), tekrar("ş", 300)},
      {"301 two-byte letters", tekrar("ş", 301), tekrar("ş", 300) + "…"},
      {"line feed, tab, U+0085, DEL", "a\nb\tc\u0085d\x7f", "a b c d "},
      {"invisible marks dropped", "a\u200Bb\u202Ec\u2066d\u061Ce\uFEFFf\u200Fg", "abcdefg"},
      {"dropped marks do not count", tekrar("\u200B", 50) + std::string(300, 'a'),
       std::string(300, 'a')},
      {"undecodable byte",
       "a\xff"
       "b",
       "a\uFFFD"
       "b"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(kabuk::ileti_temizle(d.girdi), d.beklenen);
  }
  // The fixed sentence is never cut, only the detail.
  const auto uzun = kabuk::hata_cevir(C::Ag{std::string(500, 'x')});
  EXPECT_TRUE(uzun.ileti.starts_with(
      "İnternete ulaşılamadı. Bağlantını kontrol edip yeniden dene. (Ayrıntı: ağ hatası: "));
  // The ellipsis stands inside the bracket, so the closing part is added after the cut.
  EXPECT_TRUE(uzun.ileti.ends_with("x…)"));
}

TEST(ProfilHatasi, RuleTextsBecomeSentences) {
  struct Durum {
    CekirdekHatasi hata;
    std::string ileti;
  };
  // The first letter is raised by Turkish rules, i to İ and ı to I, and ß grows to SS; a backtick
  // stays as it is. A full stop is added only where the text has none. The profile limit gets a
  // sentence of its own instead.
  const std::vector<Durum> durumlar{
      {C::SinirAsildi{"profil sayısı (en çok 8)"},
       "En çok 8 oyuncu adı saklanabilir. Yenisini eklemek için birini sil."},
      {C::Manifest{"isim kısa"}, "İsim kısa."},
      {C::BicimOkunamadi{"ılık"}, "Ilık."},
      {C::Manifest{"ßeta"}, "SSeta."},
      {C::Manifest{"çok uzun."}, "Çok uzun."},
      {C::Manifest{"`x` yok"}, "`x` yok."},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ileti);
    EXPECT_EQ(kabuk::profil_hatasi_cevir(d.hata), (Hata{d.ileti, HataTuru::gecersiz}));
  }
  // Being busy is not a fault of the name, so this error keeps its usual sentence and the kind
  // mesgul.
  EXPECT_EQ(kabuk::profil_hatasi_cevir(C::ZatenSuruyor{"oyun"}),
            kabuk::hata_cevir(C::ZatenSuruyor{"oyun"}));
}

TEST(GorevHatasi, AThrowingStepBecomesTheFailedTaskRecord) {
  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // line break in the exception's text comes out as a space, so the detail is cleaned as well.
  auto sonuc = kabuk::gorev_hatasi_cevir([]() -> int { throw std::runtime_error("kötü\nşey"); });
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_EQ(sonuc.error(), (Hata{"Beklenmeyen bir hata oluştu. (Ayrıntı: arka plan görevi çöktü: "
                                 "kötü şey)",
                                 HataTuru::diger}));
  // A step that does not throw hands its value through unchanged.
  EXPECT_EQ(kabuk::gorev_hatasi_cevir([] { return 7; }), 7);
}

TEST(HataJson, KeysInOrderAndBytesThatAreNotUtf8AreReplaced) {
  const Hata hata{
      "/home/x/\xff"
      "oyun",
      HataTuru::diger};
  const std::string metin = kabuk::json_yaz(kabuk::hata_json(hata));
  // The stray byte 0xFF becomes EF BF BD, the UTF-8 form of U+FFFD, and tur stands before ileti.
  // Without the replacement the text would not be valid JSON, which the next check confirms.
  EXPECT_EQ(metin, "{\"tur\":\"diger\",\"ileti\":\"/home/x/\xef\xbf\xbdoyun\"}");
  EXPECT_TRUE(nlohmann::json::accept(metin));
}

}  // namespace
