/*
 * Loads, checks, edits and saves the launcher's settings, and works out the heap size to run with.
 * A load goes from ayarlar_oku through belge_oku and deger_oku, which judge form and types, to
 * ayarlar_denetle, which judges the values. A save runs ayarlar_denetle first, moves an unreadable
 * file aside and then writes the new text atomically. The profil_ functions change the caller's
 * Ayarlar in memory, so a change lasts only once ayarlar_yaz is called. The memory functions touch
 * no file: they limit a requested or table-chosen heap by the policy and the machine's RAM.
 */
#include "tarvosen/cekirdek/ayarlar.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace ayarlar {

namespace {

// The order must follow the enumerators of PencereDavranisi: deger_oku casts a position here to
// the enum, and json_metni indexes back with it.
constexpr std::array<std::string_view, 3> kPencereMetinleri = {"acikKal", "kucult", "kapat"};
// These must stay lower case, because ad_riskli_mi searches for them in the lower-cased name.
constexpr std::array<std::string_view, 2> kRiskliParcalar = {"admin", "yetkili"};

// Changes A to Z alone, whatever the locale; other bytes, including those of UTF-8 sequences, pass
// through as they are.
char kucuk(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string kucuk_harfli(std::string_view metin) {
  std::string sonuc(metin);
  std::transform(sonuc.begin(), sonuc.end(), sonuc.begin(), kucuk);
  return sonuc;
}

// The sizes are compared first because std::equal is given no end for b and would read past it if
// a were longer.
bool harf_farksiz_esit(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return kucuk(x) == kucuk(y); });
}

