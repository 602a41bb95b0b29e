/*
 * Cleans up after the program on uninstall: it removes a graphics card preference from the
 * registry and, when asked, the game files under the default and the registered root.
 * `kaldirma_girisi` turns the arguments into a request, `kaldirma_temizligi` does the work, and
 * `kaldirma_calistir` prints the warnings and picks the exit code. The steps share one report and
 * add a warning to it instead of ending the run. Any warning makes the exit code the one for
 * problems, and one from the root cleaning also keeps the registered root for a later run.
 */
#include "tarvosen/cekirdek/kaldirma.hpp"

#include <iostream>
#include <ostream>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kok_secimi.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kaldirma {

namespace {

namespace fs = std::filesystem;

bool bulunamadi_mi(const hata::GcHatasi& hata) { return hata.sinif == hata::GcSinifi::Bulunamadi; }

// A removal, tried once more without the read-only attribute when access was denied
// because of it.
template <typename Kaldir>
win::GcSonucu<void> salt_okunursa_yeniden(const fs::path& yol, Kaldir kaldir) {
  // An error other than denied access is returned as it is, and so is a denial on an entry that
  // isn't read-only, because clearing the attribute could not help there. The second attempt is
  // final; if it fails too, the attribute stays cleared.
  auto ilk = kaldir(yol);
  if (ilk || ilk.error().sinif != hata::GcSinifi::ErisimEngellendi) {
    return ilk;
  }
  const auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik) {
    return std::unexpected(ozellik.error());
  }
  if (!ozellik->salt_okunur) {
    return ilk;
  }
  if (auto temizle = platform::salt_okunur_kaldir(yol); !temizle) {
    return temizle;
  }
  return kaldir(yol);
}

win::GcSonucu<void> dosya_kaldir(const fs::path& yol) {
  return salt_okunursa_yeniden(yol, [](const fs::path& y) { return platform::sil(y); });
}

// A junction goes as a folder, a symbolic link as a file; neither touches its target.
win::GcSonucu<void> baglanti_kaldir(const fs::path& yol) {
  // The kind of link isn't checked: folder removal is tried first and its error dropped, so a
  // failure reported from here is that of the file deletion.
  if (platform::klasor_kaldir(yol)) {
    return {};
  }
  return platform::sil(yol);
}

// A folder waiting on the stack of `klasor_temizle`. With `gezildi` false it still has to be
// listed; with true its content has been dealt with and the folder itself is to be removed.
struct Bekleyen {
  fs::path klasor;
  bool gezildi = false;
};

std::string yol_metni(const fs::path& yol) { return platform::yol_metni(yol); }

// The marker holds the name of the preference value, so it is read first and deleted last. Without
// a marker no preference is touched.
void ekran_karti_temizle(const win::KayitDefteri& defter, KaldirmaRaporu& rapor) {
  auto isaret = defter.deger_oku(win::kIsaretAnahtari, win::kIsaretDegeri);
  if (!isaret) {
    rapor.uyarilar.push_back(
        fmt::format("ekran kartı işareti okunamadı: {}", isaret.error().metin()));
    return;
  }
  if (!*isaret) {
    return;
  }
  const std::string& ad = **isaret;
  auto deger = defter.deger_oku(win::kGpuTercihleri, ad);
  if (!deger) {
    rapor.uyarilar.push_back(
        fmt::format("ekran kartı tercihi okunamadı: {}", deger.error().metin()));
    return;
  }
  // The value is deleted only while it still holds `kGucluKartVerisi`. One that is gone or holds
  // other data is left alone, and the marker is deleted all the same.
  if (*deger == win::kGucluKartVerisi) {
    if (auto sil = defter.deger_sil(win::kGpuTercihleri, ad); !sil) {
      // The marker stays, so a later run finds the value again.
      rapor.uyarilar.push_back(
          fmt::format("ekran kartı tercihi silinemedi: {}", sil.error().metin()));
      return;
    }
    rapor.ekranKartiDegeri = ad;
  }
  if (auto sil = defter.deger_sil(win::kIsaretAnahtari, win::kIsaretDegeri); !sil) {
    rapor.uyarilar.push_back(
        fmt::format("ekran kartı işareti silinemedi: {}", sil.error().metin()));
  }
}

