/*
 * Compares the managed folders below a root with the set of expected files, either to report a
 * stray file or to delete what does not belong. yonetilen_klasorleri_denetle changes nothing and
 * stops at the first stray file, while yonetilen_klasorleri_temizle deletes files by a rule per
 * folder label and then removes folders left empty. Both walk their folders completely before
 * judging anything, so a failed walk ends the call with the disk unchanged. The order of
 * kYonetilenKokler carries meaning: its first kListeliKokSayisi entries are the folders checked
 * against lists.
 */
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "platform/yol_metinleri.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kurulum {

namespace {

namespace fs = std::filesystem;

// These names are bound to positions in kYonetilenKokler, so inserting or reordering entries there
// silently changes which rule applies to which folder.
constexpr std::string_view kRuntime = kYonetilenKokler[0];
constexpr std::string_view kVersions = kYonetilenKokler[1];
constexpr std::string_view kLibraries = kYonetilenKokler[2];
constexpr std::string_view kModlar = kYonetilenKokler[3];
constexpr std::string_view kIndirme = kYonetilenKokler[5];
constexpr std::string_view kVarliklar = kYonetilenKokler[7];

constexpr std::string_view kParcaEki = ".parca";
constexpr std::string_view kGeciciEki = ".tmp";
constexpr std::size_t kGeciciRastgeleUzunlugu = 16;  // hex digits

// The folder of a label: its '/'-separated components below the root.
fs::path kok_klasoru(const fs::path& kok, std::string_view etiket) {
  fs::path yol = kok;
  std::size_t bas = 0;
  while (bas <= etiket.size()) {
    // std::min turns npos into the label's length, so the last component needs no special case.
    // For "oyun/natives", bas goes 0, 5, 13 and the loop ends because 13 exceeds the length of 12.
    const auto son = std::min(etiket.find('/', bas), etiket.size());
    yol /= platform::metinden_yol(etiket.substr(bas, son - bas));
    bas = son + 1;
  }
  return yol;
}

// Walks the folders of the labels, every one of them before anything is judged.
std::expected<std::vector<std::vector<agac::AgacGirdisi>>, CekirdekHatasi> hepsini_tara(
    const fs::path& kok, std::span<const std::string_view> etiketler) {
  std::vector<std::vector<agac::AgacGirdisi>> taramalar;
  taramalar.reserve(etiketler.size());
  for (const auto etiket : etiketler) {
    // Results keep the order of the labels, and callers pair the two by index.
    taramalar.push_back(TRY(agac::agac_tara(kok, kok_klasoru(kok, etiket), kYonetilenSinir)));
  }
  return taramalar;
}

std::string gorunen_ad(std::string_view etiket, const agac::AgacGirdisi& girdi) {
  return girdi.goreli_ad ? fmt::format("{}/{}", etiket, *girdi.goreli_ad)
                         : hata::yol_metni(girdi.yol);
}

// Whether a download part is still young enough: its time after `simdi` minus the
// part's lifetime, which holds for every time in the future too. Compared as
// (seconds, nanoseconds) pairs, so no time on disk can overflow anything.
bool genc_parca_mi(const agac::AgacGirdisi& girdi, std::chrono::system_clock::time_point simdi) {
  using namespace std::chrono;
  const auto simdi_ns = duration_cast<nanoseconds>(simdi.time_since_epoch());
  // floor rather than truncation keeps the nanosecond remainder non-negative even for times before
  // the epoch, which the pair comparison relies on.
  const auto saniye = floor<seconds>(simdi_ns);
  const auto sinir = std::pair<std::int64_t, std::int64_t>(saniye.count() - kParcaOmru,
                                                           (simdi_ns - saniye).count());
  // Strictly greater: with a limit of (4000, 7), a part changed at (4000, 8) is young and one at
  // (4000, 7) is not.
  return std::pair<std::int64_t, std::int64_t>(girdi.degisme_saniye, girdi.degisme_nanosaniye) >
         sinir;
}

// Called for files, not folders. Listed folders keep what the lists expect, the kVarliklar folder
// loses just its temporary files, and kIndirme keeps young parts lying directly in it.
bool silinecek_mi(const BeklenenDosyalar& beklenen, std::string_view etiket,
                  const agac::AgacGirdisi& girdi, std::chrono::system_clock::time_point simdi) {
  // Without a relative name the entry cannot be matched to any list, so it goes.
  if (!girdi.goreli_ad) {
    return true;
  }
  const std::string& ad = *girdi.goreli_ad;
  if (yonetilen_kok_mu(etiket)) {
    return !beklenen_dosya_mi(beklenen, etiket, ad);
  }
  if (etiket == kVarliklar) {
    return gecici_ad_mi(ad);
  }
  if (etiket == kIndirme) {
    return ad.find('/') != std::string::npos || !parca_adi_mi(ad) || !genc_parca_mi(girdi, simdi);
  }
  return true;  // oyun/natives, launcher/guncelleme: emptied every time
}

// Folders of one walk known to hold something that stays: an entry's folder is added
// when the entry stays.
class DoluKlasorler {
 public:
  void ekle(const fs::path& girdi) { klasorler_.insert(girdi.parent_path()); }
  [[nodiscard]] bool mi(const fs::path& klasor) const { return klasorler_.contains(klasor); }

