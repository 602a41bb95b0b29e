/*
 * Carries out one installation or repair from start to end. It checks the planned files on disk
 * and cleans the folders, reinstalls Java if one of its files is wrong, downloads the other wrong
 * files and then prepares the assets. Checking and the Java install run as pool tasks that own
 * their data, because a stop request can end the wait for them early. Check results are matched to
 * the plan by position, so the plan's order must hold throughout. Any failure or noticed stop
 * leaves at once, and the counts gathered so far are not returned.
 */
#include "tarvosen/cekirdek/kurulum_calistir.hpp"

#include "indirici_parca.hpp"

#include <fmt/format.h>

#include <chrono>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/engelleyici_havuz.hpp"
#include "tarvosen/cekirdek/java.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/varlik.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace kurulum {
namespace {

namespace fs = std::filesystem;

// What a run that was asked to stop gives: the text of a pool step whose waiter
// stopped.
[[nodiscard]] CekirdekHatasi birakildi() { return gorev_cokusu(indirici::kBeklemeBirakildi); }

// Runs the body as one task of the process's blocking pool holding the root's entries,
// and waits for it or for a stop request; the body owns everything it reads.
template <typename T, typename Govde>
[[nodiscard]] std::expected<T, CekirdekHatasi> havuzda_calistir(const fs::path& kok,
                                                                const std::stop_token& durdur,
                                                                Govde govde) {
  return indirici::havuz_adimi<T>(kok, std::move(govde), &kurulum::gorev_cokusu, durdur);
}

// What the check-and-clean task gives back.
struct Denetim {
  // Read by position, as results for plan.denetlenecekler.
  std::vector<DenetimSonucu> sonuclar;
  TemizlikSonucu temizlik;
  turev::TurevSonucu turev;
};

// Every result other than Tutuyor counts as a wrong file.
[[nodiscard]] bool tutuyor(DenetimSonucu s) { return s == DenetimSonucu::Tutuyor; }

}  // namespace

