/*
 * Puts one server at the front of the game's servers.dat, renewing its entry or adding one, and
 * drops its duplicates. The reader walks the binary tags and keeps views into the input, so
 * children it does not know are copied back as they stood; the views must not outlive that input.
 * servers_dat_icerigi works out the new bytes without touching the disk, and
 * sunucu_listesi_guncelle reads the file, calls it and writes the result. A file that cannot be
 * parsed is renamed aside and replaced by a new one.
 */
#include "tarvosen/cekirdek/sunucular.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace sunucular {

namespace {

constexpr std::int64_t kSaatFarki = 10'800;  // seconds from UTC to UTC+3

// Reading refusals, as the player's notice shows them after "servers.dat: ".
constexpr std::string_view kKokBilesikDegil =
    "kök bileşik değil (sıkıştırılmış ya da başka bir dosya)";
constexpr std::string_view kErkenBitti = "dosya beklenmedik yerde bitiyor";
constexpr std::string_view kFazlaBayt = "kök kapanışından sonra fazla bayt";
constexpr std::string_view kListeDegil = "`servers` liste değil";
constexpr std::string_view kListeBicimsiz = "`servers` listesi beklenen biçimde değil";
constexpr std::string_view kNegatifUzunluk = "negatif uzunluk";
constexpr std::string_view kIcIcelik = "iç içelik sınırı aşıldı";
constexpr std::string_view kBilinmeyenEtiket = "bilinmeyen etiket türü";
constexpr std::string_view kBosTurluListe = "boş türlü dolu liste";

constexpr std::string_view kAdKurali = "sunucu adı ya da adresi kural dışı";

constexpr std::string_view kServers = "servers";
constexpr std::string_view kName = "name";
constexpr std::string_view kIp = "ip";
constexpr std::string_view kAcceptTextures = "acceptTextures";

constexpr std::array<std::string_view, 12> kAylar = {"OCAK",  "ŞUBAT",   "MART",   "NİSAN",
                                                     "MAYIS", "HAZİRAN", "TEMMUZ", "AĞUSTOS",
                                                     "EYLÜL", "EKİM",    "KASIM",  "ARALIK"};

template <typename T>
using Okunan = std::expected<T, std::string_view>;

// The check subtracts instead of adding, because konum + n could wrap for a large n; konum must
// therefore not exceed the size on entry. A refusal leaves konum where it was.
Okunan<std::string_view> baytlar_al(NbtOkuyucu& o, std::uint64_t n) {
  if (n > o.veri.size() - o.konum) {
    return std::unexpected(kErkenBitti);
  }
  const auto parca = o.veri.substr(o.konum, static_cast<std::size_t>(n));
  o.konum += static_cast<std::size_t>(n);
  return parca;
}

Okunan<std::uint8_t> u8_oku(NbtOkuyucu& o) {
  const auto b = TRY(baytlar_al(o, 1));
  return static_cast<std::uint8_t>(b[0]);
}

Okunan<std::uint16_t> u16_oku(NbtOkuyucu& o) {
  const auto b = TRY(baytlar_al(o, 2));
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[0]) << 8) |
                                    static_cast<unsigned char>(b[1]));
}

Okunan<std::int32_t> i32_oku(NbtOkuyucu& o) {
  const auto b = TRY(baytlar_al(o, 4));
  std::uint32_t u = 0;
  for (char c : b) {
    u = (u << 8) | static_cast<unsigned char>(c);
  }
  return static_cast<std::int32_t>(u);
}

// A signed count that must not be negative.
Okunan<std::uint64_t> sayi_oku(NbtOkuyucu& o) {
  const auto n = TRY(i32_oku(o));
  if (n < 0) {
    return std::unexpected(kNegatifUzunluk);
  }
  return static_cast<std::uint64_t>(n);
}