 private:
  platform::YolMetniKumesi klasorler_;
};

// In a listed folder a file that cannot be deleted ends the cleanup, because
// yonetilen_klasorleri_denetle would reject it there. Elsewhere a failure is tolerated unless it
// is a link on the path.
bool olumcul_mu(const CekirdekHatasi& hata, std::string_view etiket) {
  return hata.tur_mu<CekirdekHatasi::KlasorBaglantisi>() || yonetilen_kok_mu(etiket);
}

}  // namespace

bool yonetilen_kok_mu(std::string_view etiket) {
  return std::find(kYonetilenKokler.begin(), kYonetilenKokler.begin() + kListeliKokSayisi,
                   etiket) != kYonetilenKokler.begin() + kListeliKokSayisi;
}

// The sets are searched with keys from ad_anahtari, so they must have been filled under the same
// kural. Names in oyun_adlari carry their "versions/" or "libraries/" prefix, which is put back
// here, and a mod counts only directly in its folder.
bool beklenen_dosya_mi(const BeklenenDosyalar& beklenen, std::string_view etiket,
                       std::string_view goreli_ad) {
  const auto bul = [&](const auto& kume, std::string_view anahtar) {
    return kume.contains(ad_anahtari(anahtar, beklenen.kural));
  };
  if (etiket == kRuntime) {
    return bul(beklenen.runtime_adlari, goreli_ad);
  }
  if (etiket == kVersions) {
    return bul(beklenen.oyun_adlari, fmt::format("versions/{}", goreli_ad));
  }
  if (etiket == kLibraries) {
    return bul(beklenen.oyun_adlari, fmt::format("libraries/{}", goreli_ad));
  }
  if (etiket == kModlar) {
    return goreli_ad.find('/') == std::string_view::npos && bul(beklenen.mod_adlari, goreli_ad);
  }
  return false;
}

// Accepts a digest of 64 or 40 characters, alone or followed by a count and an index, before the
// .parca ending. The tail is split off from the right: "-3-2" passes, while "-3-3" fails because
// the index must be below the count, and "-1-0" fails because the count must be 2 to 4.
bool parca_adi_mi(std::string_view ad) {
  if (!ad.ends_with(kParcaEki)) {
    return false;
  }
  std::string_view govde = ad.substr(0, ad.size() - kParcaEki.size());
  const auto ozet_mi = [](std::string_view metin) {
    return dogrula::ozet_metni_dogrula(metin, 64) || dogrula::ozet_metni_dogrula(metin, 40);
  };
  const auto son_tire = govde.rfind('-');
  if (son_tire == std::string_view::npos) {
    return ozet_mi(govde);
  }
  const auto sira = govde.substr(son_tire + 1);
  govde = govde.substr(0, son_tire);
  const auto ikinci_tire = govde.rfind('-');
  if (ikinci_tire == std::string_view::npos) {
    return false;
  }
  const auto sayi = govde.substr(ikinci_tire + 1);
  const auto ozet = govde.substr(0, ikinci_tire);
  return sayi.size() == 1 && sayi[0] >= '2' && sayi[0] <= '4' && sira.size() == 1 &&
         sira[0] >= '0' && sira[0] < sayi[0] && ozet_mi(ozet);
}

// Looks at the last path component alone, which must be a non-empty stem, a dot, 16 digest
// characters and .tmp. A name that starts with that dot has no stem and is refused.
bool gecici_ad_mi(std::string_view goreli_ad) {
  const auto bolu = goreli_ad.rfind('/');
  std::string_view ad = bolu == std::string_view::npos ? goreli_ad : goreli_ad.substr(bolu + 1);
  if (!ad.ends_with(kGeciciEki)) {
    return false;
  }
  ad.remove_suffix(kGeciciEki.size());
  const auto nokta = ad.rfind('.');
  return nokta != std::string_view::npos && nokta > 0 &&
         dogrula::ozet_metni_dogrula(ad.substr(nokta + 1), kGeciciRastgeleUzunlugu);
}

