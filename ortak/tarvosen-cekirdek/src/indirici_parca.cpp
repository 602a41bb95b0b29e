/*
 * Cuts a file size into byte ranges, names the files that hold them, and joins those files into
 * one checked output. `parca_sayisi` settles the count and `parca_araligi` the range behind each
 * length; `disk_gorevi` then runs the merge with retries, checks the digest and removes the parts.
 * The merge takes paths and lengths as parallel lists in part order. Separately, `HizOlcer`
 * measures speed over a sliding window and `yavas_mi` judges a speed against the highest one.
 */
#include "indirici_parca.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace {

constexpr std::size_t kKopyaTamponu = 262'144;  // bytes per read while merging parts

// a * b, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> carp(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum tests for overflow without causing it; the check for zero keeps the
  // division valid.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::nullopt;
  }
  return a * b;
}

// Opens a file to be written from its start. A name that is one of several of one file
// is unlinked first: cutting it would cut the other names' content as well. So is an
// entry that is neither a plain file, a folder nor a link (a FIFO, a socket, a device):
// writing into it would block or go elsewhere instead of making the file.
[[nodiscard]] platform::Sonuc<platform::Dosya> bastan_yazmaya_ac(const std::filesystem::path& yol) {
  // A failed lookup, as for a missing file, falls through to the open, and so do folders and
  // links.
  if (const auto oz = platform::ozellik_oku(yol);
      oz && !oz->klasor && !oz->baglanti && (!oz->duzenli || oz->bag_sayisi > 1)) {
    if (auto s = platform::sil(yol); !s) {
      return std::unexpected(s.error());
    }
  }
  return platform::ac(yol, platform::AcmaKipi::KesYazma);
}

}  // namespace

namespace indirici {

void sessiz_sil(const std::filesystem::path& yol) { (void)platform::sil(yol); }

// A path that fails the check against `kok` is left alone, and no failure is reported either way.
void guvenli_sil(const std::filesystem::path& kok, const std::filesystem::path& yol) {
  if (atomik::yol_dogrula(kok, yol)) {
    sessiz_sil(yol);
  }
}

std::uint64_t doygun_carp(std::uint64_t a, std::uint64_t b) {
  return carp(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}

// Bytes per second, held at the 64-bit maximum on overflow; 0 ms counts as 1. For 2500 bytes in
// 2000 ms, the whole part gives 1 * 1000 and the rest 500 * 1000 / 2000 = 250, so 1250.
std::uint64_t saniyede_bayt(std::uint64_t bayt, std::uint64_t ms) {
  ms = std::max<std::uint64_t>(ms, 1);
  // bayt * 1000 / ms without overflow: whole milliseconds' worth first, then the rest
  // (below ms * 1000, which fits: ms comes from a nanosecond count).
  const std::uint64_t butun = doygun_carp(bayt / ms, 1000);
  const std::uint64_t kalan = (bayt % ms) * 1000 / ms;
  return butun > std::numeric_limits<std::uint64_t>::max() - kalan
             ? std::numeric_limits<std::uint64_t>::max()
             : butun + kalan;
}

// The part count is in the name because it decides the byte ranges: part 1 of 4 and part 1 of 8
// hold different bytes and must not share a file.
std::filesystem::path parca_yolu(const std::filesystem::path& kok, const PlanDosyasi& plan,
                                 std::uint32_t n, std::uint32_t i) {
  return klasorler::indirme_klasoru(kok) /
         fmt::format("{}-{}-{}{}", plan.ozet, n, i, kParcaUzantisi);
}

// Inclusive first and last byte of part `i`, with the part size rounded up so that the last part
// is the short one. 10 bytes in 4 parts give 0-2, 3-5, 6-8 and 9-9. Rounding up can leave nothing
// for the tail: 5 bytes in 4 parts give 0-1, 2-3, 4-4 and none for the fourth.
std::optional<ParcaAraligi> parca_araligi(std::uint64_t boyut, std::uint32_t n, std::uint32_t i) {
  if (n == 0 || i >= n) {
    return std::nullopt;
  }
  const std::uint64_t c = boyut / n + (boyut % n != 0 ? 1 : 0);
  const auto ilk = carp(i, c);
  const auto sonraki = carp(std::uint64_t{i} + 1, c);
  if (!ilk || !sonraki) {
    return std::nullopt;
  }
  const std::uint64_t bitis = std::min(*sonraki, boyut);
  if (*ilk >= bitis) {
    return std::nullopt;
  }
  return ParcaAraligi{*ilk, bitis - 1};
}

std::uint32_t parca_sayisi(std::uint64_t boyut, const IndiriciAyarlari& ayarlar) {
  if (boyut < ayarlar.bolme_esigi || ayarlar.parca_birimi == 0) {
    return 1;
  }
  const auto n = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(boyut / ayarlar.parca_birimi, kEnAzParca, kEnCokParca));
  // The lower clamp can ask for more parts than a small size fills, so one empty range drops the
  // split altogether.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!parca_araligi(boyut, n, i)) {
      return 1;
    }
  }
  return n;
}

