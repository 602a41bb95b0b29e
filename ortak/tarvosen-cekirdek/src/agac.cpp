/*
 * Lists a folder tree in a fixed order and deletes trees, files and single folders, all below a
 * root that the caller names. Each public function first has `atomik::yol_dogrula` check the path
 * from that root down, so a link on the way stops the work. `agac_sil` builds on the others:
 * `agac_tara` supplies the list, `dosya_sil` removes the files, and `klasor_sil` then removes the
 * folders from the inside out. An entry that is already missing counts as done, not as an error.
 */
#include "tarvosen/cekirdek/agac.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/yol_metinleri.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace agac {

namespace {

namespace fs = std::filesystem;

bool bulunamadi_mi(const hata::GcHatasi& hata) { return hata.sinif == hata::GcSinifi::Bulunamadi; }

// A folder that was found but not listed yet. A `goreli_ad` without a value means that some name
// between the start folder and this one has no exact text, which is different from the empty text.
struct Bekleyen {
  fs::path yol;
  std::optional<std::string> goreli_ad;  // empty text for the start folder
  std::uint64_t derinlik = 0;
};

}  // namespace

std::expected<std::vector<AgacGirdisi>, CekirdekHatasi> agac_tara(const fs::path& kok,
                                                                  const fs::path& baslangic,
                                                                  const AgacSiniri& sinir) {
  TRY(atomik::yol_dogrula(kok, baslangic));
  auto ozellik = platform::ozellik_oku(baslangic);
  if (!ozellik) {
    if (bulunamadi_mi(ozellik.error())) {
      return std::vector<AgacGirdisi>{};
    }
    return std::unexpected(hata::dosya_hatasi(baslangic, std::move(ozellik).error()));
  }
  if (!ozellik->klasor) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} klasör değil", hata::yol_metni(baslangic))});
  }

  std::vector<AgacGirdisi> sonuc;
  std::vector<Bekleyen> yigin;
  yigin.push_back(Bekleyen{baslangic, std::string(), 0});
  // An explicit stack instead of recursion, so deep trees do not use up the call stack. Folders
  // come off it last in, first out, which is why the result is sorted at the end.
  while (!yigin.empty()) {
    Bekleyen klasor = std::move(yigin.back());
    yigin.pop_back();
    // With a limit of 2 the start folder (0) and its direct subfolders (1) are listed; a folder at
    // depth 2 fails the whole walk, even when it is empty.
    if (klasor.derinlik >= sinir.azami_derinlik) {
      return std::unexpected(CekirdekHatasi::SinirAsildi{kDerinlikSiniri});
    }
    auto liste = platform::klasor_listele(klasor.yol);
    if (!liste) {
      return std::unexpected(hata::dosya_hatasi(klasor.yol, std::move(liste).error()));
    }
    for (auto& girdi : *liste) {
      fs::path yol = klasor.yol / girdi.ad;
      // One link fails the whole walk instead of being skipped, so no caller gets a list that
      // quietly lacks something.
      if (girdi.ozellik.baglanti) {
        return std::unexpected(CekirdekHatasi::KlasorBaglantisi{std::move(yol)});
      }
      // Checked before the entry is added: with a limit of 100 the 101st entry is the one that
      // fails.
      if (sonuc.size() >= sinir.azami_girdi) {
        return std::unexpected(CekirdekHatasi::SinirAsildi{kGirdiSiniri});
      }
      std::optional<std::string> goreli_ad;
      // A folder without a text name passes that on to everything below it. Such entries are still
      // reported, with their `yol` alone.
      if (klasor.goreli_ad) {
        if (auto ad = platform::kesin_yol_metni(girdi.ad)) {
          goreli_ad = klasor.goreli_ad->empty() ? std::move(*ad)
                                                : fmt::format("{}/{}", *klasor.goreli_ad, *ad);
        }
      }
      if (girdi.ozellik.klasor) {
        // Path and name are copied here because the result entry below moves from both.
        yigin.push_back(Bekleyen{yol, goreli_ad, klasor.derinlik + 1});
      }
      sonuc.push_back(AgacGirdisi{std::move(yol), std::move(goreli_ad), girdi.ozellik.boyut,
                                  girdi.ozellik.degisme, girdi.ozellik.klasor,
                                  girdi.ozellik.degisme_saniye, girdi.ozellik.degisme_nanosaniye});
    }
  }
  // Component by component, so "a/x" sorts before "a b". Every entry's path starts
  // with the start folder's.
  std::sort(sonuc.begin(), sonuc.end(),
            [sira = platform::YolSirasi(baslangic)](const AgacGirdisi& a, const AgacGirdisi& b) {
              return sira(a.yol, b.yol);
            });
  return sonuc;
}

