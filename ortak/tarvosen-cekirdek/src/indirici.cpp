#include "tarvosen/cekirdek/indirici.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include <curl/curl.h>

#include <fmt/format.h>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAzamiUs = 16;  // back-off exponent cap (attempt number)
constexpr std::chrono::milliseconds kAzamiSacilma = 1000ms;  // spread added to Retry-After

constexpr std::uint32_t kOyunSunucusuIzni = 6;  // the game maker's data, metadata, libraries
constexpr std::uint32_t kOyunVarlikIzni = 8;    // the game maker's asset objects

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

std::uint32_t sunucu_izin_sayisi(std::string_view host, const dogrula::AdresIzinleri& izinler) {
  if (host == izinler.oyun_varliklari) {
    return kOyunVarlikIzni;
  }
  if (host == izinler.oyun_verileri[0] || host == izinler.oyun_verileri[1] ||
      host == izinler.oyun_kutuphaneleri) {
    return kOyunSunucusuIzni;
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

struct IzinHavuzu::Bekleyen {
  const void* grup;
  std::condition_variable_any cv;  // one per waiter: a handed permit wakes only its taker
  bool verildi = false;
};

IzinHavuzu::Alim IzinHavuzu::al(std::stop_token durdur, const void* grup) {
  std::unique_lock kilit{m_};
  if (kapali_) {
    return Alim::Kapali;
  }
  // While anyone waits nothing is free: returned permits go straight to a waiter.
  if (bos_ > 0) {
    --bos_;
    ++tutulan_[grup];
    return Alim::Alindi;
  }
  Bekleyen ben{.grup = grup, .cv = {}, .verildi = false};
  bekleyenler_.push_back(&ben);
  const bool hazir = ben.cv.wait(kilit, durdur, [&] { return kapali_ || ben.verildi; });
  if (!ben.verildi) {
    std::erase(bekleyenler_, &ben);
  }
  if (kapali_) {
    if (ben.verildi) {
      // Handed over just before the close: it goes back unused.
      birak_kilitli(grup);
    }
    return Alim::Kapali;
  }
  if (!hazir) {
    return Alim::Durduruldu;
  }
  return Alim::Alindi;
}

std::vector<IzinHavuzu::Bekleyen*>::iterator IzinHavuzu::sec(const void* birakan) {
  const auto tutan = [&](const void* grup) {
    const auto it = tutulan_.find(grup);
    return it == tutulan_.end() ? 0u : it->second;
  };
  const std::uint32_t kalan = tutan(birakan);
  auto ayni = bekleyenler_.end();
  auto diger = bekleyenler_.end();
  std::uint32_t diger_tutan = 0;
  // In arrival order, so a group's first waiter is its oldest and among groups holding
  // equally many the earliest wins.
  for (auto it = bekleyenler_.begin(); it != bekleyenler_.end(); ++it) {
    const void* grup = (*it)->grup;
    if (grup == birakan) {
      if (ayni == bekleyenler_.end()) {
        ayni = it;
      }
      continue;
    }
    if (const auto t = tutan(grup); diger == bekleyenler_.end() || t < diger_tutan) {
      diger = it;
      diger_tutan = t;
    }
  }
  if (ayni == bekleyenler_.end()) {
    return diger;
  }
  if (diger != bekleyenler_.end() && (diger_tutan < kalan || (diger_tutan == 0 && kalan == 0))) {
    return diger;
  }
  return ayni;
}

void IzinHavuzu::birak_kilitli(const void* grup) {
  if (const auto it = tutulan_.find(grup); it != tutulan_.end()) {
    if (--it->second == 0) {
      tutulan_.erase(it);
    }
  } else if (bos_ >= kapasite_) {
    return;  // never returned more than were taken
  }
  const auto secilen = kapali_ ? bekleyenler_.end() : sec(grup);
  if (secilen == bekleyenler_.end()) {
    if (bos_ < kapasite_) {
      ++bos_;
    }
    return;
  }
  Bekleyen& b = **secilen;
  bekleyenler_.erase(secilen);
  b.verildi = true;
  ++tutulan_[b.grup];
  // Under the lock: the waiter cannot leave (and take its condition variable with it)
  // before it has the lock back.
  b.cv.notify_one();
}

void IzinHavuzu::birak(const void* grup) {
  std::lock_guard kilit{m_};
  birak_kilitli(grup);
}

void IzinHavuzu::kapat() {
  std::lock_guard kilit{m_};
  kapali_ = true;
  for (Bekleyen* b : bekleyenler_) {
    b->cv.notify_one();
  }
}

std::uint32_t IzinHavuzu::bos() const {
  std::lock_guard kilit{m_};
  return bos_;
}

std::uint32_t IzinHavuzu::tutulan(const void* grup) const {
  std::lock_guard kilit{m_};
  const auto it = tutulan_.find(grup);
  return it == tutulan_.end() ? 0u : it->second;
}

std::size_t IzinHavuzu::bekleyen() const {
  std::lock_guard kilit{m_};
  return bekleyenler_.size();
}

}  // namespace indirici

// ---------------------------------------------------------------------------------------
// The client: one curl multi handle per engine, driven by the engine's I/O thread.

namespace {

constexpr long kAzamiToplamBaglanti = indirici::kGenelIzin;  // connections, idle ones too
constexpr long kAlimTamponu = 64 * 1024;            // bytes curl reads from a socket at once
constexpr std::size_t kGovdeTamponu = 1024 * 1024;  // body bytes held per transfer
constexpr std::uint64_t kAzamiYonlendirmeGovdesi = 64 * 1024;  // bytes read of a 3xx body
constexpr auto kAzamiDongu = std::chrono::milliseconds{1000};  // longest sleep of the loop

std::once_flag curl_hazirligi;
CURLcode curl_hazirlik_sonucu = CURLE_OK;

// curl's own texts name the host or the address; these do not.
std::string curl_metni(CURLcode kod) {
  switch (kod) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "yalnızca HTTPS adreslerine izin verilir";
    case CURLE_URL_MALFORMAT:
      return "adres biçimi geçersiz";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "vekil sunucunun adı çözülemedi";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "sunucunun adı çözülemedi";
    case CURLE_COULDNT_CONNECT:
      return "sunucuya bağlanılamadı";
    case CURLE_WEIRD_SERVER_REPLY:
      return "sunucu anlaşılmayan bir yanıt verdi";
    case CURLE_PARTIAL_FILE:
      return "bağlantı veri bitmeden kapandı";
    case CURLE_OPERATION_TIMEDOUT:
      return "zaman aşımı";
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS bağlantısı kurulamadı";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "sunucu sertifikası doğrulanamadı";
    case CURLE_SSL_CACERT_BADFILE:
      return "güvenilen kök sertifikalar yüklenemedi";
    case CURLE_GOT_NOTHING:
      return "sunucu yanıt vermeden bağlantıyı kapattı";
    case CURLE_SEND_ERROR:
      return "veri gönderilemedi";
    case CURLE_RECV_ERROR:
      return "veri alınırken bağlantı koptu";
    case CURLE_OUT_OF_MEMORY:
      return "bellek yetmedi";
    case CURLE_PROXY:
      return "vekil sunucu bağlantıyı kurmadı";
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return "aktarım yarıda kesildi";
    default:
      return fmt::format("beklenmeyen istemci hatası (kod {})", static_cast<int>(kod));
  }
}

constexpr std::string_view kOkumaZamanAsimi = "sunucudan veri gelmedi (okuma zaman aşımı)";
constexpr std::string_view kKapatildi = "indirici kapatıldı";
constexpr std::string_view kDurduruldu = "aktarım durduruldu";

bool yonlendirme_durumu_mu(long durum) {
  return durum == 301 || durum == 302 || durum == 303 || durum == 307 || durum == 308;
}

std::optional<std::uint64_t> uzunluk_oku(std::string_view metin) {
  if (metin.empty() || metin.size() > 20) {
    return std::nullopt;
  }
  std::uint64_t d = 0;
  for (char c : metin) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto r = static_cast<std::uint64_t>(c - '0');
    if (d > (std::numeric_limits<std::uint64_t>::max() - r) / 10) {
      return std::nullopt;
    }
    d = d * 10 + r;
  }
  return d;
}

std::string_view bosluk_kirp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

// What the caller's thread and the I/O thread share about one request (one hop).
struct indirici::Aktarim::Durum {
  std::mutex m;
  std::condition_variable_any cv;

  // Written by the I/O thread under `m`.
  bool bas_hazir = false;  // the final answer's head is complete
  long durum = 0;
  Basliklar basliklar;
  bool yonlendirme = false;  // a redirect: its body is read and dropped
  std::string govde;
  bool duraklatildi = false;  // curl holds the rest until the caller drains `govde`
  bool bitti = false;
  CURLcode sonuc = CURLE_OK;
  std::optional<AktarimHatasi> ozel_hata;  // the engine's own reason to end it

  // Written by the caller's thread under `m`.
  bool birakildi = false;      // nobody waits any more: abort on the next callback
  bool devam_istendi = false;  // an unpause is queued

  // The I/O thread's own; set up by the caller before the hand-over.
  CURL* kolay = nullptr;
  bool https = true;             // the address asked for HTTPS
  bool tazeden_denendi = false;  // sent again once on a new connection
  curl_slist* istek_basliklari = nullptr;
  Basliklar gelen;  // the head being read
  std::chrono::steady_clock::time_point son_bayt;
  bool gonderildi = false;  // connected and the request on its way: the read time-out runs
  std::uint64_t atilan = 0;
  Indirici::Ic* ic = nullptr;

  ~Durum() {
    if (kolay != nullptr) {
      curl_easy_cleanup(kolay);
    }
    curl_slist_free_all(istek_basliklari);
  }

  void bitir(CURLcode kod, std::optional<AktarimHatasi> hata) {
    {
      std::lock_guard k{m};
      if (bitti) {
        return;
      }
      bitti = true;
      sonuc = kod;
      ozel_hata = std::move(hata);
    }
    cv.notify_all();
  }
};

struct Indirici::Ic {
  struct Komut {
    enum class Tur : std::uint8_t { Ekle, Iptal, Devam } tur;
    std::shared_ptr<indirici::Aktarim::Durum> durum;
  };

  CURLM* coklu = nullptr;
  CURLSH* paylasim = nullptr;
  // The share is touched by the I/O thread and by callers setting up their requests.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> paylasim_kilitleri;
  curl_slist* yonlendirmeler = nullptr;  // test-only connect-to entries
  std::chrono::nanoseconds okuma_zaman_asimi{};
  std::chrono::nanoseconds baglanti_zaman_asimi{};
  std::thread is;

  std::mutex m;  // guards the fields below
  std::vector<Komut> komutlar;
  bool kapali = false;

  // The I/O thread's own: the requests added to the multi handle.
  std::map<CURL*, std::shared_ptr<indirici::Aktarim::Durum>> etkin;