std::expected<KurulumSonucu, CekirdekHatasi> kurulum_calistir(
    const akis::KokBaglami& baglam, const std::shared_ptr<Indirici>& indirici,
    const dogrula::Manifest& manifest, const KurulumSecenekleri& secenekler,
    std::string_view manifest_sha256, std::stop_token durdur) {
  const fs::path& kok = baglam.kok;
  // Kept as a local until the function returns, so the registration spans every step below.
  const auto kayit = kilit::islem_kaydet(kilit::IslemTuru::Kurulum, kok);
  if (!kayit) return std::unexpected(CekirdekHatasi::ZatenSuruyor{kKurulumEtiketi});
  // The counter may already hold bytes from earlier use of this indirici, so the run's share is a
  // difference: 500 here and 800 at the end give 300.
  const std::uint64_t taban = indirici::indirilen_bayt(*indirici);

  auto beklenen = TRY(java::java_tanimi_bul(manifest, secenekler.platform));
  // A copy, so that the Java task can own its definition instead of pointing into the caller's
  // manifest.
  const dogrula::Java tanim = *TRY(java::java_tanimi(manifest, secenekler.platform));
  auto plan = TRY(kurulum_plani_kur(kok, manifest, secenekler.platform));

  KurulumSonucu sonuc;
  sonuc.dosya_sayisi = plan.denetlenecekler.size();
  if (durdur.stop_requested()) return std::unexpected(birakildi());

  // Check and clean.
  auto denetim = TRY(havuzda_calistir<Denetim>(
      kok, durdur,
      [kok, liste = plan.denetlenecekler, beklenen = std::move(beklenen),
       sha = std::string(manifest_sha256),
       onarim = secenekler.onarim]() -> std::expected<Denetim, CekirdekHatasi> {
        Denetim d;
        // Checked before the cleaning, so the results describe the disk as the task found it.
        d.sonuclar = ozet::dosyalari_dogrula(liste);
        d.temizlik =
            TRY(yonetilen_klasorleri_temizle(kok, beklenen, std::chrono::system_clock::now()));
        // Must come before turev_denetle, which then looks at the folder after the deletion. Only
        // the returned value is ignored; a failed deletion still ends the task with its error.
        if (onarim) {
          (void)TRY(agac::agac_sil(kok, klasorler::fabric_klasoru(kok), turev::kSilmeSiniri));
        }
        d.turev = TRY(turev::turev_denetle(kok, sha));
        return d;
      }));
  sonuc.temizlik_sonucu = std::move(denetim.temizlik);
  sonuc.turev_sonucu = std::move(denetim.turev);
  for (const auto s : denetim.sonuclar) sonuc.bozuk_sayisi += tutuyor(s) ? 0 : 1;

  // The Java runtime: any wrong file means one archive download and a full reinstall.
  const std::size_t n = std::min(tanim.dosyalar.size(), denetim.sonuclar.size());
  bool runtime_bozuk = false;
  for (std::size_t i = 0; i < n; ++i)
    runtime_bozuk = runtime_bozuk || !tutuyor(denetim.sonuclar[i]);
  if (runtime_bozuk) {
    const auto arsiv =
        klasorler::indirme_klasoru(kok) / fmt::format("java-{}.arsiv", tanim.arsiv.sha256);
    const PlanDosyasi arsiv_plani{.tur = OzetTuru::Sha256,
                                  .ozet = tanim.arsiv.sha256,
                                  .adresler = tanim.arsiv.urls,
                                  .hedef = arsiv,
                                  .boyut = tanim.arsiv.boyut};
    {
      // The archive's transfer ends when the run is asked to stop.
      auto [kaynak, isaret] = IptalIsareti::olustur();
      std::stop_callback durunca(durdur, [&kaynak] { kaynak.iptal_et(); });
      TRY(indirici::dosya_indir(indirici, kok, arsiv_plani, isaret));
    }
    // The stop may come just as the transfer succeeds; without this check the install would still
    // be started.
    if (durdur.stop_requested()) return std::unexpected(birakildi());
    // The task gets its own copy of the runtime's entries, since it can outlast this call.
    std::vector<DenetimDosyasi> runtime_dosyalari(
        plan.denetlenecekler.begin(),
        plan.denetlenecekler.begin() + static_cast<std::ptrdiff_t>(n));
    TRY(havuzda_calistir<void>(
        kok, durdur,
        [kok, tanim, arsiv,
         liste = std::move(runtime_dosyalari)]() -> std::expected<void, CekirdekHatasi> {
          // The archive is deleted before the outcome is looked at, so it goes after a failed
          // install too. A deletion that fails does not fail the run.
          auto kuruldu = java::java_kur(kok, tanim, arsiv);
          (void)agac::dosya_sil(kok, arsiv);
          if (!kuruldu) return std::unexpected(std::move(kuruldu.error()));
          // The new files are checked against the plan's digests; a single mismatch fails the run.
          for (const auto s : ozet::dosyalari_dogrula(liste)) {
            if (!tutuyor(s)) {
              return std::unexpected(
                  CekirdekHatasi::OzetTutmadi{"Java kurulumu sonrası doğrulama tutmadı"});
            }
          }
          return {};
        }));
    sonuc.java_kuruldu = true;
  }

  // Every other wrong file, in plan order; the runtime's entries have no download.
  std::vector<PlanDosyasi> indirilecek;
  // Takes the downloads out of the plan, which must not be used for them afterwards. A wrong
  // runtime file has an empty entry and is skipped.
  for (std::size_t i = 0; i < denetim.sonuclar.size() && i < plan.indirmeler.size(); ++i) {
    if (!tutuyor(denetim.sonuclar[i]) && plan.indirmeler[i]) {
      indirilecek.push_back(std::move(*plan.indirmeler[i]));
    }
  }
  // Counted before the list is moved away. The Java archive is not included.
  sonuc.indirilen_sayisi = indirilecek.size();
  if (durdur.stop_requested()) return std::unexpected(birakildi());
  TRY(dosyalari_indir(kok, indirici, std::move(indirilecek), durdur));
  // Needed because dosyalari_indir succeeds on an empty list whatever the token says. The asset
  // step is not given the token, so this is the last point where the function looks at it.
  if (durdur.stop_requested()) return std::unexpected(birakildi());

  sonuc.varlik_sonucu =
      TRY(varlik::varliklari_hazirla(baglam, manifest.varlikDizini, secenekler.varlik_adresi,
                                     secenekler.onarim, std::chrono::system_clock::now()));

  sonuc.alinan_bayt = indirici::indirilen_bayt(*indirici) - taban;
  return sonuc;
}

}  // namespace kurulum
