#pragma once

// An HTTPS/1.1 server for the download engine's tests, inside the test process.
//
// It listens on 127.0.0.1 on a free port with a certificate issued for the host names
// it is given, by a CA made once per test run (nothing is read from disk). The engine
// reaches it through the surroundings that tests replace (`IndiriciOrtami`): the CA as
// an extra trusted root and one connect-to override per host, so that request addresses
// keep their host names and carry no port, as real download addresses do.
//
// Each path (optionally per host) answers with a script of steps (`Cevap`): the first
// request gets the first step, the next one the next, and the last step repeats. A
// step serves a byte string (with correct Range / 206 / 416 / Content-Range handling)
// or a fixed status, and may carry a fault: a close after k body bytes, a flipped
// byte, a wrong Content-Length, a stall, a rate limit, or a latch that holds the
// answer back until the test releases it. Every request is logged with the headers
// the tests look at, and the server counts TLS handshakes and live connections, in
// all and per host (by the name the client asked for in the handshake).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/indirici.hpp"

namespace destek {

// The throw-away CA of this test run, as PEM; made on first use.
const std::string& test_ca_pem();

// An allow-list of ".test" hosts for engines under test: the code host "kod.test"
// with its release-asset hosts "varlik1.test" and "varlik2.test", the maker's host
// "yapimci.test", "mod.test", "fabric.test", the game maker's "meta.test" and
// "veri.test" (6 permits each), "kutuphane.test" (6) and "nesne.test" (8).
dogrula::AdresIzinleri test_adres_izinleri();

// Host names that every test server holds a certificate for, unless told otherwise:
// every host of `test_adres_izinleri` and the unlisted "a.test" to "d.test".
std::vector<std::string> varsayilan_hostlar();

// An engine for `sunucu`: `ayarlar` with the server's CA and routes, and an allow-list
// (the test one unless given). Fails the calling test when the engine cannot be built.
std::shared_ptr<Indirici> test_motoru(const class TestSunucusu& sunucu,
                                      IndiriciAyarlari ayarlar = IndiriciAyarlari::varsayilan(),
                                      dogrula::AdresIzinleri izinler = test_adres_izinleri());

// A gate the test opens: steps that carry it wait until `ac` (or until the server
// stops).
class Mandal {
 public:
  void ac();
  [[nodiscard]] bool acik_mi() const;
  // How many answers are waiting at the gate right now.
  [[nodiscard]] int bekleyen() const;
  // Blocks until at least `sayi` answers wait at the gate, or the time is up.
  bool bekleyen_olana_kadar(int sayi, std::chrono::milliseconds en_cok) const;

 private:
  friend class TestSunucusu;

  mutable std::mutex m_;
  mutable std::condition_variable_any cv_;
  bool acik_ = false;
  int bekleyen_ = 0;
};

// One scripted answer.
struct Cevap {
  // 0: serve `govde` as a file (200, or 206/416 for a Range request). Otherwise this
  // status with `govde` as its body and no Range logic.
  int durum = 0;
  std::string govde;
  // Extra response headers, sent as given (Retry-After, Location, ...).
  std::vector<std::pair<std::string, std::string>> basliklar;
  // Answer a Range request with the whole file (200), as a server without ranges does.
  bool araligi_yok_say = false;
  // Replaces the Content-Range value of a 206 (or adds one to any answer).
  std::optional<std::string> content_range;
  // Content-Length = real length + this; the connection is closed after the answer.
  std::int64_t uzunluk_farki = 0;
  // No Content-Length at all: the body ends with the connection.
  bool uzunluksuz = false;
  // Close the connection after this many body bytes.
  std::optional<std::uint64_t> kes_sonra;
  // Stop sending after this many body bytes and hold the connection open until the
  // stall's latch opens (or the server stops); then close it.
  std::optional<std::uint64_t> takil_sonra;
  std::shared_ptr<Mandal> takilma_mandali;
  // Invert every bit of the byte at this offset of the file.
  std::optional<std::uint64_t> ters_bayt;
  // Body rate of this answer in bytes per second; 0 for no limit.
  std::uint64_t hiz = 0;
  // Wait here before the status line is sent.
  std::shared_ptr<Mandal> mandal;

