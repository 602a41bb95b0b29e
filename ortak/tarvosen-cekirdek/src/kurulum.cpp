/*
 * Turns a manifest into the list of files an installation must hold, and downloads lists of such
 * files in parallel passes. The plan pairs each file to check with its download, if it has one, by
 * position. A download call splits its list into passes; within a pass worker threads prepare
 * every file before one is transferred. The threads share one error holder, whose first error
 * stops the rest and becomes the call's result. The Java lookups at the end select files with the
 * same filters as the plan, so both describe the same installation.
 */
#include "tarvosen/cekirdek/kurulum.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "indirici_is.hpp"
#include "indirici_parca.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace {

// The first error of a bulk download, and its cancellation signal: the first error
// recorded fires the signal; later ones are dropped.
class IlkHata {
 public:
  // Keeps only a reference, so the source must outlive this object.
  explicit IlkHata(IptalKaynagi& kaynak) : kaynak_(kaynak) {}

  void kaydet(CekirdekHatasi hata) {
    {
      std::lock_guard k{m_};
      if (!hata_) {
        hata_.emplace(std::move(hata));
      }
    }
    // Fired after the lock is released: code run by the signal may call back into this object, and
    // m_ is not recursive.
    kaynak_.iptal_et();
  }
  [[nodiscard]] bool var_mi() {
    std::lock_guard k{m_};
    return hata_.has_value();
  }
  // Hands out a copy; the error stays stored and var_mi() stays true.
  [[nodiscard]] std::optional<CekirdekHatasi> al() {
    std::lock_guard k{m_};
    return hata_;
  }

 private:
  IptalKaynagi& kaynak_;
  std::mutex m_;
  std::optional<CekirdekHatasi> hata_;
};

// Runs `govde(i)` for every i below `adet` on up to kUcustakiDosya threads of its own,
// each taking the next index as it is free, and returns once all have ended. A body that
// throws is recorded as a crashed task. When no thread can be started the calling
// thread does the work.
template <typename Govde>
void iscilerle_calistir(std::size_t adet, IlkHata& ilk, Govde govde) {
  // The shared counter gives each index to one thread. With adet 3 and two threads, 0, 1 and 2 are
  // worked on, then each thread draws one index too many (3 and 4) and ends.
  std::atomic<std::size_t> sonraki{0};
  const auto dongu = [&] {
    for (std::size_t i = sonraki.fetch_add(1); i < adet; i = sonraki.fetch_add(1)) {
      try {
        // An exception leaving a thread's function would end the process, hence the catches. The
        // loop goes on to the next index after an error, so a body that should stop early must
        // look at the signal itself.
        govde(i);
      } catch (const std::exception& e) {
        ilk.kaydet(kurulum::gorev_cokusu(e.what()));
      } catch (...) {
        ilk.kaydet(kurulum::gorev_cokusu("bilinmeyen bir hata"));
      }
    }
  };
  const std::size_t sayi = std::min<std::size_t>(adet, kurulum::kUcustakiDosya);
  // Declared after the counter and the loop they refer to, so the threads are joined before either
  // is destroyed.
  std::vector<std::jthread> isciler;
  isciler.reserve(sayi);
  for (std::size_t i = 0; i < sayi; ++i) {
    try {
      isciler.emplace_back(dongu);
    } catch (const std::system_error&) {
      break;  // fewer threads still finish the list
    }
  }
  // Also reached when adet is 0; the loop then ends at its first index.
  if (isciler.empty()) {
    dongu();
  }
}

// Runs one pass: every file prepared, then, when nothing failed meanwhile, every
// prepared file transferred.
// What the passes of one call share besides the signal: the folders already walked and
// the flush stage.
struct CagriOrtaklari {
  indirici::KlasorOnbellegi klasorler;
  indirici::KalicilikAsamasi kalici;
};

