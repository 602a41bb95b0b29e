/*
 * Installs a Java runtime from a zip archive in two stages: the listed files are unpacked into a
 * new randomly named folder beside the target, and that folder is then renamed into place.
 * `java_kur` checks the names, makes the staging folder and runs `arsivi_ac`, then `yer_degistir`.
 * An installed copy is therefore not touched until each listed file has been written with its
 * listed size and SHA-256. A failure in either stage comes back to `java_kur`, which deletes the
 * staging folder and returns the error.
 */
#include "tarvosen/cekirdek/java.hpp"

#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/zip_arsivi.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace java {

namespace {

// 16 lower-case hex digits of a fresh random value.
std::string rastgele_ek() {
  return fmt::format("{:016x}", atomik::rastgele_al(std::numeric_limits<std::uint64_t>::max()));
}

// Either separator ends a folder name here. The emptiness test protects `back()` and also ends the
// trimming loop of `listedeki_ad` on a name made only of separators.
bool klasor_adi_mi(std::string_view ad) {
  return !ad.empty() && (ad.back() == '/' || ad.back() == '\\');
}

// The listed path an entry stands for: its name after "<kok>/", with the separator
// that ends a folder's name left off so a folder named like a listed file is found.
std::string_view listedeki_ad(std::string_view ad, std::string_view onek) {
  // The prefix includes the slash, so with root `jre` the entry `jre/bin/java.exe` gives
  // `bin/java.exe`, while `jre2/bin/java.exe` gives an empty name.
  if (!ad.starts_with(onek)) {
    return {};
  }
  ad.remove_prefix(onek.size());
  while (klasor_adi_mi(ad)) {
    ad.remove_suffix(1);
  }
  return ad;
}

// The name decides first. An entry without a Unix mode has no other sign of its type and passes as
// a file; with a mode, only the folder and link types are refused.
bool olagan_dosya_degil(const zip_arsivi::GirdiBilgisi& bilgi) {
  if (klasor_adi_mi(bilgi.ad)) {
    return true;
  }
  if (!bilgi.unix_kipi) {
    return false;
  }
  const std::uint32_t tur = *bilgi.unix_kipi & zip_arsivi::kTurMaskesi;
  return tur == zip_arsivi::kKlasorTuru || tur == zip_arsivi::kBaglantiTuru;
}

// Copies one entry into its new file, digesting the same bytes, and keeps the file
// only when size and digest are the listed ones.
std::expected<void, CekirdekHatasi> dosyayi_cikar(zip_arsivi::GirdiOkuyucu& girdi,
                                                  const dogrula::JavaDosyasi& dosya,
                                                  const std::filesystem::path& hedef,
                                                  bool calistirilabilir) {
  auto cikti = platform::ac(hedef, platform::AcmaKipi::YeniYazma);
  if (!cikti) {
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(cikti).error()));
  }
  const ozet::Okuyucu kaynak = [&girdi](std::span<std::byte> tampon) { return girdi.oku(tampon); };
  // Digesting pulls its blocks through the copying reader, so the digest covers the very bytes
  // handed to the file and the entry is read once.
  const KopyalayanOkuyucu kopyalayan(kaynak, *cikti);
  auto okunan =
      ozet::okuyucu_ozetle(kopyalayan, ozet::hesaplayici_olustur(OzetTuru::Sha256), dosya.boyut);
  if (!okunan) {
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(okunan).error()));
  }
  // The file already written stays in the staging folder on a mismatch; `java_kur` removes it with
  // the rest.
  if (okunan->bayt != dosya.boyut || okunan->ozet != dosya.sha256) {
    return std::unexpected(CekirdekHatasi::OzetTutmadi{
        fmt::format("Java dosyası `{}` beklenen boyut/özetle tutmuyor", dosya.yol)});
  }
  if (calistirilabilir) {
    if (auto s = cikti->calistirilabilir_yap(); !s) {
      return std::unexpected(hata::dosya_hatasi(hedef, std::move(s).error()));
    }
  }
  if (auto s = cikti->diske_yaz(); !s) {
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(s).error()));
  }
  // Closed by hand so that a failure to close fails the installation too.
  if (auto s = cikti->kapat(); !s) {
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(s).error()));
  }
  return {};
}

}  // namespace

