#pragma once

// The engine's client and permits: the back-off and the server's Retry-After, the permit
// pools (12 transfers per engine, fewer per host), the redirect policy, and one GET in
// flight on the engine's I/O thread (`Aktarim`). Everything the engine's other parts
// build on; nothing here knows of files.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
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

#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/url.hpp"

namespace indirici {

// Transfers of one engine that may run at once.
inline constexpr std::uint32_t kGenelIzin = 12;
// Transfers to one host that may run at once, unless the host is named below.
inline constexpr std::uint32_t kVarsayilanSunucuIzni = 4;

// Transfers at once to a host, by its exact name as the allow-list names it: the game
// maker's data, metadata and library hosts 6, its asset-object host 8, any other host 4.
[[nodiscard]] std::uint32_t sunucu_izin_sayisi(
    std::string_view host,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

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

// The permit pool of a host (by exact name), made on first use with
// `sunucu_izin_sayisi` permits; the same pool for every later request to that host.
[[nodiscard]] std::shared_ptr<IzinHavuzu> sunucu_izni_al(Indirici& indirici, std::string_view host);

// Why every transfer of a closed engine ends, and every wait for its permits.
inline constexpr std::string_view kKapatildi = "indirici kapatıldı";

// The engine's pool of `kGenelIzin` permits.
[[nodiscard]] const std::shared_ptr<IzinHavuzu>& genel_izinler(const Indirici& indirici);

// Large downloads in progress, by their part-file path.
struct SurenIndirmeler {
  std::mutex kilit;
  std::set<std::filesystem::path> yollar;
};
[[nodiscard]] SurenIndirmeler& suren_indirmeler(Indirici& indirici);

// How the engine's parts raise its counters.
struct MotorErisimi {
  static void alinan_ekle(Indirici& indirici, std::uint64_t bayt) { indirici.alinan.ekle(bayt); }
  static void toplam_ekle(Indirici& indirici, std::uint64_t bayt) { indirici.toplam.ekle(bayt); }
  static void hazir_ekle(Indirici& indirici, std::uint64_t bayt) { indirici.hazir.ekle(bayt); }
  static Indirici::Ic& ic(const Indirici& indirici) { return *indirici.ic_; }
  static std::shared_ptr<Indirici> olustur(IndiriciAyarlari ayarlar, IndiriciOrtami ortam) {
    return std::shared_ptr<Indirici>{new Indirici(std::move(ayarlar), std::move(ortam))};
  }
};

// The wait before the next attempt, once attempt `deneme` (0 for the first) has failed
// in a way worth retrying: none when it was the last of `deneme_sayisi`, which is never
// followed by a wait; else the delay the server asked for when it gave one (zero: try
// again at once), else the engine's back-off for that attempt.
[[nodiscard]] std::optional<std::chrono::nanoseconds> tekrar_beklemesi(
    const Indirici& indirici, std::uint32_t deneme,
    std::optional<std::chrono::nanoseconds> sunucunun);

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
