/*
 * Checks text values against fixed formats: versions, UTC timestamps, file names and paths, hex
 * digests, host addresses, mod identifiers, namespaced types and launch arguments. The functions
 * keep no state and answer with a bool or an empty optional, so the caller has to say which field
 * failed and why. Dotted and slashed values share one splitter, which hands its pieces to a
 * per-piece rule and stops at the first refusal. Timestamps are matched against a pattern first,
 * because the digit reader behind them does no checks of its own.
 */
#include "tarvosen/manifest/degerler.hpp"

#include <algorithm>
#include <array>

#include "tarvosen/manifest/ascii.hpp"

namespace dogrula {
namespace {

// Ten digits are enough for UINT32_MAX (4294967295), and ten nines still fit in 64 bits, so
// surum_parcasi can add up the digits first and test the range afterwards.
constexpr std::size_t kAzamiSurumParcasi = 10;      // bytes per version part
constexpr std::size_t kZamanDamgasiUzunlugu = 20;   // bytes of "YYYY-MM-DDTHH:MM:SSZ"
constexpr std::uint64_t kEnErkenYil = 1970;         // the Unix epoch's year
constexpr std::uint64_t kGunSaniyesi = 86'400;      // seconds per day
constexpr std::size_t kAzamiAdUzunlugu = 100;       // bytes per file name
constexpr std::size_t kAzamiYolUzunlugu = 200;      // bytes per relative path
constexpr std::size_t kAzamiAlanAdiUzunlugu = 253;  // bytes per host name
constexpr std::size_t kAzamiEtiketUzunlugu = 63;    // bytes per host label
constexpr std::size_t kAzamiPortHanesi = 5;         // digits of a port
constexpr std::uint32_t kAzamiPort = 65'535;
constexpr std::size_t kEnKisaModKimligi = 2;   // bytes
constexpr std::size_t kEnUzunModKimligi = 64;  // bytes
constexpr std::size_t kAzamiAdAlani = 32;      // bytes before the ":"
constexpr std::size_t kAzamiTur = 64;          // bytes after the ":"
constexpr std::size_t kAzamiYasakliAd = 16;    // bytes per banned player name

// Windows refuses these as a file's stem whatever the extension or case.
constexpr std::array<std::string_view, 24> kAygitAdlari = {
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2",
    "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",    "COM9", "LPT1",
    "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9"};

// Options that load code or run commands outside the game's own class path.
constexpr std::array<std::string_view, 9> kYasakOnekler = {
    "-javaagent",      "-agentlib",         "-agentpath",
    "-xbootclasspath", "-xx:onerror",       "-xx:onoutofmemoryerror",
    "-xrun",           "-xx:vmoptionsfile", "-xx:flags"};

using ascii::kucuk_harf_mi;
using ascii::rakam_mi;
constexpr bool harf_rakam_mi(char c) { return kucuk_harf_mi(c) || rakam_mi(c); }

// Calls `islev` for each piece of `metin` split at every `ayirici` (empty pieces
// included) and stops at the first piece it refuses.
template <typename Islev>
bool parcalara_bol(std::string_view metin, char ayirici, Islev&& islev) {
  // An empty text still yields one empty piece, and "a..b" yields "a", "" and "b", so whether
  // empty pieces pass is up to the rule. The loop ends because a round that goes on removes at
  // least the separator.
  while (true) {
    const auto konum = metin.find(ayirici);
    if (!islev(metin.substr(0, konum))) {
      return false;
    }
    if (konum == std::string_view::npos) {
      return true;
    }
    metin.remove_prefix(konum + 1);
  }
}

// Reads a version part without sign or leading zero, so a number has a single spelling: "0" and
// "10" pass, "01" and "" do not.
std::optional<std::uint32_t> surum_parcasi(std::string_view parca) {
  if (parca.empty() || parca.size() > kAzamiSurumParcasi) {
    return std::nullopt;
  }
  if (parca.size() > 1 && parca.front() == '0') {
    return std::nullopt;
  }
  std::uint64_t deger = 0;
  for (const char c : parca) {
    if (!rakam_mi(c)) {
      return std::nullopt;
    }
    deger = deger * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can exceed 32 bits; without this test the cast would wrap and 4294967296 would be
  // read as 0.
  if (deger > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(deger);
}

// The range must lie inside the text and hold digits, as neither is tested here.
std::uint64_t hane_oku(std::string_view metin, std::size_t bas, std::size_t uzunluk) {
  std::uint64_t deger = 0;
  for (std::size_t i = bas; i < bas + uzunluk; ++i) {
    deger = deger * 10 + static_cast<std::uint64_t>(metin[i] - '0');
  }
  return deger;
}

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
constexpr bool artik_yil_mi(std::uint64_t yil) {
  return (yil % 4 == 0 && yil % 100 != 0) || yil % 400 == 0;
}

// `ay` must be 1 to 12, since it indexes the table as ay - 1.
constexpr std::uint64_t ayin_gunleri(std::uint64_t yil, std::uint64_t ay) {
  constexpr std::array<std::uint64_t, 12> gunler = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (ay == 2 && artik_yil_mi(yil)) ? 29 : gunler[ay - 1];
}

bool etiket_gecerli(std::string_view etiket) {
  if (etiket.empty() || etiket.size() > kAzamiEtiketUzunlugu) {
    return false;
  }
  // The empty test above has to come first: front() and back() of an empty view are undefined.
  if (etiket.front() == '-' || etiket.back() == '-') {
    return false;
  }
  return std::all_of(etiket.begin(), etiket.end(),
                     [](char c) { return harf_rakam_mi(c) || c == '-'; });
}

bool port_gecerli(std::string_view port) {
  // Refusing a leading zero rules out port 0 as well as second spellings such as "080". Five
  // digits reach at most 99999, so the sum below cannot overflow.
  if (port.empty() || port.size() > kAzamiPortHanesi || port.front() == '0') {
    return false;
  }
  std::uint32_t deger = 0;
  for (const char c : port) {
    if (!rakam_mi(c)) {
      return false;
    }
    deger = deger * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return deger >= 1 && deger <= kAzamiPort;
}

bool ad_alani_karakteri(char c) { return harf_rakam_mi(c) || c == '.' || c == '_' || c == '-'; }

// The split is at the first colon. A second one lands in the type, whose characters exclude it, so
// "a:b:c" is refused; a slash is accepted after the colon but not before it.
bool ad_alani_turu_gecerli(std::string_view girdi) {
  const auto iki_nokta = girdi.find(':');
  if (iki_nokta == std::string_view::npos) {
    return false;
  }
  const auto ad_alani = girdi.substr(0, iki_nokta);
  const auto tur = girdi.substr(iki_nokta + 1);
  if (ad_alani.empty() || ad_alani.size() > kAzamiAdAlani || tur.empty() ||
      tur.size() > kAzamiTur) {
    return false;
  }
  return std::all_of(ad_alani.begin(), ad_alani.end(), ad_alani_karakteri) &&
         std::all_of(tur.begin(), tur.end(),
                     [](char c) { return ad_alani_karakteri(c) || c == '/'; });
}

bool yasakli_ad_gecerli(std::string_view ad) {
  return !ad.empty() && ad.size() <= kAzamiYasakliAd &&
         std::all_of(ad.begin(), ad.end(), [](char c) { return harf_rakam_mi(c) || c == '_'; });
}

}  // namespace

bool ascii_esit_buyuk_kucuk_farksiz(std::string_view a, std::string_view b) {
  return ascii::harf_farksiz_esit(a, b);
}

std::optional<Surum> surum_ayristir(std::string_view metin) {
  std::array<std::uint32_t, 3> parcalar{};
  std::size_t sayi = 0;
  const bool tamam = parcalara_bol(metin, '.', [&](std::string_view parca) {
    if (sayi == parcalar.size()) {
      return false;
    }
    const auto deger = surum_parcasi(parca);
    if (!deger) {
      return false;
    }
    parcalar[sayi++] = *deger;
    return true;
  });
  if (!tamam || sayi != parcalar.size()) {
    return std::nullopt;
  }
  return Surum{parcalar[0], parcalar[1], parcalar[2]};
}

// Converts a UTC timestamp to seconds since the Unix epoch: "1970-01-02T00:00:01Z" has one full
// day and one second, which gives 86401.
std::optional<std::uint64_t> zaman_damgasi_ayristir(std::string_view metin) {
  if (metin.size() != kZamanDamgasiUzunlugu) {
    return std::nullopt;
  }
  constexpr std::string_view kKalip = "0000-00-00T00:00:00Z";
  for (std::size_t i = 0; i < kKalip.size(); ++i) {
    // A '0' in the pattern stands for a digit and other characters must match exactly, so offsets
    // and fractions of a second are refused.
    const bool uyar = kKalip[i] == '0' ? rakam_mi(metin[i]) : metin[i] == kKalip[i];
    if (!uyar) {
      return std::nullopt;
    }
  }
  const std::uint64_t yil = hane_oku(metin, 0, 4);
  const std::uint64_t ay = hane_oku(metin, 5, 2);
  const std::uint64_t gun = hane_oku(metin, 8, 2);
  const std::uint64_t saat = hane_oku(metin, 11, 2);
  const std::uint64_t dakika = hane_oku(metin, 14, 2);
  const std::uint64_t saniye = hane_oku(metin, 17, 2);
  // The month is tested before the day, so ayin_gunleri is not reached with a month of 0 or 13. A
  // leap second written as 60 is refused.
  if (yil < kEnErkenYil || ay < 1 || ay > 12 || gun < 1 || gun > ayin_gunleri(yil, ay) ||
      saat > 23 || dakika > 59 || saniye > 59) {
    return std::nullopt;
  }
  std::uint64_t gunler = 0;
  for (std::uint64_t y = kEnErkenYil; y < yil; ++y) {
    gunler += artik_yil_mi(y) ? 366 : 365;
  }
  // Full months of the current year come next: for 1 March 2024 this adds 31 + 29 = 60 days, and
  // the day of the month adds 0.
  for (std::uint64_t a = 1; a < ay; ++a) {
    gunler += ayin_gunleri(yil, a);
  }
  gunler += gun - 1;
  return gunler * kGunSaniyesi + saat * 3600 + dakika * 60 + saniye;
}

bool guvenli_ad_dogrula(std::string_view ad) {
  if (ad.empty() || ad.size() > kAzamiAdUzunlugu || ad == "." || ad == "..") {
    return false;
  }
  // Windows drops trailing spaces and dots, so "a." and "a" would name the same file.
  if (ad.front() == ' ' || ad.back() == ' ' || ad.back() == '.') {
    return false;
  }
  constexpr std::string_view kYasakKarakterler = "<>:\"/\\|?*";
  for (const char c : ad) {
    const auto bayt = static_cast<unsigned char>(c);
    if (bayt < 0x20 || bayt > 0x7E || kYasakKarakterler.find(c) != std::string_view::npos) {
      return false;
    }
  }
  // The stem ends at the first dot: "con.tar.gz" gives "con", and "aux .txt" gives "aux" once the
  // space is removed. A name that starts with a dot has an empty stem and matches no device.
  auto kok = ad.substr(0, ad.find('.'));
  while (!kok.empty() && kok.back() == ' ') {
    kok.remove_suffix(1);
  }
  return std::none_of(kAygitAdlari.begin(), kAygitAdlari.end(),
                      [&](std::string_view aygit) { return ascii::harf_farksiz_esit(kok, aygit); });
}

// Leading, trailing and doubled slashes produce an empty piece, which guvenli_ad_dogrula refuses
// along with "." and "..". An accepted path is therefore relative and does not climb out of its
// base directory.
bool guvenli_yol_dogrula(std::string_view yol) {
  if (yol.empty() || yol.size() > kAzamiYolUzunlugu) {
    return false;
  }
  return parcalara_bol(yol, '/', guvenli_ad_dogrula);
}

bool ozet_metni_dogrula(std::string_view metin, std::size_t uzunluk) {
  return metin.size() == uzunluk && std::all_of(metin.begin(), metin.end(), [](char c) {
           return rakam_mi(c) || (c >= 'a' && c <= 'f');
         });
}

bool alan_adi_dogrula(std::string_view ad) {
  if (ad.size() > kAzamiAlanAdiUzunlugu) {
    return false;
  }
  std::size_t etiketler = 0;
  std::string_view son;
  const bool tamam = parcalara_bol(ad, '.', [&](std::string_view etiket) {
    ++etiketler;
    son = etiket;
    return etiket_gecerli(etiket);
  });
  return tamam && etiketler >= 2 && std::any_of(son.begin(), son.end(), kucuk_harf_mi);
}

bool sunucu_adresi_dogrula(std::string_view adres) {
  const auto iki_nokta = adres.find(':');
  if (iki_nokta == std::string_view::npos) {
    return alan_adi_dogrula(adres);
  }
  // Once a colon is present the port is required, so "example.com:" is refused.
  return alan_adi_dogrula(adres.substr(0, iki_nokta)) && port_gecerli(adres.substr(iki_nokta + 1));
}

bool mod_kimligi_dogrula(std::string_view kimlik) {
  if (kimlik.size() < kEnKisaModKimligi || kimlik.size() > kEnUzunModKimligi ||
      !kucuk_harf_mi(kimlik.front())) {
    return false;
  }
  return std::all_of(kimlik.begin() + 1, kimlik.end(),
                     [](char c) { return harf_rakam_mi(c) || c == '_' || c == '-'; });
}

// An empty list passes, here and in the two list checks below.
bool mod_kimlikleri_dogrula(std::span<const std::string> kimlikler) {
  return std::all_of(kimlikler.begin(), kimlikler.end(),
                     [](const std::string& k) { return mod_kimligi_dogrula(k); });
}

bool ad_alani_turu_dogrula(std::span<const std::string> girdiler) {
  return std::all_of(girdiler.begin(), girdiler.end(),
                     [](const std::string& g) { return ad_alani_turu_gecerli(g); });
}

bool yasakli_ad_dogrula(std::span<const std::string> adlar) {
  return std::all_of(adlar.begin(), adlar.end(),
                     [](const std::string& a) { return yasakli_ad_gecerli(a); });
}

// Compares beginnings without regard to case, so "-javaagent:x.jar" and "-XX:OnError=cmd" are both
// caught with their values attached.
bool yasak_bayrak_mi(std::string_view arguman) {
  return std::any_of(kYasakOnekler.begin(), kYasakOnekler.end(), [&](std::string_view onek) {
    return arguman.size() >= onek.size() &&
           ascii::harf_farksiz_esit(arguman.substr(0, onek.size()), onek);
  });
}

}  // namespace dogrula
