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

// The maker's site domain, named in the user agent.
inline constexpr std::string_view kSiteAlanAdi = "tarvosen.net";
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
class IzinHavuzu {
 public:
  explicit IzinHavuzu(std::uint32_t izin) : kapasite_(izin), bos_(izin) {}

  enum class Alim { Alindi, Kapali, Durduruldu };
  // Waits for one permit. Never returns a permit once the pool is closed.
  Alim al(std::stop_token durdur = {});
  void birak();
  // Every present and future wait fails; permits already out may still be returned.
  void kapat();

  [[nodiscard]] std::uint32_t kapasite() const { return kapasite_; }
  [[nodiscard]] std::uint32_t bos() const;

 private:
  const std::uint32_t kapasite_;
  mutable std::mutex m_;
  std::condition_variable_any cv_;
  std::uint32_t bos_;
  bool kapali_ = false;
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
    Govde,                  // the body broke off (read time-out, reset, early close)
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
// then pulls the body; dropping the transfer (or a stop request) ends it at once. The
// engine buffers a bounded amount of body and holds the connection back beyond it.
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
