/*
 * Asks a game server for its status and keeps the last outcome in a one-entry cache. A query looks
 * in the cache first; a forced one that finds nothing fresh takes the single-ping gate, looks
 * again, and hands the ping to a thread pool. The ping resolves the name, connects, sends the
 * request and reads the answer against one deadline. Its outcome goes to the cache, then opens the
 * gate, then wakes the query, so that the next query through the gate can find the entry.
 * Cancelling a query ends only its wait.
 */
#include "tarvosen/cekirdek/sunucu_durumu.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "sunucu_durumu_yoklama.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace sunucu_durumu {

namespace {

using SteadySaat = std::chrono::steady_clock;

// Writes seven bits per byte, lowest group first, with the top bit set on all but the last: 300
// goes out as AC 02. The do-while gives zero one 00 byte instead of nothing.
void varint_yaz(std::vector<std::byte>& hedef, std::uint32_t deger) {
  do {
    auto bayt = static_cast<std::uint8_t>(deger & 0x7F);
    deger >>= 7;
    if (deger != 0) {
      bayt |= 0x80;
    }
    hedef.push_back(static_cast<std::byte>(bayt));
  } while (deger != 0);
}

void bayt_yaz(std::vector<std::byte>& hedef, std::uint8_t b) {
  hedef.push_back(static_cast<std::byte>(b));
}

std::uint64_t sistem_rastgelesi() {
  std::array<std::byte, 8> b{};
  if (!platform::rastgele_doldur(b)) {
    return 0;
  }
  std::uint64_t deger = 0;
  for (auto x : b) {
    deger = (deger << 8) | static_cast<std::uint8_t>(x);
  }
  return deger;
}

std::uint32_t gecen_ms(SteadySaat::time_point bas, SteadySaat::time_point son) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(son - bas).count();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, kAzamiGecikmeMs));
}

}  // namespace

// --- Reading the answer ---------------------------------------------------------------

std::expected<void, OkumaHatasi> sureli_oku(SureliOkuyucu& okuyucu, std::span<std::byte> tampon) {
  // okuyucu.son_an is one fixed moment for all reads of an answer, so a server that sends a byte
  // at a time gains no extra time. Each pass offers the source only the time that is left.
  std::size_t dolu = 0;
  while (dolu < tampon.size()) {
    const auto simdi = okuyucu.saat();
    if (simdi >= okuyucu.son_an) {
      return std::unexpected(OkumaHatasi::ZamanDoldu);
    }
    const auto okunan = TRY(okuyucu.kaynak(tampon.subspan(dolu), okuyucu.son_an - simdi));
    if (!okunan) {
      return std::unexpected(OkumaHatasi::ZamanDoldu);
    }
    if (*okunan == 0) {
      return std::unexpected(OkumaHatasi::Kapandi);
    }
    dolu += std::min(*okunan, tampon.size() - dolu);
  }
  return {};
}

// Reads single bytes, because the length is unknown until one arrives with its top bit clear, and
// a larger read would swallow what follows. AC 02 gives 0x2C, then 2 << 7, together 300. A value
// above ust_sinir is refused before a caller sizes a buffer by it.
std::expected<std::uint32_t, OkumaHatasi> varint_oku(SureliOkuyucu& okuyucu,
                                                     std::uint32_t ust_sinir) {
  std::uint32_t deger = 0;
  for (std::size_t i = 0; i < kAzamiVarintBaytlari; ++i) {
    std::byte b{};
    TRY(sureli_oku(okuyucu, std::span(&b, 1)));
    const auto bayt = static_cast<std::uint8_t>(b);
    if (i == kAzamiVarintBaytlari - 1 && bayt > 0x0F) {
      return std::unexpected(OkumaHatasi::GecersizVeri);  // beyond 32 bits, or a sixth byte
    }
    deger |= static_cast<std::uint32_t>(bayt & 0x7F) << (7 * i);
    if ((bayt & 0x80) == 0) {
      if (deger > ust_sinir) {
        return std::unexpected(OkumaHatasi::GecersizVeri);
      }
      return deger;
    }
  }
  return std::unexpected(OkumaHatasi::GecersizVeri);  // not reached: the fifth byte ends it
}