std::expected<std::uint64_t, CekirdekHatasi> agac_sil(const fs::path& kok, const fs::path& yol,
                                                      const AgacSiniri& sinir) {
  TRY(atomik::yol_dogrula(kok, yol));
  auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik) {
    if (bulunamadi_mi(ozellik.error())) {
      return 0;
    }
    return std::unexpected(hata::dosya_hatasi(yol, std::move(ozellik).error()));
  }
  if (!ozellik->klasor) {
    TRY(dosya_sil(kok, yol));
    return 1;
  }

  // The whole walk comes first: nothing is deleted unless the tree passed it.
  const auto girdiler = TRY(agac_tara(kok, yol, sinir));
  // Counts files; the folders removed further down are not part of the result.
  std::uint64_t silinen = 0;
  for (const auto& girdi : girdiler) {
    if (!girdi.klasor) {
      TRY(dosya_sil(kok, girdi.yol));
      ++silinen;
    }
  }
  // Reverse path order puts inner folders before the folders that hold them.
  for (auto girdi = girdiler.rbegin(); girdi != girdiler.rend(); ++girdi) {
    if (girdi->klasor) {
      // A false result is not looked at: a folder that gained an entry after the walk stays, and
      // so do the folders around it.
      TRY(klasor_sil(kok, girdi->yol));
    }
  }
  TRY(klasor_sil(kok, yol));
  return silinen;
}

std::expected<void, CekirdekHatasi> dosya_sil(const fs::path& kok, const fs::path& dosya) {
  TRY(atomik::yol_dogrula(kok, dosya));
  auto silme = platform::sil(dosya);
  if (silme || bulunamadi_mi(silme.error())) {
    return {};
  }
  // Windows refuses to delete a read-only file. The attribute is cleared only after such a
  // refusal, and the delete is then tried once more.
  if (silme.error().sinif == hata::GcSinifi::ErisimEngellendi) {
    const auto ozellik = platform::ozellik_oku(dosya);
    if (ozellik && ozellik->salt_okunur) {
      (void)platform::salt_okunur_kaldir(dosya);  // a failure shows in the second delete
      auto ikinci = platform::sil(dosya);
      if (ikinci || bulunamadi_mi(ikinci.error())) {
        return {};
      }
      return std::unexpected(hata::dosya_hatasi(dosya, std::move(ikinci).error()));
    }
  }
  return std::unexpected(hata::dosya_hatasi(dosya, std::move(silme).error()));
}

std::expected<bool, CekirdekHatasi> klasor_sil(const fs::path& kok, const fs::path& klasor) {
  TRY(atomik::yol_dogrula(kok, klasor));
  auto kaldirma = platform::klasor_kaldir(klasor);
  if (kaldirma || bulunamadi_mi(kaldirma.error())) {
    return true;
  }
  // Listing comes after the failed removal, to tell a filled folder from a real failure. If the
  // listing fails too or shows nothing, the removal's own error is returned.
  const auto liste = platform::klasor_listele(klasor);
  if (liste && !liste->empty()) {
    return false;  // something is in it: it stays, and that is no error
  }
  return std::unexpected(hata::dosya_hatasi(klasor, std::move(kaldirma).error()));
}

}  // namespace agac