// Keeps only the low 16 bits, so callers must pass at most 65535; a longer text would disagree
// with its own length.
void u16_yaz(std::string& h, std::size_t n) {
  h.push_back(static_cast<char>((n >> 8) & 0xFF));
  h.push_back(static_cast<char>(n & 0xFF));
}

void i32_yaz(std::string& h, std::uint32_t n) {
  for (int kaydir = 24; kaydir >= 0; kaydir -= 8) {
    h.push_back(static_cast<char>((n >> kaydir) & 0xFF));
  }
}

void ad_yaz(std::string& h, std::uint8_t etiket, std::string_view ad) {
  h.push_back(static_cast<char>(etiket));
  u16_yaz(h, ad.size());
  h.append(ad);
}

// A String child is its tag, its name and its value, each text led by a two-byte length. `ip` with
// a three-letter address takes 1 + 2 + 2 + 2 + 3 = 10 bytes.
void metin_yaz(std::string& h, std::string_view ad, std::string_view deger) {
  ad_yaz(h, kMetin, ad);
  u16_yaz(h, deger.size());
  h.append(deger);
}

// The value of a String payload (length already checked by the reader).
std::string_view metin_degeri(std::string_view yuk) { return yuk.substr(2); }

// 1 to 255 bytes of well-formed UTF-8 without control characters (C0, DEL, C1) and
// without characters beyond the Basic Multilingual Plane, which the game would store
// differently (its strings are modified UTF-8, where those two groups are encoded
// otherwise).
bool ad_gecerli(std::string_view ad) {
  if (ad.empty() || ad.size() > kAzamiAdBoyutu) {
    return false;
  }
  std::size_t i = 0;
  while (i < ad.size()) {
    const std::size_t once = i;
    const char32_t k = utf8::kod_noktasi_oku(ad, i);
    if (k == utf8::kYerine && i - once == 1) {
      return false;  // not a U+FFFD of its own: a byte that does not decode
    }
    if (k < 0x20 || (k >= 0x7F && k <= 0x9F) || k > 0xFFFF) {
      return false;
    }
  }
  return true;
}

std::string yeni_girdi(std::string_view ad, std::string_view adres) {
  std::string g;
  metin_yaz(g, kName, ad);
  metin_yaz(g, kIp, adres);
  ad_yaz(g, kBayt, kAcceptTextures);
  g.push_back(static_cast<char>(1));
  g.push_back(static_cast<char>(kSon));
  return g;
}

struct ListeOgesi {
  std::string_view tamami;  // the element's bytes, End tag included
  std::vector<NbtCocugu> cocuklar;
  std::optional<std::string_view> adres;  // its first String "ip"
};

struct Okunmus {
  std::string_view kok_adi;
  std::vector<NbtCocugu> cocuklar;
  std::optional<std::size_t> liste_sirasi;  // the "servers" child among them
  std::vector<ListeOgesi> ogeler;
};