// Negative numbers, fractions and strings give none, while a count above kAzamiOyuncu is lowered
// to it before the cast to 32 bits.
std::optional<std::uint32_t> oyuncu_sayisi_oku(const nlohmann::json& belge, std::string_view alan) {
  if (!belge.is_object()) {
    return std::nullopt;
  }
  const auto oyuncular = belge.find("players");
  if (oyuncular == belge.end() || !oyuncular->is_object()) {
    return std::nullopt;
  }
  const auto sayi = oyuncular->find(alan);
  if (sayi == oyuncular->end()) {
    return std::nullopt;
  }
  std::uint64_t deger = 0;
  if (sayi->is_number_unsigned()) {
    deger = sayi->get<std::uint64_t>();
  } else if (sayi->is_number_integer() && sayi->get<std::int64_t>() == 0) {
    deger = 0;  // "-0"
  } else {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(deger, kAzamiOyuncu));
}

std::expected<OyuncuSayilari, OkumaHatasi> durum_yaniti_oku(SureliOkuyucu& okuyucu) {
  const auto paket_boyu = TRY(varint_oku(okuyucu, kAzamiPaketBoyutu));
  const auto numara = TRY(varint_oku(okuyucu, kAzamiPaketNumarasi));
  if (numara != kPaketNumarasi) {
    return std::unexpected(OkumaHatasi::GecersizVeri);
  }
  const auto json_boyu = TRY(varint_oku(okuyucu, kAzamiJsonBoyutu));
  // The packet must hold at least one byte of packet number, one byte of JSON length and the JSON
  // itself, hence the 2. With json_boyu 100, a paket_boyu of 101 is refused and 102 passes. The
  // sum is made in 64 bits so that it cannot wrap.
  if (static_cast<std::uint64_t>(paket_boyu) < static_cast<std::uint64_t>(json_boyu) + 2) {
    return std::unexpected(OkumaHatasi::GecersizVeri);
  }
  std::string json(json_boyu, '\0');
  TRY(sureli_oku(okuyucu, std::as_writable_bytes(std::span(json))));
  // A hostile server may nest arrays without end: the strict reader stops at its depth
  // limit instead of recursing until the stack runs out.
  const auto belge = dogrula::json_degeri_oku(json);
  if (!belge) {
    return std::unexpected(OkumaHatasi::GecersizVeri);
  }
  const auto oyuncu = oyuncu_sayisi_oku(*belge, "online");
  const auto en_cok = oyuncu_sayisi_oku(*belge, "max");
  if (!oyuncu || !en_cok) {
    return std::unexpected(OkumaHatasi::GecersizVeri);
  }
  return OyuncuSayilari{*oyuncu, *en_cok};
}

// Puts two packets in one buffer, the handshake and the status request. The handshake body is
// built apart because its length, a varint of varying size, goes in front. The port goes high byte
// first: 25565 becomes 63 DD.
std::vector<std::byte> durum_istegi(std::string_view ana_makine, std::uint16_t port) {
  std::vector<std::byte> govde;
  bayt_yaz(govde, kPaketNumarasi);
  varint_yaz(govde, static_cast<std::uint32_t>(kProtokolSurumu));
  varint_yaz(govde, static_cast<std::uint32_t>(ana_makine.size()));
  for (char c : ana_makine) {
    bayt_yaz(govde, static_cast<std::uint8_t>(c));
  }
  bayt_yaz(govde, static_cast<std::uint8_t>(port >> 8));
  bayt_yaz(govde, static_cast<std::uint8_t>(port & 0xFF));
  bayt_yaz(govde, kDurumHali);

  std::vector<std::byte> istek;
  varint_yaz(istek, static_cast<std::uint32_t>(govde.size()));
  istek.insert(istek.end(), govde.begin(), govde.end());
  bayt_yaz(istek, 1);  // the status request: length 1, packet id 0
  bayt_yaz(istek, kPaketNumarasi);
  return istek;
}

// --- The ping -------------------------------------------------------------------------

