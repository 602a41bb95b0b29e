/*
 * Keeps a folder of derived files in agreement with a JSON record of their digests and sizes.
 * turev_denetle reads the record first; if it is unreadable or belongs to another manifest digest,
 * sifirla deletes the folder and writes an empty record. Otherwise the folder is scanned, its
 * files are hashed one by one, those that fail are deleted, and the record is written again if the
 * set changed. Reading is strict and bounded, so a damaged record counts as no record and leads to
 * a reset instead of an error.
 */
#include "tarvosen/cekirdek/turev.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kati_nesne.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/zip_arsivi.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace turev {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kOzetUzunlugu = 64;  // hex digits of a SHA-256
constexpr std::string_view kGeciciEki = ".tmp";
constexpr std::string_view kJarEki = ".jar";

fs::path kayit_yolu(const fs::path& kok) {
  return klasorler::launcher_klasoru(kok) / kKayitDosyasi;
}

// Ignores ASCII case, so "X.JAR" ends in ".jar". The length is tested first because the
// subtraction would wrap around for a name shorter than the ending.
bool ek_mi(std::string_view ad, std::string_view ek) {
  return ad.size() >= ek.size() &&
         dogrula::ascii_esit_buyuk_kucuk_farksiz(ad.substr(ad.size() - ek.size()), ek);
}

// One recorded file: an object of exactly `sha256` and `boyut`.
bool girdi_oku(dogrula::JsonOkuyucu& okuyucu, Girdi& girdi) {
  if (!okuyucu.nesne_ac("struct Girdi")) return false;
  bool ozet_var = false;
  bool boyut_var = false;
  while (true) {
    auto anahtar = okuyucu.sonraki_anahtar();
    if (!anahtar) return false;
    // Two layers: an empty outer value is a reader error, an empty inner one is the end of the
    // object.
    if (!*anahtar) break;
    // A second `sha256` fails the flag half of this test and falls through to the last branch, so
    // a repeat is refused like an unknown key.
    if (**anahtar == "sha256" && !ozet_var) {
      auto ozet = okuyucu.metin_oku();
      if (!ozet || !dogrula::ozet_metni_dogrula(*ozet, kOzetUzunlugu)) return false;
      girdi.sha256 = std::move(*ozet);
      ozet_var = true;
    } else if (**anahtar == "boyut" && !boyut_var) {
      auto boyut = okuyucu.tamsayi_oku(std::numeric_limits<std::uint64_t>::max(), "u64");
      if (!boyut) return false;
      girdi.boyut = *boyut;
      boyut_var = true;
    } else {
      return false;  // unknown or repeated
    }
  }
  return ozet_var && boyut_var;
}

// The callback gets the position of the key in kAnahtarlar: 0 is the manifest digest, 1 the file
// map. One bad value refuses the whole record, so a half-filled Kayit does not reach the caller.
std::optional<Kayit> kayit_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 2> kAnahtarlar{"manifestSha256", "dosyalar"};
  Kayit kayit;
  const bool tamam =
      kati_nesne::oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
        if (i == 0) {
          auto ozet = okuyucu.metin_oku();
          if (!ozet || !dogrula::ozet_metni_dogrula(*ozet, kOzetUzunlugu)) return false;
          kayit.manifestSha256 = std::move(*ozet);
          return true;
        }
        if (!okuyucu.nesne_ac("a map")) return false;
        while (true) {
          auto yol = okuyucu.sonraki_anahtar();
          if (!yol) return false;
          if (!*yol) return true;
          // Tested before the entry is read, so the map cannot grow past its limit. The repeat
          // needs its own test because emplace would quietly keep the first entry.
          if ((*yol)->empty() || (*yol)->size() > kAzamiAdBoyutu ||
              kayit.dosyalar.size() >= kAzamiKayitliDosya || kayit.dosyalar.contains(**yol)) {
            return false;
          }
          Girdi girdi;
          if (!girdi_oku(okuyucu, girdi)) return false;
          kayit.dosyalar.emplace(std::move(**yol), std::move(girdi));
        }
      });
  if (!tamam) {
    return std::nullopt;
  }
  return kayit;
}