// Keeps the root's name and children as read so that dosya_yaz can put them back. A root without
// `servers` is valid and leaves liste_sirasi and ogeler empty. Only the first child of that name
// is used; a later one is copied like any other child.
Okunan<Okunmus> dosya_oku(std::string_view veri) {
  Okunmus d;
  if (veri.empty()) {
    return std::unexpected(kErkenBitti);
  }
  // A gzip file begins with 0x1F, so a compressed one is turned away here.
  if (static_cast<std::uint8_t>(veri[0]) != kBilesik) {
    return std::unexpected(kKokBilesikDegil);
  }
  NbtOkuyucu o{veri, 1};
  const auto ad_boyu = TRY(u16_oku(o));
  d.kok_adi = TRY(baytlar_al(o, ad_boyu));
  d.cocuklar = TRY(nbt_bilesik_oku(o, 0));
  if (o.konum != veri.size()) {
    return std::unexpected(kFazlaBayt);
  }
  for (std::size_t i = 0; i < d.cocuklar.size(); ++i) {
    if (d.cocuklar[i].ad == kServers) {
      d.liste_sirasi = i;
      break;
    }
  }
  if (!d.liste_sirasi) {
    return d;
  }
  const NbtCocugu& liste = d.cocuklar[*d.liste_sirasi];
  if (liste.etiket != kListe) {
    return std::unexpected(kListeDegil);
  }
  // The walk above only measured the list, so its payload is read again to cut it into elements.
  // The count is checked before it sizes the reserve. An empty list may name any element type,
  // since dosya_yaz writes its own.
  NbtOkuyucu lo{liste.deger, 0};
  const auto oge_turu = TRY(u8_oku(lo));
  const auto sayi = TRY(sayi_oku(lo));
  if (sayi > static_cast<std::uint64_t>(kAzamiGirdi) || (sayi != 0 && oge_turu != kBilesik)) {
    return std::unexpected(kListeBicimsiz);
  }
  d.ogeler.reserve(static_cast<std::size_t>(sayi));
  for (std::uint64_t i = 0; i < sayi; ++i) {
    ListeOgesi oge;
    const std::size_t bas = lo.konum;
    oge.cocuklar = TRY(nbt_bilesik_oku(lo, 1));
    oge.tamami = lo.veri.substr(bas, lo.konum - bas);
    for (const auto& c : oge.cocuklar) {
      if (c.ad == kIp && c.etiket == kMetin) {
        oge.adres = metin_degeri(c.deger);
        break;
      }
    }
    d.ogeler.push_back(std::move(oge));
  }
  return d;
}

struct Yenilenmis {
  std::string baytlar;
  bool ad_degisti = false;
  bool adres_degisti = false;
};

// The matched element with its first String "name" and "ip" set, every other child
// of those names dropped, the rest copied; a missing name, then a missing address,
// appended before the End tag.
Yenilenmis ogeyi_yenile(const ListeOgesi& oge, std::string_view ad, std::string_view adres) {
  // ad_var turns true at the first String `name`. The new value is written where that one stood,
  // so an entry that is already right comes out identical. The address follows the same steps.
  Yenilenmis y;
  bool ad_var = false;
  bool adres_var = false;
  for (const auto& c : oge.cocuklar) {
    if (c.ad == kName) {
      if (!ad_var && c.etiket == kMetin) {
        ad_var = true;
        y.ad_degisti = metin_degeri(c.deger) != ad;
        metin_yaz(y.baytlar, kName, ad);
      } else if (ad_var) {
        y.ad_degisti = true;  // the game would have shown this later one
      }
      continue;
    }
    if (c.ad == kIp) {
      if (!adres_var && c.etiket == kMetin) {
        adres_var = true;
        y.adres_degisti = metin_degeri(c.deger) != adres;
        metin_yaz(y.baytlar, kIp, adres);
      } else if (adres_var) {
        y.adres_degisti = true;
      }
      continue;
    }
    y.baytlar.append(c.tamami);
  }
  if (!ad_var) {
    y.ad_degisti = true;
    metin_yaz(y.baytlar, kName, ad);
  }
  if (!adres_var) {
    y.adres_degisti = true;
    metin_yaz(y.baytlar, kIp, adres);
  }
  y.baytlar.push_back(static_cast<char>(kSon));
  return y;
}

// Puts the children back in their old order with the new list in place of the old one. If there
// was none, liste_sirasi equals no index and the list goes after the last child. The list is
// headed as one of compounds even where an empty one had another type.
std::string dosya_yaz(const Okunmus& d, const std::vector<std::string_view>& ogeler) {
  std::string liste;
  ad_yaz(liste, kListe, kServers);
  liste.push_back(static_cast<char>(kBilesik));
  i32_yaz(liste, static_cast<std::uint32_t>(ogeler.size()));
  for (auto oge : ogeler) {
    liste.append(oge);
  }
  std::string h;
  h.push_back(static_cast<char>(kBilesik));
  u16_yaz(h, d.kok_adi.size());
  h.append(d.kok_adi);
  for (std::size_t i = 0; i < d.cocuklar.size(); ++i) {
    if (d.liste_sirasi == i) {
      h.append(liste);
    } else {
      h.append(d.cocuklar[i].tamami);
    }
  }
  if (!d.liste_sirasi) {
    h.append(liste);
  }
  h.push_back(static_cast<char>(kSon));
  return h;
}

