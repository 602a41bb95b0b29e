#pragma once

// Ranged transfers and the part worker.
//
// One transfer is one GET streamed straight into a part or temporary file; it only
// classifies what happened (`ParcaSonucu`). Attempts, mirrors and waits belong to the part
// worker (for the parts of a split file) and to the file job (for a single stream).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "indirici_parca.hpp"

// The outcome of one transfer, and of one part.
class ParcaSonucu {
 public:
  // Every expected byte is on disk; the digest when it was computed while streaming.
  struct Tamam {
    std::optional<std::string> ozet;
    bool operator==(const Tamam&) const = default;
  };
  // Nothing another attempt could mend.
  struct Hata {
    CekirdekHatasi hata;
    bool operator==(const Hata&) const = default;
  };
  // Another attempt may mend it: after `bekleme` (zero: at once), or after the engine's
  // back-off when there is none.
  struct Tekrar {
    std::string neden;
    std::optional<std::chrono::nanoseconds> bekleme;
    bool operator==(const Tekrar&) const = default;
  };
  // The server refused the file (4xx): this mirror is not asked again for the part.
  struct KaynakReddetti {
    std::string neden;
    bool operator==(const KaynakReddetti&) const = default;
  };
  // The part fell too far behind the file's fastest part: restart it at once.
  struct Yavas {
    bool operator==(const Yavas&) const = default;
  };
  // A range was asked for and the whole file came back: give up on parts.
  struct AralikVerilmedi {
    bool operator==(const AralikVerilmedi&) const = default;
  };
  // A cancellation signal (or the caller's stop request) ended it.
  struct Iptal {
    bool operator==(const Iptal&) const = default;
  };

  using Deger = std::variant<Tamam, Hata, Tekrar, KaynakReddetti, Yavas, AralikVerilmedi, Iptal>;

  template <typename Tur>
  requires std::is_constructible_v<Deger, Tur&&> ParcaSonucu(Tur&& tur)
      : deger_(std::forward<Tur>(tur)) {}  // NOLINT: implicit by design

  [[nodiscard]] const Deger& deger() const { return deger_; }
  template <typename Tur>
  [[nodiscard]] bool tur_mu() const {
    return std::holds_alternative<Tur>(deger_);
  }
  template <typename Tur>
  [[nodiscard]] const Tur* al() const {
    return std::get_if<Tur>(&deger_);
  }
  // A short description for logs and test failures.
  [[nodiscard]] std::string metin() const;

  bool operator==(const ParcaSonucu&) const = default;

 private:
  Deger deger_;
};

// How a transfer watches its throughput.
enum class HizIzleme : std::uint8_t {
  Yayinla,  // measure and publish the rate to the file's parts
  Denetle,  // the same, and end the transfer when the part is a straggler
  Kapali,   // no measuring at all
};