bool ad_karakteri_mi(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

CekirdekHatasi bicim_hatasi(std::string_view ileti) {
  return CekirdekHatasi::BicimOkunamadi{std::string(ileti)};
}

// The keys of the document in the order they are written; the reader marks each
// one it meets so a repeated key and a missing required one are seen.
enum Anahtar : std::size_t {
  Sema,
  Profiller,
  Secili,
  BellekMb,
  Pencere,
  DogrudanBaglan,
  FpsGostergesi,
  GucluEkranKarti,
  AnahtarSayisi
};
// Kept in the same order as Anahtar, since belge_oku casts the position found here to that enum. A
// new key needs an entry in both places and a case in deger_oku.
constexpr std::array<std::string_view, AnahtarSayisi> kAnahtarlar = {
    "sema",    "profiller",      "secili",        "bellekMb",
    "pencere", "dogrudanBaglan", "fpsGostergesi", "gucluEkranKarti"};

using Okuma = std::expected<void, dogrula::JsonHatasi>;

// Reads the value of the key belge_oku has just taken from the reader, so it must consume exactly
// that one value. What was stored before an error is harmless, as belge_oku then drops its
// half-filled Ayarlar.
Okuma deger_oku(dogrula::JsonOkuyucu& okuyucu, Anahtar anahtar, Ayarlar& ayarlar) {
  constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  Tercihler& t = ayarlar.tercihler;
  switch (anahtar) {
    case Sema:
      ayarlar.sema = static_cast<std::uint32_t>(TRY(okuyucu.tamsayi_oku(kU32, "u32")));
      return {};
    case Profiller:
      TRY(okuyucu.dizi_ac("a sequence"));
      while (TRY(okuyucu.sonraki_oge())) {
        ayarlar.profiller.push_back(TRY(okuyucu.metin_oku()));
      }
      return {};
    case Secili:
      // A null leaves the optional empty, the same result as a missing key. ayarlar_metni writes
      // null for an empty optional, so a saved file reads back equal.
      if (!TRY(okuyucu.bos_ise_atla())) {
        ayarlar.secili = TRY(okuyucu.metin_oku());
      }
      return {};
    case BellekMb:
      if (!TRY(okuyucu.bos_ise_atla())) {
        t.bellekMb = static_cast<std::uint32_t>(TRY(okuyucu.tamsayi_oku(kU32, "u32")));
      }
      return {};
    case Pencere: {
      const std::string metin = TRY(okuyucu.metin_oku());
      // The match is exact, letter case included. "kucult" is found at position 1 and becomes the
      // enumerator with value 1, while "Kucult" is an error.
      const auto bulunan = std::find(kPencereMetinleri.begin(), kPencereMetinleri.end(), metin);
      if (bulunan == kPencereMetinleri.end()) {
        return std::unexpected(okuyucu.hata("unknown variant"));
      }
      t.pencere = static_cast<PencereDavranisi>(bulunan - kPencereMetinleri.begin());
      return {};
    }
    case DogrudanBaglan:
      t.dogrudanBaglan = TRY(okuyucu.mantiksal_oku());
      return {};
    case FpsGostergesi:
      t.fpsGostergesi = TRY(okuyucu.mantiksal_oku());
      return {};
    case GucluEkranKarti:
      t.gucluEkranKarti = TRY(okuyucu.mantiksal_oku());
      return {};
    // The count is not a key; it is listed so the switch names every enumerator, and it ends in
    // the error below.
    case AnahtarSayisi:
      break;
  }
  return std::unexpected(okuyucu.hata("unknown field"));
}

// The strict reading: only the document's keys, each at most once, all but secili
// and bellekMb present, values of their exact types, nothing after the object but
// white space. Rules beyond the types are ayarlar_denetle's.
std::expected<Ayarlar, dogrula::JsonHatasi> belge_oku(std::string_view metin) {
  dogrula::JsonOkuyucu okuyucu(metin);
  Ayarlar ayarlar;
  std::array<bool, AnahtarSayisi> goruldu{};
  TRY(okuyucu.nesne_ac("struct Ayarlar"));
  while (auto anahtar = TRY(okuyucu.sonraki_anahtar())) {
    const auto bulunan = std::find(kAnahtarlar.begin(), kAnahtarlar.end(), *anahtar);
    if (bulunan == kAnahtarlar.end()) {
      return std::unexpected(okuyucu.hata(fmt::format("unknown field `{}`", *anahtar)));
    }
    const auto sira = static_cast<Anahtar>(bulunan - kAnahtarlar.begin());
    // Tested before the value is read, so a repeated "profiller" cannot append to the first list
    // and a repeated scalar cannot replace the earlier one.
    if (goruldu[sira]) {
      return std::unexpected(okuyucu.hata(fmt::format("duplicate field `{}`", *anahtar)));
    }
    goruldu[sira] = true;
    TRY(deger_oku(okuyucu, sira, ayarlar));
  }
  // Runs after the whole object is read, since keys may come in any order. The first missing key
  // in the order of kAnahtarlar is the one named.
  for (std::size_t i = 0; i < AnahtarSayisi; ++i) {
    if (!goruldu[i] && i != Secili && i != BellekMb) {
      return std::unexpected(okuyucu.hata(fmt::format("missing field `{}`", kAnahtarlar[i])));
    }
  }
  TRY(okuyucu.bitir());
  return ayarlar;
}

// Each threshold belongs to the larger size: a heap of exactly kOrtaBolgeEsigiMb gets
// kOrtaBolgeMb, and one megabyte less gets kKucukBolgeMb.
std::uint32_t g1_bolgesi(std::uint32_t yigin_mb) {
  if (yigin_mb < kOrtaBolgeEsigiMb) {
    return kKucukBolgeMb;
  }
  return yigin_mb < kBuyukBolgeEsigiMb ? kOrtaBolgeMb : kBuyukBolgeMb;
}

// Below the smaller of the ceiling and enAz a heap becomes enAz; it never exceeds
// the ceiling.
std::uint32_t yigin_sinirla(const dogrula::Bellek& politika, std::uint32_t tavan,
                            std::uint32_t yigin_mb) {
  // With enAz 2048 and a ceiling of 8192, a heap of 1000 is raised to 2048. With a ceiling of
  // 1536, alt is 1536, so 1000 first becomes 2048 and the outer min brings it down to 1536: the
  // ceiling wins over enAz.
  const std::uint32_t alt = std::min(tavan, politika.enAz);
  return std::min(yigin_mb < alt ? politika.enAz : yigin_mb, tavan);
}

std::uint64_t simdi_unix_saniye() {
  const auto simdi = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which would turn into a huge number in the
  // unsigned type; it is held at 0.
  return static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(simdi).count()));
}

}  // namespace