  ~Ic() {
    if (coklu != nullptr) {
      curl_multi_cleanup(coklu);
    }
    if (paylasim != nullptr) {
      curl_share_cleanup(paylasim);
    }
    curl_slist_free_all(yonlendirmeler);
  }

  // Queues a command and wakes the loop; false when the engine is closed.
  bool gonder(Komut komut) {
    {
      std::lock_guard k{m};
      if (kapali) {
        return false;
      }
      komutlar.push_back(std::move(komut));
    }
    curl_multi_wakeup(coklu);
    return true;
  }

  void cikar(CURL* kolay, CURLcode kod, std::optional<indirici::AktarimHatasi> hata) {
    const auto it = etkin.find(kolay);
    if (it == etkin.end()) {
      return;
    }
    auto durum = it->second;
    etkin.erase(it);
    curl_multi_remove_handle(coklu, kolay);
    // Easy handles are made anywhere but ended only here, where the multi handle lives.
    curl_easy_cleanup(kolay);
    durum->kolay = nullptr;
    durum->bitir(kod, std::move(hata));
  }

  // A kept connection can carry what a faulty server sent beyond its last answer, which
  // the next request then reads as its own head. curl closes a connection whose transfer
  // failed, so a request that met no HTTP answer on a reused connection is sent once more
  // on a new one. (A failed connect also counts no new connection, but ends otherwise.)
  // True when it was.
  bool tazeden_dene(CURL* kolay, CURLcode kod) {
    const auto it = etkin.find(kolay);
    const bool http_degil = kod == CURLE_UNSUPPORTED_PROTOCOL || kod == CURLE_WEIRD_SERVER_REPLY;
    if (!http_degil || it == etkin.end() || !it->second->https) {
      return false;
    }
    auto& d = *it->second;
    long yeni_baglanti = 0;
    if (d.tazeden_denendi ||
        curl_easy_getinfo(kolay, CURLINFO_NUM_CONNECTS, &yeni_baglanti) != CURLE_OK ||
        yeni_baglanti != 0) {
      return false;
    }
    {
      std::lock_guard k{d.m};
      if (d.bas_hazir || d.birakildi || !d.govde.empty()) {
        return false;
      }
    }
    d.tazeden_denendi = true;
    d.gelen.clear();
    d.gonderildi = false;
    curl_multi_remove_handle(coklu, kolay);
    curl_easy_setopt(kolay, CURLOPT_FRESH_CONNECT, 1L);
    d.son_bayt = std::chrono::steady_clock::now();
    return curl_multi_add_handle(coklu, kolay) == CURLM_OK;
  }

  void komutlari_isle(std::vector<Komut>& islenecek) {
    for (auto& k : islenecek) {
      auto& d = *k.durum;
      switch (k.tur) {
        case Komut::Tur::Ekle:
          d.son_bayt = std::chrono::steady_clock::now();
          if (curl_multi_add_handle(coklu, d.kolay) != CURLM_OK) {
            d.bitir(CURLE_OUT_OF_MEMORY, std::nullopt);
            break;
          }
          etkin.emplace(d.kolay, k.durum);
          break;
        case Komut::Tur::Iptal:
          cikar(d.kolay, CURLE_ABORTED_BY_CALLBACK,
                indirici::AktarimHatasi{indirici::AktarimHatasi::Tur::Durduruldu,
                                        std::string{kDurduruldu}});
          break;
        case Komut::Tur::Devam: {
          if (!etkin.contains(d.kolay)) {
            break;
          }
          {
            std::lock_guard kilit{d.m};
            d.duraklatildi = false;
            d.devam_istendi = false;
          }
          d.son_bayt = std::chrono::steady_clock::now();
          // May deliver held data at once, through the write callback.
          curl_easy_pause(d.kolay, CURLPAUSE_CONT);
          break;
        }
      }
    }
    islenecek.clear();
  }

  void dongu() {
    std::vector<Komut> islenecek;
    while (true) {
      bool kapaniyor = false;
      {
        std::lock_guard k{m};
        islenecek.swap(komutlar);
        kapaniyor = kapali;
      }
      komutlari_isle(islenecek);
      if (kapaniyor) {
        break;
      }
      int calisan = 0;
      curl_multi_perform(coklu, &calisan);
      int kalan = 0;
      while (CURLMsg* ileti = curl_multi_info_read(coklu, &kalan)) {
        if (ileti->msg == CURLMSG_DONE && !tazeden_dene(ileti->easy_handle, ileti->data.result)) {
          cikar(ileti->easy_handle, ileti->data.result, std::nullopt);
        }
      }
      // The read time-out is the time since the last byte, not an average over a window.
      const auto simdi = std::chrono::steady_clock::now();
      auto uyku = kAzamiDongu;
      std::vector<CURL*> zamani_dolan;
      for (auto& [kolay, d] : etkin) {
        bool duraklatildi = false;
        {
          std::lock_guard k{d->m};
          duraklatildi = d->duraklatildi;
        }
        if (duraklatildi) {
          continue;  // the caller is slow, not the server
        }
        // Until the request is sent, setting up the connection is the connect time-out's;
        // the engine only catches a set-up that the client never ends.
        const auto sinir =
            d->gonderildi ? okuma_zaman_asimi : baglanti_zaman_asimi + okuma_zaman_asimi;
        const auto gecen = simdi - d->son_bayt;
        if (gecen >= sinir) {
          zamani_dolan.push_back(kolay);
        } else {
          uyku = std::min(uyku, std::chrono::ceil<std::chrono::milliseconds>(sinir - gecen));
        }
      }
      for (CURL* kolay : zamani_dolan) {
        bool bas_hazir = false;
        {
          std::lock_guard k{etkin[kolay]->m};
          bas_hazir = etkin[kolay]->bas_hazir;
        }
        cikar(kolay, CURLE_OPERATION_TIMEDOUT,
              indirici::AktarimHatasi{bas_hazir ? indirici::AktarimHatasi::Tur::Govde
                                                : indirici::AktarimHatasi::Tur::Gonderim,
                                      std::string{kOkumaZamanAsimi},
                                      static_cast<int>(CURLE_OPERATION_TIMEDOUT)});
      }
      long curl_suresi = -1;
      curl_multi_timeout(coklu, &curl_suresi);
      if (curl_suresi >= 0) {
        uyku = std::min(uyku, std::chrono::milliseconds{curl_suresi});
      }
      if (!zamani_dolan.empty()) {
        uyku = std::chrono::milliseconds{0};
      }
      curl_multi_poll(coklu, nullptr, 0, static_cast<int>(uyku.count()), nullptr);
    }
    // Closing: every request still in flight ends as closed.
    std::vector<CURL*> kalanlar;
    for (const auto& [kolay, d] : etkin) {
      kalanlar.push_back(kolay);
    }
    for (CURL* kolay : kalanlar) {
      cikar(kolay, CURLE_ABORTED_BY_CALLBACK,
            indirici::AktarimHatasi{indirici::AktarimHatasi::Tur::Kapatildi,
                                    std::string{kKapatildi}});
    }
  }

  static void paylasim_kilitle(CURL* /*kolay*/, curl_lock_data veri, curl_lock_access /*erisim*/,
                               void* p) {
    static_cast<Ic*>(p)->paylasim_kilitleri.at(static_cast<std::size_t>(veri)).lock();
  }
  static void paylasim_ac(CURL* /*kolay*/, curl_lock_data veri, void* p) {
    static_cast<Ic*>(p)->paylasim_kilitleri.at(static_cast<std::size_t>(veri)).unlock();
  }

  // The connection is up and the request is about to go out.
  static int istek_gidiyor(void* p, char* /*uzak_ip*/, char* /*yerel_ip*/, int /*uzak_port*/,
                           int /*yerel_port*/) {
    auto& d = *static_cast<indirici::Aktarim::Durum*>(p);
    d.gonderildi = true;
    d.son_bayt = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
  }

  static std::size_t baslik_geldi(char* veri, std::size_t boyut, std::size_t adet, void* p) {
    auto& d = *static_cast<indirici::Aktarim::Durum*>(p);
    const std::size_t n = boyut * adet;
    d.gonderildi = true;
    d.son_bayt = std::chrono::steady_clock::now();
    const std::string_view satir{veri, n};
    if (satir.starts_with("HTTP/")) {
      d.gelen.clear();  // a new answer (an interim 1xx came before)
      return n;
    }
    const auto kirpik = bosluk_kirp(satir);
    if (kirpik.empty()) {
      long durum = 0;
      curl_easy_getinfo(d.kolay, CURLINFO_RESPONSE_CODE, &durum);
      if (durum < 200) {
        return n;  // the end of an interim answer
      }
      std::lock_guard k{d.m};
      if (d.bas_hazir) {
        return n;  // trailers of a chunked body
      }
      d.durum = durum;
      d.basliklar = std::move(d.gelen);
      d.yonlendirme = yonlendirme_durumu_mu(durum) && indirici::baslik_bul(d.basliklar, "Location");
      d.bas_hazir = true;
      d.cv.notify_all();
      return n;
    }
    if ((satir.front() == ' ' || satir.front() == '\t') && !d.gelen.empty()) {
      d.gelen.back().deger += ' ';
      d.gelen.back().deger += kirpik;  // an obsolete folded line
      return n;
    }
    const auto iki_nokta = satir.find(':');
    if (iki_nokta == std::string_view::npos) {
      return n;
    }
    d.gelen.push_back({std::string{satir.substr(0, iki_nokta)},
                       std::string{bosluk_kirp(satir.substr(iki_nokta + 1))}});
    return n;
  }