// Gives text of the form {"manifestSha256":"…","dosyalar":{"a.jar":{"sha256":"…","boyut":5}}},
// which kayit_ayristir must be able to read back. dump throws on text that is not valid UTF-8, and
// the catch turns that into an error value.
std::expected<std::string, CekirdekHatasi> kayit_metni(const Kayit& kayit) {
  try {
    // Written by hand for the member order; the library only escapes the texts.
    std::string metin =
        fmt::format(R"({{"manifestSha256":{},"dosyalar":{{)", json(kayit.manifestSha256).dump());
    bool ilk = true;
    for (const auto& [yol, girdi] : kayit.dosyalar) {
      fmt::format_to(std::back_inserter(metin), R"({}{}:{{"sha256":{},"boyut":{}}})",
                     ilk ? "" : ",", json(yol).dump(), json(girdi.sha256).dump(), girdi.boyut);
      ilk = false;
    }
    metin += "}}";
    return metin;
  } catch (const json::exception& e) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("türev kaydı yazılamadı: {}", e.what())});
  }
}

// Deletes one derived file, noting it under its display name.
std::expected<void, CekirdekHatasi> sil(const fs::path& kok, const agac::AgacGirdisi& girdi,
                                        TurevSonucu& sonuc) {
  TRY(agac::dosya_sil(kok, girdi.yol));
  sonuc.silinen.push_back(girdi.goreli_ad ? *girdi.goreli_ad : hata::yol_metni(girdi.yol));
  return {};
}

// The fresh digest of a file the check may keep, or none when it must go: it cannot
// be opened or read, it changed size while read, or it is empty.
std::optional<DosyaOzeti> saglam_ozet(const fs::path& yol) {
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::nullopt;
  }
  auto ozet = dosya_ozetle(std::move(*dosya));
  // The size was taken before the reading began, so a difference from the bytes read shows that
  // the file changed in between.
  if (!ozet || ozet->okunan != ozet->boyut || ozet->boyut == 0) {
    return std::nullopt;
  }
  return std::move(*ozet);
}

}  // namespace

// Takes ownership of the open file. Both the byte count and the size from before the read are
// returned, and the comparison is left to the caller.
std::expected<DosyaOzeti, hata::GcHatasi> dosya_ozetle(platform::Dosya dosya) {
  const auto ozellik = TRY(dosya.ozellik());
  const ozet::Okuyucu okuyucu = [&dosya](std::span<std::byte> tampon) { return dosya.oku(tampon); };
  auto okunan = TRY(
      ozet::okuyucu_ozetle(okuyucu, ozet::hesaplayici_olustur(OzetTuru::Sha256), ozellik.boyut));
  (void)dosya.kapat();  // only read: a failed close loses nothing
  return DosyaOzeti{std::move(okunan.ozet), okunan.bayt, ozellik.boyut};
}

// Wants a file that opens as a zip archive and lists at least one entry; an archive with none
// counts as invalid.
bool jar_gecerli_mi(const fs::path& yol) {
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return false;
  }
  auto arsiv = zip_arsivi::ZipArsivi::ac(std::move(*dosya));
  return arsiv && arsiv->girdi_sayisi() > 0;
}

std::optional<Kayit> turev_json_oku(const fs::path& yol) {
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::nullopt;
  }
  const auto ozellik = dosya->ozellik();
  // A cheap test on the properties, before the buffer is allocated and anything is read.
  if (!ozellik || !ozellik->duzenli || ozellik->boyut == 0 || ozellik->boyut > kAzamiKayitBoyutu) {
    return std::nullopt;
  }
  // One byte more than the cap, so a file that grew since is seen to be too large.
  std::string metin(kAzamiKayitBoyutu + 1, '\0');
  std::size_t dolu = 0;
  // One read may give fewer bytes than asked for, so the loop appends at `dolu` until a read gives
  // 0 or the buffer is full.
  while (dolu < metin.size()) {
    auto okunan = dosya->oku(std::as_writable_bytes(std::span(metin).subspan(dolu)));
    if (!okunan) {
      return std::nullopt;
    }
    if (*okunan == 0) {
      break;
    }
    dolu += *okunan;
  }
  // With a cap of 100, 100 bytes pass, while 101 fill the buffer and are refused.
  if (dolu == 0 || dolu > kAzamiKayitBoyutu) {
    return std::nullopt;
  }
  metin.resize(dolu);
  return kayit_ayristir(metin);
}

std::expected<void, CekirdekHatasi> turev_json_yaz(const fs::path& kok, const Kayit& kayit) {
  const auto metin = TRY(kayit_metni(kayit));
  return atomik::atomik_yaz(kok, kayit_yolu(kok), metin);
}

// An unreadable or missing record gives an empty optional; an error comes from the path check
// alone.
std::expected<std::optional<std::string>, CekirdekHatasi> kayitli_manifest_ozeti(
    const fs::path& kok) {
  const auto yol = kayit_yolu(kok);
  TRY(atomik::yol_dogrula(kok, yol));
  auto kayit = turev_json_oku(yol);
  if (!kayit) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(kayit->manifestSha256));
}