// The index is not range-checked, so davranis must be one of the enumerators that have a text in
// the table.
std::string_view json_metni(PencereDavranisi davranis) {
  return kPencereMetinleri[static_cast<std::size_t>(davranis)];
}

std::filesystem::path ayarlar_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kDosyaAdi;
}

CekirdekHatasi ayar_hatasi(std::string_view ileti) {
  return CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", kDosyaAdi, ileti)};
}

// No file gives a default OkunanAyarlar, and a file that cannot be accepted gives default settings
// with bozuk set. Other read failures go back as errors, so that ayarlar_yaz stops on them instead
// of treating the file as broken.
std::expected<OkunanAyarlar, CekirdekHatasi> ayarlar_oku(const std::filesystem::path& kok) {
  const OkunanAyarlar bozuk{Ayarlar{}, true};
  auto veri = atomik::sinirli_oku(kok, ayarlar_yolu(kok), kAzamiDosyaBoyutu);
  if (!veri) {
    // Too large, or a folder or other entry where the file belongs.
    if (veri.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return bozuk;
    }
    return std::unexpected(std::move(veri).error());
  }
  if (!*veri) {
    return OkunanAyarlar{};
  }
  // An empty file is not a missing one: it reaches this point, fails as JSON and is reported as
  // bozuk.
  auto belge = belge_oku(**veri);
  if (!belge || !ayarlar_denetle(*belge)) {
    return bozuk;
  }
  return OkunanAyarlar{std::move(*belge), false};
}

std::expected<void, CekirdekHatasi> ayarlar_yaz(const std::filesystem::path& kok,
                                                const Ayarlar& ayarlar) {
  return ayarlar_yaz(kok, ayarlar, simdi_unix_saniye());
}

std::expected<void, CekirdekHatasi> ayarlar_yaz(const std::filesystem::path& kok,
                                                const Ayarlar& ayarlar, std::uint64_t simdi_unix) {
  // Comes before any disk work, so refused settings leave the present file where it is and create
  // no backup.
  TRY(ayarlar_denetle(ayarlar));
  const auto yol = ayarlar_yolu(kok);
  // The file in place is judged as a load would judge it: one that would give the
  // defaults holds names or choices this launcher could not read (a newer version's
  // file, a hand edit gone wrong), so its bytes are kept beside it.
  if (TRY(ayarlar_oku(kok)).bozuk) {
    // The backup name ends in simdi_unix, so copies kept at different seconds do not share a name.
    // The overload with the time as a parameter lets the caller choose that ending.
    const auto yedek =
        klasorler::launcher_klasoru(kok) /
        platform::metinden_yol(fmt::format("{}{}{}", kDosyaAdi, kBozukEki, simdi_unix));
    TRY(atomik::yol_dogrula(kok, yedek));
    // The move must succeed before the new text is written, or the old bytes would be overwritten.
    // If the write after it fails, no settings file is in place and the next load gives the
    // defaults, while the old content stays in the backup.
    if (auto tasima = atomik::yeniden_adlandir(yol, yedek); !tasima) {
      return std::unexpected(hata::dosya_hatasi(yedek, std::move(tasima).error()));
    }
  }
  return atomik::atomik_yaz(kok, yol, ayarlar_metni(ayarlar));
}