std::string yeni_dosya(std::string_view ad, std::string_view adres) {
  const std::string girdi = yeni_girdi(ad, adres);
  return dosya_yaz(Okunmus{}, {girdi});
}

// An element without a String `ip` matches nothing, so it is never removed as a duplicate.
bool adreslerden_mi(std::optional<std::string_view> adres, std::string_view yeni,
                    std::span<const std::string> eski) {
  return adres && (*adres == yeni || std::find(eski.begin(), eski.end(), *adres) != eski.end());
}

}  // namespace

// This kind of error also steers sunucu_listesi_guncelle, which sets a file aside for no other.
CekirdekHatasi bicim_hatasi(std::string_view ayrinti) {
  return CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", kDosyaAdi, ayrinti)};
}

// On entry konum is at the first child's tag, on return just past the End tag. For a String `ip`
// holding `ab`, the header takes 1 + 2 + 2 = 5 bytes and the payload 2 + 2, so tamami is 9 bytes
// and deger the last 4 of them.
std::expected<std::vector<NbtCocugu>, std::string_view> nbt_bilesik_oku(NbtOkuyucu& okuyucu,
                                                                        int derinlik) {
  std::vector<NbtCocugu> cocuklar;
  while (true) {
    const std::size_t bas = okuyucu.konum;
    const auto etiket = TRY(u8_oku(okuyucu));
    if (etiket == kSon) {
      return cocuklar;
    }
    if (etiket > kUzunDizisi) {
      return std::unexpected(kBilinmeyenEtiket);
    }
    NbtCocugu c;
    c.etiket = etiket;
    const auto ad_boyu = TRY(u16_oku(okuyucu));
    c.ad = TRY(baytlar_al(okuyucu, ad_boyu));
    const std::size_t yuk = okuyucu.konum;
    TRY(nbt_deger_atla(okuyucu, etiket, derinlik + 1));
    c.deger = okuyucu.veri.substr(yuk, okuyucu.konum - yuk);
    c.tamami = okuyucu.veri.substr(bas, okuyucu.konum - bas);
    cocuklar.push_back(c);
  }
}

// Moves konum past one payload. It and nbt_bilesik_oku call each other, and derinlik grows by one
// for a compound's child or a list's element; the limit is what bounds the stack on deeply nested
// input.
std::expected<void, std::string_view> nbt_deger_atla(NbtOkuyucu& okuyucu, std::uint8_t etiket,
                                                     int derinlik) {
  if (derinlik > kAzamiDerinlik) {
    return std::unexpected(kIcIcelik);
  }
  switch (etiket) {
    case kBayt:
      TRY(baytlar_al(okuyucu, 1));
      return {};
    case kKisa:
      TRY(baytlar_al(okuyucu, 2));
      return {};
    case kTam:
    case kKayan:
      TRY(baytlar_al(okuyucu, 4));
      return {};
    case kUzun:
    case kCift:
      TRY(baytlar_al(okuyucu, 8));
      return {};
    case kBaytDizisi: {
      const auto sayi = TRY(sayi_oku(okuyucu));
      TRY(baytlar_al(okuyucu, sayi));
      return {};
    }
    case kMetin: {
      const auto boy = TRY(u16_oku(okuyucu));
      TRY(baytlar_al(okuyucu, boy));
      return {};
    }
    case kListe: {
      const auto oge_turu = TRY(u8_oku(okuyucu));
      const auto sayi = TRY(sayi_oku(okuyucu));
      // An empty list ends before its type is looked at. With elements, End is refused because it
      // has no payload, so looping over it would consume no bytes.
      if (sayi == 0) {
        return {};
      }
      if (oge_turu == kSon) {
        return std::unexpected(kBosTurluListe);
      }
      if (oge_turu > kUzunDizisi) {
        return std::unexpected(kBilinmeyenEtiket);
      }
      // Every element takes at least one byte, so the loop ends with the bytes.
      for (std::uint64_t i = 0; i < sayi; ++i) {
        TRY(nbt_deger_atla(okuyucu, oge_turu, derinlik + 1));
      }
      return {};
    }
    case kBilesik:
      TRY(nbt_bilesik_oku(okuyucu, derinlik));
      return {};
    case kTamDizisi: {
      const auto sayi = TRY(sayi_oku(okuyucu));
      // The count is at most 2^31 - 1 and held in 64 bits, so times 4, or times 8 below, it cannot
      // wrap and slip past the check in baytlar_al.
      TRY(baytlar_al(okuyucu, sayi * 4));
      return {};
    }
    case kUzunDizisi: {
      const auto sayi = TRY(sayi_oku(okuyucu));
      TRY(baytlar_al(okuyucu, sayi * 8));
      return {};
    }
    default:
      return std::unexpected(kBilinmeyenEtiket);
  }
}