  static std::size_t govde_geldi(char* veri, std::size_t boyut, std::size_t adet, void* p) {
    auto& d = *static_cast<indirici::Aktarim::Durum*>(p);
    const std::size_t n = boyut * adet;
    d.son_bayt = std::chrono::steady_clock::now();
    {
      std::lock_guard k{d.m};
      if (d.birakildi) {
        return 0;
      }
      if (d.yonlendirme) {
        d.atilan += n;
        return d.atilan > kAzamiYonlendirmeGovdesi ? 0 : n;
      }
      if (d.govde.size() >= kGovdeTamponu) {
        d.duraklatildi = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      d.govde.append(veri, n);
    }
    d.cv.notify_all();
    return n;
  }
};

Indirici::Indirici(IndiriciAyarlari ayarlar, indirici::IndiriciOrtami ortam)
    : ayarlar_(std::move(ayarlar)),
      ortam_(std::move(ortam)),
      genel_izinler_(std::make_shared<indirici::IzinHavuzu>(indirici::kGenelIzin)),
      ic_(std::make_unique<Ic>()) {}

Indirici::~Indirici() {
  kapat();
  if (ic_->is.joinable()) {
    ic_->is.join();
  }
}

void Indirici::kapat() {
  genel_izinler_->kapat();
  {
    std::lock_guard k{izin_kilidi_};
    for (auto& [host, havuz] : sunucu_izinleri_) {
      havuz->kapat();
    }
  }
  {
    std::lock_guard k{ic_->m};
    ic_->kapali = true;
  }
  if (ic_->coklu != nullptr) {
    curl_multi_wakeup(ic_->coklu);
  }
}

namespace indirici {

bool IndiriciOrtami::sistem_uykusu(std::chrono::nanoseconds sure, std::stop_token durdur) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock k{m};
  return !cv.wait_for(k, durdur, sure, [] { return false; }) && !durdur.stop_requested();
}

AktarimIzni& AktarimIzni::operator=(AktarimIzni&& diger) noexcept {
  if (this != &diger) {
    birak();
    sunucu_ = std::move(diger.sunucu_);
    genel_ = std::move(diger.genel_);
  }
  return *this;
}

void AktarimIzni::birak() {
  if (genel_) {
    genel_->birak(sunucu_.get());
    genel_.reset();
  }
  if (sunucu_) {
    sunucu_->birak();
    sunucu_.reset();
  }
}

std::expected<std::shared_ptr<Indirici>, CekirdekHatasi> istemci_kur(IndiriciAyarlari ayarlar,
                                                                     IndiriciOrtami ortam) {
  const auto kurulamadi = [](std::string_view neden) {
    return std::unexpected(CekirdekHatasi::Ag{fmt::format("HTTP istemcisi kurulamadı: {}", neden)});
  };
  if (!gorunur_ascii_mi(ayarlar.kullanici_ajani)) {
    return kurulamadi("kullanıcı ajanında görünür ASCII dışında bir karakter var");
  }
  std::call_once(curl_hazirligi,
                 [] { curl_hazirlik_sonucu = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_hazirlik_sonucu != CURLE_OK) {
    return kurulamadi(curl_metni(curl_hazirlik_sonucu));
  }
  const curl_version_info_data* surum = curl_version_info(CURLVERSION_NOW);
  if (surum == nullptr || (surum->features & CURL_VERSION_SSL) == 0) {
    return kurulamadi("TLS desteği yok");
  }

  std::shared_ptr<Indirici> e{new Indirici(std::move(ayarlar), std::move(ortam))};
  auto& ic = *e->ic_;
  ic.okuma_zaman_asimi = e->ayarlar_.okuma_zaman_asimi;
  ic.baglanti_zaman_asimi = e->ayarlar_.baglanti_zaman_asimi;
  ic.coklu = curl_multi_init();
  ic.paylasim = curl_share_init();
  if (ic.coklu == nullptr || ic.paylasim == nullptr) {
    return kurulamadi("bellek yetmedi");
  }
  // Connections are the multi handle's; TLS sessions and DNS answers are shared too.
  curl_share_setopt(ic.paylasim, CURLSHOPT_LOCKFUNC, &Indirici::Ic::paylasim_kilitle);
  curl_share_setopt(ic.paylasim, CURLSHOPT_UNLOCKFUNC, &Indirici::Ic::paylasim_ac);
  curl_share_setopt(ic.paylasim, CURLSHOPT_USERDATA, &ic);
  curl_share_setopt(ic.paylasim, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(ic.paylasim, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_multi_setopt(ic.coklu, CURLMOPT_MAX_TOTAL_CONNECTIONS, kAzamiToplamBaglanti);
  curl_multi_setopt(ic.coklu, CURLMOPT_MAXCONNECTS, kAzamiToplamBaglanti);
  // No per-host cap in curl: it counts by the address connected to, so behind a proxy
  // it would cap every host together. The host permits bound each host instead.
  curl_multi_setopt(ic.coklu, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
  for (const auto& y : e->ayarlar_.baglanti_yonlendirmeleri) {
    curl_slist* yeni = curl_slist_append(ic.yonlendirmeler, y.c_str());
    if (yeni == nullptr) {
      return kurulamadi("bellek yetmedi");
    }
    ic.yonlendirmeler = yeni;
  }
  try {
    ic.is = std::thread([&ic] { ic.dongu(); });
  } catch (const std::system_error&) {
    return kurulamadi("G/Ç iş parçacığı başlatılamadı");
  }
  return e;
}

std::shared_ptr<IzinHavuzu> sunucu_izni_al(Indirici& indirici, std::string_view host) {
  std::lock_guard k{indirici.izin_kilidi_};
  auto it = indirici.sunucu_izinleri_.find(host);
  if (it == indirici.sunucu_izinleri_.end()) {
    auto havuz = std::make_shared<IzinHavuzu>(sunucu_izin_sayisi(host, indirici.ortam().izinler));
    it = indirici.sunucu_izinleri_.emplace(std::string{host}, std::move(havuz)).first;
  }
  return it->second;
}

std::uint64_t indirilen_bayt(const Indirici& indirici) { return indirici.alinan.load(); }

std::string adres_metni(const url::Url& adres) {
  return adres.host().empty() ? std::string{"?"} : adres.host();
}

std::expected<AktarimIzni, CekirdekHatasi> izin_al(Indirici& indirici, const url::Url& adres,
                                                   std::stop_token durdur) {
  const auto yanit = [](IzinHavuzu::Alim alim) {
    return std::unexpected(CekirdekHatasi::Ag{alim == IzinHavuzu::Alim::Kapali
                                                  ? std::string{kKapatildi}
                                                  : std::string{"izin beklenirken durduruldu"}});
  };
  auto sunucu = sunucu_izni_al(indirici, adres_metni(adres));
  if (const auto alim = sunucu->al(durdur); alim != IzinHavuzu::Alim::Alindi) {
    return yanit(alim);
  }
  auto genel = indirici.genel_izinler();
  // Taken for the host, so that a finished transfer's permit (and its idle connection)
  // goes preferably to the next transfer to the same host.
  if (const auto alim = genel->al(durdur, sunucu.get()); alim != IzinHavuzu::Alim::Alindi) {
    sunucu->birak();
    return yanit(alim);
  }
  return AktarimIzni{std::move(sunucu), std::move(genel)};
}

std::expected<void, std::string> yonlendirme_politikasi(std::span<const url::Url> onceki,
                                                        const url::Url& yeni,
                                                        const dogrula::AdresIzinleri& izinler) {
  std::vector<url::Url> zincir(onceki.begin(), onceki.end());
  zincir.push_back(yeni);
  if (dogrula::yonlendirme_zinciri_dogrula(zincir, izinler)) {
    return {};
  }
  return std::unexpected(fmt::format("izin verilmeyen yönlendirme → {}", adres_metni(yeni)));
}

Aktarim::Aktarim(std::shared_ptr<Indirici> indirici, Istek istek)
    : indirici_(std::move(indirici)), istek_(std::move(istek)), zincir_{istek_.adres} {
  baslat(istek_);
}

Aktarim::Aktarim(Aktarim&&) noexcept = default;

Aktarim& Aktarim::operator=(Aktarim&& diger) noexcept {
  if (this != &diger) {
    iptal();
    indirici_ = std::move(diger.indirici_);
    durum_ = std::move(diger.durum_);
    istek_ = std::move(diger.istek_);
    zincir_ = std::move(diger.zincir_);
  }
  return *this;
}

Aktarim::~Aktarim() { iptal(); }

void Aktarim::iptal() {
  if (!durum_) {
    return;
  }
  bool bitti = false;
  {
    std::lock_guard k{durum_->m};
    durum_->birakildi = true;
    bitti = durum_->bitti;
  }
  if (!bitti) {
    indirici_->ic_->gonder({Indirici::Ic::Komut::Tur::Iptal, durum_});
  }
  durum_.reset();
}

void Aktarim::baslat(Istek istek) {
  auto d = std::make_shared<Durum>();
  d->ic = indirici_->ic_.get();
  durum_ = d;
  const auto& a = indirici_->ayarlar();
  CURL* c = curl_easy_init();
  if (c == nullptr) {
    d->bitir(CURLE_OUT_OF_MEMORY, std::nullopt);
    return;
  }
  d->kolay = c;
  d->https = istek.adres.sema() == "https";
  curl_slist* basliklar = curl_slist_append(nullptr, "Accept-Encoding: identity");
  if (basliklar != nullptr && istek.aralik) {
    const std::string aralik = fmt::format("Range: {}", *istek.aralik);
    curl_slist* yeni = curl_slist_append(basliklar, aralik.c_str());
    if (yeni == nullptr) {
      curl_slist_free_all(basliklar);
      basliklar = nullptr;
    }
  }
  if (basliklar == nullptr) {
    d->bitir(CURLE_OUT_OF_MEMORY, std::nullopt);
    return;
  }
  d->istek_basliklari = basliklar;
  const auto ms = [](std::chrono::nanoseconds s) {
    return static_cast<long>(
        std::clamp<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(s).count(), 1,
                                 std::numeric_limits<long>::max()));
  };
  curl_easy_setopt(c, CURLOPT_URL, istek.adres.href().c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_AUTOREFERER, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_USERAGENT, a.kullanici_ajani.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, basliklar);
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms(a.baglanti_zaman_asimi));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The path is sent exactly as the policy checked it.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kAlimTamponu);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_SHARE, d->ic->paylasim);
  curl_easy_setopt(c, CURLOPT_PRIVATE, d.get());
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Indirici::Ic::istek_gidiyor);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, d.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Indirici::Ic::baslik_geldi);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, d.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Indirici::Ic::govde_geldi);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, d.get());
  if (a.ek_guvenilen_ca.empty()) {
    // The operating system's roots: on Windows its certificate store, elsewhere the
    // system bundle curl was built with (the option changes nothing there).
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  } else {
    curl_blob ca{const_cast<char*>(a.ek_guvenilen_ca.data()), a.ek_guvenilen_ca.size(),
                 CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
  }
  if (d->ic->yonlendirmeler != nullptr) {
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, d->ic->yonlendirmeler);
  }
  if (!a.ek_guvenilen_ca.empty() || d->ic->yonlendirmeler != nullptr) {
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  }
  if (!d->ic->gonder({Indirici::Ic::Komut::Tur::Ekle, d})) {
    d->bitir(CURLE_ABORTED_BY_CALLBACK,
             AktarimHatasi{AktarimHatasi::Tur::Kapatildi, std::string{kKapatildi}});
  }
}

namespace {

AktarimHatasi hata_uret(const Aktarim::Durum& d, AktarimHatasi::Tur tur) {
  if (d.ozel_hata) {
    return *d.ozel_hata;
  }
  // Ended without an error but also without an answer: as good as nothing received.
  const CURLcode kod = d.sonuc == CURLE_OK ? CURLE_GOT_NOTHING : d.sonuc;
  // An HTTPS address that curl still calls unsupported got an answer that is no HTTP.
  const CURLcode metin_kodu =
      kod == CURLE_UNSUPPORTED_PROTOCOL && d.https ? CURLE_WEIRD_SERVER_REPLY : kod;
  return AktarimHatasi{tur, curl_metni(metin_kodu), static_cast<int>(kod)};
}

}  // namespace

