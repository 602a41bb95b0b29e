#include "tarvosen/cekirdek/indirici.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <random>

#include <fmt/format.h>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAzamiUs = 16;  // back-off exponent cap (attempt number)
constexpr std::chrono::milliseconds kAzamiSacilma = 1000ms;  // spread added to Retry-After

// The game maker's hosts with their own permit counts; every other host gets 4.
struct SunucuIzni {
  std::string_view host;
  std::uint32_t izin;
};
constexpr std::array<SunucuIzni, 4> kSunucuIzinleri = {{
    {"piston-data.mojang.com", 6},
    {"piston-meta.mojang.com", 6},
    {"libraries.minecraft.net", 6},
    {"resources.download.minecraft.net", 8},
}};

char kucuk_harf(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ayni_ad(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return kucuk_harf(x) == kucuk_harf(y);
         });
}

// Visible ASCII and tabs: what a header value may hold here.
bool gorunur_ascii_mi(std::string_view metin) {
  return std::all_of(metin.begin(), metin.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 32 && b <= 126);
  });
}

// A uniform whole number from 0 to `ust` inclusive, reduced modulo ust + 1.
std::uint64_t sinirli_cek(const indirici::RastgeleKaynak& rastgele, std::uint64_t ust) {
  const std::uint64_t deger = rastgele();
  if (ust == std::numeric_limits<std::uint64_t>::max()) {
    return deger;
  }
  return deger % (ust + 1);
}

}  // namespace

IndiriciAyarlari IndiriciAyarlari::varsayilan() {
  IndiriciAyarlari a;
  a.kullanici_ajani = fmt::format("Tarvosen-Launcher/0.1.0 ({})", indirici::kSiteAlanAdi);
  a.bekleme_tabani = 1s;
  a.bekleme_tavani = 30s;
  a.bekletme_tavani = 120s;
  a.baglanti_zaman_asimi = 10s;
  a.okuma_zaman_asimi = 30s;
  a.hiz_penceresi = 4s;
  a.bolme_esigi = 16ULL * 1024 * 1024;
  a.parca_birimi = 8ULL * 1024 * 1024;
  a.yavaslik_kati = 8;
  a.en_az_hiz = 1024ULL * 1024;
  a.en_az_kalan = 2ULL * 1024 * 1024;
  a.deneme_sayisi = 6;
  a.yavas_yeniden_baslatma = 8;
  return a;
}

