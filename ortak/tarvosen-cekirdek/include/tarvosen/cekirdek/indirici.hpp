#pragma once

// The HTTP download engine, as its callers see it: the settings and the application's
// two sets of them, building an engine, its byte counters, the cancellation signal of a
// bulk download, the file download job and the fetch into memory.
//
// One engine (`Indirici`) owns one HTTPS client driven by its own I/O thread, so
// connections, DNS answers and TLS sessions are reused across every transfer of the
// engine and no transfer has a thread of its own. Callers are plain blocking code (jobs
// on a bounded pool); a cancellation signal wakes every wait of the jobs that watch it.
// The engine's parts live in src/: the client and its permits (indirici_istemci), part
// files and the blocking disk steps (indirici_parca), the ranged transfer and the part
// worker (indirici_aktarim), the file job (indirici_is) and the fetch (indirici_getir).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/manifest/adres.hpp"

// The engine's settings. Durations are whole nanoseconds; sizes are bytes.
struct IndiriciAyarlari {
  std::string kullanici_ajani;                    // User-Agent of every request
  std::chrono::nanoseconds bekleme_tabani;        // back-off base
  std::chrono::nanoseconds bekleme_tavani;        // back-off cap
  std::chrono::nanoseconds bekletme_tavani;       // cap of a wait a server asks for
  std::chrono::nanoseconds baglanti_zaman_asimi;  // connect time-out
  std::chrono::nanoseconds okuma_zaman_asimi;     // longest wait for more response data
  std::chrono::nanoseconds hiz_penceresi;         // window of the throughput meter
  std::uint64_t bolme_esigi = 0;                  // files of at least this size may be split
  std::uint64_t parca_birimi = 0;                 // bytes per part when choosing the part count
  std::uint64_t yavaslik_kati = 0;                // straggler factor (0 counts as 1)
  std::uint64_t en_az_hiz = 0;               // bytes per second before the straggler test applies
  std::uint64_t en_az_kalan = 0;             // bytes left before the straggler test applies
  std::uint32_t deneme_sayisi = 0;           // attempts per file
  std::uint32_t yavas_yeniden_baslatma = 0;  // restarts of a slow part

  // The defaults: user agent "Tarvosen-Launcher/0.1.0 (<site>)", back-off 1 s to 30 s,
  // Retry-After cap 120 s, connect 10 s, read 30 s, meter window 4 s, split from 16 MiB
  // in units of 8 MiB, straggler factor 8 from 1 MiB/s with 2 MiB left, 6 attempts and
  // 8 slow restarts.
  static IndiriciAyarlari varsayilan();

  bool operator==(const IndiriciAyarlari&) const = default;
};

namespace indirici {

// The maker's site domain, named in the user agent: a build setting
// (TARVOSEN_SITE_ALAN_ADI).
inline constexpr std::string_view kSiteAlanAdi = TARVOSEN_SITE_ALAN_ADI;
// The launcher's own version, in the user agent of the application's engines.
inline constexpr std::string_view kLauncherSurumu = "1.0.4";

// The settings of the application's two engines: the defaults with the launcher's own
// version in the user agent; the background engine (release check, news) tries twice,
// the foreground one (play, repair, self-update) keeps the default 6 attempts.
[[nodiscard]] IndiriciAyarlari on_plan_ayarlari();
[[nodiscard]] IndiriciAyarlari arka_plan_ayarlari();

// A source of uniformly distributed 64-bit random values. Each engine has one (the
// system's unless a test hands in its own).
using RastgeleKaynak = std::function<std::uint64_t()>;
[[nodiscard]] RastgeleKaynak sistem_rastgele();

// What an engine works against, which tests replace: the allow-list its redirects are
// checked with (and whose named hosts get their own permit counts), the clock, sleep and
// random source of its callers' waits, and where its connections go.
struct IndiriciOrtami {
  dogrula::AdresIzinleri izinler = dogrula::varsayilan_adres_izinleri();
  RastgeleKaynak rastgele = sistem_rastgele();
  std::function<std::chrono::steady_clock::time_point()> simdi = [] {
    return std::chrono::steady_clock::now();
  };
  // Sleeps for the duration; false when the stop request came first.
  std::function<bool(std::chrono::nanoseconds, std::stop_token)> uyu = sistem_uykusu;