namespace indirici {

// What one transfer works on. The caller holds the transfer's permits during the call.
struct AktarimGirdisi {
  std::optional<ParcaAraligi> aralik;                   // a part of the file, or the whole file
  std::atomic<std::uint64_t>* en_yuksek_hiz = nullptr;  // the file's fastest rate, B/s
  HizIzleme izleme = HizIzleme::Kapali;
  std::shared_ptr<Indirici> indirici;
  url::Url adres;                     // the mirror to ask
  const PlanDosyasi* plan = nullptr;  // its size and digest kind
  std::filesystem::path cikti;        // the part or temporary file written
  std::uint64_t yapilan = 0;          // bytes the output already holds
  bool ozetle = false;                // digest the bytes of this request while streaming
  // Leave the flush of the finished output to the caller (a flush stage), so that the
  // permits go back as soon as the bytes are written.
  bool diske_yazma_ertelenir = false;
};

// A retry for a fixed reason: at once (a zero delay) or after the engine's back-off.
[[nodiscard]] ParcaSonucu tekrar_hatasi(std::string_view neden, bool hemen);

// The outcome of a failed write to the output: a transient lock may pass, so it is
// retried after the back-off ("dosya geçici olarak kilitli: {}"); any other error is
// CekirdekHatasi::DosyaIslemi for the output.
[[nodiscard]] ParcaSonucu yazma_hatasi(const std::filesystem::path& cikti,
                                       const hata::GcHatasi& hata);

// What a ranged request asked for: the part (or the whole file), the bytes the output
// held when it went out, and the file's size.
struct AralikIstegi {
  std::optional<ParcaAraligi> aralik;
  std::uint64_t yapilan = 0;
  std::uint64_t boyut = 0;
};

// How the head of an answer to a ranged request is taken.
struct YanitKarari {
  std::optional<ParcaSonucu> son;  // the transfer ends with this; none: read the body
  bool ciktiyi_sil = false;        // the output no longer fits: delete it first
  std::uint64_t yapilan = 0;       // when the body is read: the output's bytes it follows
};

// Judges the head of the answer to a ranged request, before any body byte is read:
//   200      for a part: give up on ranges; for the whole file: rewrite it from the start
//   206      only with a Content-Range of exactly "bytes {first}-{last}/{size}" for what
//            was asked (else the output goes and the request is sent again at once),
//            and never for a whole file asked from its start
//   416      the output goes and the request is sent again at once
//   429, 503 retry after the server's Retry-After (capped at `bekletme_tavani`) or the
//            back-off
//   other 4xx but 408: the mirror refused the file ("{host} dosyayı vermedi ({status})")
//   anything else: retry after the back-off ("beklenmeyen yanıt ({status})")
// An accepted answer whose Content-Length differs from what is left is retried after the
// back-off.
[[nodiscard]] YanitKarari yanit_karari(const AralikIstegi& istek, const Yanit& yanit,
                                       std::string_view host,
                                       std::chrono::nanoseconds bekletme_tavani,
                                       const RastgeleKaynak& rastgele);

// One GET of the whole file or of one part, resumed from what the output holds and
// streamed into it, with "Accept-Encoding: identity". The answer is trusted only when
// its status, Content-Range (exactly "bytes {first}-{last}/{size}") and Content-Length
// fit what was asked and the output is still what the request assumed; every other case
// is classified (retry at once, after a delay or back-off, drop the mirror, give up on
// ranges, or fail). A 200 for a range leaves the output untouched; a 200 for a resumed
// whole file rewrites it from the start. Bytes arriving raise the engine's `alinan`, and
// with a meter the file's fastest rate; in `HizIzleme::Denetle` a straggler ends with
// `ParcaSonucu::Yavas`, keeping its bytes. A complete output is flushed to the disk before
// `ParcaSonucu::Tamam`. A stop request ends it at once with `ParcaSonucu::Iptal`.
[[nodiscard]] ParcaSonucu aralik_indir(const AktarimGirdisi& girdi, std::stop_token durdur = {});

// Blocks until the signal has fired (true, at once when it already has) or the time is
// up (false). A signal whose cancelling side is gone unfired never ends the wait.
bool iptal_bekle(const IptalIsareti& isaret, std::chrono::nanoseconds en_cok);

// The mirror of attempt `deneme`: from mirror `deneme` modulo their count on, the first
// that has not refused the file; none when every one has.
[[nodiscard]] std::optional<std::size_t> ayna_sec(const std::vector<bool>& reddedilen,
                                                  std::uint32_t deneme);

// How a wait with cancellation ended.
enum class Bekleme : std::uint8_t { SureDoldu, IptalEdildi };

// Waits for the duration through the engine's sleep, ending early when the signal fires.
Bekleme iptalle_bekle(const Indirici& indirici, std::chrono::nanoseconds sure,
                      const IptalIsareti& isaret);

// One single-stream attempt: the permits, then the whole file from `yapilan` on without a
// meter, raced with the job's signal (a signal that fires gives `ParcaSonucu::Iptal`).
// Attempts, mirrors and waits of a single stream are the file job's. With `ertele` the
// finished output is closed but not flushed: the caller puts it on the disk.
[[nodiscard]] ParcaSonucu tek_akis_indir(const std::filesystem::path& cikti,
                                         const std::shared_ptr<Indirici>& indirici,
                                         const url::Url& adres, const PlanDosyasi& plan,
                                         std::uint64_t yapilan, bool ozetle,
                                         const IptalIsareti& is_isareti, bool ertele = false);

// What the part workers of one split file share.
struct ParcaIsi {
  const PlanDosyasi* plan = nullptr;
  std::shared_ptr<Indirici> indirici;
  std::filesystem::path kok;
  std::span<const url::Url> adresler;                          // the file's mirrors, at least one
  std::span<const std::filesystem::path> parca_yollari;        // one per part
  std::atomic<std::uint64_t>* en_yuksek_hiz = nullptr;         // 0 when the parts start
  IptalIsareti is_isareti = IptalIsareti::iptalsiz_olustur();  // the bulk download's
  IptalIsareti dosya_isareti = IptalIsareti::iptalsiz_olustur();  // this file's parts'
  IptalKaynagi* dosya_iptali = nullptr;                           // fires `dosya_isareti`
  std::uint32_t parca_sayisi = 0;                                 // 2 to 4
};

// Slots a split file is run in.
inline constexpr std::uint32_t kParcaYuvasi = 4;

// One part's worker for slot `yuva`: a slot beyond the part count ends at once with
// success. Otherwise it resumes the part file until it holds the part, trying the
// mirrors in turn from the first (one counted failure moves it on to the next), waiting
// the server's delay or the back-off after a retryable failure, dropping a mirror that
// refused the part, and restarting a straggler at once on the same mirror (up to
// `yavas_yeniden_baslatma` times, costing no attempt, keeping its bytes). It ends with
// success, `ParcaSonucu::Tekrar` after `deneme_sayisi` counted failures (the last
// reason), `ParcaSonucu::KaynakReddetti` when every mirror refused, a fatal outcome, or
// `ParcaSonucu::Iptal` when a signal fired. Every end but success cancels the file's
// other parts.
[[nodiscard]] ParcaSonucu parca_indir(const ParcaIsi& is, std::uint32_t yuva);

// Runs the four slots of a split file side by side (a thread for each slot that has a
// part, beyond the caller's own) and gives their outcomes in slot order once all ended.
[[nodiscard]] std::array<ParcaSonucu, kParcaYuvasi> parcalari_bekle(const ParcaIsi& is);

}  // namespace indirici