std::expected<Yanit, AktarimHatasi> Aktarim::yanit_bekle(std::stop_token durdur) {
  const AktarimHatasi durduruldu{AktarimHatasi::Tur::Durduruldu, std::string{kDurduruldu}};
  while (true) {
    if (!durum_) {
      return std::unexpected(durduruldu);
    }
    auto& d = *durum_;
    std::unique_lock k{d.m};
    if (!d.cv.wait(k, durdur, [&] { return d.bitti || (d.bas_hazir && !d.yonlendirme); })) {
      k.unlock();
      iptal();
      return std::unexpected(durduruldu);
    }
    if (!d.bas_hazir) {
      return std::unexpected(hata_uret(d, AktarimHatasi::Tur::Gonderim));
    }
    if (!d.yonlendirme) {
      Yanit y;
      y.durum = static_cast<int>(d.durum);
      y.basliklar = d.basliklar;
      if (const auto u = baslik_bul(y.basliklar, "Content-Length")) {
        y.icerik_uzunlugu = uzunluk_oku(*u);
      }
      y.zincir = zincir_;
      return y;
    }
    // A redirect, read to its end so that its connection can serve the next hop.
    const std::string konum{*baslik_bul(d.basliklar, "Location")};
    k.unlock();
    durum_.reset();
    const auto hedef = url::ayristir(konum, zincir_.back());
    if (!hedef) {
      return std::unexpected(AktarimHatasi{AktarimHatasi::Tur::YonlendirmeReddedildi,
                                           "izin verilmeyen yönlendirme → ?"});
    }
    if (auto izin = yonlendirme_politikasi(zincir_, *hedef, indirici_->ortam().izinler); !izin) {
      return std::unexpected(
          AktarimHatasi{AktarimHatasi::Tur::YonlendirmeReddedildi, std::move(izin).error()});
    }
    zincir_.push_back(*hedef);
    Istek sonraki = istek_;
    sonraki.adres = *hedef;
    baslat(std::move(sonraki));
  }
}

std::expected<Aktarim::Okuma, AktarimHatasi> Aktarim::oku(
    std::string& tampon, std::optional<std::chrono::nanoseconds> en_cok, std::stop_token durdur) {
  if (!durum_) {
    return std::unexpected(AktarimHatasi{AktarimHatasi::Tur::Durduruldu, std::string{kDurduruldu}});
  }
  auto& d = *durum_;
  bool devam = false;
  {
    std::unique_lock k{d.m};
    const auto hazir = [&] { return !d.govde.empty() || d.bitti; };
    bool oldu = false;
    if (en_cok) {
      oldu = d.cv.wait_for(k, durdur, *en_cok, hazir);
    } else {
      oldu = d.cv.wait(k, durdur, hazir);
    }
    if (!oldu) {
      if (durdur.stop_requested()) {
        k.unlock();
        iptal();
        return std::unexpected(
            AktarimHatasi{AktarimHatasi::Tur::Durduruldu, std::string{kDurduruldu}});
      }
      return Okuma::ZamanDoldu;
    }
    if (d.govde.empty()) {
      if (d.ozel_hata || d.sonuc != CURLE_OK) {
        return std::unexpected(hata_uret(d, d.sonuc == CURLE_PARTIAL_FILE
                                                ? AktarimHatasi::Tur::ErkenKapandi
                                                : AktarimHatasi::Tur::Govde));
      }
      return Okuma::Bitti;
    }
    tampon.clear();
    tampon.swap(d.govde);
    if (d.duraklatildi && !d.devam_istendi) {
      d.devam_istendi = true;
      devam = true;
    }
  }
  if (devam) {
    indirici_->ic_->gonder({Indirici::Ic::Komut::Tur::Devam, durum_});
  }
  return Okuma::Veri;
}

}  // namespace indirici

// ---------------------------------------------------------------------------------------
// Part files, resume and the blocking disk steps; cancellation and the throughput watch.

#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace {

constexpr std::size_t kKopyaTamponu = 262'144;  // bytes per read while merging parts

// Deletes a file the download no longer wants, ignoring a failure: the next attempt
// meets whatever is left and treats it as a changed file.
void sessiz_sil(const std::filesystem::path& yol) { (void)platform::sil(yol); }

// Deletes the file after the safe-path rule passes for it; failures are ignored.
void guvenli_sil(const std::filesystem::path& kok, const std::filesystem::path& yol) {
  if (atomik::yol_dogrula(kok, yol)) {
    sessiz_sil(yol);
  }
}

// a * b, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> carp(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::nullopt;
  }
  return a * b;
}

std::uint64_t doygun_carp(std::uint64_t a, std::uint64_t b) {
  return carp(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}

// Opens a file to be written from its start. A name that is one of several of one file
// is unlinked first: cutting it would cut the other names' content as well. So is an
// entry that is neither a plain file, a folder nor a link (a FIFO, a socket, a device):
// writing into it would block or go elsewhere instead of making the file.
platform::Sonuc<platform::Dosya> bastan_yazmaya_ac(const std::filesystem::path& yol) {
  if (const auto oz = platform::ozellik_oku(yol);
      oz && !oz->klasor && !oz->baglanti && (!oz->duzenli || oz->bag_sayisi > 1)) {
    if (auto s = platform::sil(yol); !s) {
      return std::unexpected(s.error());
    }
  }
  return platform::ac(yol, platform::AcmaKipi::KesYazma);
}

}  // namespace

namespace indirici {

std::filesystem::path parca_yolu(const std::filesystem::path& kok, const PlanDosyasi& plan,
                                 std::uint32_t n, std::uint32_t i) {
  return klasorler::indirme_klasoru(kok) /
         fmt::format("{}-{}-{}{}", plan.ozet, n, i, kParcaUzantisi);
}

std::optional<ParcaAraligi> parca_araligi(std::uint64_t boyut, std::uint32_t n, std::uint32_t i) {
  if (n == 0 || i >= n) {
    return std::nullopt;
  }
  const std::uint64_t c = boyut / n + (boyut % n != 0 ? 1 : 0);
  const auto ilk = carp(i, c);
  const auto sonraki = carp(std::uint64_t{i} + 1, c);
  if (!ilk || !sonraki) {
    return std::nullopt;
  }
  const std::uint64_t bitis = std::min(*sonraki, boyut);
  if (*ilk >= bitis) {
    return std::nullopt;
  }
  return ParcaAraligi{*ilk, bitis - 1};
}

std::uint32_t parca_sayisi(std::uint64_t boyut, const IndiriciAyarlari& ayarlar) {
  if (boyut < ayarlar.bolme_esigi || ayarlar.parca_birimi == 0) {
    return 1;
  }
  const auto n = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(boyut / ayarlar.parca_birimi, kEnAzParca, kEnCokParca));
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!parca_araligi(boyut, n, i)) {
      return 1;
    }
  }
  return n;
}

std::vector<std::uint64_t> parca_uzunluklari(std::uint64_t boyut, std::uint32_t n) {
  std::vector<std::uint64_t> uzunluklar;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (const auto a = parca_araligi(boyut, n, i)) {
      uzunluklar.push_back(a->uzunluk());
    }
  }
  return uzunluklar;
}

std::uint64_t parca_boyutu(const std::filesystem::path& yol, std::uint64_t beklenen) {
  const auto oz = platform::ozellik_oku(yol);
  if (!oz || !oz->duzenli || oz->klasor || oz->baglanti || oz->bag_sayisi > 1 ||
      oz->boyut > beklenen) {
    return 0;
  }
  return oz->boyut;
}

std::expected<std::optional<platform::Dosya>, hata::GcHatasi> tam_dosyayi_ac(
    const std::filesystem::path& yol, std::uint64_t ofset) {
  if (ofset == 0) {
    auto dosya = bastan_yazmaya_ac(yol);
    if (!dosya) {
      return std::unexpected(std::move(dosya).error());
    }
    return std::optional<platform::Dosya>{std::move(*dosya)};
  }
  auto dosya = platform::ac(yol, platform::AcmaKipi::EkleYazma);
  if (!dosya) {
    if (dosya.error().sinif == hata::GcSinifi::Bulunamadi) {
      return std::optional<platform::Dosya>{};
    }
    return std::unexpected(std::move(dosya).error());
  }
  const auto oz = dosya->ozellik();
  if (!oz) {
    return std::unexpected(oz.error());
  }
  if (!oz->duzenli || oz->bag_sayisi > 1 || oz->boyut != ofset) {
    return std::optional<platform::Dosya>{};
  }
  return std::optional<platform::Dosya>{std::move(*dosya)};
}

std::expected<bool, hata::GcHatasi> parcalari_birlestir(
    const std::filesystem::path& cikti, std::span<const std::filesystem::path> parcalar,
    std::span<const std::uint64_t> uzunluklar) {
  if (parcalar.size() != uzunluklar.size()) {
    return false;
  }
  std::vector<platform::Dosya> acik;
  acik.reserve(parcalar.size());
  for (std::size_t i = 0; i < parcalar.size(); ++i) {
    const auto oz = platform::ozellik_oku(parcalar[i]);
    if (!oz || !oz->duzenli || oz->klasor || oz->baglanti || oz->boyut != uzunluklar[i]) {
      return false;
    }
    auto dosya = platform::ac(parcalar[i], platform::AcmaKipi::Okuma);
    if (!dosya) {
      return std::unexpected(std::move(dosya).error());
    }
    const auto acik_oz = dosya->ozellik();
    if (!acik_oz) {
      return std::unexpected(acik_oz.error());
    }
    if (acik_oz->boyut != oz->boyut) {
      return false;
    }
    acik.push_back(std::move(*dosya));
  }
  auto hedef = bastan_yazmaya_ac(cikti);
  if (!hedef) {
    return std::unexpected(std::move(hedef).error());
  }
  std::vector<std::byte> tampon(kKopyaTamponu);
  for (std::size_t i = 0; i < acik.size(); ++i) {
    std::uint64_t kopyalanan = 0;
    for (;;) {
      const auto n = acik[i].oku(tampon);
      if (!n) {
        return std::unexpected(n.error());
      }
      if (*n == 0) {
        break;
      }
      if (auto s = hedef->yaz(std::span{tampon}.first(*n)); !s) {
        return std::unexpected(s.error());
      }
      kopyalanan += *n;
    }
    if (kopyalanan != uzunluklar[i]) {
      return false;
    }
  }
  if (auto s = hedef->diske_yaz(); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = hedef->kapat(); !s) {
    return std::unexpected(s.error());
  }
  return true;
}