// Only the `n` bytes just read are written, not the whole buffer. A write error is returned as if
// the read had failed, which stops the digest and reaches `dosyayi_cikar` through the same result.
std::expected<std::size_t, hata::GcHatasi> KopyalayanOkuyucu::operator()(
    std::span<std::byte> tampon) const {
  auto n = (*kaynak_)(tampon);
  if (!n) {
    return n;
  }
  if (auto yazilan = cikti_->yaz(tampon.first(*n)); !yazilan) {
    return std::unexpected(std::move(yazilan).error());
  }
  return n;
}

std::expected<void, CekirdekHatasi> java_kur(const std::filesystem::path& kok,
                                             const dogrula::Java& tanim,
                                             const std::filesystem::path& arsiv) {
  // The root name becomes both a folder directly under the runtime folder and the prefix of the
  // archive entries. It and all listed paths are checked before anything is created on the disk.
  if (!dogrula::guvenli_ad_dogrula(tanim.kok) || tanim.kok.starts_with('.')) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("Java kök klasörü `{}` geçersiz", tanim.kok)});
  }
  for (const auto& dosya : tanim.dosyalar) {
    if (!dogrula::guvenli_yol_dogrula(dosya.yol)) {
      return std::unexpected(
          CekirdekHatasi::GecersizYol{fmt::format("Java dosya yolu `{}` geçersiz", dosya.yol)});
    }
  }
  const auto runtime = klasorler::runtime_klasoru(kok);
  TRY(atomik::klasor_hazirla(kok, runtime));
  const auto hazirlik =
      runtime / platform::metinden_yol(fmt::format("{}{}", kHazirlikOneki, rastgele_ek()));
  if (auto olusan = platform::klasor_olustur(hazirlik); !olusan) {
    // Not ours to delete: an entry of that name was there before.
    return std::unexpected(hata::dosya_hatasi(hazirlik, std::move(olusan).error()));
  }
  auto sonuc = arsivi_ac(kok, hazirlik, tanim, arsiv);
  if (sonuc) {
    sonuc = yer_degistir(runtime, tanim, kok, hazirlik);
  }
  // After a successful swap the staging folder has been renamed away, so only a failure leaves
  // something to delete. A failed deletion is ignored, and the caller gets the first error.
  if (!sonuc) {
    (void)agac::agac_sil(kok, hazirlik, kSilmeSiniri);
  }
  return sonuc;
}