void gecis_indir(const std::filesystem::path& kok, const std::shared_ptr<Indirici>& indirici,
                 std::vector<PlanDosyasi> dosyalar, const IptalIsareti& isaret, IlkHata& ilk,
                 CagriOrtaklari& ortak) {
  // One slot per file, sized up front. Each worker touches only its own index here and in
  // dosyalar, so neither needs a lock.
  std::vector<std::optional<indirici::HazirIndirme>> hazir(dosyalar.size());
  iscilerle_calistir(dosyalar.size(), ilk, [&](std::size_t i) {
    if (isaret.iptal_edildi_mi()) {
      // Recorded as an error so that a stop by the caller, with no failed file, still makes the
      // call fail. After a real failure this one is dropped.
      ilk.kaydet(indirici::durdurma_hatasi(indirici::gorunen_ad(dosyalar[i].hedef)));
      return;
    }
    auto h =
        indirici::indirme_hazirla(indirici, kok, std::move(dosyalar[i]), isaret, &ortak.klasorler);
    if (!h) {
      ilk.kaydet(std::move(h).error());
      return;
    }
    hazir[i].emplace(*std::move(h));
  });
  // All workers have ended here. Each index either filled its slot or recorded an error, so past
  // this check every slot may be dereferenced.
  if (ilk.var_mi()) {
    return;  // the prepared jobs let their guards go unrun
  }
  iscilerle_calistir(hazir.size(), ilk, [&](std::size_t i) {
    auto is = std::move(*hazir[i]);
    // Emptied at once, so no moved-from job stays in the vector until the pass ends.
    hazir[i].reset();
    if (auto s = indirici::indirme_aktar(std::move(is), &ortak.kalici); !s) {
      ilk.kaydet(std::move(s).error());
    }
  });
}

}  // namespace

namespace kurulum {

// A file without a platform belongs to every platform; otherwise the names must match exactly.
bool platformda_mi(const dogrula::Dosya& dosya, std::string_view platform) {
  return !dosya.platform || *dosya.platform == platform;
}

bool kurulacak_mi(const dogrula::Mod& mod, const dogrula::Politika& politika) {
  return mod.kategori != dogrula::ModKategorisi::Ses || politika.sesliSohbet;
}

// Both vectors get one entry per file, in the order runtime, game, mods; kurulum_calistir relies
// on the runtime coming first. With 3 runtime files, 2 game files and 1 mod, each vector has 6
// entries and downloads 0 to 2 are empty. One path that cannot be joined fails the whole plan.
std::expected<KurulumPlani, CekirdekHatasi> kurulum_plani_kur(const std::filesystem::path& kok,
                                                              const dogrula::Manifest& manifest,
                                                              std::string_view platform) {
  const auto* java = TRY(java::java_tanimi(manifest, platform));
  const auto runtime =
      TRY(klasorler::manifest_yolu_birlestir(kok, klasorler::runtime_klasoru(kok), java->kok));
  const auto oyun = klasorler::oyun_klasoru(kok);
  const auto modlar = oyun / std::string{kYonetilenModlar};

  KurulumPlani plan;
  const auto ekle = [&](std::filesystem::path hedef, const std::string& sha256, std::uint64_t boyut,
                        const std::vector<std::string>* adresler) {
    // hedef is copied here because the download entry below moves it away.
    plan.denetlenecekler.push_back(
        DenetimDosyasi{.tur = OzetTuru::Sha256, .ozet = sha256, .yol = hedef, .boyut = boyut});
    if (adresler == nullptr) {
      // An empty entry keeps the two vectors aligned.
      plan.indirmeler.emplace_back();
    } else {
      plan.indirmeler.emplace_back(PlanDosyasi{.tur = OzetTuru::Sha256,
                                               .ozet = sha256,
                                               .adresler = *adresler,
                                               .hedef = std::move(hedef),
                                               .boyut = boyut});
    }
  };
  for (const auto& d : java->dosyalar) {
    ekle(TRY(klasorler::manifest_yolu_birlestir(kok, runtime, d.yol)), d.sha256, d.boyut, nullptr);
  }
  for (const auto& d : manifest.dosyalar) {
    if (platformda_mi(d, platform)) {
      ekle(TRY(klasorler::manifest_yolu_birlestir(kok, oyun, d.yol)), d.sha256, d.boyut, &d.urls);
    }
  }
  for (const auto& m : manifest.mods) {
    if (kurulacak_mi(m, manifest.politika)) {
      ekle(TRY(klasorler::manifest_yolu_birlestir(kok, modlar, m.dosya)), m.sha256, m.boyut,
           &m.urls);
    }
  }
  return plan;
}

// Small files always go now and are not entered in gorulen. A large one goes now only if its
// content is new there: large files with digests A, A, B give A and B now, and the second A later.
Ayrim buyuk_dosyalari_ayir(std::vector<PlanDosyasi> dosyalar, std::set<IcerikAnahtari>& gorulen) {
  Ayrim ayrim;
  for (auto& d : dosyalar) {
    const bool simdi = d.boyut <= kBuyukDosyaSiniri || gorulen.emplace(d.tur, d.ozet).second;
    (simdi ? ayrim.simdi : ayrim.sonra).push_back(std::move(d));
  }
  return ayrim;
}

std::expected<void, CekirdekHatasi> dosyalari_indir(const std::filesystem::path& kok,
                                                    const std::shared_ptr<Indirici>& indirici,
                                                    std::vector<PlanDosyasi> dosyalar,
                                                    std::stop_token durdur) {
  // Declared before ilk and the stop callback, which both refer to kaynak, so it is destroyed
  // after them.
  auto [kaynak, isaret] = IptalIsareti::olustur();
  IlkHata ilk{kaynak};
  // The caller giving up is the same as a failed file: everything in flight stops.
  const std::stop_callback vazgecildi{durdur, [&kaynak] { kaynak.iptal_et(); }};
  CagriOrtaklari ortak;
  auto kalan = std::move(dosyalar);
  while (!kalan.empty() && !ilk.var_mi()) {
    // A new set for each pass. If it were kept, a held-back file would count as seen forever and
    // the loop would not end. With an empty set the first file always goes now, so each pass
    // shortens the list; three copies of one large file take three passes.
    std::set<IcerikAnahtari> gorulen;
    auto ayrim = buyuk_dosyalari_ayir(std::move(kalan), gorulen);
    gecis_indir(kok, indirici, std::move(ayrim.simdi), isaret, ilk, ortak);
    kalan = std::move(ayrim.sonra);
  }
  // An empty list runs no pass and succeeds, even when a stop was already requested.
  if (auto hata = ilk.al()) {
    return std::unexpected(*std::move(hata));
  }
  return {};
}

CekirdekHatasi gorev_cokusu(std::string_view neden) {
  // The cause ends the text: "bilinmeyen bir hata" gives "arka plan görevi çöktü: bilinmeyen bir
  // hata".
  return CekirdekHatasi::Ag{fmt::format("arka plan görevi çöktü: {}", neden)};
}

std::expected<void, CekirdekHatasi> gorev_hatasi(
    const std::filesystem::path& kok,
    std::move_only_function<std::expected<void, CekirdekHatasi>()> govde) {
  return indirici::havuz_adimi<void>(kok, std::move(govde), &gorev_cokusu);
}

}  // namespace kurulum