// Empty ranges are skipped, so the list can be shorter than `n`: 5 bytes in 4 parts give 2, 2, 1.
std::vector<std::uint64_t> parca_uzunluklari(std::uint64_t boyut, std::uint32_t n) {
  std::vector<std::uint64_t> uzunluklar;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (const auto a = parca_araligi(boyut, n, i)) {
      uzunluklar.push_back(a->uzunluk());
    }
  }
  return uzunluklar;
}

// Bytes of a part already on disk; 0 means nothing usable, which covers a missing file, a link, a
// file with several names and one longer than expected.
std::uint64_t parca_boyutu(const std::filesystem::path& yol, std::uint64_t beklenen) {
  const auto oz = platform::ozellik_oku(yol);
  if (!oz || !oz->duzenli || oz->klasor || oz->baglanti || oz->bag_sayisi > 1 ||
      oz->boyut > beklenen) {
    return 0;
  }
  return oz->boyut;
}

// Opens the file for writing from `ofset`. An empty optional means the file on disk cannot be
// continued from there (gone, not plain, several names or another length), while an error means
// the file system failed.
std::expected<std::optional<platform::Dosya>, hata::GcHatasi> tam_dosyayi_ac(
    const std::filesystem::path& yol, std::uint64_t ofset) {
  if (ofset == 0) {
    auto dosya = bastan_yazmaya_ac(yol);
    if (!dosya) {
      return std::unexpected(std::move(dosya).error());
    }
    return std::optional<platform::Dosya>{std::move(*dosya)};
  }
  auto dosya = platform::ac(yol, platform::AcmaKipi::EkleYazma);
  if (!dosya) {
    if (dosya.error().sinif == hata::GcSinifi::Bulunamadi) {
      return std::optional<platform::Dosya>{};
    }
    return std::unexpected(std::move(dosya).error());
  }
  // Asked of the open handle, not the path, so the answer is about the very file that will be
  // appended to.
  const auto oz = dosya->ozellik();
  if (!oz) {
    return std::unexpected(oz.error());
  }
  if (!oz->duzenli || oz->bag_sayisi > 1 || oz->boyut != ofset) {
    return std::optional<platform::Dosya>{};
  }
  return std::optional<platform::Dosya>{std::move(*dosya)};
}

// Returns false when the parts do not match their expected lengths, and an error when reading or
// writing fails. Every part is opened and checked before `cikti` is touched, so a mismatch found
// there leaves an existing output as it was.
std::expected<bool, hata::GcHatasi> parcalari_birlestir(
    const std::filesystem::path& cikti, std::span<const std::filesystem::path> parcalar,
    std::span<const std::uint64_t> uzunluklar) {
  if (parcalar.size() != uzunluklar.size()) {
    return false;
  }
  std::vector<platform::Dosya> acik;
  acik.reserve(parcalar.size());
  for (std::size_t i = 0; i < parcalar.size(); ++i) {
    const auto oz = platform::ozellik_oku(parcalar[i]);
    if (!oz || !oz->duzenli || oz->klasor || oz->baglanti || oz->boyut != uzunluklar[i]) {
      return false;
    }
    auto dosya = platform::ac(parcalar[i], platform::AcmaKipi::Okuma);
    if (!dosya) {
      return std::unexpected(std::move(dosya).error());
    }
    const auto acik_oz = dosya->ozellik();
    if (!acik_oz) {
      return std::unexpected(acik_oz.error());
    }
    // The path could have come to name another file between the lookup and the open.
    if (acik_oz->boyut != oz->boyut) {
      return false;
    }
    acik.push_back(std::move(*dosya));
  }
  auto hedef = bastan_yazmaya_ac(cikti);
  if (!hedef) {
    return std::unexpected(std::move(hedef).error());
  }
  std::vector<std::byte> tampon(kKopyaTamponu);
  for (std::size_t i = 0; i < acik.size(); ++i) {
    std::uint64_t kopyalanan = 0;
    for (;;) {
      const auto n = acik[i].oku(tampon);
      if (!n) {
        return std::unexpected(n.error());
      }
      if (*n == 0) {
        break;
      }
      if (auto s = hedef->yaz(std::span{tampon}.first(*n)); !s) {
        return std::unexpected(s.error());
      }
      kopyalanan += *n;
    }
    // Catches a part that grew or shrank after its size was checked.
    if (kopyalanan != uzunluklar[i]) {
      return false;
    }
  }
  if (auto s = hedef->diske_yaz(); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = hedef->kapat(); !s) {
    return std::unexpected(s.error());
  }
  return true;
}