  // Empty in the product. A PEM root trusted in place of the system store, and
  // connect-to entries ("host:443:127.0.0.1:port") that send a host's connections
  // elsewhere while the request keeps its host name; with any of them set no proxy is
  // used.
  std::string ek_guvenilen_ca;
  std::vector<std::string> baglanti_yonlendirmeleri;

  static bool sistem_uykusu(std::chrono::nanoseconds sure, std::stop_token durdur);
};

struct MotorErisimi;  // the engine's own parts reach its insides through this

}  // namespace indirici

// The observing side of a cancellation signal; any number of copies watch one signal.
// It fires at most once, and never once its cancelling side (`IptalKaynagi`) is gone
// without having fired.
class IptalKaynagi;
class IptalIsareti {
 public:
  // A new signal, not fired: its cancelling side and an observing side.
  static std::pair<IptalKaynagi, IptalIsareti> olustur();
  // A signal whose cancelling side is dropped at once: it never fires.
  static IptalIsareti iptalsiz_olustur();

  [[nodiscard]] bool iptal_edildi_mi() const { return belirtec_.stop_requested(); }
  // For waits that end early when the signal fires.
  [[nodiscard]] const std::stop_token& belirtec() const { return belirtec_; }

 private:
  explicit IptalIsareti(std::stop_token belirtec) : belirtec_(std::move(belirtec)) {}
  std::stop_token belirtec_;
};

// The cancelling side of a signal. Cancelling wakes every waiter, also works when no
// observer is left, and changes nothing the second time.
class IptalKaynagi {
 public:
  IptalKaynagi(IptalKaynagi&&) noexcept = default;
  IptalKaynagi& operator=(IptalKaynagi&&) noexcept = default;
  IptalKaynagi(const IptalKaynagi&) = delete;
  IptalKaynagi& operator=(const IptalKaynagi&) = delete;

  void iptal_et() { (void)kaynak_.request_stop(); }

 private:
  friend class IptalIsareti;
  IptalKaynagi() = default;
  std::stop_source kaynak_;
};

// A byte counter of the engine: anyone reads it, only the engine raises it, and it only
// ever grows. A reader sees a value that may lag a running transfer by one chunk.
class BaytSayaci {
 public:
  [[nodiscard]] std::uint64_t load(std::memory_order sira = std::memory_order_seq_cst) const {
    return deger_.load(sira);
  }

 private:
  friend struct indirici::MotorErisimi;
  void ekle(std::uint64_t bayt) { deger_.fetch_add(bayt); }
  std::atomic<std::uint64_t> deger_{0};
};

// The download engine. Made once by `indirici::istemci_kur` and shared by reference; it
// lives as long as its last user, and its permit pools only grow.
class Indirici : public std::enable_shared_from_this<Indirici> {
 public:
  ~Indirici();
  Indirici(const Indirici&) = delete;
  Indirici& operator=(const Indirici&) = delete;

  [[nodiscard]] const IndiriciAyarlari& ayarlar() const { return ayarlar_; }
  [[nodiscard]] const indirici::IndiriciOrtami& ortam() const { return ortam_; }

  // Closes every permit pool and ends every transfer with "indirici kapatıldı"; later
  // transfers end so at once. The counters stay readable.
  void kapat();

  // Bytes received by transfers, bytes planned, bytes present when a large download
  // started.
  BaytSayaci alinan;
  BaytSayaci toplam;
  BaytSayaci hazir;

  struct Ic;  // the client, the permit pools and the downloads in progress

 private:
  friend struct indirici::MotorErisimi;
  Indirici(IndiriciAyarlari ayarlar, indirici::IndiriciOrtami ortam);

  IndiriciAyarlari ayarlar_;
  indirici::IndiriciOrtami ortam_;
  std::unique_ptr<Ic> ic_;
};

// One file to install and download; built by the install flows, read-only here.
struct PlanDosyasi {
  OzetTuru tur = OzetTuru::Sha256;
  std::string ozet;                   // expected digest, lower-case hex
  std::vector<std::string> adresler;  // mirrors of the same file, in order of preference
  std::filesystem::path hedef;        // absolute, under the game root
  std::uint64_t boyut = 0;            // bytes

  bool operator==(const PlanDosyasi&) const = default;
};

