/*
 * Turns core errors into the kind and the sentence the interface shows, and writes them as JSON.
 * The error kind picks a fixed sentence or the core's own text, and most sentences carry the
 * core's text as a detail. That text first passes `ileti_temizle`, which bounds its length and
 * drops invisible characters. Errors about names and settings enter through `profil_hatasi_cevir`,
 * which shows the broken rule itself and leaves the rest to `hata_cevir`. Nothing here keeps
 * state.
 */
#include "tarvosen/kabuk/hata.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "tarvosen/manifest/utf8.hpp"

namespace kabuk {
namespace {

constexpr std::string_view kBaglantiCumlesi =
    "Oyun klasöründe başka bir yere yönlendiren bir bağlantı (kısayol klasörü) var; güvenlik "
    "için işlem yapılmadı.";
constexpr std::string_view kDosyaCumlesi =
    "Bir dosya okunamadı ya da yazılamadı. Disk dolu olabilir ya da antivirüs dosyayı tutuyor "
    "olabilir; yeniden dene.";
constexpr std::string_view kAgCumlesi =
    "İnternete ulaşılamadı. Bağlantını kontrol edip yeniden dene.";
constexpr std::string_view kAdresCumlesi =
    "Dosyalardan biri güvenilir olmayan bir adrese yönlendirildi; indirilmedi. Biraz sonra "
    "yeniden dene.";
constexpr std::string_view kBozukCumlesi =
    "İnen bir dosya bozuk çıktı ve kullanılmadı. Yeniden dene; sürerse Ayarlar › Bakım › Onar'ı "
    "kullan.";
constexpr std::string_view kSurumCumlesi = "Bu sürüm başlatılamıyor. Biraz sonra yeniden dene.";
constexpr std::string_view kGuvenCumlesi =
    "Sürüm bilgisi doğrulanamadı. Güvenlik için hiçbir dosya kullanılmadı; biraz sonra yeniden "
    "dene.";
constexpr std::string_view kAyarCumlesi = "Bir ayar dosyası okunamadı; dosyaya dokunulmadı.";
constexpr std::string_view kProfilSiniri =
    "En çok 8 oyuncu adı saklanabilir. Yenisini eklemek için birini sil.";

struct MesgulIletisi {
  std::string_view etiket;
  std::string_view ileti;
};
// The tags must equal those of the core's `ZatenSuruyor` errors letter for letter; a tag not
// listed here gets `kGenelMesgul`.
constexpr std::array<MesgulIletisi, 4> kMesgulIletileri{{
    {"oyun", "Oyun açık. Bunu yapmak için önce açık oyunları kapat."},
    {"ayni-ad", "Bu oyuncu adıyla zaten bir oyun açık. Başka bir ad seç ya da o oyunu kapat."},
    {"oyun-onarim",
     "Oyun dosyalarında eksik ya da bozuk dosya var. Açık oyunları kapatıp OYNA'ya bas; launcher "
     "onarır."},
    {"oyun-guncelleme",
     "Oyun güncellendi. Yeni bir oyun açmadan önce açık oyunları kapat, sonra OYNA'ya bas."},
}};
constexpr std::string_view kGenelMesgul = "Başka bir işlem sürüyor; bitmesini bekle.";

// A run of letters with one common distance to their uppercase: every `adim`-th code point from
// `ilk` to `son` has `fark` added. A row of 97 to 122 with step 1 and -32 would turn 99 (c) into
// 67 (C). A step of 2 suits alphabets where upper and lower case alternate.
struct BuyukAralik {
  char32_t ilk, son;
  std::uint32_t adim;
  std::int32_t fark;
};
// One include file fills both tables: with TEKLI defined it yields these ranges, without it the
// rows of `kBuyukCoklu`, so the #undef has to stay between the two.
constexpr BuyukAralik kBuyukAraliklar[] = {
#define TEKLI
#include "buyuk_harf.inc"
#undef TEKLI
};
// The uppercase form is kept as text, so that one code point can become several, as Unicode does
// with ß and SS.
struct BuyukCoklu {
  char32_t kod;
  const char* metin;
};
constexpr BuyukCoklu kBuyukCoklu[] = {
#include "buyuk_harf.inc"
};

// Zero-width characters, direction marks and overrides, and the byte order mark. They cannot be
// seen but can reorder or split the text around them, so they are removed.
bool silinir_mi(char32_t k) {
  return (k >= 0x200B && k <= 0x200F) || (k >= 0x202A && k <= 0x202E) ||
         (k >= 0x2066 && k <= 0x2069) || k == 0x061C || k == 0xFEFF;
}

// Control characters, line breaks included. They become spaces instead of vanishing, so that words
// on two lines do not run together.
bool denetim_mi(char32_t k) { return k <= 0x1F || (k >= 0x7F && k <= 0x9F); }

}  // namespace

std::string_view hata_turu_adi(HataTuru tur) {
  switch (tur) {
    case HataTuru::mesgul:
      return "mesgul";
    case HataTuru::klasorSecilmeli:
      return "klasorSecilmeli";
    case HataTuru::guncellenmeli:
      return "guncellenmeli";
    case HataTuru::ag:
      return "ag";
    case HataTuru::gecersiz:
      return "gecersiz";
    case HataTuru::diger:
      return "diger";
  }
  // Reached only by a value outside the enum. The switch has no default, which lets the compiler
  // warn about a kind without a name.
  return "diger";
}

nlohmann::ordered_json hata_json(const Hata& hata) {
  nlohmann::ordered_json belge;
  belge["tur"] = std::string(hata_turu_adi(hata.tur));
  belge["ileti"] = hata.ileti;
  return belge;
}

// Invalid UTF-8 is replaced by U+FFFD; by default the library would throw, and paths or system
// messages in the text can hold such bytes.
std::string json_yaz(const nlohmann::ordered_json& belge) {
  return belge.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Hata hata_olustur(HataTuru tur, std::string_view metin) { return Hata{std::string(metin), tur}; }

// The limit counts the characters kept, not bytes, and removed ones do not count.
std::string ileti_temizle(std::string_view metin) {
  std::string sonuc;
  sonuc.reserve(std::min(metin.size(), kAzamiAyrintiKarakteri * 4));
  std::size_t karakter = 0;
  for (std::size_t i = 0; i < metin.size();) {
    // Moves `i` past the code point it read, which is why the loop has no step of its own.
    const char32_t kod = utf8::kod_noktasi_oku(metin, i);
    if (silinir_mi(kod)) continue;
    // Checked after the skip and before the append, so the ellipsis appears only when a further
    // visible character is left. With a limit of 3, "abc" would stay whole and "abcd" become
    // "abc…".
    if (karakter == kAzamiAyrintiKarakteri) {
      sonuc += "…";
      return sonuc;
    }
    utf8::ekle(sonuc, denetim_mi(kod) ? U' ' : kod);
    ++karakter;
  }
  return sonuc;
}

std::string ayrintili_ileti(std::string_view cumle, const CekirdekHatasi& hata) {
  return fmt::format("{} (Ayrıntı: {})", cumle, ileti_temizle(hata.ileti()));
}

Hata hata_cevir(const CekirdekHatasi& hata) {
  using C = CekirdekHatasi;
  const auto ayrintili = [&](HataTuru tur, std::string_view cumle) {
    return Hata{ayrintili_ileti(cumle, hata), tur};
  };
  return std::visit(
      [&](const auto& d) -> Hata {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, C::KlasorBaglantisi>) {
          return ayrintili(HataTuru::diger, kBaglantiCumlesi);
        } else if constexpr (std::is_same_v<T, C::GecersizYol>) {
          // This text is shown as the whole message, cleaned but without a sentence in front;
          // `KlasorSecilmeli` below is treated alike.
          return Hata{ileti_temizle(d.metin), HataTuru::diger};
        } else if constexpr (std::is_same_v<T, C::DosyaIslemi>) {
          return ayrintili(HataTuru::diger, kDosyaCumlesi);
        } else if constexpr (std::is_same_v<T, C::Ag>) {
          return ayrintili(HataTuru::ag, kAgCumlesi);
        } else if constexpr (std::is_same_v<T, C::IzinsizAdres>) {
          return ayrintili(HataTuru::ag, kAdresCumlesi);
        } else if constexpr (std::is_same_v<T, C::OzetTutmadi> || std::is_same_v<T, C::Arsiv>) {
          return ayrintili(HataTuru::diger, kBozukCumlesi);
        } else if constexpr (std::is_same_v<T, C::SinirAsildi> || std::is_same_v<T, C::Manifest>) {
          return ayrintili(HataTuru::diger, kSurumCumlesi);
        } else if constexpr (std::is_same_v<T, C::GuvenZinciri>) {
          return ayrintili(HataTuru::diger, kGuvenCumlesi);
        } else if constexpr (std::is_same_v<T, C::BicimOkunamadi>) {
          return ayrintili(HataTuru::diger, kAyarCumlesi);
        } else if constexpr (std::is_same_v<T, C::ZatenSuruyor>) {
          for (const auto& m : kMesgulIletileri) {
            if (m.etiket == d.etiket) return Hata{std::string(m.ileti), HataTuru::mesgul};
          }
          return Hata{std::string(kGenelMesgul), HataTuru::mesgul};
        } else if constexpr (std::is_same_v<T, C::KlasorSecilmeli>) {
          return Hata{ileti_temizle(d.metin), HataTuru::klasorSecilmeli};
        } else {
          // Makes an error kind added to the core a compile error here until it gets its own
          // branch.
          static_assert(std::is_same_v<T, C::LauncherGuncellenmeli>);
          return Hata{fmt::format("Güncelleme kurulamadı. İnternet bağlantını kontrol edip yeniden "
                                  "dene ya da launcher'ı siteden indir. (Ayrıntı: {})",
                                  ileti_temizle(d.metin)),
                      HataTuru::guncellenmeli};
        }
      },
      hata.deger());
}

std::string ilk_harfi_buyut(std::string_view metin) {
  if (metin.empty()) return {};
  std::size_t i = 0;
  const char32_t kod = utf8::kod_noktasi_oku(metin, i);
  std::string sonuc;
  // Turkish pairs i with the dotted İ, while the general Unicode mapping gives I, so this case
  // must come before the tables: "isim" becomes "İsim".
  if (kod == U'i') {
    utf8::ekle(sonuc, U'\u0130');
  } else {
    bool bulundu = false;
    for (const auto& c : kBuyukCoklu) {
      if (c.kod == kod) {
        sonuc = c.metin;
        bulundu = true;
        break;
      }
    }
    if (!bulundu) {
      char32_t buyuk = kod;
      for (const auto& a : kBuyukAraliklar) {
        // The lower bound is tested first because the unsigned subtraction would wrap below it. In
        // a row starting at 257 with step 2, 259 matches and 258 does not.
        if (kod >= a.ilk && kod <= a.son && (kod - a.ilk) % a.adim == 0) {
          // Added in signed 64-bit arithmetic, since `fark` can be negative.
          buyuk = static_cast<char32_t>(static_cast<std::int64_t>(kod) + a.fark);
          break;
        }
      }
      utf8::ekle(sonuc, buyuk);
    }
  }
  // `i` now stands behind the first code point; the rest is copied unchanged.
  sonuc.append(metin.substr(i));
  return sonuc;
}

// The same error kinds mean something else here than in `hata_cevir`: an exceeded limit is one
// name too many, not a release that cannot start.
Hata profil_hatasi_cevir(const CekirdekHatasi& hata) {
  if (hata.tur_mu<CekirdekHatasi::SinirAsildi>()) {
    return Hata{std::string(kProfilSiniri), HataTuru::gecersiz};
  }
  const std::string* kural = nullptr;
  // Points into `hata`, which outlives the call. An error holds one kind, so at most one of these
  // two lines sets it.
  if (const auto* m = hata.al<CekirdekHatasi::Manifest>()) kural = &m->metin;
  if (const auto* b = hata.al<CekirdekHatasi::BicimOkunamadi>()) kural = &b->metin;
  if (!kural) return hata_cevir(hata);
  // The rule becomes a sentence: "ad uzun" turns into "Ad uzun.", and a text that already ends in
  // a full stop gets no second one.
  std::string ileti = ilk_harfi_buyut(*kural);
  if (!ileti.ends_with('.')) ileti += '.';
  return Hata{std::move(ileti), HataTuru::gecersiz};
}

Hata gorev_hatasi(std::string_view aciklama) {
  // Cleaned together with its prefix, so the prefix counts towards the length limit.
  const std::string ayrinti = ileti_temizle(fmt::format("arka plan görevi çöktü: {}", aciklama));
  return Hata{fmt::format("Beklenmeyen bir hata oluştu. (Ayrıntı: {})", ayrinti), HataTuru::diger};
}

}  // namespace kabuk
