/*
 * Builds paths for the folders under a root, and folds text and paths into keys that can be
 * compared. The plain folder functions join names and touch no disk, while acilacak_klasor_hazirla
 * and kok_hazirla go on to prepare the folder through atomik and hand back its path.
 * manifest_yolu_birlestir checks a relative text before joining it to a base below the root.
 * yol_anahtari rebuilds a path from its components with one kind of separator, then passes it
 * through kucuk_harfe_cevir if asked.
 */
#include "tarvosen/cekirdek/klasorler.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace klasorler {

namespace {

// A run of letters that lie the same distance from their lower-case forms. The step lets one run
// skip the letters between: with ilk 0x100, son 0x104, adim 2 and fark 1, 0x102 becomes 0x103 and
// 0x101 stays as it is.
struct HarfAraligi {
  char32_t ilk;
  char32_t son;
  char32_t adim;
  std::int32_t fark;
};

// kucult searches this by halving, so the runs must be sorted by son and must not overlap. It also
// divides by adim, which therefore cannot be zero.
constexpr HarfAraligi kKucukHarfler[] = {
#include "klasorler_kucuk_harf.inc"
};

constexpr char32_t kBuyukNoktaliI = 0x130;  // "İ": lower-cases to "i" + U+0307

char32_t kucult(char32_t kod) {
  // Finds the first run that does not end before kod, the one run that could hold it.
  const auto* aralik = std::lower_bound(std::begin(kKucukHarfler), std::end(kKucukHarfler), kod,
                                        [](const HarfAraligi& a, char32_t k) { return a.son < k; });
  // The end test guards the reads after it, and kod < ilk keeps the unsigned subtraction from
  // wrapping.
  if (aralik == std::end(kKucukHarfler) || kod < aralik->ilk ||
      (kod - aralik->ilk) % aralik->adim != 0) {
    return kod;
  }
  // Added as signed numbers, because a negative fark has to move the letter down.
  return static_cast<char32_t>(static_cast<std::int32_t>(kod) + aralik->fark);
}

}  // namespace

// The table gives one code point for one letter, so "İ" is handled apart: its two bytes become
// three. The reserved size is therefore a first guess, not a bound.
std::string kucuk_harfe_cevir(std::string_view metin) {
  std::string cikti;
  cikti.reserve(metin.size());
  std::size_t i = 0;
  while (i < metin.size()) {
    const char32_t kod = utf8::kod_noktasi_oku(metin, i);
    if (kod == kBuyukNoktaliI) {
      utf8::ekle(cikti, U'i');
      utf8::ekle(cikti, 0x307);
    } else {
      utf8::ekle(cikti, kucult(kod));
    }
  }
  return cikti;
}

std::filesystem::path oyun_klasoru(const std::filesystem::path& kok) { return kok / kOyun; }

std::filesystem::path fabric_klasoru(const std::filesystem::path& kok) {
  return kok / kOyun / kFabric;
}

std::filesystem::path runtime_klasoru(const std::filesystem::path& kok) { return kok / kRuntime; }

std::filesystem::path launcher_klasoru(const std::filesystem::path& kok) { return kok / kLauncher; }

std::filesystem::path indirme_klasoru(const std::filesystem::path& kok) {
  return kok / kLauncher / kIndirme;
}

// Modlar leaves the switch, so the last return serves it and also any value outside the
// enumeration.
std::filesystem::path acilacak_klasor(const std::filesystem::path& kok, AcilacakKlasor tur) {
  switch (tur) {
    case AcilacakKlasor::EkranGoruntuleri:
      return kok / kOyun / kEkranGoruntuleri;
    case AcilacakKlasor::Kayitlar:
      return kok / kLauncher / kKayitlar;
    case AcilacakKlasor::Modlar:
      break;
  }
  return kok / kOyun / kModlar;
}

std::expected<std::filesystem::path, CekirdekHatasi> acilacak_klasor_hazirla(
    const std::filesystem::path& kok, AcilacakKlasor tur) {
  auto klasor = acilacak_klasor(kok, tur);
  TRY(atomik::klasor_hazirla(kok, klasor));
  auto ozellik = platform::ozellik_oku(klasor);
  if (!ozellik) {
    return std::unexpected(hata::dosya_hatasi(klasor, std::move(ozellik).error()));
  }
  // A link is refused even when it is reported as a folder.
  if (!ozellik->klasor || ozellik->baglanti) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} bir klasör değil", hata::yol_metni(klasor))});
  }
  return klasor;
}

// A relative root would change its meaning with the current folder, so it is refused before
// anything is prepared.
std::expected<std::filesystem::path, CekirdekHatasi> kok_hazirla(std::filesystem::path kok) {
  if (!kok.is_absolute()) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} mutlak yol değil", hata::yol_metni(kok))});
  }
  // With the root as its own root only the root itself is examined, before and after.
  TRY(atomik::klasor_hazirla(kok, kok));
  return kok;
}

std::expected<std::filesystem::path, CekirdekHatasi> manifest_yolu_birlestir(
    const std::filesystem::path& kok, const std::filesystem::path& taban, std::string_view goreli) {
  if (!dogrula::guvenli_yol_dogrula(goreli)) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("`{}` güvenli yol değil", goreli)});
  }
  // Called for its failure alone: the relative path it yields is dropped.
  TRY(atomik::goreli_yol_al(kok, taban));
  std::filesystem::path yol = taban;
  std::size_t bas = 0;
  for (;;) {
    const std::size_t son = goreli.find('/', bas);
    // At the last part son is npos, and the length npos - bas still reaches past the end, so
    // substr takes the rest.
    yol /= platform::metinden_yol(goreli.substr(bas, son - bas));
    if (son == std::string_view::npos) {
      break;
    }
    bas = son + 1;
  }
  return yol;
}

// Separators go between names but not after a prefix or root: the components "C:", root, "a", "b"
// give "C:", one separator, "a", one separator, "b". Parent components are copied like names and
// not resolved here.
std::string yol_anahtari(const std::filesystem::path& yol, bool kucuk_harf) {
  std::filesystem::path ham;
  bool ayirici_gerekli = false;
  for (const auto& bilesen : platform::bilesenler(yol)) {
    switch (bilesen.tur) {
      case platform::BilesenTuru::Onek:
        ham += bilesen.metin;
        ayirici_gerekli = false;
        break;
      case platform::BilesenTuru::Kok:
        ham += platform::kAyirici;
        ayirici_gerekli = false;
        break;
      case platform::BilesenTuru::Gecerli:
      case platform::BilesenTuru::Ust:
      case platform::BilesenTuru::Ad:
        if (ayirici_gerekli) {
          ham += platform::kAyirici;
        }
        ham += bilesen.metin;
        ayirici_gerekli = true;
        break;
    }
  }
  std::string metin = hata::yol_metni(ham);
  return kucuk_harf ? kucuk_harfe_cevir(metin) : metin;
}

}  // namespace klasorler