namespace indirici {

std::uint32_t sunucu_izin_sayisi(std::string_view host) {
  for (const auto& s : kSunucuIzinleri) {
    if (s.host == host) {
      return s.izin;
    }
  }
  return kVarsayilanSunucuIzni;
}

IndiriciAyarlari on_plan_ayarlari() {
  auto a = IndiriciAyarlari::varsayilan();
  a.kullanici_ajani = fmt::format("Tarvosen-Launcher/{} ({})", kLauncherSurumu, kSiteAlanAdi);
  return a;
}

IndiriciAyarlari arka_plan_ayarlari() {
  auto a = on_plan_ayarlari();
  a.deneme_sayisi = 2;
  return a;
}

RastgeleKaynak sistem_rastgele() {
  return [] {
    thread_local std::mt19937_64 uretec{[] {
      std::random_device aygit;
      return (static_cast<std::uint64_t>(aygit()) << 32) ^ aygit();
    }()};
    return uretec();
  };
}

std::chrono::milliseconds bekleme_tavani(const IndiriciAyarlari& ayarlar, std::uint32_t deneme) {
  const std::uint32_t k = std::min(deneme, kAzamiUs);
  const auto taban = std::max<std::int64_t>(ayarlar.bekleme_tabani.count(), 0);
  const auto tavan = std::max<std::int64_t>(ayarlar.bekleme_tavani.count(), 0);
  // base * 2^k, saturating: shifting past the cap is the cap.
  std::int64_t tavan_ns = tavan;
  if (taban <= (std::numeric_limits<std::int64_t>::max() >> k)) {
    tavan_ns = std::min(taban << k, tavan);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds{tavan_ns});
}

std::chrono::milliseconds bekleme_suresi(const IndiriciAyarlari& ayarlar, std::uint32_t deneme,
                                         const RastgeleKaynak& rastgele) {
  const auto tavan = bekleme_tavani(ayarlar, deneme);
  return std::chrono::milliseconds{
      static_cast<std::int64_t>(sinirli_cek(rastgele, static_cast<std::uint64_t>(tavan.count())))};
}

std::chrono::milliseconds bekleme_suresi(const IndiriciAyarlari& ayarlar, std::uint32_t deneme) {
  return bekleme_suresi(ayarlar, deneme, sistem_rastgele());
}

std::optional<std::string_view> baslik_bul(const Basliklar& basliklar, std::string_view ad) {
  for (const auto& b : basliklar) {
    if (ayni_ad(b.ad, ad)) {
      return std::string_view{b.deger};
    }
  }
  return std::nullopt;
}

std::optional<std::chrono::nanoseconds> bekletme_basligi_oku(const Basliklar& basliklar,
                                                             std::chrono::nanoseconds tavan,
                                                             const RastgeleKaynak& rastgele) {
  const auto ham = baslik_bul(basliklar, "Retry-After");
  if (!ham || !gorunur_ascii_mi(*ham)) {
    return std::nullopt;
  }
  std::string_view deger = *ham;
  while (!deger.empty() && (deger.front() == ' ' || deger.front() == '\t')) {
    deger.remove_prefix(1);
  }
  while (!deger.empty() && (deger.back() == ' ' || deger.back() == '\t')) {
    deger.remove_suffix(1);
  }
  if (!deger.empty() && deger.front() == '+') {
    deger.remove_prefix(1);
  }
  if (deger.empty()) {
    return std::nullopt;
  }
  std::uint64_t saniye = 0;
  for (char c : deger) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto rakam = static_cast<std::uint64_t>(c - '0');
    if (saniye > (std::numeric_limits<std::uint64_t>::max() - rakam) / 10) {
      return std::nullopt;
    }
    saniye = saniye * 10 + rakam;
  }
  const auto tavan_ns = std::max(tavan, std::chrono::nanoseconds{0});
  const auto en_cok =
      std::max(tavan_ns - std::chrono::nanoseconds{1s}, std::chrono::nanoseconds{0});
  const auto en_cok_saniye =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(en_cok).count());
  const std::chrono::nanoseconds gecikme =
      saniye > en_cok_saniye
          ? en_cok
          : std::min(
                std::chrono::nanoseconds{std::chrono::seconds{static_cast<std::int64_t>(saniye)}},
                en_cok);
  const auto kalan = std::min(
      std::chrono::duration_cast<std::chrono::milliseconds>(tavan_ns - gecikme), kAzamiSacilma);
  const auto sacilma = std::chrono::milliseconds{
      static_cast<std::int64_t>(sinirli_cek(rastgele, static_cast<std::uint64_t>(kalan.count())))};
  return gecikme + sacilma;
}

IzinHavuzu::Alim IzinHavuzu::al(std::stop_token durdur) {
  std::unique_lock kilit{m_};
  const bool hazir = cv_.wait(kilit, durdur, [&] { return kapali_ || bos_ > 0; });
  if (kapali_) {
    return Alim::Kapali;
  }
  if (!hazir) {
    return Alim::Durduruldu;
  }
  --bos_;
  return Alim::Alindi;
}

void IzinHavuzu::birak() {
  {
    std::lock_guard kilit{m_};
    if (bos_ < kapasite_) {
      ++bos_;
    }
  }
  cv_.notify_one();
}

void IzinHavuzu::kapat() {
  {
    std::lock_guard kilit{m_};
    kapali_ = true;
  }
  cv_.notify_all();
}

std::uint32_t IzinHavuzu::bos() const {
  std::lock_guard kilit{m_};
  return bos_;
}

}  // namespace indirici
