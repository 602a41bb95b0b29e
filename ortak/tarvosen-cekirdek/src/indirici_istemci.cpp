#include "indirici_istemci.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include <curl/curl.h>

#include <fmt/format.h>

#include "tarvosen/manifest/ascii.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAzamiUs = 16;  // back-off exponent cap (attempt number)
constexpr std::chrono::milliseconds kAzamiSacilma = 1000ms;  // spread added to Retry-After

constexpr std::uint32_t kOyunSunucusuIzni = 6;  // the game maker's data, metadata, libraries
constexpr std::uint32_t kOyunVarlikIzni = 8;    // the game maker's asset objects

// A uniform whole number from 0 to `ust` inclusive, reduced modulo ust + 1.
std::uint64_t sinirli_cek(const indirici::RastgeleKaynak& rastgele, std::uint64_t ust) {
  const std::uint64_t deger = rastgele();
  if (ust == std::numeric_limits<std::uint64_t>::max()) {
    return deger;
  }
  return deger % (ust + 1);
}

}  // namespace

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
    if (ascii::harf_farksiz_esit(b.ad, ad)) {
      return std::string_view{b.deger};
    }
  }
  return std::nullopt;
}

std::optional<std::chrono::nanoseconds> bekletme_basligi_oku(const Basliklar& basliklar,
                                                             std::chrono::nanoseconds tavan,
                                                             const RastgeleKaynak& rastgele) {
  const auto ham = baslik_bul(basliklar, "Retry-After");
  if (!ham || !ascii::gorunur_mu(*ham)) {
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
  const auto okunan = ascii::ondalik_oku(deger);
  if (!okunan) {
    return std::nullopt;
  }
  const std::uint64_t saniye = *okunan;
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

// Connections the engine keeps, idle ones too: at first one per engine permit; as hosts
// get their permit pools, the sum of their permits, so that a permit moving to another
// host does not close an idle connection of this one (the next transfer to it would pay
// a new handshake). Never more than the cap.
constexpr long kIlkBaglantiSiniri = indirici::kGenelIzin;
constexpr long kAzamiBaglantiSiniri = 64;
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
using indirici::kKapatildi;
constexpr std::string_view kDurduruldu = "aktarım durduruldu";

bool yonlendirme_durumu_mu(long durum) {
  return durum == 301 || durum == 302 || durum == 303 || durum == 307 || durum == 308;
}

// A Content-Length value: digits only, at most 20 of them.
std::optional<std::uint64_t> uzunluk_oku(std::string_view metin) {
  if (metin.size() > 20) {
    return std::nullopt;
  }
  return ascii::ondalik_oku(metin);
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
  // The permit pools: the engine's, and one per host made on first use.
  std::shared_ptr<indirici::IzinHavuzu> genel_izinler =
      std::make_shared<indirici::IzinHavuzu>(indirici::kGenelIzin);
  std::mutex izin_kilidi;
  std::map<std::string, std::shared_ptr<indirici::IzinHavuzu>, std::less<>> sunucu_izinleri;
  long sunucu_izin_toplami = 0;  // under izin_kilidi
  // The connection limit wanted by the permit pools, which the I/O thread applies.
  std::atomic<long> istenen_baglanti_siniri{kIlkBaglantiSiniri};
  indirici::SurenIndirmeler suren_indirmeler;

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

  // The I/O thread's own: the requests added to the multi handle, and the connection
  // limit set on it.
  std::map<CURL*, std::shared_ptr<indirici::Aktarim::Durum>> etkin;
  long baglanti_siniri = 0;

  void baglanti_sinirini_uygula() {
    const long istenen = istenen_baglanti_siniri.load();
    if (istenen != baglanti_siniri) {
      curl_multi_setopt(coklu, CURLMOPT_MAX_TOTAL_CONNECTIONS, istenen);
      curl_multi_setopt(coklu, CURLMOPT_MAXCONNECTS, istenen);
      baglanti_siniri = istenen;
    }
  }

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
      baglanti_sinirini_uygula();  // before the new requests look for a connection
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
    : ayarlar_(std::move(ayarlar)), ortam_(std::move(ortam)), ic_(std::make_unique<Ic>()) {}

Indirici::~Indirici() {
  kapat();
  if (ic_->is.joinable()) {
    ic_->is.join();
  }
}

void Indirici::kapat() {
  ic_->genel_izinler->kapat();
  {
    std::lock_guard k{ic_->izin_kilidi};
    for (auto& [host, havuz] : ic_->sunucu_izinleri) {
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
  if (!ascii::gorunur_mu(ayarlar.kullanici_ajani)) {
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

  auto e = MotorErisimi::olustur(std::move(ayarlar), std::move(ortam));
  auto& ic = MotorErisimi::ic(*e);
  ic.okuma_zaman_asimi = e->ayarlar().okuma_zaman_asimi;
  ic.baglanti_zaman_asimi = e->ayarlar().baglanti_zaman_asimi;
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
  ic.baglanti_sinirini_uygula();
  // No per-host cap in curl: it counts by the address connected to, so behind a proxy
  // it would cap every host together. The host permits bound each host instead.
  curl_multi_setopt(ic.coklu, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
  for (const auto& y : e->ortam().baglanti_yonlendirmeleri) {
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
  auto& ic = MotorErisimi::ic(indirici);
  std::lock_guard k{ic.izin_kilidi};
  auto it = ic.sunucu_izinleri.find(host);
  if (it == ic.sunucu_izinleri.end()) {
    const auto izin = sunucu_izin_sayisi(host, indirici.ortam().izinler);
    it = ic.sunucu_izinleri.emplace(std::string{host}, std::make_shared<IzinHavuzu>(izin)).first;
    ic.sunucu_izin_toplami += static_cast<long>(izin);
    ic.istenen_baglanti_siniri.store(
        std::clamp(ic.sunucu_izin_toplami, kIlkBaglantiSiniri, kAzamiBaglantiSiniri));
  }
  return it->second;
}

const std::shared_ptr<IzinHavuzu>& genel_izinler(const Indirici& indirici) {
  return MotorErisimi::ic(indirici).genel_izinler;
}

SurenIndirmeler& suren_indirmeler(Indirici& indirici) {
  return MotorErisimi::ic(indirici).suren_indirmeler;
}

std::optional<std::chrono::nanoseconds> tekrar_beklemesi(
    const Indirici& indirici, std::uint32_t deneme,
    std::optional<std::chrono::nanoseconds> sunucunun) {
  if (std::uint64_t{deneme} + 1 >= indirici.ayarlar().deneme_sayisi) {
    return std::nullopt;
  }
  if (sunucunun) {
    return *sunucunun;
  }
  return bekleme_suresi(indirici.ayarlar(), deneme, indirici.ortam().rastgele);
}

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
  auto genel = genel_izinler(indirici);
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
    MotorErisimi::ic(*indirici_).gonder({Indirici::Ic::Komut::Tur::Iptal, durum_});
  }
  durum_.reset();
}

void Aktarim::baslat(Istek istek) {
  auto d = std::make_shared<Durum>();
  d->ic = &MotorErisimi::ic(*indirici_);
  durum_ = d;
  const auto& a = indirici_->ayarlar();
  const auto& o = indirici_->ortam();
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
  if (o.ek_guvenilen_ca.empty()) {
    // The operating system's roots: on Windows its certificate store, elsewhere the
    // system bundle curl was built with (the option changes nothing there).
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  } else {
    curl_blob ca{const_cast<char*>(o.ek_guvenilen_ca.data()), o.ek_guvenilen_ca.size(),
                 CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
  }
  if (d->ic->yonlendirmeler != nullptr) {
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, d->ic->yonlendirmeler);
  }
  if (!o.ek_guvenilen_ca.empty() || d->ic->yonlendirmeler != nullptr) {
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
    MotorErisimi::ic(*indirici_).gonder({Indirici::Ic::Komut::Tur::Devam, durum_});
  }
  return Okuma::Veri;
}

}  // namespace indirici