// Until the opening moment the name announces it. With no moment, one that does not parse, or one
// that has come, the name is kSunucuAdi.
std::string sunucu_adi(const std::optional<std::string>& acilis, std::uint64_t simdi) {
  if (acilis) {
    const auto an = dogrula::zaman_damgasi_ayristir(*acilis);
    if (an && simdi < *an) {
      using namespace std::chrono;
      // The offset is added before the split into day and time, so the date can move too. 22:30
      // UTC is 81000 seconds into its day; plus 10800 that is 91800, one day and 5400 seconds, so
      // the name shows the next day at 01.30.
      const sys_seconds yerel{seconds{static_cast<std::int64_t>(*an) + kSaatFarki}};
      const auto gun = floor<days>(yerel);
      const year_month_day tarih{gun};
      const hh_mm_ss saat{yerel - gun};
      return fmt::format("§e§l{} {} {:02}.{:02} AKTİF", static_cast<unsigned>(tarih.day()),
                         kAylar[static_cast<unsigned>(tarih.month()) - 1], saat.hours().count(),
                         saat.minutes().count());
    }
  }
  return std::string(kSunucuAdi);
}

// An Icerik without bytes means that nothing needs writing. The name and address are checked
// first, so a bad one is an error even when the file is absent or broken.
std::expected<Icerik, CekirdekHatasi> servers_dat_icerigi(
    const std::optional<std::string>& mevcut, std::string_view ad, std::string_view adres,
    std::span<const std::string> eski_adresler) {
  if (!ad_gecerli(ad) || !dogrula::sunucu_adresi_dogrula(adres)) {
    return std::unexpected(CekirdekHatasi::Manifest{std::string(kAdKurali)});
  }
  if (!mevcut) {
    return Icerik{yeni_dosya(ad, adres), Eklendi{}};
  }
  auto okunan = dosya_oku(*mevcut);
  if (!okunan) {
    return std::unexpected(bicim_hatasi(okunan.error()));
  }
  const Okunmus& d = *okunan;

  // The whole list is searched for the current address before the old ones, so it wins even from
  // further back. In [old, other, new] the third entry matches and moves to the front, the first
  // is dropped, and the outcome is [new, other] with kaldirilan 1 and one_alindi set.
  std::optional<std::size_t> eslesen;
  for (std::size_t i = 0; i < d.ogeler.size() && !eslesen; ++i) {
    if (d.ogeler[i].adres == adres) {
      eslesen = i;
    }
  }
  for (std::size_t i = 0; i < d.ogeler.size() && !eslesen; ++i) {
    const auto& a = d.ogeler[i].adres;
    if (a && std::find(eski_adresler.begin(), eski_adresler.end(), *a) != eski_adresler.end()) {
      eslesen = i;
    }
  }

  std::vector<std::string_view> yeni_ogeler;
  if (!eslesen) {
    // Only adding makes the list grow, so a full list refuses a new server but still lets an
    // existing one be renewed.
    if (d.ogeler.size() >= static_cast<std::size_t>(kAzamiGirdi)) {
      return std::unexpected(CekirdekHatasi::SinirAsildi{kListeDoluSiniri});
    }
    const std::string girdi = yeni_girdi(ad, adres);
    yeni_ogeler.push_back(girdi);
    for (const auto& oge : d.ogeler) {
      yeni_ogeler.push_back(oge.tamami);
    }
    return Icerik{dosya_yaz(d, yeni_ogeler), Eklendi{}};
  }

  const std::size_t k = *eslesen;
  const Yenilenmis y = ogeyi_yenile(d.ogeler[k], ad, adres);
  Guncellendi g;
  g.one_alindi = k != 0;
  g.ad_degisti = y.ad_degisti;
  g.adres_degisti = y.adres_degisti;
  yeni_ogeler.push_back(y.baytlar);
  for (std::size_t i = 0; i < d.ogeler.size(); ++i) {
    if (i == k) {
      continue;
    }
    if (adreslerden_mi(d.ogeler[i].adres, adres, eski_adresler)) {
      ++g.kaldirilan;
    } else {
      yeni_ogeler.push_back(d.ogeler[i].tamami);
    }
  }
  // The flags alone are not enough: a `name` or `ip` of another type dropped ahead of the String
  // one sets neither, and only the byte comparison then shows that the entry changed.
  if (k == 0 && g.kaldirilan == 0 && !g.ad_degisti && !g.adres_degisti &&
      y.baytlar == d.ogeler[0].tamami) {
    return Icerik{std::nullopt, Degismedi{}};
  }
  return Icerik{dosya_yaz(d, yeni_ogeler), g};
}

