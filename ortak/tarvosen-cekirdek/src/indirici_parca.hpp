#pragma once

// Part files, resume and the blocking disk steps of a download, and the throughput watch
// of its transfers.
//
// A large file is written into a part file named by its digest in launcher/indirme (one
// for a single stream, or 2 to 4 for a split download), so that a later run resumes it.
// Merging, verifying and the final move run on a small pool of threads of their own,
// holding the game root's running-operation entries and the job's guard until they end.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "indirici_istemci.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/engelleyici_havuz.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace indirici {

// Ending of every part file name.
inline constexpr std::string_view kParcaUzantisi = ".parca";
// Part counts of a split download.
inline constexpr std::uint32_t kEnAzParca = 2;
inline constexpr std::uint32_t kEnCokParca = 4;

// Deletes a file the download no longer wants, ignoring a failure: the next attempt
// meets whatever is left and treats it as a changed file.
void sessiz_sil(const std::filesystem::path& yol);

// Deletes the file after the safe-path rule passes for it; failures are ignored.
void guvenli_sil(const std::filesystem::path& kok, const std::filesystem::path& yol);

// a * b, or the largest value when it does not fit in 64 bits.
[[nodiscard]] std::uint64_t doygun_carp(std::uint64_t a, std::uint64_t b);

// Bytes per second of `bayt` bytes in `ms` milliseconds (at least 1), saturating.
[[nodiscard]] std::uint64_t saniyede_bayt(std::uint64_t bayt, std::uint64_t ms);

// The inclusive first and last byte of a part within its file.
struct ParcaAraligi {
  std::uint64_t ilk = 0;
  std::uint64_t son = 0;
  [[nodiscard]] std::uint64_t uzunluk() const { return son - ilk + 1; }
  bool operator==(const ParcaAraligi&) const = default;
};

// root/launcher/indirme/"<digest>-<n>-<i>.parca": part i of an n-way split of the file.
[[nodiscard]] std::filesystem::path parca_yolu(const std::filesystem::path& kok,
                                               const PlanDosyasi& plan, std::uint32_t n,
                                               std::uint32_t i);

// How many parts a file of this size is fetched in: 1 below `bolme_esigi` (or with a
// `parca_birimi` of 0), else size / `parca_birimi` kept within 2 to 4, and 1 again when
// such a split would leave a part empty. Defaults: 2 from 16 MiB, 3 from 24, 4 from 32.
[[nodiscard]] std::uint32_t parca_sayisi(std::uint64_t boyut, const IndiriciAyarlari& ayarlar);

// The bytes of part i of n (n >= 1, i < n): with c = ceil(size / n), from i*c to
// min((i+1)*c, size) - 1. None when that is empty or the products overflow.
[[nodiscard]] std::optional<ParcaAraligi> parca_araligi(std::uint64_t boyut, std::uint32_t n,
                                                        std::uint32_t i);

// The lengths of the non-empty parts of an n-way split, in index order.
[[nodiscard]] std::vector<std::uint64_t> parca_uzunluklari(std::uint64_t boyut, std::uint32_t n);

// How many bytes of an earlier download at the path can be kept: the length of a plain
// file with no other name (not a hard link) that is not longer than expected; 0 for
// anything else, a missing entry or a failed attribute read. Links are not followed.
[[nodiscard]] std::uint64_t parca_boyutu(const std::filesystem::path& yol, std::uint64_t beklenen);

// Opens a part or temporary file to write from `ofset` on. At 0 the file is made afresh
// (an entry that is a hard link is removed first, so another name's content is never
// cut); above 0 the existing file is opened for appending and given back only when it
// still is a single-named file of exactly `ofset` bytes. None when it is missing or has
// changed; an I/O error otherwise.
[[nodiscard]] std::expected<std::optional<platform::Dosya>, hata::GcHatasi> tam_dosyayi_ac(
    const std::filesystem::path& yol, std::uint64_t ofset);

// Joins the parts, in order, into the output and puts it on the disk. No (and nothing
// else done) when the counts of paths and lengths differ or a part is missing, a link,
// a folder or of another length, also when it changes while being read; an I/O error
// of an open, a copy or the flush is returned for the caller to retry or report.
[[nodiscard]] std::expected<bool, hata::GcHatasi> parcalari_birlestir(
    const std::filesystem::path& cikti, std::span<const std::filesystem::path> parcalar,
    std::span<const std::uint64_t> uzunluklar);