std::expected<bool, CekirdekHatasi> disk_gorevi(const std::filesystem::path& kok,
                                                const std::filesystem::path& cikti,
                                                std::span<const std::filesystem::path> parcalar,
                                                std::span<const std::uint64_t> uzunluklar,
                                                OzetTuru tur, std::string_view ozet,
                                                std::uint64_t boyut, const atomik::Uyku& uyku) {
  TRY(atomik::yol_dogrula(kok, cikti));
  for (const auto& p : parcalar) {
    TRY(atomik::yol_dogrula(kok, p));
  }
  const auto birlesti = atomik::tekrar_dene(
      [&] { return parcalari_birlestir(cikti, parcalar, uzunluklar); },
      [](const hata::GcHatasi& h) { return atomik::gecici_kilit_mi(h); },
      [&](std::uint64_t saniye, std::uint32_t nanosaniye) { uyku(saniye, nanosaniye); });
  if (!birlesti) {
    return std::unexpected(hata::dosya_hatasi(cikti, birlesti.error()));
  }
  const bool dogru =
      *birlesti && ozet::dosya_dogrula(cikti, tur, ozet, boyut) == DenetimSonucu::Tutuyor;
  for (const auto& p : parcalar) {
    guvenli_sil(kok, p);
  }
  if (!dogru) {
    guvenli_sil(kok, cikti);
  }
  return dogru;
}

EngelleyiciHavuz::EngelleyiciHavuz(unsigned is_sayisi) {
  for (unsigned i = 0; i < std::max(is_sayisi, 1U); ++i) {
    try {
      isler_.emplace_back([this] { calis(); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the work
    }
  }
  // Without a single thread nothing queued would ever run: refuse every task instead,
  // so that each step reports its failure.
  if (isler_.empty()) {
    std::lock_guard k{m_};
    kapaniyor_ = true;
  }
}

void EngelleyiciHavuz::calis() {
  for (;;) {
    std::move_only_function<void()> is;
    {
      std::unique_lock k{m_};
      cv_.wait(k, [&] { return kapaniyor_ || !kuyruk_.empty(); });
      if (kuyruk_.empty()) {
        return;
      }
      is = std::move(kuyruk_.front());
      kuyruk_.pop_front();
    }
    // A task reports its own failures (the steps catch and hand them back); one that
    // throws anyway must not take the pool's thread, or the process, with it.
    try {
      is();
    } catch (...) {
    }
  }
}

EngelleyiciHavuz::~EngelleyiciHavuz() {
  {
    std::lock_guard k{m_};
    kapaniyor_ = true;
  }
  cv_.notify_all();
  for (auto& is : isler_) {
    is.join();
  }
}

bool EngelleyiciHavuz::gonder(std::move_only_function<void()> is) {
  {
    std::lock_guard k{m_};
    if (kapaniyor_) {
      return false;
    }
    kuyruk_.push_back(std::move(is));
  }
  cv_.notify_one();
  return true;
}

EngelleyiciHavuz& EngelleyiciHavuz::surec() {
  static auto* havuz = new EngelleyiciHavuz(kEngelleyiciIsSayisi);
  return *havuz;
}

CekirdekHatasi gorev_cokusu(std::string_view neden) {
  return CekirdekHatasi::Ag{fmt::format("disk görevi çöktü: {}", neden)};
}

bool iptal_bekle(const IptalIsareti& isaret, std::chrono::nanoseconds en_cok) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock k{m};
  return cv.wait_for(k, isaret.belirtec(), en_cok, [] { return false; }) ||
         isaret.iptal_edildi_mi();
}

bool yavas_mi(std::uint64_t kendi_hizi, std::uint64_t en_yuksek_hiz, std::uint64_t kalan,
              const IndiriciAyarlari& ayarlar) {
  const std::uint64_t kat = std::max<std::uint64_t>(ayarlar.yavaslik_kati, 1);
  return kalan >= ayarlar.en_az_kalan && en_yuksek_hiz >= ayarlar.en_az_hiz &&
         doygun_carp(kendi_hizi, kat) < en_yuksek_hiz;
}

}  // namespace indirici

std::pair<IptalKaynagi, IptalIsareti> IptalIsareti::olustur() {
  IptalKaynagi kaynak;
  IptalIsareti isaret{kaynak.kaynak_.get_token()};
  return {std::move(kaynak), std::move(isaret)};
}

IptalIsareti IptalIsareti::iptalsiz_olustur() { return olustur().second; }

HizOlcer HizOlcer::olustur(An an) { return HizOlcer{an}; }

void HizOlcer::ekle(An an, std::uint64_t bayt, std::chrono::nanoseconds pencere) {
  toplam_ = (bayt > std::numeric_limits<std::uint64_t>::max() - toplam_)
                ? std::numeric_limits<std::uint64_t>::max()
                : toplam_ + bayt;
  if (ornekler_.empty() || an - ornekler_.back().an >= kOrnekAraligi) {
    ornekler_.push_back({an, toplam_});
  }
  while (ornekler_.size() >= 2 && an - ornekler_[1].an >= pencere) {
    ornekler_.pop_front();
  }
}

std::optional<std::uint64_t> HizOlcer::hiz_hesapla(An an, std::chrono::nanoseconds pencere) const {
  if (ornekler_.empty()) {
    return std::nullopt;
  }
  const auto& en_eski = ornekler_.front();
  const auto gecen = an - en_eski.an;
  if (gecen < pencere || gecen <= An::duration::zero()) {
    return std::nullopt;
  }
  const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(gecen).count(), 1));
  const std::uint64_t bayt = toplam_ - en_eski.toplam;
  // bayt * 1000 / ms without overflow: whole milliseconds' worth first, then the rest
  // (below ms * 1000, which fits: ms comes from a nanosecond count).
  const std::uint64_t butun = doygun_carp(bayt / ms, 1000);
  const std::uint64_t kalan = (bayt % ms) * 1000 / ms;
  return butun > std::numeric_limits<std::uint64_t>::max() - kalan
             ? std::numeric_limits<std::uint64_t>::max()
             : butun + kalan;
}

// ---------------------------------------------------------------------------------------
// Ranged transfers and the part worker.

namespace {

using namespace std::chrono_literals;

constexpr auto kSessizDenetim = 250ms;  // throughput check while no data comes

// Visible ASCII and tabs only.
bool gorunur_mu(std::string_view metin) {
  return std::all_of(metin.begin(), metin.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 32 && b <= 126);
  });
}

// Raises the shared maximum, never lowering it.
std::uint64_t en_yuksegi_yukselt(std::atomic<std::uint64_t>& en_yuksek, std::uint64_t hiz) {
  std::uint64_t eski = en_yuksek.load();
  while (eski < hiz && !en_yuksek.compare_exchange_weak(eski, hiz)) {
  }
  return std::max(eski, hiz);
}

ParcaSonucu hemen_tekrar(std::string_view neden) { return indirici::tekrar_hatasi(neden, true); }

ParcaSonucu beklemeli_tekrar(std::string_view neden) {
  return indirici::tekrar_hatasi(neden, false);
}

// A stop request that follows either of two signals: the wait for "the first of" them.
class IkiliDurdurma {
 public:
  IkiliDurdurma(const IptalIsareti& a, const IptalIsareti& b)
      : a_(a.belirtec(), Durdurucu{&kaynak_}), b_(b.belirtec(), Durdurucu{&kaynak_}) {}
  [[nodiscard]] std::stop_token belirtec() const { return kaynak_.get_token(); }

 private:
  struct Durdurucu {
    std::stop_source* kaynak;
    void operator()() const { (void)kaynak->request_stop(); }
  };
  std::stop_source kaynak_;
  std::stop_callback<Durdurucu> a_;
  std::stop_callback<Durdurucu> b_;
};

}  // namespace

std::string ParcaSonucu::metin() const {
  struct Yazici {
    std::string operator()(const Tamam& t) const {
      return fmt::format("Tamam({})", t.ozet.value_or("özetsiz"));
    }
    std::string operator()(const Hata& h) const { return fmt::format("Hata({})", h.hata); }
    std::string operator()(const Tekrar& t) const {
      return t.bekleme ? fmt::format("Tekrar({}, {} ns)", t.neden, t.bekleme->count())
                       : fmt::format("Tekrar({}, geri çekilme)", t.neden);
    }
    std::string operator()(const KaynakReddetti& k) const {
      return fmt::format("KaynakReddetti({})", k.neden);
    }
    std::string operator()(const Yavas&) const { return "Yavas"; }
    std::string operator()(const AralikVerilmedi&) const { return "AralikVerilmedi"; }
    std::string operator()(const Iptal&) const { return "Iptal"; }
  };
  return std::visit(Yazici{}, deger_);
}