namespace java {

std::expected<const dogrula::Java*, CekirdekHatasi> java_tanimi(const dogrula::Manifest& manifest,
                                                                std::string_view platform) {
  const auto it = manifest.java.find(std::string{platform});
  if (it == manifest.java.end()) {
    return std::unexpected(
        CekirdekHatasi::Manifest{fmt::format("`{}` için Java tanımı yok", platform)});
  }
  // Points into the manifest, which must outlive the result. On success it is not null.
  return &it->second;
}

std::expected<kurulum::BeklenenDosyalar, CekirdekHatasi> java_tanimi_bul(
    const dogrula::Manifest& manifest, std::string_view platform) {
  const auto* java = TRY(java::java_tanimi(manifest, platform));
  kurulum::BeklenenDosyalar beklenen;
  beklenen.kok_adi = java->kok;
  for (const auto& d : java->dosyalar) {
    // Runtime names include the runtime's folder, game names do not: kok "jre" with yol "bin/java"
    // is keyed as "jre/bin/java". All three sets use the same kural, so their keys can be compared
    // alike.
    beklenen.runtime_adlari.insert(
        kurulum::ad_anahtari(fmt::format("{}/{}", java->kok, d.yol), beklenen.kural));
  }
  for (const auto& d : manifest.dosyalar) {
    if (kurulum::platformda_mi(d, platform)) {
      beklenen.oyun_adlari.insert(kurulum::ad_anahtari(d.yol, beklenen.kural));
    }
  }
  for (const auto& m : manifest.mods) {
    if (kurulum::kurulacak_mi(m, manifest.politika)) {
      beklenen.mod_adlari.insert(kurulum::ad_anahtari(m.dosya, beklenen.kural));
    }
  }
  return beklenen;
}

}  // namespace java
