#pragma once

// The HTTP download engine: its settings, the shared HTTPS client, the transfer permits
// (12 per engine, fewer per host), the back-off delay and the server's Retry-After.
//
// One engine (`Indirici`) owns one curl multi handle driven by its own I/O thread, so
// connections, DNS answers and TLS sessions are reused across every transfer of the
// engine and no transfer has a thread of its own. Callers are plain blocking code (jobs
// and parts on a bounded pool): they take permits, start a transfer and wait on it; a
// stop request wakes both the waiter and the I/O thread at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/url.hpp"

class Indirici;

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

  // Test-only, empty in the product. A PEM root trusted in place of the system store,
  // and curl connect-to entries ("host:443:127.0.0.1:port") that send a host's
  // connections elsewhere while the request keeps its host name; with any of them set
  // no proxy is used.
  std::string ek_guvenilen_ca;
  std::vector<std::string> baglanti_yonlendirmeleri;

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

// Transfers of one engine that may run at once.
inline constexpr std::uint32_t kGenelIzin = 12;
// Transfers to one host that may run at once, unless the host is named below.
inline constexpr std::uint32_t kVarsayilanSunucuIzni = 4;

// Transfers at once to a host, by its exact name as the allow-list names it: the game
// maker's data, metadata and library hosts 6, its asset-object host 8, any other host 4.
[[nodiscard]] std::uint32_t sunucu_izin_sayisi(
    std::string_view host,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// The settings of the application's two engines: the defaults with the launcher's own
// version in the user agent; the background engine (release check, news) tries twice,
// the foreground one (play, repair, self-update) keeps the default 6 attempts.
[[nodiscard]] IndiriciAyarlari on_plan_ayarlari();
[[nodiscard]] IndiriciAyarlari arka_plan_ayarlari();

// A source of uniformly distributed 64-bit random values. Each engine has one (the
// system's unless a test hands in its own).
using RastgeleKaynak = std::function<std::uint64_t()>;
[[nodiscard]] RastgeleKaynak sistem_rastgele();

// The back-off before the next attempt, full jitter: a uniform whole number of
// milliseconds from 0 to min(base * 2^k, cap) inclusive, k = the attempt number capped at
// 16. With the defaults the ceilings are 1, 2, 4, 8, 16 s, then 30 s.
[[nodiscard]] std::chrono::milliseconds bekleme_suresi(const IndiriciAyarlari& ayarlar,
                                                       std::uint32_t deneme,
                                                       const RastgeleKaynak& rastgele);
[[nodiscard]] std::chrono::milliseconds bekleme_suresi(const IndiriciAyarlari& ayarlar,
                                                       std::uint32_t deneme);
// The same ceiling without the draw, for callers and tests that need the bound.
[[nodiscard]] std::chrono::milliseconds bekleme_tavani(const IndiriciAyarlari& ayarlar,
                                                       std::uint32_t deneme);

// Response headers in the order received; names as the server wrote them.
struct Baslik {
  std::string ad;
  std::string deger;
  bool operator==(const Baslik&) const = default;
};
using Basliklar = std::vector<Baslik>;

// The first value of a header, by its name in any letter case.
[[nodiscard]] std::optional<std::string_view> baslik_bul(const Basliklar& basliklar,
                                                         std::string_view ad);

// The wait a 429 or 503 answer asks for. Only the delay-seconds form counts ("+" allowed,
// white space trimmed, visible ASCII and tabs only); a date, a sign "-", a fraction or an
// overflow give none, as does a missing header. The seconds are capped at `tavan` - 1 s
// (keeping the cap's fraction; a cap below 1 s counts as 0), and a random 0 to
// min(1000, what is left up to the cap) ms is added, so the result never exceeds `tavan`.
[[nodiscard]] std::optional<std::chrono::nanoseconds> bekletme_basligi_oku(
    const Basliklar& basliklar, std::chrono::nanoseconds tavan, const RastgeleKaynak& rastgele);

// A counting semaphore whose waits end early on a stop request or when the pool closes.
//
// A permit may be taken for a group (in the engine's pool: the transfer's host pool) and
// is returned for the same group. While anyone waits, a returned permit goes straight to
// a waiter, chosen so that each group keeps its share: in the engine the next transfer to
// the same host reuses the finished transfer's idle connection, where a transfer to
// another host would have curl close it and open (and handshake) one of its own.
//   - The returning group's oldest waiter gets it, unless another group with a waiter
//     holds fewer permits than the returning group keeps without this one, or both hold
//     none.
//   - Otherwise (and when the returning group has no waiter) the waiting group holding
//     fewest gets it, among equals the one whose oldest waiter came first, and there its
//     oldest waiter.
// A permit thus moves to another group only towards a more even split, and a split where
// no waiting group holds two fewer than another stays put; when more groups wait than
// there are permits, the groups holding none take turns. No waiter starves: one group's
// waiters are served in order, and a waiting group holding fewest gets the next permit
// returned by a group that keeps more than it holds, or by one left with none as well,
// the group with the oldest waiter first.
class IzinHavuzu {
 public:
  explicit IzinHavuzu(std::uint32_t izin) : kapasite_(izin), bos_(izin) {}

  enum class Alim { Alindi, Kapali, Durduruldu };
  // Waits for one permit for `grup` (none: every such permit is one group). Never
  // returns a permit once the pool is closed.
  Alim al(std::stop_token durdur = {}, const void* grup = nullptr);
  // Returns a permit taken for `grup`.
  void birak(const void* grup = nullptr);
  // Every present and future wait fails at once; permits already out may still be
  // returned.
  void kapat();

  [[nodiscard]] std::uint32_t kapasite() const { return kapasite_; }
  [[nodiscard]] std::uint32_t bos() const;
  // Permits out for `grup` now.
  [[nodiscard]] std::uint32_t tutulan(const void* grup) const;
  // Waits in progress.
  [[nodiscard]] std::size_t bekleyen() const;

 private:
  struct Bekleyen;
  // The waiter that a permit returned for `birakan` goes to; none when nobody waits.
  [[nodiscard]] std::vector<Bekleyen*>::iterator sec(const void* birakan);
  void birak_kilitli(const void* grup);

  const std::uint32_t kapasite_;
  mutable std::mutex m_;
  std::uint32_t bos_;
  bool kapali_ = false;
  std::vector<Bekleyen*> bekleyenler_;            // in the order they came
  std::map<const void*, std::uint32_t> tutulan_;  // permits out, by group (none left out)
};

// Permits held by one transfer: one of its host's pool and one of the engine's. Both
// return when this ends.
class AktarimIzni {
 public:
  AktarimIzni() = default;
  AktarimIzni(std::shared_ptr<IzinHavuzu> sunucu, std::shared_ptr<IzinHavuzu> genel)
      : sunucu_(std::move(sunucu)), genel_(std::move(genel)) {}
  AktarimIzni(AktarimIzni&& diger) noexcept = default;
  AktarimIzni& operator=(AktarimIzni&& diger) noexcept;
  ~AktarimIzni() { birak(); }

  void birak();
  [[nodiscard]] bool tutuyor_mu() const { return genel_ != nullptr; }

 private:
  std::shared_ptr<IzinHavuzu> sunucu_;
  std::shared_ptr<IzinHavuzu> genel_;
};

// What an engine works against: the allow-list its redirects are checked with (and
// whose named hosts get their own permit counts), and the clock, sleep and random
// source of its callers' waits, which tests replace.
struct IndiriciOrtami {
  dogrula::AdresIzinleri izinler = dogrula::varsayilan_adres_izinleri();
  RastgeleKaynak rastgele = sistem_rastgele();
  std::function<std::chrono::steady_clock::time_point()> simdi = [] {
    return std::chrono::steady_clock::now();
  };
  // Sleeps for the duration; false when the stop request came first.
  std::function<bool(std::chrono::nanoseconds, std::stop_token)> uyu = sistem_uykusu;

  static bool sistem_uykusu(std::chrono::nanoseconds sure, std::stop_token durdur);
};

class Aktarim;

// The permit pool of a host (by exact name), made on first use with
// `sunucu_izin_sayisi` permits; the same pool for every later request to that host.
[[nodiscard]] std::shared_ptr<IzinHavuzu> sunucu_izni_al(Indirici& indirici, std::string_view host);

// Builds an engine: HTTPS only, HTTP/1.1 only (ALPN offers "http/1.1" alone), the user
// agent of the settings, the system's trust store, a proxy only from HTTPS_PROXY,
// ALL_PROXY and NO_PROXY (either case), no content decoding, no Referer, the connect
// time-out of the settings and no time-out on a whole request. A user agent with
// anything but visible ASCII and tabs, or a client that cannot start, fails with
// `CekirdekHatasi::Ag` "HTTP istemcisi kurulamadı: {}".
[[nodiscard]] std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> istemci_kur(
    IndiriciAyarlari ayarlar, IndiriciOrtami ortam = {});

}  // namespace indirici