  static Cevap dosya(std::string govde);
  static Cevap durumlu(int durum, std::string govde = {});
  static Cevap yonlendir(int durum, std::string konum);
};

struct IstekKaydi {
  std::uint64_t baglanti_no = 0;          // 1, 2, ... in the order the server accepted them
  std::string sni;                        // host name of the TLS handshake
  std::string alpn;                       // protocol agreed in the handshake ("" if none)
  std::vector<std::string> sunulan_alpn;  // protocols the client offered
  std::string yontem;                     // "GET"
  std::string hedef;                      // request target: path and query
  std::string surum;                      // "HTTP/1.1"
  std::optional<std::string> host, aralik, kullanici_ajani, kabul_kodlama, yonlendiren;
  std::vector<std::pair<std::string, std::string>> basliklar;  // as received
  int durum = 0;                                               // status sent
  std::uint64_t gonderilen = 0;                                // body bytes written
};

class TestSunucusu {
 public:
  // Starts listening; the certificate names `hostlar` (every one must be a DNS name).
  explicit TestSunucusu(std::vector<std::string> hostlar = varsayilan_hostlar());
  ~TestSunucusu();  // stops the server
  TestSunucusu(const TestSunucusu&) = delete;
  TestSunucusu& operator=(const TestSunucusu&) = delete;

  // Closes every connection, opens every latch for good and joins every thread. Safe to
  // call twice.
  void durdur();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::vector<std::string>& hostlar() const { return hostlar_; }

  // `taban` with the test CA trusted and every host of this server routed to it.
  [[nodiscard]] indirici::IndiriciOrtami indirici_ortami(indirici::IndiriciOrtami taban = {}) const;

  // Scripts for a path (the request target, query included) on any host, or on one host;
  // a host's own script wins. Setting a script again starts it afresh.
  void rota(const std::string& yol, std::vector<Cevap> adimlar);
  void rota(const std::string& host, const std::string& yol, std::vector<Cevap> adimlar);
  // A path whose answer depends on the request (its Range, its connection, ...). The
  // function runs on the connection's thread, outside the server's lock, so it may call
  // the server.
  using Secici = std::function<Cevap(const IstekKaydi& istek)>;
  void rota(const std::string& host, const std::string& yol, Secici secici);

  // Holds every later TLS handshake back by this long before it is answered, as a slow
  // link or a busy server does.
  void el_sikisma_geciktir(std::chrono::milliseconds sure);

  [[nodiscard]] std::vector<IstekKaydi> kayitlar() const;
  [[nodiscard]] std::size_t istek_sayisi(std::string_view yol) const;
  // Body bytes the server wrote for a path, over all its requests so far.
  [[nodiscard]] std::uint64_t gonderilen_bayt(std::string_view yol) const;
  [[nodiscard]] std::uint64_t baglanti_sayisi() const;    // TCP connections accepted
  [[nodiscard]] std::uint64_t el_sikisma_sayisi() const;  // TLS handshakes completed
  [[nodiscard]] std::uint64_t surdurulen_oturum() const;  // of those, resumed sessions
  [[nodiscard]] int canli_baglanti() const;
  [[nodiscard]] int canli_baglanti(std::string_view host) const;
  // The most connections seen open at once, in all and to one host.
  [[nodiscard]] int en_cok_canli() const;
  [[nodiscard]] int en_cok_canli(std::string_view host) const;
  // Answers begun and not yet ended.
  [[nodiscard]] int suren_cevap() const;
  // Blocks until no answer is in progress and no connection is open, or the time is up.
  bool bosalana_kadar(std::chrono::milliseconds en_cok) const;

  struct Ic;

 private:
  std::vector<std::string> hostlar_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Ic> ic_;
};

}  // namespace destek