std::expected<void, CekirdekHatasi> yol_sil(const fs::path& kok, const fs::path& yol) {
  return agac::dosya_sil(kok, yol);
}

// Looks for unexpected files only: folders are skipped and a missing expected file is not noticed
// here.
std::expected<void, CekirdekHatasi> yonetilen_klasorleri_denetle(const fs::path& kok,
                                                                 const BeklenenDosyalar& beklenen) {
  const auto etiketler = std::span(kYonetilenKokler).first(kListeliKokSayisi);
  const auto taramalar = TRY(hepsini_tara(kok, etiketler));
  for (std::size_t i = 0; i < etiketler.size(); ++i) {
    for (const auto& girdi : taramalar[i]) {
      if (!girdi.klasor &&
          (!girdi.goreli_ad || !beklenen_dosya_mi(beklenen, etiketler[i], *girdi.goreli_ad))) {
        return std::unexpected(CekirdekHatasi::ZatenSuruyor{kOnarimEtiketi});
      }
    }
  }
  return {};
}

std::expected<TemizlikSonucu, CekirdekHatasi> yonetilen_klasorleri_temizle(
    const fs::path& kok, const BeklenenDosyalar& beklenen,
    std::chrono::system_clock::time_point simdi) {
  return yonetilen_klasorleri_temizle(kok, beklenen, simdi,
                                      [&kok](const fs::path& yol) { return yol_sil(kok, yol); });
}

// The deletion of files comes in as a callback, but folders are removed through agac::klasor_sil
// directly. On a fatal error the lists gathered so far are lost, though the deletions already made
// remain.
std::expected<TemizlikSonucu, CekirdekHatasi> yonetilen_klasorleri_temizle(
    const fs::path& kok, const BeklenenDosyalar& beklenen,
    std::chrono::system_clock::time_point simdi, const Silme& sil) {
  const auto taramalar = TRY(hepsini_tara(kok, kYonetilenKokler));
  TemizlikSonucu sonuc;
  for (std::size_t i = 0; i < kYonetilenKokler.size(); ++i) {
    const std::string_view etiket = kYonetilenKokler[i];
    const auto& tarama = taramalar[i];
    // The asset objects' folders stay, even empty; elsewhere a folder goes when it
    // became empty.
    const bool klasorler_kalir = etiket == kVarliklar;
    DoluKlasorler dolu;
    for (const auto& girdi : tarama) {
      if (girdi.klasor) {
        continue;
      }
      if (!silinecek_mi(beklenen, etiket, girdi, simdi)) {
        if (!klasorler_kalir) dolu.ekle(girdi.yol);
        continue;
      }
      auto ad = gorunen_ad(etiket, girdi);
      if (auto silme = sil(girdi.yol); !silme) {
        if (olumcul_mu(silme.error(), etiket)) {
          return std::unexpected(std::move(silme).error());
        }
        sonuc.silinemeyen.push_back(std::move(ad));
        // A file that could not be deleted still occupies its folder, so it counts like one that
        // stays.
        if (!klasorler_kalir) dolu.ekle(girdi.yol);
      } else {
        sonuc.silinen.push_back(std::move(ad));
      }
    }
    if (klasorler_kalir) {
      continue;
    }
    // Reverse walk order: a folder comes after everything inside it. A folder that
    // still holds a file or folder of the walk is not empty, so no removal is tried.
    for (auto girdi = tarama.rbegin(); girdi != tarama.rend(); ++girdi) {
      if (!girdi->klasor) {
        continue;
      }
      if (dolu.mi(girdi->yol)) {
        // Passes the mark upwards: if a/b/c.jar stays, a/b is marked by the file, and visiting a/b
        // marks a, which comes later in reverse order.
        dolu.ekle(girdi->yol);
        continue;
      }
      auto kaldirma = agac::klasor_sil(kok, girdi->yol);
      if (!kaldirma && olumcul_mu(kaldirma.error(), etiket)) {
        return std::unexpected(std::move(kaldirma).error());
      }
      // A folder that was not removed keeps its parent occupied as well. Outside the listed
      // folders such a failure is not added to silinemeyen, which holds files.
      if (!kaldirma || !*kaldirma) dolu.ekle(girdi->yol);
    }
  }
  return sonuc;
}

}  // namespace kurulum