std::expected<SunucuListesiSonucu, CekirdekHatasi> sunucu_listesi_guncelle(
    const std::filesystem::path& kok, const dogrula::Sunucu& sunucu, std::uint64_t simdi) {
  const auto adres = sunucu.baglanti_adresi();
  if (!adres) {
    return AdresYok{};
  }
  const std::string ad = sunucu_adi(sunucu.acilis, simdi);
  const std::filesystem::path oyun = klasorler::oyun_klasoru(kok);
  const std::filesystem::path yol = oyun / kDosyaAdi;
  const auto mevcut = TRY(atomik::sinirli_oku(kok, yol, kAzamiDosyaBoyutu));

  auto icerik = servers_dat_icerigi(mevcut, ad, *adres, sunucu.eskiAdresler);
  // Only a parse failure leads to the backup; a bad name or a full list is returned as an error
  // with the file left as it was.
  if (!icerik && icerik.error().tur_mu<CekirdekHatasi::BicimOkunamadi>()) {
    std::string yedek_adi = fmt::format("{}.bozuk-{}", kDosyaAdi, simdi);
    const std::filesystem::path yedek = oyun / yedek_adi;
    TRY(atomik::yol_dogrula(kok, yedek));
    if (auto s = atomik::yeniden_adlandir(yol, yedek); !s) {
      return std::unexpected(hata::dosya_hatasi(yedek, s.error()));
    }
    // With no existing text the result is either a new file or an error, so baytlar is set
    // whenever TRY lets it through.
    const auto yeni = TRY(servers_dat_icerigi(std::nullopt, ad, *adres, sunucu.eskiAdresler));
    TRY(atomik::atomik_yaz(kok, yol, *yeni.baytlar));
    return Yedeklendi{std::move(yedek_adi)};
  }
  if (!icerik) {
    return std::unexpected(std::move(icerik).error());
  }
  if (!icerik->baytlar) {
    return Degismedi{};
  }
  TRY(atomik::atomik_yaz(kok, yol, *icerik->baytlar));
  return std::move(icerik->sonuc);
}

}  // namespace sunucular