namespace indirici {

ParcaSonucu tekrar_hatasi(std::string_view neden, bool hemen) {
  return ParcaSonucu::Tekrar{std::string{neden},
                             hemen ? std::optional{std::chrono::nanoseconds{0}} : std::nullopt};
}

ParcaSonucu yazma_hatasi(const std::filesystem::path& cikti, const hata::GcHatasi& hata) {
  if (atomik::gecici_kilit_mi(hata)) {
    return beklemeli_tekrar(fmt::format("dosya geçici olarak kilitli: {}", hata.metin()));
  }
  return ParcaSonucu::Hata{hata::dosya_hatasi(cikti, hata)};
}

ParcaSonucu aralik_indir(const AktarimGirdisi& g, std::stop_token durdur) {
  const auto& ayarlar = g.indirici->ayarlar();
  const auto& ortam = g.indirici->ortam();
  const std::string host = adres_metni(g.adres);
  const std::uint64_t baslangic = g.aralik ? g.aralik->ilk : 0;
  const std::uint64_t beklenen = g.aralik ? g.aralik->uzunluk() : g.plan->boyut;
  std::uint64_t yapilan = g.yapilan;

  // The engine's reasons that need no text of the client: a refused redirect, a stop
  // request, a closed engine, an early close. None for the other network failures.
  const auto aktarim_sonu = [&](const AktarimHatasi& h) -> std::optional<ParcaSonucu> {
    switch (h.tur) {
      case AktarimHatasi::Tur::YonlendirmeReddedildi:
        return ParcaSonucu::Hata{
            CekirdekHatasi::IzinsizAdres{fmt::format("{}: yönlendirme reddedildi", host)}};
      case AktarimHatasi::Tur::Durduruldu:
        return ParcaSonucu::Iptal{};
      case AktarimHatasi::Tur::Kapatildi:
        return ParcaSonucu::Hata{CekirdekHatasi::Ag{h.metin}};
      case AktarimHatasi::Tur::ErkenKapandi:
        // The body ended before its announced length: what came is kept for a resume.
        return beklemeli_tekrar("bağlantı erken kapandı");
      case AktarimHatasi::Tur::Gonderim:
      case AktarimHatasi::Tur::Govde:
        break;
    }
    return std::nullopt;
  };

  // 1. The request.
  std::optional<std::string> aralik_basligi;
  if (g.aralik) {
    aralik_basligi = fmt::format("bytes={}-{}", baslangic + yapilan, g.aralik->son);
  } else if (yapilan > 0) {
    aralik_basligi = fmt::format("bytes={}-", yapilan);
  }
  Aktarim aktarim{g.indirici, Istek{g.adres, aralik_basligi}};
  const auto yanit = aktarim.yanit_bekle(durdur);
  if (!yanit) {
    if (auto son = aktarim_sonu(yanit.error())) {
      return *std::move(son);
    }
    return beklemeli_tekrar(fmt::format("bağlantı kurulamadı: {}", yanit.error().metin));
  }

  // 2. The status.
  const int durum = yanit->durum;
  if (durum == 200) {
    if (g.aralik) {
      return ParcaSonucu::AralikVerilmedi{};
    }
    yapilan = 0;
  } else if (durum == 206) {
    if (yapilan == 0 && !g.aralik) {
      return beklemeli_tekrar(fmt::format("beklenmeyen yanıt ({})", durum));
    }
    const std::string beklenen_aralik =
        fmt::format("bytes {}-{}/{}", baslangic + yapilan, baslangic + beklenen - 1, g.plan->boyut);
    const auto gelen = baslik_bul(yanit->basliklar, "Content-Range");
    if (!gelen || !gorunur_mu(*gelen) || *gelen != beklenen_aralik) {
      sessiz_sil(g.cikti);
      return hemen_tekrar("Content-Range beklenenle uyuşmuyor");
    }
  } else if (durum == 416) {
    sessiz_sil(g.cikti);
    return hemen_tekrar("sunucu aralığı kabul etmedi");
  } else if (durum == 429 || durum == 503) {
    return ParcaSonucu::Tekrar{
        fmt::format("sunucu meşgul ({})", durum),
        bekletme_basligi_oku(yanit->basliklar, ayarlar.bekletme_tavani, ortam.rastgele)};
  } else if (durum >= 400 && durum <= 499 && durum != 408) {
    return ParcaSonucu::KaynakReddetti{fmt::format("{} dosyayı vermedi ({})", host, durum)};
  } else {
    return beklemeli_tekrar(fmt::format("beklenmeyen yanıt ({})", durum));
  }

  // 3. The length.
  if (yanit->icerik_uzunlugu && *yanit->icerik_uzunlugu != beklenen - yapilan) {
    return beklemeli_tekrar("Content-Length beklenen boyutla uyuşmuyor");
  }

  // 4. The output, still as the request assumed it.
  auto acilan = tam_dosyayi_ac(g.cikti, yapilan);
  if (!acilan) {
    return yazma_hatasi(g.cikti, acilan.error());
  }
  if (!acilan->has_value()) {
    sessiz_sil(g.cikti);
    return hemen_tekrar("parça istek sırasında değişti");
  }
  platform::Dosya cikti = std::move(**acilan);

  // 5. The body.
  std::optional<OzetHesaplayici> ozet;
  if (g.ozetle) {
    ozet.emplace(ozet::hesaplayici_olustur(g.plan->tur));
  }
  const auto basladi = ortam.simdi();
  std::optional<HizOlcer> olcer;
  if (g.izleme != HizIzleme::Kapali && g.en_yuksek_hiz != nullptr) {
    olcer.emplace(HizOlcer::olustur(basladi));
  }
  const auto pencere = ayarlar.hiz_penceresi;
  std::uint64_t yazilan = yapilan;
  // The throughput check after `n` new bytes: true when the part is a straggler.
  const auto yavas_kaldi = [&](std::uint64_t n) {
    if (!olcer) {
      return false;
    }
    const auto simdi = ortam.simdi();
    olcer->ekle(simdi, n, pencere);
    const auto hiz = olcer->hiz_hesapla(simdi, pencere);
    if (!hiz) {
      return false;
    }
    const std::uint64_t en_yuksek = en_yuksegi_yukselt(*g.en_yuksek_hiz, *hiz);
    return g.izleme == HizIzleme::Denetle && yavas_mi(*hiz, en_yuksek, beklenen - yazilan, ayarlar);
  };
  std::string tampon;
  for (;;) {
    const auto okuma = aktarim.oku(
        tampon, olcer ? std::optional<std::chrono::nanoseconds>{kSessizDenetim} : std::nullopt,
        durdur);
    if (!okuma) {
      if (auto son = aktarim_sonu(okuma.error())) {
        return *std::move(son);
      }
      return beklemeli_tekrar(fmt::format("aktarım kesildi: {}", okuma.error().metin));
    }
    if (*okuma == Aktarim::Okuma::Bitti) {
      break;
    }
    if (*okuma == Aktarim::Okuma::ZamanDoldu) {
      if (yavas_kaldi(0)) {
        return ParcaSonucu::Yavas{};
      }
      continue;
    }
    const std::uint64_t n = tampon.size();
    if (n > beklenen - yazilan) {
      (void)cikti.kapat();
      sessiz_sil(g.cikti);
      return beklemeli_tekrar("sunucu bildirilen boyuttan fazla veri gönderdi");
    }
    yazilan += n;
    if (ozet) {
      ozet::ozet_guncelle(*ozet, tampon);
    }
    if (auto s = cikti.yaz(std::as_bytes(std::span{tampon})); !s) {
      return yazma_hatasi(g.cikti, s.error());
    }
    g.indirici->alinan.fetch_add(n);
    if (yavas_kaldi(n)) {
      return ParcaSonucu::Yavas{};
    }
  }
  if (yazilan < beklenen) {
    return beklemeli_tekrar("bağlantı erken kapandı");
  }

  // 6. The end: the average rate of a long enough transfer, then the file on the disk.
  if (olcer && olcer->toplam() >= ayarlar.en_az_kalan) {
    const auto ms = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ortam.simdi() - basladi).count(), 1);
    const std::uint64_t ort =
        doygun_carp(olcer->toplam() / static_cast<std::uint64_t>(ms), 1000) +
        (olcer->toplam() % static_cast<std::uint64_t>(ms)) * 1000 / static_cast<std::uint64_t>(ms);
    (void)en_yuksegi_yukselt(*g.en_yuksek_hiz, ort);
  }
  if (auto s = cikti.diske_yaz(); !s) {
    return yazma_hatasi(g.cikti, s.error());
  }
  const auto oz = cikti.ozellik();
  if (!oz) {
    return yazma_hatasi(g.cikti, oz.error());
  }
  (void)cikti.kapat();
  if (oz->boyut != beklenen) {
    sessiz_sil(g.cikti);
    return hemen_tekrar("parça yazım sırasında değişti");
  }
  if (ozet) {
    return ParcaSonucu::Tamam{ozet::ozet_bitir(std::move(*ozet))};
  }
  return ParcaSonucu::Tamam{};
}

Bekleme iptalle_bekle(const Indirici& indirici, std::chrono::nanoseconds sure,
                      const IptalIsareti& isaret) {
  if (isaret.iptal_edildi_mi()) {
    return Bekleme::IptalEdildi;
  }
  if (sure > std::chrono::nanoseconds{0}) {
    (void)indirici.ortam().uyu(sure, isaret.belirtec());
  }
  return isaret.iptal_edildi_mi() ? Bekleme::IptalEdildi : Bekleme::SureDoldu;
}

ParcaSonucu tek_akis_indir(const std::filesystem::path& cikti,
                           const std::shared_ptr<Indirici>& indirici, const url::Url& adres,
                           const PlanDosyasi& plan, std::uint64_t yapilan, bool ozetle,
                           const IptalIsareti& is_isareti) {
  if (is_isareti.iptal_edildi_mi()) {
    return ParcaSonucu::Iptal{};
  }
  auto sonuc = [&]() -> ParcaSonucu {
    auto izin = izin_al(*indirici, adres, is_isareti.belirtec());
    if (!izin) {
      return ParcaSonucu::Hata{std::move(izin).error()};
    }
    const AktarimGirdisi g{.aralik = std::nullopt,
                           .en_yuksek_hiz = nullptr,
                           .izleme = HizIzleme::Kapali,
                           .indirici = indirici,
                           .adres = adres,
                           .plan = &plan,
                           .cikti = cikti,
                           .yapilan = yapilan,
                           .ozetle = ozetle};
    return aralik_indir(g, is_isareti.belirtec());
  }();
  if (is_isareti.iptal_edildi_mi()) {
    return ParcaSonucu::Iptal{};
  }
  return sonuc;
}

ParcaSonucu parca_indir(const ParcaIsi& is, std::uint32_t yuva) {
  if (yuva >= is.parca_sayisi) {
    return ParcaSonucu::Tamam{};
  }
  const auto bitir = [&](ParcaSonucu sonuc) {
    if (!sonuc.tur_mu<ParcaSonucu::Tamam>()) {
      is.dosya_iptali->iptal_et();
    }
    return sonuc;
  };
  const auto aralik = parca_araligi(is.plan->boyut, is.parca_sayisi, yuva);
  if (!aralik || yuva >= is.parca_yollari.size() || is.adresler.empty()) {
    return bitir(ParcaSonucu::Hata{CekirdekHatasi::SinirAsildi{"indirme aralığı"}});
  }
  const auto& yol = is.parca_yollari[yuva];
  const std::uint64_t uzunluk = aralik->uzunluk();
  const auto& ayarlar = is.indirici->ayarlar();
  const auto& ortam = is.indirici->ortam();
  std::uint32_t deneme = 0;
  std::uint32_t yavas_hakki = ayarlar.yavas_yeniden_baslatma;
  std::vector<bool> olu(is.adresler.size(), false);
  std::string son_neden;
  const auto iptal_mi = [&] {
    return is.is_isareti.iptal_edildi_mi() || is.dosya_isareti.iptal_edildi_mi();
  };

  for (;;) {
    if (iptal_mi()) {
      return bitir(ParcaSonucu::Iptal{});
    }
    if (auto s = atomik::yol_dogrula(is.kok, yol); !s) {
      return bitir(ParcaSonucu::Hata{std::move(s).error()});
    }
    const std::uint64_t yapilan = parca_boyutu(yol, uzunluk);
    if (yapilan == uzunluk) {
      return ParcaSonucu::Tamam{};
    }
    if (deneme >= ayarlar.deneme_sayisi) {
      return bitir(ParcaSonucu::Tekrar{son_neden, std::nullopt});
    }
    std::optional<std::size_t> ayna;
    for (std::size_t k = 0; k < is.adresler.size() && !ayna; ++k) {
      const std::size_t aday = (deneme + k) % is.adresler.size();
      if (!olu[aday]) {
        ayna = aday;
      }
    }
    if (!ayna) {
      return bitir(ParcaSonucu::KaynakReddetti{son_neden});
    }

    const IkiliDurdurma durdurma{is.is_isareti, is.dosya_isareti};
    ParcaSonucu sonuc = [&]() -> ParcaSonucu {
      auto izin = izin_al(*is.indirici, is.adresler[*ayna], durdurma.belirtec());
      if (!izin) {
        return ParcaSonucu::Hata{std::move(izin).error()};
      }
      const AktarimGirdisi g{
          .aralik = aralik,
          .en_yuksek_hiz = is.en_yuksek_hiz,
          .izleme = yavas_hakki > 0 ? HizIzleme::Denetle : HizIzleme::Yayinla,
          .indirici = is.indirici,
          .adres = is.adresler[*ayna],
          .plan = is.plan,
          .cikti = yol,
          .yapilan = yapilan,
          .ozetle = false,
      };
      return aralik_indir(g, durdurma.belirtec());
    }();
    // A signal that fired wins over whatever the transfer ended with.
    if (iptal_mi()) {
      return bitir(ParcaSonucu::Iptal{});
    }
    if (sonuc.tur_mu<ParcaSonucu::Tamam>()) {
      continue;
    }
    if (sonuc.tur_mu<ParcaSonucu::Yavas>()) {
      --yavas_hakki;
      son_neden = "bağlantı yavaş";
      continue;
    }
    if (const auto* r = sonuc.al<ParcaSonucu::KaynakReddetti>()) {
      olu[*ayna] = true;
      son_neden = r->neden;
      ++deneme;
      continue;
    }
    if (const auto* t = sonuc.al<ParcaSonucu::Tekrar>()) {
      son_neden = t->neden;
      const std::uint32_t onceki = deneme++;
      if (deneme >= ayarlar.deneme_sayisi) {
        continue;
      }
      const std::chrono::nanoseconds sure =
          t->bekleme ? *t->bekleme : bekleme_suresi(ayarlar, onceki, ortam.rastgele);
      if (sure > std::chrono::nanoseconds{0}) {
        (void)ortam.uyu(sure, durdurma.belirtec());
      }
      continue;
    }
    return bitir(std::move(sonuc));
  }
}