// The body of the merge-and-verify step: checks every path with the safe-path rule
// (a refusal is returned and nothing is deleted), merges the parts retrying transient
// locks up to 5 times with 50 to 500 ms sleeps through `uyku` (a last failure gives
// CekirdekHatasi::DosyaIslemi for the output, and the parts stay for a later resume),
// then verifies the output. The parts are deleted afterwards, and so is the output when
// it does not verify. True when the merged file verified.
[[nodiscard]] std::expected<bool, CekirdekHatasi> disk_gorevi(
    const std::filesystem::path& kok, const std::filesystem::path& cikti,
    std::span<const std::filesystem::path> parcalar, std::span<const std::uint64_t> uzunluklar,
    OzetTuru tur, std::string_view ozet, std::uint64_t boyut,
    const atomik::Uyku& uyku = atomik::sistem_uykusu);

// The error of a blocking step whose task failed: it threw, or it was dropped unrun.
[[nodiscard]] CekirdekHatasi gorev_cokusu(std::string_view neden);

// The error a caller gives a blocking task that threw or was dropped unrun, from the
// failure's text.
using CokusHatasi = CekirdekHatasi (*)(std::string_view neden);

// The guard of a step that carries none.
struct KoruyucuYok {};

// Why a step whose waiter was asked to stop gave up waiting.
inline constexpr std::string_view kBeklemeBirakildi = "bekleyen bırakıldı";

// Runs `govde` (returning std::expected<T, CekirdekHatasi>) as one task on `havuz` and
// waits for it. The task owns the job's guard (moved out of `koruyucu`; `KoruyucuYok`
// for a step without one) and the live running-operation entries of the game root for
// as long as it runs, and gives the guard back with its result; so a temporary file is
// not deleted nor a digest let go while the step works, and the entries stay registered
// until it has ended. A task that throws or is never run gives `cokus` of its failure
// ("disk görevi çöktü: {}" unless the caller names its own), and the guard ends with it.
// A stop request on `durdur` ends the wait early with `cokus` of kBeklemeBirakildi: the
// task then runs, or goes on running, by itself, and keeps the guard and the entries
// until it has ended.
template <typename T, typename Koruyucu, typename Govde>
[[nodiscard]] std::expected<T, CekirdekHatasi> engelleyici_adim(
    const std::filesystem::path& kok, Koruyucu& koruyucu, Govde govde,
    EngelleyiciHavuz& havuz = EngelleyiciHavuz::surec(), CokusHatasi cokus = gorev_cokusu,
    const std::stop_token& durdur = {}) {
  struct Ortak {
    std::mutex m;
    std::condition_variable_any cv;
    bool bitti = false;
    std::optional<std::expected<T, CekirdekHatasi>> sonuc;
    std::optional<Koruyucu> geri;
    std::string neden = "görev çalıştırılmadan bırakıldı";
  };
  auto ortak = std::make_shared<Ortak>();
  // Whatever happens to the task, the waiter hears of it once: when the task has run, or
  // when it is dropped unrun and this marker ends with it.
  struct Bildirici {
    std::shared_ptr<Ortak> ortak;
    Bildirici(std::shared_ptr<Ortak> o) : ortak(std::move(o)) {}
    Bildirici(Bildirici&&) noexcept = default;
    ~Bildirici() {
      if (ortak) {
        {
          std::lock_guard k{ortak->m};
          ortak->bitti = true;
        }
        ortak->cv.notify_all();
      }
    }
  };
  auto is = [bildirici = Bildirici{ortak}, kayitlar = kilit::islemleri_bul(kok),
             koruyucu = std::optional<Koruyucu>{std::move(koruyucu)},
             govde = std::move(govde)]() mutable {
    auto& o = *bildirici.ortak;
    try {
      auto sonuc = govde();
      std::lock_guard k{o.m};
      o.sonuc.emplace(std::move(sonuc));
      o.geri = std::move(koruyucu);
    } catch (const std::exception& e) {
      std::lock_guard k{o.m};
      o.neden = e.what();
    } catch (...) {
      std::lock_guard k{o.m};
      o.neden = "bilinmeyen bir hata";
    }
    // Ending here, before the waiter is told: a failed task's guard, and the entries.
    koruyucu.reset();
    kayitlar.clear();
  };
  (void)havuz.gonder(std::move(is));
  std::unique_lock k{ortak->m};
  if (!ortak->cv.wait(k, durdur, [&] { return ortak->bitti; })) {
    return std::unexpected(cokus(kBeklemeBirakildi));
  }
  if (!ortak->sonuc) {
    return std::unexpected(cokus(ortak->neden));
  }
  if (ortak->geri) {
    koruyucu = std::move(*ortak->geri);
  }
  return std::move(*ortak->sonuc);
}