std::expected<TurevSonucu, CekirdekHatasi> sifirla(const fs::path& kok,
                                                   std::string_view manifest_ozeti) {
  // Deleted before the new record is written. If the deletion fails, the old record stays and a
  // changed manifest leads to another reset; with the order swapped, leftovers could be taken in
  // as added files under the new digest.
  TRY(agac::agac_sil(kok, klasorler::fabric_klasoru(kok), kSilmeSiniri));
  TRY(turev_json_yaz(kok, Kayit{std::string(manifest_ozeti), {}}));
  TurevSonucu sonuc;
  sonuc.sifirlandi = true;
  return sonuc;
}

std::expected<TurevSonucu, CekirdekHatasi> turev_denetle(const fs::path& kok,
                                                         std::string_view manifest_ozeti) {
  // Comes before anything is touched: a malformed digest would match no record, wipe the folder
  // and store a record that kayit_ayristir refuses.
  if (!dogrula::ozet_metni_dogrula(manifest_ozeti, kOzetUzunlugu)) {
    return std::unexpected(CekirdekHatasi::Manifest{"manifest özeti 64 onaltılık karakter olmalı"});
  }
  const auto fabric = klasorler::fabric_klasoru(kok);
  const auto yol = kayit_yolu(kok);
  TRY(atomik::yol_dogrula(kok, fabric));
  TRY(atomik::yol_dogrula(kok, yol));

  const auto eski = turev_json_oku(yol);
  if (!eski || eski->manifestSha256 != manifest_ozeti) {
    return sifirla(kok, manifest_ozeti);
  }
  auto tarama = agac::agac_tara(kok, fabric, kTaramaSiniri);
  if (!tarama) {
    // These two scan errors count as a folder state to start over from. Other errors go to the
    // caller with the folder left as it is.
    if (tarama.error().tur_mu<CekirdekHatasi::GecersizYol>() ||
        tarama.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return sifirla(kok, manifest_ozeti);
    }
    return std::unexpected(std::move(tarama).error());
  }
  std::uint64_t toplam = 0;
  for (const auto& girdi : *tarama) {
    if (!girdi.klasor) {
      // Compared before adding, so no sum of sparse giants can wrap around.
      if (girdi.boyut > kAzamiToplamBoyut - toplam) {
        return sifirla(kok, manifest_ozeti);
      }
      toplam += girdi.boyut;
    }
  }

  TurevSonucu sonuc;
  Kayit yeni{eski->manifestSha256, {}};
  for (const auto& girdi : *tarama) {
    if (girdi.klasor) {
      continue;
    }
    // Names the record cannot hold go first: one over the length limit would make the whole record
    // unreadable next time. Leftover temporary files go too, without being hashed.
    if (!girdi.goreli_ad || girdi.goreli_ad->size() > kAzamiAdBoyutu ||
        ek_mi(*girdi.goreli_ad, kGeciciEki)) {
      TRY(sil(kok, girdi, sonuc));
      continue;
    }
    auto ozet = saglam_ozet(girdi.yol);
    if (!ozet) {
      TRY(sil(kok, girdi, sonuc));
      continue;
    }
    Girdi taze{std::move(ozet->sha256), ozet->boyut};
    const auto kayitli = eski->dosyalar.find(*girdi.goreli_ad);
    if (kayitli != eski->dosyalar.end()) {
      // A recorded file must equal its entry. A changed one is deleted and not recorded anew.
      if (kayitli->second != taze) {
        TRY(sil(kok, girdi, sonuc));
        continue;
      }
      ++sonuc.tutan;
    } else {
      // A jar without an entry has no digest to be compared with, so its archive structure is
      // tested instead. Other unrecorded files are accepted once they could be hashed.
      if (ek_mi(*girdi.goreli_ad, kJarEki) && !jar_gecerli_mi(girdi.yol)) {
        TRY(sil(kok, girdi, sonuc));
        continue;
      }
      ++sonuc.eklenen;
    }
    yeni.dosyalar.emplace(*girdi.goreli_ad, std::move(taze));
  }
  // Counts recorded names that did not survive, whether absent from the folder or deleted above; a
  // changed file therefore counts in both `silinen` and `kayip`.
  for (const auto& [ad, _] : eski->dosyalar) {
    if (!yeni.dosyalar.contains(ad)) {
      ++sonuc.kayip;
    }
  }
  // Written after the deletions. If one of them fails, the old record stays and the next check
  // judges the folder again.
  if (yeni.dosyalar != eski->dosyalar) {
    TRY(turev_json_yaz(kok, yeni));
  }
  return sonuc;
}

}  // namespace turev