std::array<ParcaSonucu, kParcaYuvasi> parcalari_bekle(const ParcaIsi& is) {
  std::array<std::optional<ParcaSonucu>, kParcaYuvasi> sonuclar;
  {
    std::vector<std::jthread> isler;
    for (std::uint32_t yuva = 1; yuva < kParcaYuvasi; ++yuva) {
      if (yuva < is.parca_sayisi) {
        try {
          isler.emplace_back([&, yuva] { sonuclar[yuva].emplace(parca_indir(is, yuva)); });
        } catch (const std::system_error&) {
          // No thread to be had: this part runs before the others instead of beside them.
          sonuclar[yuva].emplace(parca_indir(is, yuva));
        }
      } else {
        sonuclar[yuva].emplace(ParcaSonucu::Tamam{});
      }
    }
    sonuclar[0].emplace(parca_indir(is, 0));
  }
  return {std::move(*sonuclar[0]), std::move(*sonuclar[1]), std::move(*sonuclar[2]),
          std::move(*sonuclar[3])};
}

}  // namespace indirici

// ---------------------------------------------------------------------------------------
// The file download job and the fetch into memory.

#include "tarvosen/manifest/degerler.hpp"

namespace {

constexpr std::size_t kSha256Uzunlugu = 64;  // hex digits
constexpr std::size_t kSha1Uzunlugu = 40;    // hex digits

// The first `sayi` characters of a UTF-8 text (bytes that continue a character go with
// it), nothing appended.
std::string ilk_karakterler(std::string_view metin, std::size_t sayi) {
  std::size_t karakter = 0;
  std::size_t i = 0;
  for (; i < metin.size(); ++i) {
    const auto b = static_cast<unsigned char>(metin[i]);
    if ((b & 0xC0) != 0x80) {
      if (karakter == sayi) {
        break;
      }
      ++karakter;
    }
  }
  return std::string{metin.substr(0, i)};
}

}  // namespace

namespace indirici {

std::expected<url::Url, CekirdekHatasi> adres_coz(std::string_view metin,
                                                  const dogrula::AdresIzinleri& izinler) {
  auto adres = dogrula::adres_ayristir(metin);
  if (!adres || !dogrula::beyaz_listede_mi(*adres, izinler)) {
    return std::unexpected(
        CekirdekHatasi::IzinsizAdres{ilk_karakterler(metin, kReddedilenAdresUzunlugu)});
  }
  return *std::move(adres);
}

std::expected<std::vector<url::Url>, CekirdekHatasi> adresleri_ayikla(
    std::span<const std::string> metinler, const dogrula::AdresIzinleri& izinler) {
  if (metinler.empty()) {
    return std::unexpected(CekirdekHatasi::Manifest{"indirme adresi yok"});
  }
  std::vector<url::Url> adresler;
  adresler.reserve(metinler.size());
  for (const auto& metin : metinler) {
    adresler.push_back(TRY(adres_coz(metin, izinler)));
  }
  return adresler;
}

bool ozet_bicimi_dogru_mu(const PlanDosyasi& plan) {
  return dogrula::ozet_metni_dogrula(
      plan.ozet, plan.tur == OzetTuru::Sha256 ? kSha256Uzunlugu : kSha1Uzunlugu);
}

std::expected<std::filesystem::path, CekirdekHatasi> ust_klasor_al(
    const std::filesystem::path& yol) {
  auto ust = atomik::ust_klasor(yol);
  if (!ust) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} üst klasör taşımıyor", hata::yol_metni(yol))});
  }
  return *std::move(ust);
}

std::expected<SurenIndirme, CekirdekHatasi> SurenIndirme::al(std::shared_ptr<Indirici> indirici,
                                                             std::filesystem::path yol) {
  {
    std::lock_guard k{indirici->suren_indirmeler.kilit};
    if (!indirici->suren_indirmeler.yollar.insert(yol).second) {
      return std::unexpected(CekirdekHatasi::ZatenSuruyor{kAyniDosyaEtiketi});
    }
  }
  return SurenIndirme{std::move(indirici), std::move(yol)};
}

SurenIndirme& SurenIndirme::operator=(SurenIndirme&& diger) noexcept {
  if (this != &diger) {
    hedef_birak(*this);
    indirici_ = std::move(diger.indirici_);
    yol_ = std::move(diger.yol_);
  }
  return *this;
}

SurenIndirme::~SurenIndirme() { hedef_birak(*this); }

void hedef_birak(SurenIndirme& giris) {
  if (!giris.indirici_) {
    return;
  }
  {
    std::lock_guard k{giris.indirici_->suren_indirmeler.kilit};
    giris.indirici_->suren_indirmeler.yollar.erase(giris.yol_);
  }
  giris.indirici_.reset();
}

namespace {

// What a job holds while it runs: the temporary file of a small download, or the
// in-progress entry of a large one. The blocking steps carry it while they work.
struct IndirmeKoruyucusu {
  atomik::GeciciDosya gecici;
  indirici::SurenIndirme suren;
};

// How one try of a job ended, once the transfer's outcome has been read.
enum class Deneme : std::uint8_t { Dogrulandi, OzetTutmadi, Iptal, Diger };

}  // namespace

std::string gorunen_ad(const std::filesystem::path& hedef) {
  auto ad = platform::kesin_yol_metni(hedef.filename());
  if (!ad || ad->empty()) {
    return "?";
  }
  return *std::move(ad);
}