// `engelleyici_adim` on the process's pool for a step that holds no job's guard.
template <typename T, typename Govde>
[[nodiscard]] std::expected<T, CekirdekHatasi> havuz_adimi(const std::filesystem::path& kok,
                                                           Govde govde, CokusHatasi cokus,
                                                           const std::stop_token& durdur = {}) {
  KoruyucuYok yok;
  return engelleyici_adim<T>(kok, yok, std::move(govde), EngelleyiciHavuz::surec(), cokus, durdur);
}

// The merge-and-verify step after a split download: `disk_gorevi` on the blocking pool.
[[nodiscard]] std::expected<bool, CekirdekHatasi> birlestir_ve_dogrula(
    const std::filesystem::path& kok, const std::filesystem::path& cikti,
    std::vector<std::filesystem::path> parcalar, std::vector<std::uint64_t> uzunluklar,
    OzetTuru tur, std::string ozet, std::uint64_t boyut, auto& koruyucu) {
  return engelleyici_adim<bool>(kok, koruyucu,
                                [=, parcalar = std::move(parcalar),
                                 uzunluklar = std::move(uzunluklar), ozet = std::move(ozet)] {
                                  return disk_gorevi(kok, cikti, parcalar, uzunluklar, tur, ozet,
                                                     boyut);
                                });
}

// The verify step after a large single-stream download: the file's check on the
// blocking pool, nothing else (the job deletes a file that does not verify).
[[nodiscard]] std::expected<DenetimSonucu, CekirdekHatasi> dogrulama_adimi(
    const std::filesystem::path& kok, const std::filesystem::path& cikti, OzetTuru tur,
    std::string ozet, std::uint64_t boyut, auto& koruyucu) {
  return engelleyici_adim<DenetimSonucu>(
      kok, koruyucu, [=, ozet = std::move(ozet)]() -> std::expected<DenetimSonucu, CekirdekHatasi> {
        return ozet::dosya_dogrula(cikti, tur, ozet, boyut);
      });
}

// The final move of a verified file onto its target, on the blocking pool: a rename
// that waits out transient locks. A failure gives CekirdekHatasi::DosyaIslemi for the
// target with the rename's last error; the verified file then stays where it was.
[[nodiscard]] std::expected<void, CekirdekHatasi> disk_adimi(const std::filesystem::path& kok,
                                                             const std::filesystem::path& cikti,
                                                             const std::filesystem::path& hedef,
                                                             auto& koruyucu) {
  return engelleyici_adim<void>(kok, koruyucu, [=]() -> std::expected<void, CekirdekHatasi> {
    if (auto s = atomik::yeniden_adlandir(cikti, hedef); !s) {
      return std::unexpected(hata::dosya_hatasi(hedef, s.error()));
    }
    return {};
  });
}

}  // namespace indirici

// The throughput meter of one transfer, on instants its caller gives: a queue of
// (instant, byte total) samples at least 100 ms apart, kept back to the newest one that
// is at least one window old, and the bytes counted since it was made.
class HizOlcer {
 public:
  using An = std::chrono::steady_clock::time_point;
  // Samples closer than this are not kept apart.
  static constexpr std::chrono::milliseconds kOrnekAraligi{100};

  // A meter started at `an` with nothing counted.
  static HizOlcer olustur(An an);

  // Counts `bayt` bytes at `an`.
  void ekle(An an, std::uint64_t bayt, std::chrono::nanoseconds pencere);
  // Bytes per second over the samples kept, once the meter has seen a whole window;
  // none before that.
  [[nodiscard]] std::optional<std::uint64_t> hiz_hesapla(An an,
                                                         std::chrono::nanoseconds pencere) const;
  // Bytes counted since the meter was made.
  [[nodiscard]] std::uint64_t toplam() const { return toplam_; }
  [[nodiscard]] std::size_t ornek_sayisi() const { return ornekler_.size(); }

 private:
  struct Ornek {
    An an;
    std::uint64_t toplam;
  };
  explicit HizOlcer(An an) : ornekler_{Ornek{an, 0}} {}
  std::deque<Ornek> ornekler_;
  std::uint64_t toplam_ = 0;
};

namespace indirici {

// Whether a part is a straggler to be restarted: at least `en_az_kalan` bytes are left,
// the file's fastest part runs at `en_az_hiz` or more, and this part's rate times
// `yavaslik_kati` (0 counting as 1; an overflow counting as never slow) is below it.
[[nodiscard]] bool yavas_mi(std::uint64_t kendi_hizi, std::uint64_t en_yuksek_hiz,
                            std::uint64_t kalan, const IndiriciAyarlari& ayarlar);

}  // namespace indirici