std::optional<std::vector<platform::ag::SoketAdresi>> sureli_coz(Cozumleyici cozumleyici,
                                                                 const std::string& ana_makine,
                                                                 std::uint16_t port,
                                                                 std::chrono::nanoseconds en_cok) {
  // The system's resolver has no time-out of its own and may block for tens of seconds;
  // a late answer is left to its thread.
  static std::atomic<int> surenler{0};
  // The slot is taken before the check, so two callers cannot both get the last one: a caller that
  // sees 4 already there steps back. The count falls when a thread ends, not when its caller gives
  // up, so stuck resolutions keep their slots.
  if (surenler.fetch_add(1) >= kAzamiSurenCozumleme) {
    surenler.fetch_sub(1);
    return std::nullopt;
  }
  // Shared by pointer because the caller may leave at its deadline while the thread still has to
  // store its answer. bitti is separate from adresler, since a failed resolution is finished too
  // but leaves no addresses.
  struct Ortak {
    std::mutex m;
    std::condition_variable cv;
    bool bitti = false;
    std::optional<std::vector<platform::ag::SoketAdresi>> adresler;
  };
  auto ortak = std::make_shared<Ortak>();
  try {
    std::thread([ortak, cozumleyici = std::move(cozumleyici), ana_makine, port] {
      std::optional<std::vector<platform::ag::SoketAdresi>> adresler;
      try {
        if (auto s = cozumleyici(ana_makine, port)) {
          adresler = std::move(*s);
        }
      } catch (...) {
        // a resolver that throws found nothing
      }
      {
        std::lock_guard k{ortak->m};
        ortak->adresler = std::move(adresler);
        ortak->bitti = true;
      }
      ortak->cv.notify_all();
      surenler.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    surenler.fetch_sub(1);
    return std::nullopt;
  }
  std::unique_lock k{ortak->m};
  if (!ortak->cv.wait_for(k, en_cok, [&] { return ortak->bitti; })) {
    return std::nullopt;
  }
  return std::move(ortak->adresler);
}

// Moves on to the next address only when connecting fails; once a connection is open, a failed
// write or a bad answer ends the ping. The clock restarts for each address, so the reported
// milliseconds cover connecting, asking and reading, but not the name lookup or earlier attempts.
std::optional<Acik> sunucu_yokla(const std::string& ana_makine, std::uint16_t port,
                                 const YoklamaSureleri& sureler, Cozumleyici cozumleyici) {
  const auto adresler = sureli_coz(std::move(cozumleyici), ana_makine, port, sureler.cozumleme);
  if (!adresler) {
    return std::nullopt;
  }
  const auto istek = durum_istegi(ana_makine, port);
  const std::size_t denenecek = std::min(adresler->size(), kDenenecekAdres);
  for (std::size_t i = 0; i < denenecek; ++i) {
    const auto bas = SteadySaat::now();
    auto baglanti = platform::ag::baglan((*adresler)[i], sureler.baglanti);
    if (!baglanti) {
      continue;
    }
    // A socket without these settings still works; the deadline below bounds the answer.
    (void)baglanti->zaman_asimlari_ayarla(sureler.okuma, sureler.yazma);
    (void)baglanti->gecikmesiz_yap();
    if (!baglanti->hepsini_yaz(istek)) {
      return std::nullopt;
    }
    SureliOkuyucu okuyucu{[&](std::span<std::byte> tampon, std::chrono::nanoseconds en_cok)
                              -> std::expected<std::optional<std::size_t>, OkumaHatasi> {
                            auto okunan = baglanti->oku(tampon, en_cok);
                            if (!okunan) {
                              return std::unexpected(OkumaHatasi::Sistem);
                            }
                            return *okunan;
                          },
                          SteadySaat::now() + sureler.yanit};
    const auto sayilar = durum_yaniti_oku(okuyucu);
    if (!sayilar) {
      return std::nullopt;
    }
    return Acik{sayilar->oyuncu, sayilar->enCok, gecen_ms(bas, SteadySaat::now())};
  }
  return std::nullopt;
}

std::optional<Acik> sunucu_yokla(const std::string& ana_makine, std::uint16_t port,
                                 const YoklamaSureleri& sureler) {
  return sunucu_yokla(ana_makine, port, sureler, platform::ag::adres_coz);
}

// --- The cache ------------------------------------------------------------------------

struct DurumOnbellegi::Ic {
  struct Girdi {
    std::string ana_makine;
    std::uint16_t port = 0;
    SunucuDurumu durum;
    SteadySaat::time_point an;
    std::chrono::nanoseconds omur{};
  };

  OnbellekOrtami ortam;

  std::mutex m;  // held only for a look or a store
  std::optional<Girdi> girdi;

  // The one-ping gate.
  std::mutex kapi_m;
  // The gate is a flag and not a held mutex, because the permit travels to a pool thread and a
  // std::mutex must be unlocked by the thread that locked it. The _any variant is needed for
  // waiting with a stop token.
  std::condition_variable_any kapi_cv;
  bool kapi_dolu = false;

  // False when the signal fired first.
  bool kapiyi_al(const std::stop_token& belirtec) {
    std::unique_lock k{kapi_m};
    // This wait returns the predicate's value, so a free gate is granted even if a stop was
    // already requested; durum_sorgula therefore checks the signal before it calls.
    if (!kapi_cv.wait(k, belirtec, [&] { return !kapi_dolu; })) {
      return false;
    }
    kapi_dolu = true;
    return true;
  }
  void kapiyi_birak() {
    {
      std::lock_guard k{kapi_m};
      kapi_dolu = false;
    }
    kapi_cv.notify_one();
  }
};

namespace {

using Ic = DurumOnbellegi::Ic;

// The gate's permit; whoever holds it last gives it back.
class KapiIzni {
 public:
  explicit KapiIzni(std::shared_ptr<Ic> ic) : ic_(std::move(ic)) {}
  KapiIzni(KapiIzni&& diger) noexcept = default;
  KapiIzni& operator=(KapiIzni&&) = delete;
  KapiIzni(const KapiIzni&) = delete;
  KapiIzni& operator=(const KapiIzni&) = delete;
  ~KapiIzni() { birak(); }
  void birak() {
    // The exchange empties ic_, so releasing twice, as teslim_et and then the destructor do, opens
    // the gate once. A moved-from permit is null and opens nothing.
    if (auto ic = std::exchange(ic_, nullptr)) {
      ic->kapiyi_birak();
    }
  }

 private:
  std::shared_ptr<Ic> ic_;
};

// Where the ping's result goes: the cache first, then the gate opens, then the waiting
// query hears of it. A ping dropped before it ran delivers Kapali on its way out.
struct Teslim {
  struct Bekleme {
    std::mutex m;
    std::condition_variable_any cv;
    std::optional<SunucuDurumu> sonuc;
  };

  std::shared_ptr<Ic> ic;
  std::shared_ptr<Bekleme> bekleme;
  std::string ana_makine;
  std::uint16_t port = 0;
  KapiIzni izin;

  Teslim(std::shared_ptr<Ic> i, std::shared_ptr<Bekleme> b, std::string h, std::uint16_t p,
         KapiIzni k)
      : ic(std::move(i)),
        bekleme(std::move(b)),
        ana_makine(std::move(h)),
        port(p),
        izin(std::move(k)) {}
  Teslim(Teslim&& diger) noexcept = default;
  Teslim& operator=(Teslim&&) = delete;
  ~Teslim() {
    // ic doubles as the mark of an undelivered result: moving the object or delivering empties it,
    // so the shells left by moving the task into the pool deliver nothing.
    if (ic) {
      teslim_et(Kapali{});
    }
  }

  void teslim_et(SunucuDurumu durum) {
    onbellek_yaz(DurumOnbellegi(std::exchange(ic, nullptr)), ana_makine, port, durum);
    izin.birak();
    {
      // The query may have been cancelled and gone by now; the shared pointer keeps bekleme alive
      // for this store.
      std::lock_guard k{bekleme->m};
      bekleme->sonuc = durum;
    }
    bekleme->cv.notify_all();
  }
};

}  // namespace

DurumOnbellegi onbellek_olustur(OnbellekOrtami ortam) {
  if (!ortam.saat) {
    ortam.saat = SteadySaat::now;
  }
  if (!ortam.rastgele) {
    ortam.rastgele = sistem_rastgelesi;
  }
  if (!ortam.yoklayici) {
    ortam.yoklayici = [](const std::string& ana_makine, std::uint16_t port) {
      return sunucu_yokla(ana_makine, port);
    };
  }
  if (ortam.havuz == nullptr) {
    ortam.havuz = &indirici::EngelleyiciHavuz::surec();
  }
  auto ic = std::make_shared<Ic>();
  ic->ortam = std::move(ortam);
  return DurumOnbellegi(std::move(ic));
}

// The single entry answers only for the same host and port, and a store for another server
// replaces it. The clock is read before the lock, so an entry stored in between can have a
// negative age, which counts as fresh.
std::optional<OnbellekBakisi> onbellek_bak(const DurumOnbellegi& onbellek,
                                           std::string_view ana_makine, std::uint16_t port) {
  Ic& ic = onbellek.ic();
  const auto simdi = ic.ortam.saat();
  std::lock_guard k{ic.m};
  if (!ic.girdi || ic.girdi->ana_makine != ana_makine || ic.girdi->port != port) {
    return std::nullopt;
  }
  return OnbellekBakisi{ic.girdi->durum, simdi - ic.girdi->an < ic.girdi->omur};
}

// The lifetime runs from kTemelOmur to kTemelOmur plus kOmurSapmasiMs, both ends included because
// of the + 1 in the modulo. A random source that fails and gives 0 just means the base lifetime.
// Kapali is kept like any other outcome.
void onbellek_yaz(const DurumOnbellegi& onbellek, std::string ana_makine, std::uint16_t port,
                  SunucuDurumu durum) {
  Ic& ic = onbellek.ic();
  const auto omur = std::chrono::duration_cast<std::chrono::nanoseconds>(kTemelOmur) +
                    std::chrono::milliseconds(ic.ortam.rastgele() % (kOmurSapmasiMs + 1));
  const auto simdi = ic.ortam.saat();
  std::lock_guard k{ic.m};
  ic.girdi = Ic::Girdi{std::move(ana_makine), port, std::move(durum), simdi, omur};
}

// zorla permits a ping but does not insist on one: a fresh entry is still returned, and only a
// stale or missing one leads to a ping. Without it the answer is whatever is cached, stale or not.
// None can also mean no address or a cancelled query.
std::optional<SunucuDurumu> durum_sorgula(const DurumOnbellegi& onbellek,
                                          const dogrula::Sunucu& sunucu, bool zorla,
                                          const IptalIsareti& isaret) {
  if (!sunucu.adres) {
    return std::nullopt;
  }
  const std::string& ana_makine = *sunucu.adres;
  const std::uint16_t port = sunucu.port;
  const auto bakis = onbellek_bak(onbellek, ana_makine, port);
  if (bakis && (bakis->taze || !zorla)) {
    return bakis->durum;
  }
  if (!zorla) {
    return std::nullopt;
  }

  const auto& ic = onbellek.paylasim();
  if (isaret.iptal_edildi_mi() || !ic->kapiyi_al(isaret.belirtec())) {
    return std::nullopt;
  }
  KapiIzni izin(ic);
  if (auto yeni = onbellek_bak(onbellek, ana_makine, port); yeni && yeni->taze) {
    return yeni->durum;  // another ping stored it while this one waited
  }

  auto bekleme = std::make_shared<Teslim::Bekleme>();
  // From this move on the gate belongs to the task: a cancelled query returns while its ping runs
  // on and keeps other pings out until it delivers.
  auto is = [teslim = Teslim(ic, bekleme, ana_makine, port, std::move(izin))]() mutable {
    std::optional<Acik> acik;
    try {
      acik = teslim.ic->ortam.yoklayici(teslim.ana_makine, teslim.port);
    } catch (...) {
      // a ping that failed on its way counts as no answer
    }
    teslim.teslim_et(acik ? SunucuDurumu(*acik) : SunucuDurumu(Kapali{}));
  };
  (void)ic->ortam.havuz->gonder(std::move(is));

  std::unique_lock k{bekleme->m};
  if (!bekleme->cv.wait(k, isaret.belirtec(), [&] { return bekleme->sonuc.has_value(); })) {
    return std::nullopt;
  }
  return bekleme->sonuc;
}

}  // namespace sunucu_durumu