std::expected<void, CekirdekHatasi> dosya_indir(const std::shared_ptr<Indirici>& indirici,
                                                const std::filesystem::path& kok,
                                                const PlanDosyasi& plan,
                                                const IptalIsareti& isaret) {
  const auto& ayarlar = indirici->ayarlar();
  // Preparation: the first failure ends the job before anything is counted or fetched.
  if (plan.boyut < kEnAzDosyaBoyutu || plan.boyut > kAzamiDosyaBoyutu) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{"indirilecek dosyanın boyutu"});
  }
  if (!ozet_bicimi_dogru_mu(plan)) {
    return std::unexpected(CekirdekHatasi::Manifest{"özet biçimi geçersiz"});
  }
  const auto adresler = TRY(adresleri_ayikla(plan.adresler, indirici->ortam().izinler));
  const std::string ad = gorunen_ad(plan.hedef);
  const auto ust = TRY(ust_klasor_al(plan.hedef));
  TRY(atomik::klasor_hazirla(kok, ust));
  TRY(atomik::yol_dogrula(kok, plan.hedef));

  const bool buyuk = plan.boyut > kAzamiKucukDosya;
  IndirmeKoruyucusu koruyucu;
  std::filesystem::path cikti;
  if (!buyuk) {
    cikti = TRY(atomik::gecici_ad_olustur(plan.hedef));
    koruyucu.gecici = atomik::GeciciDosya{cikti};
  } else {
    const auto klasor = klasorler::indirme_klasoru(kok);
    TRY(atomik::klasor_hazirla(kok, klasor));
    cikti = klasor / fmt::format("{}{}", plan.ozet, kParcaUzantisi);
    TRY(atomik::yol_dogrula(kok, cikti));
    koruyucu.suren = TRY(SurenIndirme::al(indirici, cikti));
  }

  // A single stream that already has bytes on disk is continued as one, never split.
  const std::uint32_t n = buyuk ? parca_sayisi(plan.boyut, ayarlar) : 1;
  const bool bolunmus = n >= kEnAzParca && parca_boyutu(cikti, plan.boyut) == 0;
  std::vector<std::filesystem::path> parcalar;
  if (bolunmus) {
    for (std::uint32_t i = 0; i < n; ++i) {
      parcalar.push_back(parca_yolu(kok, plan, n, i));
      TRY(atomik::yol_dogrula(kok, parcalar.back()));
    }
  }
  if (buyuk) {
    // Leftovers of other splits of this digest can never be resumed by this job.
    for (std::uint32_t m = kEnAzParca; m <= kEnCokParca; ++m) {
      if (bolunmus && m == n) {
        continue;
      }
      for (std::uint32_t i = 0; i < m; ++i) {
        guvenli_sil(kok, parca_yolu(kok, plan, m, i));
      }
    }
  }

  indirici->toplam.fetch_add(plan.boyut);
  if (buyuk) {
    // Only what a resume keeps counts as present: an over-long file, a folder or a link
    // in the way is fetched again.
    std::uint64_t hazir = parca_boyutu(cikti, plan.boyut);
    const auto uzunluklar = parca_uzunluklari(plan.boyut, n);
    for (std::size_t i = 0; i < parcalar.size() && i < uzunluklar.size(); ++i) {
      hazir += parca_boyutu(parcalar[i], uzunluklar[i]);
    }
    indirici->hazir.fetch_add(hazir);
  }

  const auto durduruldu = [&] {
    return std::unexpected(CekirdekHatasi::Ag{
        fmt::format("{}: indirme durduruldu (başka bir dosya indirilemedi)", ad)});
  };
  const auto yerine_koy = [&]() -> std::expected<void, CekirdekHatasi> {
    TRY(disk_adimi(kok, cikti, plan.hedef, koruyucu));
    (void)koruyucu.gecici.birak();  // the temporary file is the target now
    return {};
  };
  std::string son_neden;
  std::uint32_t uyusmazlik = 0;

  if (bolunmus) {
    auto [dosya_iptali, dosya_isareti] = IptalIsareti::olustur();
    std::atomic<std::uint64_t> en_yuksek_hiz{0};
    const ParcaIsi is{.plan = &plan,
                      .indirici = indirici,
                      .kok = kok,
                      .adresler = adresler,
                      .parca_yollari = parcalar,
                      .en_yuksek_hiz = &en_yuksek_hiz,
                      .is_isareti = isaret,
                      .dosya_isareti = dosya_isareti,
                      .dosya_iptali = &dosya_iptali,
                      .parca_sayisi = n};
    const auto sonuclar = parcalari_bekle(is);
    if (isaret.iptal_edildi_mi()) {
      return durduruldu();
    }
    std::vector<const ParcaSonucu*> basarisiz;
    for (const auto& s : sonuclar) {
      if (!s.tur_mu<ParcaSonucu::Tamam>()) {
        basarisiz.push_back(&s);
      }
    }
    if (basarisiz.empty()) {
      const bool dogru =
          TRY(birlestir_ve_dogrula(kok, cikti, parcalar, parca_uzunluklari(plan.boyut, n), plan.tur,
                                   plan.ozet, plan.boyut, koruyucu));
      if (dogru) {
        return yerine_koy();
      }
      ++uyusmazlik;
      son_neden = "özet tutmadı";
    } else {
      // One real outcome speaks for the file: a fatal one first, then the first that is
      // not the others' cancellation.
      const ParcaSonucu* karar = nullptr;
      for (const auto* s : basarisiz) {
        if (s->tur_mu<ParcaSonucu::Hata>()) {
          karar = s;
          break;
        }
      }
      for (const auto* s : basarisiz) {
        if (karar == nullptr && !s->tur_mu<ParcaSonucu::Iptal>()) {
          karar = s;
        }
      }
      if (karar == nullptr) {
        return durduruldu();
      }
      if (const auto* h = karar->al<ParcaSonucu::Hata>()) {
        return std::unexpected(h->hata);
      }
      if (karar->tur_mu<ParcaSonucu::AralikVerilmedi>()) {
        for (const auto& p : parcalar) {
          guvenli_sil(kok, p);
        }
        son_neden = "sunucu aralık vermedi";
      } else {
        if (const auto* t = karar->al<ParcaSonucu::Tekrar>()) {
          son_neden = t->neden;
        } else if (const auto* r = karar->al<ParcaSonucu::KaynakReddetti>()) {
          son_neden = r->neden;
        } else {
          son_neden = "bağlantı yavaş";
        }
        return std::unexpected(
            CekirdekHatasi::Ag{fmt::format("{}: indirilemedi ({})", ad, son_neden)});
      }
    }
  }

  // One stream, with the whole attempt budget.
  const std::uint32_t butce = ayarlar.deneme_sayisi;
  std::vector<bool> reddedildi(adresler.size(), false);
  for (std::uint32_t a = 0; a < butce; ++a) {
    if (isaret.iptal_edildi_mi()) {
      return durduruldu();
    }
    std::optional<std::size_t> secilen;
    for (std::size_t i = 0; i < adresler.size(); ++i) {
      const std::size_t j = (a + i) % adresler.size();
      if (!reddedildi[j]) {
        secilen = j;
        break;
      }
    }
    if (!secilen) {
      break;
    }
    std::uint64_t ofset = 0;
    if (buyuk) {
      TRY(atomik::yol_dogrula(kok, cikti));
      ofset = parca_boyutu(cikti, plan.boyut);
    }
    const ParcaSonucu sonuc =
        (buyuk && ofset >= plan.boyut)
            ? ParcaSonucu{ParcaSonucu::Tamam{}}
            : tek_akis_indir(cikti, indirici, adresler[*secilen], plan, ofset, !buyuk, isaret);

    Deneme deneme = Deneme::Diger;
    if (const auto* t = sonuc.al<ParcaSonucu::Tamam>()) {
      if (!buyuk) {
        deneme = (t->ozet && *t->ozet == plan.ozet) ? Deneme::Dogrulandi : Deneme::OzetTutmadi;
      } else {
        const auto d = TRY(dogrulama_adimi(kok, cikti, plan.tur, plan.ozet, plan.boyut, koruyucu));
        deneme = d == DenetimSonucu::Tutuyor ? Deneme::Dogrulandi : Deneme::OzetTutmadi;
      }
    } else if (sonuc.tur_mu<ParcaSonucu::Iptal>()) {
      deneme = Deneme::Iptal;
    }

    switch (deneme) {
      case Deneme::Dogrulandi:
        return yerine_koy();
      case Deneme::OzetTutmadi:
        guvenli_sil(kok, cikti);
        son_neden = "özet tutmadı";
        if (++uyusmazlik >= kAzamiOzetUyusmazligi) {
          return std::unexpected(CekirdekHatasi::OzetTutmadi{
              fmt::format("{}: inen içerik beklenen özetle tutmuyor", ad)});
        }
        continue;
      case Deneme::Iptal:
        return durduruldu();
      case Deneme::Diger:
        break;
    }
    if (const auto* h = sonuc.al<ParcaSonucu::Hata>()) {
      return std::unexpected(h->hata);
    }
    if (const auto* r = sonuc.al<ParcaSonucu::KaynakReddetti>()) {
      reddedildi[*secilen] = true;
      son_neden = r->neden;
      continue;
    }
    if (const auto* t = sonuc.al<ParcaSonucu::Tekrar>()) {
      son_neden = t->neden;
      if (a + 1 >= butce) {
        break;  // the last attempt is not followed by a wait
      }
      const std::chrono::nanoseconds bekleme =
          t->bekleme
              ? *t->bekleme
              : std::chrono::nanoseconds{bekleme_suresi(ayarlar, a, indirici->ortam().rastgele)};
      if (bekleme > std::chrono::nanoseconds{0}) {
        (void)iptalle_bekle(*indirici, bekleme, isaret);
      }
      continue;
    }
    // A single stream is never slow nor refused a range; should it say so, try again.
    son_neden = "beklenmeyen indirme durumu";
  }
  return std::unexpected(CekirdekHatasi::Ag{fmt::format("{}: indirilemedi ({})", ad, son_neden)});
}

std::expected<void, CekirdekHatasi> tek_dosya_indir(const std::shared_ptr<Indirici>& indirici,
                                                    const std::filesystem::path& kok,
                                                    const PlanDosyasi& plan) {
  return dosya_indir(indirici, kok, plan, IptalIsareti::iptalsiz_olustur());
}

namespace {

// One attempt of a fetch into memory: the bytes, a final error, or a reason to retry
// (with the server's delay when it asked for one).
struct GetirmeTekrari {
  std::string neden;
  std::optional<std::chrono::nanoseconds> bekleme;
};
using GetirmeSonucu = std::variant<std::string, CekirdekHatasi, GetirmeTekrari>;

bool reddedilen_durum_mu(int durum) {
  return durum >= 400 && durum <= 499 && durum != 408 && durum != 429;
}

GetirmeSonucu getirme_denemesi(const std::shared_ptr<Indirici>& indirici, const url::Url& adres,
                               std::uint64_t sinir) {
  auto izin = izin_al(*indirici, adres);
  if (!izin) {
    return std::move(izin).error();
  }
  Aktarim aktarim{indirici, Istek{adres, std::nullopt}};
  const auto kapatildi = [] { return CekirdekHatasi::Ag{std::string{kKapatildi}}; };
  auto yanit = aktarim.yanit_bekle();
  if (!yanit) {
    switch (yanit.error().tur) {
      case AktarimHatasi::Tur::YonlendirmeReddedildi:
        return CekirdekHatasi::IzinsizAdres{
            fmt::format("{}: yönlendirme reddedildi", adres_metni(adres))};
      case AktarimHatasi::Tur::Kapatildi:
        return kapatildi();
      default:
        return GetirmeTekrari{fmt::format("bağlantı kurulamadı: {}", yanit.error().metin), {}};
    }
  }
  const int durum = yanit->durum;
  if (durum == 429 || durum == 503) {
    return GetirmeTekrari{
        fmt::format("sunucu meşgul ({})", durum),
        bekletme_basligi_oku(yanit->basliklar, indirici->ayarlar().bekletme_tavani,
                             indirici->ortam().rastgele)};
  }
  if (reddedilen_durum_mu(durum)) {
    return CekirdekHatasi::Ag{fmt::format("{} kaynağı vermedi ({})", adres_metni(adres), durum)};
  }
  if (durum != 200) {
    return GetirmeTekrari{fmt::format("beklenmeyen yanıt ({})", durum), {}};
  }
  if (yanit->icerik_uzunlugu && *yanit->icerik_uzunlugu > sinir) {
    return CekirdekHatasi::SinirAsildi{"indirilen kaynağın boyutu"};
  }
  std::string govde;
  std::string parca;
  for (;;) {
    auto okuma = aktarim.oku(parca);
    if (!okuma) {
      if (okuma.error().tur == AktarimHatasi::Tur::Kapatildi) {
        return kapatildi();
      }
      return GetirmeTekrari{fmt::format("aktarım kesildi: {}", okuma.error().metin), {}};
    }
    if (*okuma == Aktarim::Okuma::Bitti) {
      return govde;
    }
    if (parca.size() > sinir - govde.size()) {
      return CekirdekHatasi::SinirAsildi{"indirilen kaynağın boyutu"};
    }
    govde += parca;
    indirici->alinan.fetch_add(parca.size());
  }
}

}  // namespace

std::expected<std::string, CekirdekHatasi> kaynak_getir(const std::shared_ptr<Indirici>& indirici,
                                                        std::string_view kaynak,
                                                        std::uint64_t sinir) {
  const std::string metin{kaynak};
  const auto adresler = TRY(adresleri_ayikla(std::span{&metin, 1}, indirici->ortam().izinler));
  const url::Url& adres = adresler.front();
  const auto& ayarlar = indirici->ayarlar();
  std::string son_neden;
  for (std::uint32_t deneme = 0; deneme < ayarlar.deneme_sayisi;) {
    const std::uint32_t bu_deneme = deneme++;
    auto sonuc = getirme_denemesi(indirici, adres, sinir);
    if (auto* govde = std::get_if<std::string>(&sonuc)) {
      return std::move(*govde);
    }
    if (auto* hata = std::get_if<CekirdekHatasi>(&sonuc)) {
      return std::unexpected(std::move(*hata));
    }
    auto& tekrar = std::get<GetirmeTekrari>(sonuc);
    son_neden = std::move(tekrar.neden);
    if (deneme >= ayarlar.deneme_sayisi) {
      break;  // the last failed attempt is not followed by a wait
    }
    const std::chrono::nanoseconds bekleme =
        tekrar.bekleme ? *tekrar.bekleme
                       : std::chrono::nanoseconds{
                             bekleme_suresi(ayarlar, bu_deneme, indirici->ortam().rastgele)};
    (void)indirici->ortam().uyu(bekleme, {});
  }
  return std::unexpected(
      CekirdekHatasi::Ag{fmt::format("{}: indirilemedi ({})", adres_metni(adres), son_neden)});
}

}  // namespace indirici