// The roots to clean: the default one, then the registered one unless it is the same.
std::vector<fs::path> temizlenecek_kokler(const win::Sistem& sistem, KaldirmaRaporu& rapor) {
  std::vector<fs::path> kokler;
  auto varsayilan = kok_secimi::varsayilan_kok(sistem);
  if (varsayilan) {
    // Failing to find the default root is only a warning; the registered root is still looked up.
    kokler.push_back(*varsayilan);
  } else {
    rapor.uyarilar.push_back(
        fmt::format("olağan oyun klasörü bulunamadı: {}", varsayilan.error().ileti()));
  }

  auto kayitli =
      sistem.kayit_defteri().deger_oku(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri);
  if (!kayitli) {
    rapor.uyarilar.push_back(
        fmt::format("kayıtlı oyun klasörü okunamadı: {}", kayitli.error().metin()));
    return kokler;
  }
  if (!*kayitli) {
    return kokler;
  }
  // The registered text comes from the registry, so it must pass the path rules before it is used
  // as a folder to delete from.
  if (auto kural = kok_secimi::yol_denetle(**kayitli, platform::kWindowsYolBicimi); !kural) {
    rapor.uyarilar.push_back(
        fmt::format("kayıtlı oyun klasörü kural dışı ({}); dokunulmadı", kural.error()));
    return kokler;
  }
  fs::path kok = platform::metinden_yol(**kayitli);
  // The roots are compared by path key, not by their text, so that one folder isn't cleaned twice.
  if (!varsayilan ||
      klasorler::yol_anahtari(kok, true) != klasorler::yol_anahtari(*varsayilan, true)) {
    kokler.push_back(std::move(kok));
  }
  return kokler;
}

void kok_temizle(const win::Sistem& sistem, const fs::path& kok, KaldirmaRaporu& rapor) {
  const std::string kok_metni = yol_metni(kok);
  const auto silinmedi = [&](std::string_view neden) {
    rapor.uyarilar.push_back(fmt::format("{}: {}; oyun dosyaları silinmedi", kok_metni, neden));
  };
  const auto ozellik = platform::ozellik_oku(kok);
  if (!ozellik) {
    // Only a root that is not there is nothing to report; one that cannot be examined
    // keeps its files and the registered folder, so a later run can try again.
    if (!bulunamadi_mi(ozellik.error())) {
      silinmedi(ozellik.error().metin());
    }
    return;
  }
  // A root that is itself a link is not entered, because the deletions would then land in the
  // folder it points to.
  if (ozellik->baglanti || !ozellik->klasor) {
    rapor.uyarilar.push_back(
        fmt::format("{}: klasör bağlantısı ya da klasör değil; dokunulmadı", kok_metni));
    return;
  }
  if (auto hazir = klasorler::kok_hazirla(kok); !hazir) {
    silinmedi(hazir.error().ileti());
    return;
  }
  // Not knowing whether a game is running counts as a reason to stop: both a failed query and a
  // running game leave the files in place.
  auto acik = oyunlar::acik_oyunlar(kok, sistem);
  if (!acik) {
    silinmedi(acik.error().ileti());
    return;
  }
  if (!acik->empty()) {
    rapor.uyarilar.push_back(fmt::format("{}: oyun açık; oyun dosyaları silinmedi", kok_metni));
    return;
  }

  // A folder that can't be removed doesn't keep the other two from being tried. The root is listed
  // as deleted only when all three succeeded, and a missing folder counts as success.
  bool hepsi = true;
  for (const auto& klasor : {klasorler::oyun_klasoru(kok), klasorler::runtime_klasoru(kok),
                             klasorler::launcher_klasoru(kok)}) {
    if (auto sonuc = klasor_temizle(klasor); !sonuc) {
      rapor.uyarilar.push_back(
          fmt::format("{}: silinemedi: {}", yol_metni(klasor), sonuc.error().metin()));
      hepsi = false;
    }
  }
  if (hepsi) {
    rapor.silinenler.push_back(kok);
  }
  (void)platform::klasor_kaldir(kok);  // only when empty; anything else of the player's stays
}

}  // namespace