// The download engine. Made once by `indirici::istemci_kur` and shared by reference; it
// lives as long as its last user, and its permit pools only grow.
class Indirici : public std::enable_shared_from_this<Indirici> {
 public:
  ~Indirici();
  Indirici(const Indirici&) = delete;
  Indirici& operator=(const Indirici&) = delete;

  [[nodiscard]] const IndiriciAyarlari& ayarlar() const { return ayarlar_; }
  [[nodiscard]] const indirici::IndiriciOrtami& ortam() const { return ortam_; }
  // The engine's pool of `indirici::kGenelIzin` permits.
  [[nodiscard]] const std::shared_ptr<indirici::IzinHavuzu>& genel_izinler() const {
    return genel_izinler_;
  }

  // Closes every permit pool and ends every transfer with "indirici kapatıldı"; later
  // transfers end so at once. The counters stay readable.
  void kapat();

  // Bytes received by transfers, bytes planned, bytes present when a large download
  // started. Only ever raised.
  std::atomic<std::uint64_t> alinan{0};
  std::atomic<std::uint64_t> toplam{0};
  std::atomic<std::uint64_t> hazir{0};

  // Large downloads in progress, by their part-file path.
  struct SurenIndirmeler {
    std::mutex kilit;
    std::set<std::filesystem::path> yollar;
  };
  SurenIndirmeler suren_indirmeler;