std::string ayarlar_metni(const Ayarlar& ayarlar) {
  const Tercihler& t = ayarlar.tercihler;
  // The ordered type keeps the keys as inserted here; the plain json type would sort them by name.
  nlohmann::ordered_json belge;
  belge["sema"] = ayarlar.sema;
  // Set to an array before the loop, so that an empty list is written as [] and not left out;
  // belge_oku requires the key.
  belge["profiller"] = nlohmann::ordered_json::array();
  for (const auto& ad : ayarlar.profiller) {
    belge["profiller"].push_back(ad);
  }
  belge["secili"] = ayarlar.secili ? nlohmann::ordered_json(*ayarlar.secili) : nullptr;
  belge["bellekMb"] = t.bellekMb ? nlohmann::ordered_json(*t.bellekMb) : nullptr;
  belge["pencere"] = json_metni(t.pencere);
  belge["dogrudanBaglan"] = t.dogrudanBaglan;
  belge["fpsGostergesi"] = t.fpsGostergesi;
  belge["gucluEkranKarti"] = t.gucluEkranKarti;
  // Invalid UTF-8 is replaced rather than thrown on; valid settings hold ASCII only.
  return belge.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Both loading and saving pass through here, so what is saved also meets the rules of the next
// load. The first broken rule decides the message.
std::expected<void, CekirdekHatasi> ayarlar_denetle(const Ayarlar& ayarlar) {
  if (ayarlar.sema != kSemaSurumu) {
    return std::unexpected(ayar_hatasi("bilinmeyen şema sürümü"));
  }
  const auto& adlar = ayarlar.profiller;
  // Checked before the pairwise comparison below, whose cost grows with the square of the count.
  if (adlar.size() > kAzamiProfil) {
    return std::unexpected(ayar_hatasi("profil sayısı sınırı aşıyor"));
  }
  if (!std::all_of(adlar.begin(), adlar.end(), [](const auto& ad) { return ad_gecerli_mi(ad); })) {
    return std::unexpected(ayar_hatasi("geçersiz oyuncu adı"));
  }
  // Each name is compared with those before it, which covers every pair once. In the list Ali,
  // Veli, ALI the third matches the first, because letter case does not count.
  for (auto ad = adlar.begin(); ad != adlar.end(); ++ad) {
    if (std::any_of(adlar.begin(), ad,
                    [&](const auto& onceki) { return harf_farksiz_esit(onceki, *ad); })) {
      return std::unexpected(ayar_hatasi("aynı oyuncu adı iki kez geçiyor"));
    }
  }
  // Unlike the duplicate test this compares exactly: with "Ali" in the list, a selected "ali" is
  // refused.
  if (ayarlar.secili && std::find(adlar.begin(), adlar.end(), *ayarlar.secili) == adlar.end()) {
    return std::unexpected(ayar_hatasi("seçili profil listede yok"));
  }
  const auto& bellek = ayarlar.tercihler.bellekMb;
  if (bellek && (*bellek < kEnAzBellekMb || *bellek > kEnCokBellekMb)) {
    return std::unexpected(ayar_hatasi("bellek değeri akla yatkın değil"));
  }
  return {};
}

// The new name also becomes the selected one. The checks all come before the first change, so a
// refused name leaves ayarlar as it was.
std::expected<void, CekirdekHatasi> profil_ekle(Ayarlar& ayarlar, std::string_view ad) {
  if (!ad_gecerli_mi(ad)) {
    return std::unexpected(bicim_hatasi(std::string(kAdKurali)));
  }
  auto& adlar = ayarlar.profiller;
  if (std::any_of(adlar.begin(), adlar.end(),
                  [&](const auto& var) { return harf_farksiz_esit(var, ad); })) {
    return std::unexpected(bicim_hatasi("bu oyuncu adı zaten kayıtlı"));
  }
  // Here >= is right where ayarlar_denetle uses >, because the new name is not counted yet; both
  // allow exactly kAzamiProfil names.
  if (adlar.size() >= kAzamiProfil) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{"profil sayısı (en çok 8)"});
  }
  adlar.emplace_back(ad);
  ayarlar.secili = std::string(ad);
  return {};
}

// Needs the exact spelling of the stored name, since ayarlar_denetle looks secili up in the list
// with letter case.
std::expected<void, CekirdekHatasi> profil_sec(Ayarlar& ayarlar, std::string_view ad) {
  const auto& adlar = ayarlar.profiller;
  if (std::find(adlar.begin(), adlar.end(), ad) == adlar.end()) {
    return std::unexpected(bicim_hatasi("bu oyuncu adı kayıtlı değil"));
  }
  ayarlar.secili = std::string(ad);
  return {};
}

std::expected<void, CekirdekHatasi> profil_sil(Ayarlar& ayarlar, std::string_view ad) {
  auto& adlar = ayarlar.profiller;
  const auto bulunan = std::find(adlar.begin(), adlar.end(), ad);
  if (bulunan == adlar.end()) {
    return std::unexpected(bicim_hatasi("bu oyuncu adı kayıtlı değil"));
  }
  adlar.erase(bulunan);
  if (ayarlar.secili == ad) {
    // Keeps secili within the list, as ayarlar_denetle demands. Removing the selected A from A, B
    // selects B; removing the last name leaves nothing selected. Removing a name that is not
    // selected does not change the selection.
    ayarlar.secili = adlar.empty() ? std::nullopt : std::optional(adlar.front());
  }
  return {};
}