namespace indirici {

// Builds an engine: HTTPS only, HTTP/1.1 only (ALPN offers "http/1.1" alone), the user
// agent of the settings, the system's trust store, a proxy only from HTTPS_PROXY,
// ALL_PROXY and NO_PROXY (either case), no content decoding, no Referer, the connect
// time-out of the settings and no time-out on a whole request. A user agent with
// anything but visible ASCII and tabs, or a client that cannot start, fails with
// `CekirdekHatasi::Ag` "HTTP istemcisi kurulamadı: {}".
[[nodiscard]] std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> istemci_kur(
    IndiriciAyarlari ayarlar, IndiriciOrtami ortam = {});

// Bytes received by the engine's transfers so far (its `alinan`).
[[nodiscard]] std::uint64_t indirilen_bayt(const Indirici& indirici);

// Sizes a planned file may have, in bytes.
inline constexpr std::uint64_t kEnAzDosyaBoyutu = 1;
inline constexpr std::uint64_t kAzamiDosyaBoyutu = 314'572'800;
// Largest small file (written beside its target), in bytes; above it a file is large.
inline constexpr std::uint64_t kAzamiKucukDosya = 2'097'152;
// Characters of a refused download address that its error carries.
inline constexpr std::size_t kReddedilenAdresUzunlugu = 80;
// Digest mismatches after which a job gives up.
inline constexpr std::uint32_t kAzamiOzetUyusmazligi = 2;
// The busy tag of a second large download of the same digest.
inline constexpr std::string_view kAyniDosyaEtiketi = "aynı dosyanın indirilmesi";

// Brings one planned file onto its target under the game root. Checked first, in this
// order and before anything is counted or fetched: the size (1 to 300 MiB), the digest's
// form, the addresses, the target's folder (made when missing) and the safe-path rule. A
// small file (up to 2 MiB) is written to a temporary file beside the target; a large one
// to "<digest>.parca" in launcher/indirme, which a later job resumes, or, when that file
// has no usable bytes and the size calls for it, in 2 to 4 ranged parts side by side. A
// second large job of the same digest fails at once with CekirdekHatasi::ZatenSuruyor
// "aynı dosyanın indirilmesi". The attempts (`deneme_sayisi`) go round the mirrors,
// skipping those that refused the file, and wait the server's delay or the back-off
// between retries; a server that ignores ranges, or a split whose merged file does not
// verify, falls back to one stream with the whole budget. The target is written only by
// renaming a verified file onto it. Fails with "{name}: inen içerik beklenen özetle
// tutmuyor" after two digest mismatches, "{name}: indirme durduruldu (başka bir dosya
// indirilemedi)" when the caller's signal fires (also during a wait), and
// "{name}: indirilemedi ({last reason})" when the attempts are used up or every mirror
// refused. Adds the size to the engine's `toplam` and, for a large file, the resumable
// bytes already on disk to `hazir`.
[[nodiscard]] std::expected<void, CekirdekHatasi> dosya_indir(
    const std::shared_ptr<Indirici>& indirici, const std::filesystem::path& kok,
    const PlanDosyasi& plan, const IptalIsareti& isaret);

// `dosya_indir` for a file fetched on its own, with a signal that never fires.
[[nodiscard]] std::expected<void, CekirdekHatasi> tek_dosya_indir(
    const std::shared_ptr<Indirici>& indirici, const std::filesystem::path& kok,
    const PlanDosyasi& plan);

// Fetches one small resource into memory: a GET of the address (no range, identity
// encoding) under the engine's permits, with its attempts, back-off and Retry-After.
// Refused at once: an address that fails the strict reading or the allow-list, a
// closed engine ("indirici kapatıldı"), a refused redirect
// (CekirdekHatasi::IzinsizAdres "{host}: yönlendirme reddedildi"), a 4xx other than
// 408 and 429 (CekirdekHatasi::Ag "{host} kaynağı vermedi ({status})"), and more bytes
// than `sinir`, announced by Content-Length before any body byte is read, or met while
// reading (CekirdekHatasi::SinirAsildi "indirilen kaynağın boyutu"). Everything else is
// retried until `deneme_sayisi` requests have been sent, then CekirdekHatasi::Ag
// "{host}: indirilemedi ({last reason})". The waits between attempts cannot be cut
// short: a caller that no longer wants the bytes abandons the call's thread.
[[nodiscard]] std::expected<std::string, CekirdekHatasi> kaynak_getir(
    const std::shared_ptr<Indirici>& indirici, std::string_view adres, std::uint64_t sinir);

}  // namespace indirici