  struct Ic;  // the curl side: multi handle, I/O thread, command queue

 private:
  friend std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> indirici::istemci_kur(
      IndiriciAyarlari, indirici::IndiriciOrtami);
  friend std::shared_ptr<indirici::IzinHavuzu> indirici::sunucu_izni_al(Indirici&,
                                                                        std::string_view);
  friend class indirici::Aktarim;
  Indirici(IndiriciAyarlari ayarlar, indirici::IndiriciOrtami ortam);

  IndiriciAyarlari ayarlar_;
  indirici::IndiriciOrtami ortam_;
  std::shared_ptr<indirici::IzinHavuzu> genel_izinler_;
  std::mutex izin_kilidi_;
  std::map<std::string, std::shared_ptr<indirici::IzinHavuzu>, std::less<>> sunucu_izinleri_;
  std::unique_ptr<Ic> ic_;
};

namespace indirici {

// Bytes received by the engine's transfers so far (its `alinan`); the value may lag a
// running transfer by one chunk.
[[nodiscard]] std::uint64_t indirilen_bayt(const Indirici& indirici);

// Takes the permits of one transfer to `adres`: its host's first, then the engine's, so
// a transfer never holds a global permit while it waits for a busy host. A closed pool
// fails with `CekirdekHatasi::Ag` "indirici kapatıldı"; a stop request while waiting
// fails with "izin beklenirken durduruldu" (callers that pass a stop token look at it).
[[nodiscard]] std::expected<AktarimIzni, CekirdekHatasi> izin_al(Indirici& indirici,
                                                                 const url::Url& adres,
                                                                 std::stop_token durdur = {});

// Whether a redirect may be followed: the addresses requested so far (the first one
// first) and the new target must pass the redirect-chain rule against the engine's
// allow-list. Otherwise the text "izin verilmeyen yönlendirme → {}" with the target's
// host ("?" for a target that could not be read).
[[nodiscard]] std::expected<void, std::string> yonlendirme_politikasi(
    std::span<const url::Url> onceki, const url::Url& yeni,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// The host of an address, or "?" when it has none.
[[nodiscard]] std::string adres_metni(const url::Url& adres);

// Why a transfer ended without a usable answer. `metin` never names an address.
struct AktarimHatasi {
  enum class Tur : std::uint8_t {
    YonlendirmeReddedildi,  // a redirect failed the policy; not to be retried
    Gonderim,               // no answer head: connection, TLS, protocol, read time-out
    Govde,                  // the body broke off (read time-out, reset, bad framing)
    ErkenKapandi,           // the connection closed before the announced length
    Durduruldu,             // the caller's stop request
    Kapatildi,              // the engine was closed
  };
  Tur tur;
  std::string metin;
  int istemci_kodu = 0;  // the HTTP client's own code, 0 for the engine's own reasons
};

// The head of the final answer of a request (after the redirects the policy allowed).
struct Yanit {
  int durum = 0;
  Basliklar basliklar;
  std::optional<std::uint64_t> icerik_uzunlugu;  // a well-formed Content-Length
  std::vector<url::Url> zincir;                  // addresses requested, the answering one last
};

struct Istek {
  url::Url adres;
  std::optional<std::string> aralik;  // the Range value, sent on every hop
};

// One GET in flight on the engine's I/O thread. The caller waits for the answer head,
// then pulls the body; dropping the transfer (or a stop request) ends it at once and
// closes its connection. The engine buffers a bounded amount of body and holds the
// connection back beyond it, so a slow reader never grows memory. One thread uses a
// transfer at a time; a wait that must end on any of several signals takes one stop
// token fed by all of them (`std::stop_callback` into a `std::stop_source`).
class Aktarim {
 public:
  struct Durum;
  Aktarim(std::shared_ptr<Indirici> indirici, Istek istek);
  Aktarim(Aktarim&&) noexcept;
  Aktarim& operator=(Aktarim&&) noexcept;
  ~Aktarim();

  // Blocks until the final answer's head: each redirect (301, 302, 303, 307, 308 with a
  // Location) is resolved against the address that answered it, checked with the whole
  // chain, and requested again exactly as checked, Range included.
  [[nodiscard]] std::expected<Yanit, AktarimHatasi> yanit_bekle(std::stop_token durdur = {});

  enum class Okuma : std::uint8_t { Veri, Bitti, ZamanDoldu };
  // The body bytes that have arrived (they replace `tampon`'s content), the end of the
  // body, or nothing within `en_cok`. Waits without a limit when `en_cok` is absent.
  [[nodiscard]] std::expected<Okuma, AktarimHatasi> oku(
      std::string& tampon, std::optional<std::chrono::nanoseconds> en_cok = std::nullopt,
      std::stop_token durdur = {});

  // Ends the transfer now; its connection is closed, not reused.
  void iptal();

 private:
  void baslat(Istek istek);

  std::shared_ptr<Indirici> indirici_;
  std::shared_ptr<Durum> durum_;
  Istek istek_;
  std::vector<url::Url> zincir_;
};

}  // namespace indirici

// ---------------------------------------------------------------------------------------
// Part files, resume and the blocking disk steps of a download; the cancellation signal
// and the throughput watch of its transfers.
//
// A large file is written into a part file named by its digest in launcher/indirme (one
// for a single stream, or 2 to 4 for a split download), so that a later run resumes it.
// Merging, verifying and the final move run on a small pool of threads of their own,
// holding the game root's running-operation entries and the job's guard until they end.

#include <deque>
#include <span>
#include <thread>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/platform.hpp"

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

// Ending of every part file name.
inline constexpr std::string_view kParcaUzantisi = ".parca";
// Part counts of a split download.
inline constexpr std::uint32_t kEnAzParca = 2;
inline constexpr std::uint32_t kEnCokParca = 4;
// Threads of the pool that runs the blocking disk steps. Merging and hashing are bound
// by the disk, where more threads only add seeking.
inline constexpr unsigned kEngelleyiciIsSayisi = 4;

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

// A fixed set of threads that runs queued tasks in order of arrival.
class EngelleyiciHavuz {
 public:
  explicit EngelleyiciHavuz(unsigned is_sayisi);
  // Runs what is still queued, then joins the threads.
  ~EngelleyiciHavuz();
  EngelleyiciHavuz(const EngelleyiciHavuz&) = delete;
  EngelleyiciHavuz& operator=(const EngelleyiciHavuz&) = delete;