// Removes a whole tree, or a single file or link at that path; a missing entry is success. The
// first failure ends the walk, and what was removed until then stays removed, so a later call goes
// on with the rest.
win::GcSonucu<void> klasor_temizle(const fs::path& klasor) {
  const auto ozellik = platform::ozellik_oku(klasor);
  if (!ozellik) {
    if (bulunamadi_mi(ozellik.error())) {
      return {};
    }
    return std::unexpected(ozellik.error());
  }
  if (ozellik->baglanti) {
    return baglanti_kaldir(klasor);
  }
  if (!ozellik->klasor) {
    return dosya_kaldir(klasor);
  }

  // Depth first with an explicit stack: a folder is emptied, then removed.
  std::vector<Bekleyen> yigin;
  yigin.push_back(Bekleyen{klasor, false});
  while (!yigin.empty()) {
    Bekleyen ust = std::move(yigin.back());
    yigin.pop_back();
    if (ust.gezildi) {
      if (auto sonuc = salt_okunursa_yeniden(
              ust.klasor, [](const fs::path& y) { return platform::klasor_kaldir(y); });
          !sonuc) {
        return sonuc;
      }
      continue;
    }
    auto liste = platform::klasor_listele(ust.klasor);
    if (!liste) {
      return std::unexpected(std::move(liste).error());
    }
    // Pushed back before its subfolders so that it comes up after them. For `a` holding file `f`
    // and folder `b`: `a` is listed and pushed as visited, `f` is deleted, `b` is pushed, listed
    // and removed, and then `a`, now empty, is removed.
    yigin.push_back(Bekleyen{ust.klasor, true});
    for (const auto& girdi : *liste) {
      fs::path yol = ust.klasor / girdi.ad;
      // Links are tested before folders, since a junction can be both; descending into one would
      // delete the content of its target.
      if (girdi.ozellik.baglanti) {
        TRY(baglanti_kaldir(yol));
      } else if (girdi.ozellik.klasor) {
        yigin.push_back(Bekleyen{std::move(yol), false});
      } else {
        TRY(dosya_kaldir(yol));
      }
    }
  }
  return {};
}

KaldirmaRaporu kaldirma_temizligi(const win::Sistem& sistem, bool oyun_dosyalari) {
  KaldirmaRaporu rapor;
  const win::KayitDefteri& defter = sistem.kayit_defteri();
  ekran_karti_temizle(defter, rapor);
  if (!oyun_dosyalari) {
    return rapor;
  }

  // Counted after the graphics card step, so its warnings don't matter below. With 1 warning so
  // far and none from the roots, 1 == 1 and the registered choice is deleted; a single root
  // warning makes it 2 and keeps the choice.
  const std::size_t onceki_sorunlar = rapor.uyarilar.size();
  for (const auto& kok : temizlenecek_kokler(sistem, rapor)) {
    kok_temizle(sistem, kok, rapor);
  }
  if (rapor.uyarilar.size() == onceki_sorunlar) {
    if (auto sil = defter.deger_sil(kok_secimi::kKayitAnahtari, kok_secimi::kKayitDegeri); !sil) {
      rapor.uyarilar.push_back(
          fmt::format("oyun klasörü seçimi silinemedi: {}", sil.error().metin()));
    }
  }
  return rapor;
}

// None means the arguments are no cleanup request; false and true are both requests, without and
// with the game files. An unknown second argument or a third one gives none, so a mistyped option
// deletes nothing.
std::optional<bool> kaldirma_istegi(std::span<const std::string> argumanlar) {
  if (argumanlar.empty() || argumanlar[0] != kTemizlikAnahtari) {
    return std::nullopt;
  }
  if (argumanlar.size() == 1) {
    return false;
  }
  if (argumanlar.size() == 2 && argumanlar[1] == kOyunDosyalariAnahtari) {
    return true;
  }
  return std::nullopt;
}

int kaldirma_calistir(const win::Sistem& sistem, bool oyun_dosyalari, std::ostream& hata_akisi) {
  const KaldirmaRaporu rapor = kaldirma_temizligi(sistem, oyun_dosyalari);
  for (const auto& uyari : rapor.uyarilar) {
    hata_akisi << fmt::format("[tarvosen] kaldırma temizliği: {}\n", uyari);
  }
  hata_akisi.flush();
  return rapor.uyarilar.empty() ? kSorunsuzCikis : kSorunluCikis;
}

std::optional<int> kaldirma_girisi(std::span<const std::string> argumanlar,
                                   const win::Sistem& sistem, std::ostream& hata_akisi) {
  const auto oyun_dosyalari = kaldirma_istegi(argumanlar);
  // Tests whether there is a request, not its value: a request that keeps the game files holds
  // false and must still run.
  if (!oyun_dosyalari) {
    return std::nullopt;
  }
  return kaldirma_calistir(sistem, *oyun_dosyalari, hata_akisi);
}

std::optional<int> kaldirma_girisi(std::span<const std::string> argumanlar,
                                   const win::Sistem& sistem) {
  return kaldirma_girisi(argumanlar, sistem, std::cerr);
}

}  // namespace kaldirma
