/*
 * Finds, checks and remembers the folder that holds the launcher's tree. For a picked folder
 * kok_hazirla derives the root's text, checks it first as text and then on disk through
 * kok_dogrula, and tries a write; secim_kaydet then stores that same text. kok_bul reads the
 * stored text back and puts it through kok_dogrula again, or falls back to varsayilan_kok when
 * nothing is stored. Faults in a picked or stored root come back as KlasorSecilmeli, so the caller
 * can tell them from other errors.
 */
#include "tarvosen/cekirdek/kok_secimi.hpp"

#include <utility>

#include <fmt/format.h>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kok_secimi {

namespace {

// One more than the largest 32-bit value. The shift is done on a 64-bit one, since moving a 32-bit
// value by 32 places is undefined.
constexpr std::uint64_t kYarim64 = std::uint64_t{1} << 32;

CekirdekHatasi secilmeli(std::string metin) {
  return CekirdekHatasi::KlasorSecilmeli{std::move(metin)};
}

bool harf_mi(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool yazdirilabilir_mi(char c) {
  // Where char is signed, a byte such as 0xC3 would be negative; as unsigned it is 195 and fails
  // the upper bound.
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b <= 0x7E;
}

char ayirici(bool windows_bicimi) { return windows_bicimi ? '\\' : '/'; }

// An absolute path of an existing folder, links followed.
bool var_olan_klasor_mu(const std::filesystem::path& yol) {
  if (!yol.is_absolute()) {
    return false;
  }
  const auto ozellik = platform::hedef_ozellik_oku(yol);
  return ozellik && ozellik->klasor;
}

// The parent of the root must be a real folder: a link or junction there would let
// the game tree land wherever it points.
std::expected<void, CekirdekHatasi> ust_klasor_denetle(const std::filesystem::path& kok) {
  const auto ust = atomik::ust_klasor(kok);
  if (!ust) {
    return std::unexpected(secilmeli("klasörün üst klasörü yok"));
  }
  const auto ozellik = platform::ozellik_oku(*ust);
  if (!ozellik) {
    // A missing parent gets a plain sentence; other failures carry the path and the system's own
    // text.
    if (ozellik.error().sinif == hata::GcSinifi::Bulunamadi) {
      return std::unexpected(secilmeli("klasörün üst klasörü yok"));
    }
    return std::unexpected(
        secilmeli(fmt::format("{}: {}", platform::yol_metni(*ust), ozellik.error().metin())));
  }
  // Tested before the folder flag, so that a link is named as a link in the message.
  if (ozellik->baglanti) {
    return std::unexpected(secilmeli(
        fmt::format("{} bir klasör bağlantısı (junction/symlink)", platform::yol_metni(*ust))));
  }
  if (!ozellik->klasor) {
    return std::unexpected(
        secilmeli(fmt::format("{} bir klasör değil", platform::yol_metni(*ust))));
  }
  return {};
}

// Proves the launcher can write under the root: a small file in launcher, written
// whole and deleted again.
std::expected<void, CekirdekHatasi> yazma_denemesi(const std::filesystem::path& kok) {
  // Two 32-bit draws make one 64-bit value.
  const std::uint64_t sayi = (atomik::rastgele_al(kYarim64) << 32) | atomik::rastgele_al(kYarim64);
  // Padding to 16 digits gives the names one length, and the random value makes meeting an
  // existing file very unlikely.
  const auto dosya = klasorler::launcher_klasoru(kok) /
                     platform::metinden_yol(fmt::format("{}{:016x}", kYazmaDenemesiOneki, sayi));
  auto sonuc = atomik::atomik_yaz(kok, dosya, kYazmaDenemesiIcerigi);
  if (sonuc) {
    // A file that was written but cannot be deleted fails the trial too, since the result replaces
    // the earlier one.
    sonuc = agac::dosya_sil(kok, dosya);
  }
  if (!sonuc) {
    return std::unexpected(
        secilmeli(fmt::format("bu klasöre yazılamıyor: {}", sonuc.error().ileti())));
  }
  return {};
}

}  // namespace

// Judges the text alone and touches no disk. The path style is a parameter rather than the
// platform's own, so both styles can be checked anywhere.
std::expected<void, std::string> yol_denetle(std::string_view kok, bool windows_bicimi) {
  if (kok.empty() || kok.size() > kAzamiYolUzunlugu) {
    return std::unexpected(
        fmt::format("klasör yolu boş ya da {} karakterden uzun", kAzamiYolUzunlugu));
  }
  for (const char c : kok) {
    if (!yazdirilabilir_mi(c)) {
      return std::unexpected(
          "klasör yolu yalnız İngilizce harf, rakam ve yaygın işaretlerden oluşmalı (Türkçe "
          "harf içeremez)");
    }
  }
  std::string_view kalan;
  if (windows_bicimi) {
    // Four characters are the least that can hold a drive, a colon, a backslash and one character
    // of a name, so a bare drive root is refused. The size test comes first because the others
    // index into the text.
    if (kok.size() < 4 || !harf_mi(kok[0]) || kok[1] != ':' || kok[2] != '\\') {
      return std::unexpected("klasör yolu bir sürücü harfiyle başlamalı (örnek: D:\\Oyunlar)");
    }
    kalan = kok.substr(3);
  } else {
    if (kok[0] != '/') {
      return std::unexpected("klasör yolu mutlak olmalı");
    }
    kalan = kok.substr(1);
  }
  const char ayrac = ayirici(windows_bicimi);
  std::string_view son;
  // Takes the parts one by one; when no separator is left, substr up to npos yields the last one.
  // son is declared outside the loop because the test of the root's name below needs that last
  // part.
  for (;;) {
    const std::size_t bitis = kalan.find(ayrac);
    son = kalan.substr(0, bitis);
    if (!dogrula::guvenli_ad_dogrula(son)) {
      return std::unexpected(fmt::format("klasör adı kullanılamıyor: `{}`", son));
    }
    if (bitis == std::string_view::npos) {
      break;
    }
    kalan.remove_prefix(bitis + 1);
  }
  if (son != kKokAdi) {
    return std::unexpected(fmt::format("klasör yolunun son parçası `{}` olmalı", kKokAdi));
  }
  return {};
}

// Appends the root's own name to the picked folder. A bare "D:" is refused because on Windows it
// means the current folder of that drive, and adding a separator would silently turn it into the
// drive's root.
std::expected<std::string, std::string> kok_yolu_turet(std::string_view secilen,
                                                       bool windows_bicimi) {
  if (windows_bicimi && secilen.size() == 2 && harf_mi(secilen[0]) && secilen[1] == ':') {
    return std::unexpected(fmt::format(
        "`{}` bir klasör yolu değil; sürücünün kendisini seçtiysen `{}\\` biçiminde olmalı",
        secilen, secilen));
  }
  const char ayrac = ayirici(windows_bicimi);
  // One closing separator is dropped so that it is not doubled: on Linux "/" becomes empty and
  // then "/" followed by kKokAdi.
  if (!secilen.empty() && secilen.back() == ayrac) {
    secilen.remove_suffix(1);
  }
  std::string kok = fmt::format("{}{}{}", secilen, ayrac, kKokAdi);
  // Checked after the name is appended, so the length limit covers the whole root.
  TRY(yol_denetle(kok, windows_bicimi));
  return kok;
}

// The order matters: the text rules come first, then the parent, and klasorler::kok_hazirla is
// reached once both have passed, so a refused path is not prepared.
std::expected<std::filesystem::path, CekirdekHatasi> kok_dogrula(std::string_view kok_metni) {
  if (auto kural = yol_denetle(kok_metni, platform::kWindowsYolBicimi); !kural) {
    return std::unexpected(secilmeli(std::move(kural).error()));
  }
  const auto kok = platform::metinden_yol(kok_metni);
  TRY(ust_klasor_denetle(kok));
  auto hazir = klasorler::kok_hazirla(kok);
  if (!hazir) {
    return std::unexpected(secilmeli(hazir.error().ileti()));
  }
  return std::move(*hazir);
}

// The folder the system reports is preferred; the one under the user's profile is tried when that
// is absent or is not an existing folder. The root is only named here, not prepared.
std::expected<std::filesystem::path, CekirdekHatasi> varsayilan_kok(const win::Sistem& sistem) {
  if (const auto yerel = sistem.yerel_uygulama_verisi(); yerel && var_olan_klasor_mu(*yerel)) {
    return *yerel / kKokAdi;
  }
  if (const auto kullanici = sistem.kullanici_klasoru()) {
    const auto yerel = *kullanici / "AppData" / "Local";
    if (var_olan_klasor_mu(yerel)) {
      return yerel / kKokAdi;
    }
  }
  return std::unexpected(
      CekirdekHatasi::GecersizYol{"uygulama verisi klasörü (%LOCALAPPDATA%) bulunamadı"});
}

std::expected<BulunanKok, CekirdekHatasi> kok_bul(const win::Sistem& sistem) {
  // Two layers: a failed read is an error, while an empty optional means no choice was stored. A
  // stored root that cannot be read or used is reported rather than replaced by the default, and
  // the flag in BulunanKok tells the two sources apart.
  auto deger = sistem.kayit_defteri().deger_oku(kKayitAnahtari, kKayitDegeri);
  if (!deger) {
    return std::unexpected(
        secilmeli(fmt::format("kayıtlı oyun klasörü okunamadı: {}", deger.error().metin())));
  }
  if (*deger) {
    return BulunanKok{TRY(kok_dogrula(**deger)), true};
  }
  auto varsayilan = TRY(varsayilan_kok(sistem));
  return BulunanKok{TRY(klasorler::kok_hazirla(std::move(varsayilan))), false};
}

std::expected<HazirKok, CekirdekHatasi> kok_hazirla(const std::filesystem::path& secilen) {
  const auto metin = platform::kesin_yol_metni(secilen);
  if (!metin) {
    return std::unexpected(secilmeli("klasör adı okunamadı"));
  }
  auto kok_metni = kok_yolu_turet(*metin, platform::kWindowsYolBicimi);
  if (!kok_metni) {
    return std::unexpected(secilmeli(std::move(kok_metni).error()));
  }
  auto kok = TRY(kok_dogrula(*kok_metni));
  TRY(yazma_denemesi(kok));
  // The text travels with the path, so secim_kaydet stores exactly what was checked.
  return HazirKok{std::move(kok), std::move(*kok_metni)};
}

std::expected<void, CekirdekHatasi> secim_kaydet(const win::Sistem& sistem, const HazirKok& kok) {
  auto yazma = sistem.kayit_defteri().deger_yaz(kKayitAnahtari, kKayitDegeri, kok.metin);
  if (!yazma) {
    return std::unexpected(
        secilmeli(fmt::format("seçim kaydedilemedi: {}", yazma.error().metin())));
  }
  return {};
}

}  // namespace kok_secimi