std::expected<void, CekirdekHatasi> arsivi_ac(const std::filesystem::path& kok,
                                              const std::filesystem::path& hazirlik,
                                              const dogrula::Java& tanim,
                                              const std::filesystem::path& arsiv) {
  // The keys are views into `tanim`, which outlives the map. A path listed twice keeps its first
  // record.
  std::unordered_map<std::string_view, const dogrula::JavaDosyasi*> listelenen;
  for (const auto& dosya : tanim.dosyalar) {
    listelenen.emplace(dosya.yol, &dosya);
  }
  // Holds views of the listed paths, not of the entry names, because `bilgi` ends with each turn
  // of the loop.
  std::unordered_set<std::string_view> cikarilan;

  if (tanim.arsiv.tur == dogrula::ArsivTuru::Targz) {
    return std::unexpected(CekirdekHatasi::Arsiv{"tar.gz arşivi Windows'ta desteklenmez"});
  }
  auto dosya = platform::ac(arsiv, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::unexpected(hata::dosya_hatasi(arsiv, std::move(dosya).error()));
  }
  auto zip = zip_arsivi::ZipArsivi::ac(std::move(*dosya));
  if (!zip) {
    return std::unexpected(CekirdekHatasi::Arsiv{fmt::format("zip okunamadı: {}", zip.error())});
  }
  const std::uint64_t girdi_sayisi = zip->girdi_sayisi();
  if (girdi_sayisi > kAzamiGirdiSayisi) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{kGirdiSayisiSiniri});
  }

  const std::string onek = tanim.kok + "/";
  // Each entry is opened before its name is looked up, so one that can't be opened fails the
  // installation even when it isn't listed. Readable entries that aren't listed are skipped.
  for (std::uint64_t sira = 0; sira < girdi_sayisi; ++sira) {
    auto girdi = zip->girdi_ac(sira);
    if (!girdi) {
      return std::unexpected(
          CekirdekHatasi::Arsiv{fmt::format("zip girişi okunamadı: {}", girdi.error())});
    }
    auto bilgi = zip->bilgi(sira);
    if (!bilgi) {
      return std::unexpected(
          CekirdekHatasi::Arsiv{fmt::format("zip girişi okunamadı: {}", bilgi.error())});
    }
    const auto bulunan = listelenen.find(listedeki_ad(bilgi->ad, onek));
    if (bulunan == listelenen.end()) {
      continue;
    }
    const dogrula::JavaDosyasi& listedeki = *bulunan->second;
    if (olagan_dosya_degil(*bilgi)) {
      return std::unexpected(CekirdekHatasi::Arsiv{
          fmt::format("`{}` arşivde olağan dosya değil (klasör ya da bağlantı)", listedeki.yol)});
    }
    // A second entry for a path is refused rather than allowed to replace the file already
    // verified.
    if (cikarilan.contains(listedeki.yol)) {
      return std::unexpected(
          CekirdekHatasi::Arsiv{fmt::format("`{}` arşivde iki kez geçiyor", listedeki.yol)});
    }
    const auto hedef = TRY(klasorler::manifest_yolu_birlestir(kok, hazirlik, listedeki.yol));
    if (const auto ust = atomik::ust_klasor(hedef)) {
      TRY(atomik::klasor_hazirla(kok, *ust));
    }
    // The manifest's `exe` is made executable whatever the archive says, since an entry may carry
    // no Unix mode; the other files follow their mode bits.
    const bool calistirilabilir =
        listedeki.yol == tanim.exe ||
        (bilgi->unix_kipi && (*bilgi->unix_kipi & zip_arsivi::kCalistirmaBitleri) != 0);
    TRY(dosyayi_cikar(*girdi, listedeki, hedef, calistirilabilir));
    cikarilan.insert(listedeki.yol);
  }

  // The loop above sees only what the archive holds, so a listed file that it lacks is found here.
  for (const auto& dosya : tanim.dosyalar) {
    if (!cikarilan.contains(dosya.yol)) {
      return std::unexpected(CekirdekHatasi::Arsiv{fmt::format("`{}` arşivde yok", dosya.yol)});
    }
  }
  return {};
}

// The swap is two renames within the runtime folder: the installed copy moves to a backup name,
// then the staging folder takes the target name. Between the two the target doesn't exist.
std::expected<void, CekirdekHatasi> yer_degistir(const std::filesystem::path& runtime,
                                                 const dogrula::Java& tanim,
                                                 const std::filesystem::path& kok,
                                                 const std::filesystem::path& hazirlik) {
  const auto hedef = runtime / platform::metinden_yol(tanim.kok);
  TRY(atomik::yol_dogrula(kok, hedef));
  const auto yedek =
      runtime / platform::metinden_yol(fmt::format("{}{}{}", tanim.kok, kEskiEki, rastgele_ek()));

  auto kenara = atomik::yeniden_adlandir(hedef, yedek);
  if (!kenara) {
    // Only a missing target means a first installation. With another error the old copy may still
    // be there, so the swap stops before the staging folder is moved.
    if (kenara.error().sinif != hata::GcSinifi::Bulunamadi) {
      return std::unexpected(hata::dosya_hatasi(hedef, std::move(kenara).error()));
    }
    // Nothing installed yet: no backup to keep.
    if (auto yerine = atomik::yeniden_adlandir(hazirlik, hedef); !yerine) {
      return std::unexpected(hata::dosya_hatasi(hedef, std::move(yerine).error()));
    }
    return {};
  }
  // When the second rename fails, the backup is moved back so the earlier runtime is usable again.
  // The error returned is that of the failed rename, whether or not the way back worked.
  if (auto yerine = atomik::yeniden_adlandir(hazirlik, hedef); !yerine) {
    (void)atomik::yeniden_adlandir(yedek, hedef);
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(yerine).error()));
  }
  (void)agac::agac_sil(kok, yedek, kSilmeSiniri);
  // Failing to delete the backup doesn't fail the installation, as the new runtime is already in
  // place.
  return {};
}

}  // namespace java
