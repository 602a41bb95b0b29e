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
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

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

// Transfers at once to a host, by its exact name: the game maker's data, metadata and
// library hosts 6, its asset-object host 8, any other host 4.
[[nodiscard]] std::uint32_t sunucu_izin_sayisi(std::string_view host);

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

}  // namespace indirici