// The length is counted in bytes, which equals characters here because nothing but ASCII letters,
// digits and underscores passes.
bool ad_gecerli_mi(std::string_view ad) {
  return ad.size() >= kEnKisaAd && ad.size() <= kEnUzunAd &&
         std::all_of(ad.begin(), ad.end(), ad_karakteri_mi);
}

// A name is risky if it equals an entry of yasakli or contains one of kRiskliParcalar, so
// "superADMIN1" is caught by "admin". The entries of yasakli must be in lower case, or they can
// never match.
bool ad_riskli_mi(std::string_view ad, std::span<const std::string> yasakli) {
  const std::string kucuk_ad = kucuk_harfli(ad);
  return std::find(yasakli.begin(), yasakli.end(), kucuk_ad) != yasakli.end() ||
         std::any_of(kRiskliParcalar.begin(), kRiskliParcalar.end(), [&](std::string_view parca) {
           return kucuk_ad.find(parca) != std::string::npos;
         });
}

// The subtraction is guarded because an unsigned value would wrap round when the RAM is below the
// system's share. The floor kEnAzTavanMb comes next, and politika.enCok last, so a policy maximum
// below that floor still holds. The limit to 32 bits must come before the cast, or a very large
// RAM figure would be cut to a small one.
std::uint32_t bellek_tavani(const dogrula::Bellek& politika, std::uint64_t ram_mb) {
  std::uint64_t kalan = ram_mb < kSistemPayiMb ? 0 : ram_mb - kSistemPayiMb;
  kalan = std::max<std::uint64_t>(kalan, kEnAzTavanMb);
  kalan = std::min<std::uint64_t>(kalan, std::numeric_limits<std::uint32_t>::max());
  return std::min(static_cast<std::uint32_t>(kalan), politika.enCok);
}

// The region size is taken from the limited heap and not from the request, so the pair fits
// together.
BellekSecimi bellek_sinirla(const dogrula::Bellek& politika, std::uint64_t ram_mb,
                            std::uint32_t istenen_mb) {
  const std::uint32_t yigin = yigin_sinirla(politika, bellek_tavani(politika, ram_mb), istenen_mb);
  return BellekSecimi{yigin, g1_bolgesi(yigin)};
}

BellekSecimi bellek_otomatik(const dogrula::Bellek& politika, std::optional<std::uint64_t> ram_mb) {
  BellekSecimi tablodan{politika.enAz, kKucukBolgeMb};
  const auto& tablo = politika.tablo;
  if (!tablo.empty()) {
    // The last row stands when the RAM is above the limit of every row.
    const dogrula::BellekSatiri* satir = &tablo.back();
    if (ram_mb) {
      // The first row that covers the RAM wins, so the order of the table matters. With limits
      // 4096, 8192 and none, a RAM of 6000 takes the second row and 16000 the third; a row without
      // a limit hides those after it.
      const auto uygun = std::find_if(tablo.begin(), tablo.end(), [&](const auto& s) {
        return !s.toplamEnCokMb || *s.toplamEnCokMb >= *ram_mb;
      });
      if (uygun != tablo.end()) {
        satir = &*uygun;
      }
    } else {
      // The first of equal rows.
      satir = &*std::min_element(tablo.begin(), tablo.end(), [](const auto& a, const auto& b) {
        return a.yiginMb < b.yiginMb;
      });
    }
    tablodan = BellekSecimi{satir->yiginMb, satir->g1Mb};
  }
  const std::uint32_t tavan = ram_mb ? bellek_tavani(politika, *ram_mb) : politika.enCok;
  const std::uint32_t yigin = yigin_sinirla(politika, tavan, tablodan.yiginMb);
  // The table's own region size is kept as long as its heap was not changed. If a row asks for
  // 6144 and the ceiling is 4096, its region no longer belongs to the heap, and g1_bolgesi picks
  // one for 4096.
  if (yigin == tablodan.yiginMb) {
    return tablodan;
  }
  return BellekSecimi{yigin, g1_bolgesi(yigin)};
}

}  // namespace ayarlar