  // Queues the task. False, with the task dropped unrun, once the pool is closing.
  bool gonder(std::move_only_function<void()> is);

  // The process's pool of kEngelleyiciIsSayisi threads; never destroyed, so steps still
  // running when the program ends do not meet a dead pool.
  static EngelleyiciHavuz& surec();

 private:
  void calis();  // one thread's loop

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> kuyruk_;
  bool kapaniyor_ = false;
  std::vector<std::thread> isler_;
};

// The error of a blocking step whose task failed: it threw, or it was dropped unrun.
[[nodiscard]] CekirdekHatasi gorev_cokusu(std::string_view neden);

// Runs `govde` (returning std::expected<T, CekirdekHatasi>) as one task on `havuz` and
// waits for it. The task owns the job's guard (moved out of `koruyucu`) and the live
// running-operation entries of the game root for as long as it runs, and gives the guard
// back with its result; so a temporary file is not deleted nor a digest let go while
// the step works, and the entries stay registered until it has ended. A task that
// throws or is never run gives "disk görevi çöktü: {}", and the guard ends with it.
template <typename T, typename Koruyucu, typename Govde>
std::expected<T, CekirdekHatasi> engelleyici_adim(
    const std::filesystem::path& kok, Koruyucu& koruyucu, Govde govde,
    EngelleyiciHavuz& havuz = EngelleyiciHavuz::surec()) {
  struct Ortak {
    std::mutex m;
    std::condition_variable cv;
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
  ortak->cv.wait(k, [&] { return ortak->bitti; });
  if (!ortak->sonuc) {
    return std::unexpected(gorev_cokusu(ortak->neden));
  }
  if (ortak->geri) {
    koruyucu = std::move(*ortak->geri);
  }
  return std::move(*ortak->sonuc);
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

namespace indirici {

// Blocks until the signal has fired (true, at once when it already has) or the time is
// up (false). A signal whose cancelling side is gone unfired never ends the wait.
bool iptal_bekle(const IptalIsareti& isaret, std::chrono::nanoseconds en_cok);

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

// ---------------------------------------------------------------------------------------
// Ranged transfers and the part worker.
//
// One transfer is one GET streamed straight into a part or temporary file; it only
// classifies what happened (`ParcaSonucu`). Attempts, mirrors and waits belong to the part
// worker (for the parts of a split file) and to the file job (for a single stream).

#include <array>
#include <variant>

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
};

// A retry for a fixed reason: at once (a zero delay) or after the engine's back-off.
[[nodiscard]] ParcaSonucu tekrar_hatasi(std::string_view neden, bool hemen);

// The outcome of a failed write to the output: a transient lock may pass, so it is
// retried after the back-off ("dosya geçici olarak kilitli: {}"); any other error is
// CekirdekHatasi::DosyaIslemi for the output.
[[nodiscard]] ParcaSonucu yazma_hatasi(const std::filesystem::path& cikti,
                                       const hata::GcHatasi& hata);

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

// How a wait with cancellation ended.
enum class Bekleme : std::uint8_t { SureDoldu, IptalEdildi };

// Waits for the duration through the engine's sleep, ending early when the signal fires.
Bekleme iptalle_bekle(const Indirici& indirici, std::chrono::nanoseconds sure,
                      const IptalIsareti& isaret);

// One single-stream attempt: the permits, then the whole file from `yapilan` on without a
// meter, raced with the job's signal (a signal that fires gives `ParcaSonucu::Iptal`).
// Attempts, mirrors and waits of a single stream are the file job's.
[[nodiscard]] ParcaSonucu tek_akis_indir(const std::filesystem::path& cikti,
                                         const std::shared_ptr<Indirici>& indirici,
                                         const url::Url& adres, const PlanDosyasi& plan,
                                         std::uint64_t yapilan, bool ozetle,
                                         const IptalIsareti& is_isareti);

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

// ---------------------------------------------------------------------------------------
// The file download job and the fetch into memory.
//
// A job brings one planned file onto its target: the bytes go to a temporary file beside
// the target (small files) or to part files named by the digest in launcher/indirme
// (large ones, resumable, possibly split), are verified, and only then renamed onto the
// target, so the target never holds a partial or unverified file. A fetch into memory
// reads one small document (release pointer, signatures, news) under a byte cap.

namespace indirici {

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

// One download address: the strict reading, then the engine's allow-list. A refusal is
// CekirdekHatasi::IzinsizAdres with the text's first 80 characters.
[[nodiscard]] std::expected<url::Url, CekirdekHatasi> adres_coz(
    std::string_view metin,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// A plan's mirrors in order, each through `adres_coz`; the first refusal ends the list
// (later texts are not looked at). An empty list is CekirdekHatasi::Manifest
// "indirme adresi yok".
[[nodiscard]] std::expected<std::vector<url::Url>, CekirdekHatasi> adresleri_ayikla(
    std::span<const std::string> metinler,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// Whether the plan's digest is lower-case hex of its kind's length (64 for SHA-256, 40
// for SHA-1).
[[nodiscard]] bool ozet_bicimi_dogru_mu(const PlanDosyasi& plan);

// The parent folder of a path, or CekirdekHatasi::GecersizYol "{} üst klasör taşımıyor".
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> ust_klasor_al(
    const std::filesystem::path& yol);

// The entry of one large download in the engine's `suren_indirmeler`, by its
// digest-named part file. Ending it (or `hedef_birak`) takes the path out again.
class SurenIndirme {
 public:
  SurenIndirme() = default;
  // Puts the path into the set, or fails with CekirdekHatasi::ZatenSuruyor
  // "aynı dosyanın indirilmesi" when a download of it is already in progress.
  [[nodiscard]] static std::expected<SurenIndirme, CekirdekHatasi> al(
      std::shared_ptr<Indirici> indirici, std::filesystem::path yol);

  SurenIndirme(SurenIndirme&& diger) noexcept = default;
  SurenIndirme& operator=(SurenIndirme&& diger) noexcept;
  SurenIndirme(const SurenIndirme&) = delete;
  SurenIndirme& operator=(const SurenIndirme&) = delete;
  ~SurenIndirme();

  [[nodiscard]] bool tutuyor_mu() const { return indirici_ != nullptr; }

 private:
  friend void hedef_birak(SurenIndirme& giris);
  SurenIndirme(std::shared_ptr<Indirici> indirici, std::filesystem::path yol)
      : indirici_(std::move(indirici)), yol_(std::move(yol)) {}
  std::shared_ptr<Indirici> indirici_;
  std::filesystem::path yol_;
};

// Removes the entry's path from `suren_indirmeler` under the set's lock; the entry then
// holds nothing. Harmless on an empty entry.
void hedef_birak(SurenIndirme& giris);

// The name a job's messages give its file: the target's last component, or "?" when it
// has none or it is not valid UTF-8.
[[nodiscard]] std::string gorunen_ad(const std::filesystem::path& hedef);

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