std::expected<bool, CekirdekHatasi> disk_gorevi(const std::filesystem::path& kok,
                                                const std::filesystem::path& cikti,
                                                std::span<const std::filesystem::path> parcalar,
                                                std::span<const std::uint64_t> uzunluklar,
                                                OzetTuru tur, std::string_view ozet,
                                                std::uint64_t boyut, const atomik::Uyku& uyku) {
  // All paths are checked before the first one is opened or deleted.
  TRY(atomik::yol_dogrula(kok, cikti));
  for (const auto& p : parcalar) {
    TRY(atomik::yol_dogrula(kok, p));
  }
  // A retry repeats the whole merge, which is sound because the output is reopened from its start
  // each time. Only errors that `gecici_kilit_mi` accepts are retried.
  const auto birlesti = atomik::tekrar_dene(
      [&] { return parcalari_birlestir(cikti, parcalar, uzunluklar); },
      [](const hata::GcHatasi& h) { return atomik::gecici_kilit_mi(h); },
      [&](std::uint64_t saniye, std::uint32_t nanosaniye) { uyku(saniye, nanosaniye); });
  if (!birlesti) {
    return std::unexpected(hata::dosya_hatasi(cikti, birlesti.error()));
  }
  // A merge that returned false skips the digest. Either way the parts go, since parts that gave a
  // wrong result would give it again; only the error return above keeps them.
  const bool dogru =
      *birlesti && ozet::dosya_dogrula(cikti, tur, ozet, boyut) == DenetimSonucu::Tutuyor;
  for (const auto& p : parcalar) {
    guvenli_sil(kok, p);
  }
  if (!dogru) {
    guvenli_sil(kok, cikti);
  }
  return dogru;
}

CekirdekHatasi gorev_cokusu(std::string_view neden) {
  return CekirdekHatasi::Ag{fmt::format("disk görevi çöktü: {}", neden)};
}

// Slow means below the highest speed divided by `yavaslik_kati`, with enough bytes left and a high
// enough top speed to compare with. With a factor of 4 and a top speed of 500, 100 is slow (400 <
// 500) and 125 is not. A saturated product never counts as slow.
bool yavas_mi(std::uint64_t kendi_hizi, std::uint64_t en_yuksek_hiz, std::uint64_t kalan,
              const IndiriciAyarlari& ayarlar) {
  const std::uint64_t kat = std::max<std::uint64_t>(ayarlar.yavaslik_kati, 1);
  return kalan >= ayarlar.en_az_kalan && en_yuksek_hiz >= ayarlar.en_az_hiz &&
         doygun_carp(kendi_hizi, kat) < en_yuksek_hiz;
}

}  // namespace indirici

HizOlcer HizOlcer::olustur(An an) { return HizOlcer{an}; }

void HizOlcer::ekle(An an, std::uint64_t bayt, std::chrono::nanoseconds pencere) {
  toplam_ = (bayt > std::numeric_limits<std::uint64_t>::max() - toplam_)
                ? std::numeric_limits<std::uint64_t>::max()
                : toplam_ + bayt;
  // Bytes arriving between samples still enter `toplam_`; only the list is thinned, which bounds
  // its length.
  if (ornekler_.empty() || an - ornekler_.back().an >= kOrnekAraligi) {
    ornekler_.push_back({an, toplam_});
  }
  // Drops the front only when the next sample is itself a full window old, so the front stays just
  // outside the window. With a 5 s window, samples at 0, 2 and 6 s and the time at 7 s, the one at
  // 0 goes and 2 becomes the front.
  while (ornekler_.size() >= 2 && an - ornekler_[1].an >= pencere) {
    ornekler_.pop_front();
  }
}

std::optional<std::uint64_t> HizOlcer::hiz_hesapla(An an, std::chrono::nanoseconds pencere) const {
  if (ornekler_.empty()) {
    return std::nullopt;
  }
  const auto& en_eski = ornekler_.front();
  const auto gecen = an - en_eski.an;
  // No speed until a full window has passed; the second test also covers a window of zero.
  if (gecen < pencere || gecen <= An::duration::zero()) {
    return std::nullopt;
  }
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(gecen).count());
  // The total never falls, so the difference cannot wrap, and it includes bytes added since the
  // last sample.
  return indirici::saniyede_bayt(toplam_ - en_eski.toplam, ms);
}
