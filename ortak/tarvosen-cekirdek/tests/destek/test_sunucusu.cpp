/*
 * Runs an in-process HTTPS server on a loopback port that plays scripted answers, deliberate
 * faults included, and records what clients asked for and were sent. The constructor makes a
 * certificate signed by a process-wide test CA, lets the kernel pick a port and starts the accept
 * thread. That thread gives each connection a thread of its own, which does the handshake, parses
 * requests and chooses and sends an answer for each. The threads and the query methods share the
 * state in `Ic` under its mutex `m`. Shutdown raises the stop flag first and joins the accept
 * thread before the connection threads, so no new thread can appear during the last joins.
 */
#include "destek/test_sunucusu.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tarvosen/manifest/ascii.hpp"

namespace destek {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kAzamiIstekBasi = 64 * 1024;    // bytes of a request head
constexpr std::size_t kYazmaDilimi = 16 * 1024;       // bytes per TLS write
constexpr auto kKopmaDenetimi = 20ms;                 // how often a wait looks at the peer
constexpr long kGecerlilikSaniyesi = 7L * 24 * 3600;  // certificate lifetime

// Reports the oldest entry of this thread's OpenSSL error queue, so it has to be called right
// after the failing call.
[[noreturn]] void ossl_hatasi(const char* ne) {
  const unsigned long kod = ERR_get_error();
  char metin[256] = {};
  ERR_error_string_n(kod, metin, sizeof metin);
  throw std::runtime_error(fmt::format("test sunucusu: {}: {}", ne, metin));
}

struct AnahtarSil {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct SertifikaSil {
  void operator()(X509* p) const { X509_free(p); }
};
using Anahtar = std::unique_ptr<EVP_PKEY, AnahtarSil>;
using Sertifika = std::unique_ptr<X509, SertifikaSil>;

Anahtar anahtar_uret() {
  Anahtar a{EVP_EC_gen("P-256")};
  if (!a) {
    ossl_hatasi("anahtar üretilemedi");
  }
  return a;
}

// The context carries both certificates because "hash" and "keyid:always" are computed from them:
// the subject needs its public key set already, and the issuer its subject key identifier.
void uzanti_ekle(X509* sertifika, X509* veren, int nid, const std::string& deger) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, veren, sertifika, nullptr, nullptr, 0);
  X509_EXTENSION* uzanti = X509V3_EXT_conf_nid(nullptr, &ctx, nid, deger.c_str());
  if (uzanti == nullptr || X509_add_ext(sertifika, uzanti, -1) != 1) {
    ossl_hatasi("sertifika uzantısı eklenemedi");
  }
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(uzanti);
}

// Returns an unsigned certificate. The caller sets the issuer and the extensions and signs last,
// since the signature covers all of them. The key stays the caller's.
Sertifika sertifika_kur(EVP_PKEY* anahtar, const std::string& ad) {
  Sertifika s{X509_new()};
  std::uint64_t seri = 0;
  if (!s || RAND_bytes(reinterpret_cast<unsigned char*>(&seri), sizeof seri) != 1) {
    ossl_hatasi("sertifika kurulamadı");
  }
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(s.get(), 2);
  // The shift clears the top bit, which keeps the random serial below 2^63.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(s.get()), seri >> 1);
  // Starting an hour in the past keeps the certificate valid for a client whose clock lags a
  // little.
  X509_gmtime_adj(X509_getm_notBefore(s.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(s.get()), kGecerlilikSaniyesi);
  X509_set_pubkey(s.get(), anahtar);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(s.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(ad.c_str()), -1, -1, 0);
  return s;
}

// The key is kept beside the certificate because each server signs its own certificate with it;
// `pem` is the form handed to clients as a trusted root.
struct TestCa {
  Anahtar anahtar;
  Sertifika sertifika;
  std::string pem;
};

// Built on the first call and kept for the whole process, so servers started at different times
// chain to the same root. Initialisation of the local static is thread-safe, and is tried again on
// the next call if it throws.
const TestCa& test_ca() {
  static const TestCa ca = [] {
    TestCa c;
    c.anahtar = anahtar_uret();
    c.sertifika = sertifika_kur(c.anahtar.get(), "Tarvosen Test CA");
    X509* s = c.sertifika.get();
    X509_set_issuer_name(s, X509_get_subject_name(s));
    uzanti_ekle(s, s, NID_basic_constraints, "critical,CA:TRUE");
    uzanti_ekle(s, s, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must come before the authority identifier: the CA is its own issuer, and "keyid:always"
    // reads the identifier added here.
    uzanti_ekle(s, s, NID_subject_key_identifier, "hash");
    uzanti_ekle(s, s, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(s, c.anahtar.get(), EVP_sha256()) == 0) {
      ossl_hatasi("CA imzalanamadı");
    }
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, s);
    char* veri = nullptr;
    // `veri` points into memory the BIO owns, so the text is copied before BIO_free.
    const long uzunluk = BIO_get_mem_data(bio, &veri);
    c.pem.assign(veri, static_cast<std::size_t>(uzunluk));
    BIO_free(bio);
    return c;
  }();
  return ca;
}

std::string_view kirp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The client ports of the connections to `sunucu_portu` that the client side still holds
// open, from the kernel's own table (none where the table cannot be read). The client's
// socket leaves the established state inside its close() call, whereas the server's
// socket may see the hang-up only after the client has already connected again.
std::optional<std::set<std::uint16_t>> acik_istemci_portlari(std::uint16_t sunucu_portu) {
  std::ifstream tablo{"/proc/net/tcp"};
  if (!tablo) {
    return std::nullopt;
  }
  constexpr std::string_view kKurulu = "01";  // TCP_ESTABLISHED
  std::set<std::uint16_t> acik;
  std::string satir;
  std::getline(tablo, satir);  // the column names
  while (std::getline(tablo, satir)) {
    // "  sl  local_address rem_address   st ...", addresses as "0100007F:1F90"
    char yerel[64] = {}, uzak[64] = {}, durum[8] = {};
    // The field widths are one less than the buffers, leaving room for the terminator. Rows in
    // another state or of another shape are skipped.
    if (std::sscanf(satir.c_str(), "%*s %63s %63s %7s", yerel, uzak, durum) != 3 ||
        durum != kKurulu) {
      continue;
    }
    // Ports are hexadecimal after the colon: "0100007F:1F90" gives 0x1F90, which is 8080.
    const auto port_oku = [](const char* adres) {
      const char* iki = std::strchr(adres, ':');
      return iki == nullptr ? 0UL : std::strtoul(iki + 1, nullptr, 16);
    };
    // Each loopback connection has two rows. Matching the remote port picks the client's row, as
    // the server's accepted socket has this port on its local side.
    if (port_oku(uzak) == sunucu_portu) {
      acik.insert(static_cast<std::uint16_t>(port_oku(yerel)));
    }
  }
  return acik;
}

// The peer has closed its side (or the socket is gone).
bool koptu_mu(int fd) {
  // The zero timeout makes this a glance that never blocks, so it can be called with `m` held.
  // POLLRDHUP shows a hang-up even while unread data is waiting.
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) < 0) {
    return true;
  }
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string_view durum_metni(int durum) {
  switch (durum) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Durum";
  }
}

// Accepts digits only, at most 19 of them: the largest such number, 9999999999999999999, still
// fits in 64 bits, so the sum below can't overflow.
std::optional<std::uint64_t> sayi_oku(std::string_view s) {
  if (s.empty() || s.size() > 19) {
    return std::nullopt;
  }
  std::uint64_t d = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    d = d * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return d;
}

// One range of a "bytes=" value: none when the header is to be ignored (malformed or
// several ranges), or {first, last} with first > last meaning unsatisfiable.
struct Aralik {
  // When set, the answer is a 416 and the offsets stay 0; callers test this flag, not the offsets.
  bool tatmin_edilemez = false;
  // Zero-based offsets, both inclusive.
  std::uint64_t ilk = 0, son = 0;
};
// For a body of 100 bytes, "bytes=10-19" gives 10 to 19, "bytes=90-" gives 90 to 99 and
// "bytes=-30" gives 70 to 99. "bytes=100-" is unsatisfiable, while "bytes=20-10" is malformed and
// yields none, which `cevapla` answers with the whole body.
std::optional<Aralik> aralik_coz(std::string_view deger, std::uint64_t boyut) {
  deger = kirp(deger);
  if (!deger.starts_with("bytes=")) {
    return std::nullopt;
  }
  deger.remove_prefix(6);
  if (deger.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  const auto tire = deger.find('-');
  if (tire == std::string_view::npos) {
    return std::nullopt;
  }
  const auto bas = kirp(deger.substr(0, tire));
  const auto son = kirp(deger.substr(tire + 1));
  // Nothing before the dash means a count of bytes from the end. A count above the size is cut to
  // it, so "bytes=-500" of 100 bytes gives 0 to 99.
  if (bas.empty()) {
    const auto n = sayi_oku(son);
    if (!n) {
      return std::nullopt;
    }
    if (*n == 0 || boyut == 0) {
      return Aralik{true};
    }
    return Aralik{false, boyut - std::min(*n, boyut), boyut - 1};
  }
  const auto ilk = sayi_oku(bas);
  if (!ilk) {
    return std::nullopt;
  }
  // An empty body would make `boyut - 1` wrap around. The 0 used instead is never returned,
  // because the check on `*ilk >= boyut` below then always holds.
  std::uint64_t sonuncu = boyut == 0 ? 0 : boyut - 1;
  if (!son.empty()) {
    const auto s = sayi_oku(son);
    if (!s || *s < *ilk) {
      return std::nullopt;
    }
    sonuncu = std::min(*s, sonuncu);
  }
  if (*ilk >= boyut) {
    return Aralik{true};
  }
  return Aralik{false, *ilk, sonuncu};
}

}  // namespace

const std::string& test_ca_pem() { return test_ca().pem; }

// Each host here is also in `varsayilan_hostlar`, so a server built with that list has certificate
// names and connection redirects for all of them.
dogrula::AdresIzinleri test_adres_izinleri() {
  return dogrula::AdresIzinleri{
      .github = "kod.test",
      .github_varliklari = {"varlik1.test", "varlik2.test"},
      .yapimci = "yapimci.test",
      .modrinth = "mod.test",
      .fabric_maven = "fabric.test",
      .oyun_verileri = {"meta.test", "veri.test"},
      .oyun_kutuphaneleri = "kutuphane.test",
      .oyun_varliklari = "nesne.test",
  };
}

// The last four hosts appear in no entry of `test_adres_izinleri`.
std::vector<std::string> varsayilan_hostlar() {
  return {"kod.test",    "varlik1.test", "varlik2.test", "yapimci.test",   "mod.test",
          "fabric.test", "meta.test",    "veri.test",    "kutuphane.test", "nesne.test",
          "a.test",      "b.test",       "c.test",       "d.test"};
}

// The engine gets the server's CA and host redirects through `indirici_ortami`. A failed set-up is
// recorded as a test failure but doesn't stop the test, so the caller can still receive null.
std::shared_ptr<Indirici> test_motoru(const TestSunucusu& sunucu, IndiriciAyarlari ayarlar,
                                      dogrula::AdresIzinleri izinler) {
  indirici::IndiriciOrtami ortam;
  ortam.izinler = std::move(izinler);
  auto motor = indirici::istemci_kur(std::move(ayarlar), sunucu.indirici_ortami(std::move(ortam)));
  if (!motor) {
    ADD_FAILURE() << motor.error().ileti();
    return nullptr;
  }
  return *std::move(motor);
}

// One condition variable serves both the connection threads held at the latch and callers of
// `bekleyen_olana_kadar`, so everyone is woken.
void Mandal::ac() {
  {
    std::lock_guard k{m_};
    acik_ = true;
  }
  cv_.notify_all();
}

bool Mandal::acik_mi() const {
  std::lock_guard k{m_};
  return acik_;
}

// How many connection threads are held at this moment; `mandal_bekle` raises and lowers the count.
int Mandal::bekleyen() const {
  std::lock_guard k{m_};
  return bekleyen_;
}

// Lets a test act only once the server has really reached the latch. The result is false on
// timeout, and the count may fall again afterwards if a peer hangs up.
bool Mandal::bekleyen_olana_kadar(int sayi, std::chrono::milliseconds en_cok) const {
  std::unique_lock k{m_};
  return cv_.wait_for(k, en_cok, [&] { return bekleyen_ >= sayi; });
}

Cevap Cevap::dosya(std::string govde) {
  Cevap c;
  c.govde = std::move(govde);
  return c;
}

// With a status other than 0, `cevapla` skips range handling and sends the body as it stands.
Cevap Cevap::durumlu(int durum, std::string govde) {
  Cevap c;
  c.durum = durum;
  c.govde = std::move(govde);
  return c;
}

Cevap Cevap::yonlendir(int durum, std::string konum) {
  Cevap c;
  c.durum = durum;
  c.basliklar.emplace_back("Location", std::move(konum));
  return c;
}

// The fields above `m` are set before the accept thread starts and are read without a lock. Those
// below it are shared between threads and touched only under `m`.
struct TestSunucusu::Ic {
  // Held by the list and by its own thread. Entries stay in the list after closing, because
  // `durdur` still has to join their threads.
  struct Baglanti {
    std::uint64_t no = 0;
    int fd = -1;  // -1 once closed; changed only under `m`
    std::uint16_t istemci_portu = 0;
    // Empty until the handshake is done, so a connection counts for no host before then.
    std::string sni;
    std::thread is;
  };
  // Answers for one path: a list of steps, or a `Secici`, which wins when set.
  struct Rota {
    std::vector<Cevap> adimlar;
    // Steps handed out so far. It may run past the end of the list; the last step is then
    // repeated.
    std::size_t sira = 0;
    Secici secici;
  };

  SSL_CTX* ctx = nullptr;
  std::uint16_t port = 0;
  int dinleyici = -1;
  // Wakes the accept thread: `durdur` writes a byte to the second end, and the poll in
  // `kabul_dongusu` watches the first.
  int boru[2] = {-1, -1};
  std::thread kabul;

  mutable std::mutex m;
  // Signalled when an answer ends, a connection closes or the server stops. A peer's hang-up
  // signals nothing, so waits on it also wake every `kKopmaDenetimi`.
  mutable std::condition_variable_any cv;
  bool duruyor = false;
  std::vector<std::shared_ptr<Baglanti>> baglantilar;
  // Keyed by host and path; an empty host stands for any host.
  std::map<std::pair<std::string, std::string>, Rota> rotalar;
  // Latches named in step lists, for `durdur` to open. A latch that comes from a `Secici` isn't
  // listed; its wait ends through the stop flag instead.
  std::vector<std::shared_ptr<Mandal>> mandallar;
  // Only ever appended to, so an index into it stays valid after the lock is released; `cevapla`
  // relies on that to update `gonderilen`.
  std::vector<IstekKaydi> kayitlar;
  std::uint64_t kabul_sayisi = 0;
  std::uint64_t el_sikisma = 0;
  std::chrono::milliseconds el_sikisma_gecikmesi{0};
  std::uint64_t surdurulen = 0;
  int en_cok_toplam = 0;
  // `std::less<>` allows a lookup by string_view without building a string.
  std::map<std::string, int, std::less<>> en_cok_host;
  int suren = 0;

  // Under `m`: open connections (to `host`, or all) that the peer has not closed; with
  // `acik`, only those whose client port is in it.
  int canli_say(std::string_view host, const std::set<std::uint16_t>* acik = nullptr) const {
    int n = 0;
    for (const auto& b : baglantilar) {
      // The `fd` test comes first because poll ignores a negative descriptor and would report no
      // hang-up for it.
      if (b->fd >= 0 && (host.empty() || b->sni == host) && !koptu_mu(b->fd) &&
          (acik == nullptr || acik->contains(b->istemci_portu))) {
        ++n;
      }
    }
    return n;
  }

  // Under `m`: raises the most-open figures (in all, and for `host` unless empty). The
  // quick count may still hold a connection the client has just closed, so a new high is
  // confirmed against the client's side before it is kept.
  void en_cok_yenile(std::string_view host) {
    // Say the high is 3 and a client closes one connection and opens another: the quick count may
    // see 4, but the client's side shows 3, so the high stays at 3. Reading the kernel's table is
    // left to these rare cases.
    const bool yeni_toplam = canli_say({}) > en_cok_toplam;
    const bool yeni_host = !host.empty() && canli_say(host) > en_cok_host[std::string{host}];
    if (!yeni_toplam && !yeni_host) {
      return;
    }
    const auto acik = acik_istemci_portlari(port);
    // If the table can't be read there is no filter, and the quick count stands.
    const auto* suzgec = acik ? &*acik : nullptr;
    en_cok_toplam = std::max(en_cok_toplam, canli_say({}, suzgec));
    if (!host.empty()) {
      auto& en_cok = en_cok_host[std::string{host}];
      en_cok = std::max(en_cok, canli_say(host, suzgec));
    }
  }

  // Waits (under `k`) until `hazir` holds; false when the server stops or the peer left.
  template <typename Hazir>
  bool bekle(std::unique_lock<std::mutex>& k, int fd, Hazir hazir) {
    // `hazir` is tested before the stop flag and the peer, so a condition already met returns true
    // even while the server is stopping.
    while (!hazir()) {
      if (duruyor || koptu_mu(fd)) {
        return false;
      }
      cv.wait_for(k, kKopmaDenetimi);
    }
    return true;
  }

  // Holds the answer until the latch opens; false when the server stops or the peer leaves first.
  // `mandal.m_` and `m` are never held together, so the two can't deadlock.
  bool mandal_bekle(Mandal& mandal, int fd) {
    {
      std::lock_guard k{mandal.m_};
      ++mandal.bekleyen_;
    }
    // Wakes `bekleyen_olana_kadar`, which waits for the count just raised.
    mandal.cv_.notify_all();
    bool acik = false;
    while (true) {
      {
        std::unique_lock k{mandal.m_};
        // Waits in short turns, because neither a hang-up nor the stop flag signals this condition
        // variable.
        if (mandal.cv_.wait_for(k, kKopmaDenetimi, [&] { return mandal.acik_; })) {
          acik = true;
          break;
        }
      }
      std::lock_guard k{m};
      if (duruyor || koptu_mu(fd)) {
        break;
      }
    }
    {
      std::lock_guard k{mandal.m_};
      --mandal.bekleyen_;
    }
    mandal.cv_.notify_all();
    return acik;
  }

  // Walks the client's list, in which each name follows a length byte. For 2 "h2" 8 "http/1.1",
  // twelve bytes in all, `i` goes 0, 3, 12. Only http/1.1 is ever chosen; without it the handshake
  // goes on with no protocol agreed.
  static int alpn_sec(SSL* ssl, const unsigned char** cikti, unsigned char* cikti_uzunlugu,
                      const unsigned char* girdi, unsigned int girdi_uzunlugu, void* /*arg*/) {
    // Set by `baglanti_hizmeti` before the handshake; the list lives on that thread's stack.
    auto* sunulan = static_cast<std::vector<std::string>*>(SSL_get_app_data(ssl));
    bool http11 = false;
    for (unsigned int i = 0; i < girdi_uzunlugu;) {
      const unsigned int n = girdi[i];
      // A length running past the end stops the walk before anything is read beyond the buffer.
      if (i + 1 + n > girdi_uzunlugu) {
        break;
      }
      std::string ad(reinterpret_cast<const char*>(girdi + i + 1), n);
      if (ad == "http/1.1") {
        // The loop goes on after a match, so the names offered later are recorded too.
        http11 = true;
        *cikti = girdi + i + 1;
        *cikti_uzunlugu = static_cast<unsigned char>(n);
      }
      if (sunulan != nullptr) {
        sunulan->push_back(std::move(ad));
      }
      i += 1 + n;
    }
    return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
  }

  void kabul_dongusu() {
    while (true) {
      pollfd p[2] = {{dinleyici, POLLIN, 0}, {boru[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      // Looked at before the listener, so a stop wins over a connection that is waiting.
      if (p[1].revents != 0) {
        return;
      }
      sockaddr_in karsi{};
      socklen_t karsi_uzunlugu = sizeof karsi;
      const int fd = ::accept(dinleyici, reinterpret_cast<sockaddr*>(&karsi), &karsi_uzunlugu);
      if (fd < 0) {
        continue;
      }
      // Head and body go out as separate writes; without this a small answer waits for
      // the client's delayed acknowledgement of the head, as no real server makes it.
      const int bir = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
      auto b = std::make_shared<Baglanti>();
      // Held until the thread has started, so a stop comes either before the check below or after
      // the connection is listed and running.
      std::lock_guard k{m};
      if (duruyor) {
        ::close(fd);
        return;
      }
      b->no = ++kabul_sayisi;
      b->fd = fd;
      b->istemci_portu = ntohs(karsi.sin_port);
      baglantilar.push_back(b);
      // The host isn't known before the handshake, so only the total can rise here.
      en_cok_yenile({});
      // The captured pointer keeps the connection alive while its thread runs; `this` outlives the
      // thread because `durdur` joins it.
      b->is = std::thread([this, b] { baglanti_hizmeti(*b); });
    }
  }

  // SSL_set_fd leaves the descriptor to its owner, so freeing `ssl` doesn't close it. With
  // `duzgun` the client first gets a TLS close_notify; otherwise the connection just drops.
  void baglanti_kapat(Baglanti& b, SSL* ssl, bool duzgun) {
    if (ssl != nullptr) {
      if (duzgun) {
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
    }
    // Closing and marking happen under one lock. Otherwise another thread could poll or shut down
    // a descriptor number that the system had already given to a new socket.
    std::lock_guard k{m};
    ::close(b.fd);
    b.fd = -1;
    cv.notify_all();
  }

  // False as soon as a write fails, for example because the peer has gone or `durdur` has shut the
  // socket down.
  bool yaz(SSL* ssl, std::string_view veri) {
    while (!veri.empty()) {
      std::size_t yazilan = 0;
      if (SSL_write_ex(ssl, veri.data(), veri.size(), &yazilan) != 1) {
        return false;
      }
      veri.remove_prefix(yazilan);
    }
    return true;
  }

  // Body of a connection's thread: delay, handshake, then one request after another until
  // `cevapla` asks to close. Each way out goes through `baglanti_kapat`.
  void baglanti_hizmeti(Baglanti& b) {
    SSL* ssl = SSL_new(ctx);
    std::vector<std::string> sunulan;
    SSL_set_app_data(ssl, &sunulan);
    SSL_set_fd(ssl, b.fd);
    {
      // `bekle` releases the lock while it sleeps, so other connections carry on during the delay.
      // With a delay of 0 the condition holds at once.
      std::unique_lock k{m};
      const auto bitis = std::chrono::steady_clock::now() + el_sikisma_gecikmesi;
      bekle(k, b.fd, [&] { return std::chrono::steady_clock::now() >= bitis; });
    }
    if (SSL_accept(ssl) != 1) {
      baglanti_kapat(b, ssl, false);
      return;
    }
    std::string alpn;
    {
      const unsigned char* veri = nullptr;
      unsigned int uzunluk = 0;
      SSL_get0_alpn_selected(ssl, &veri, &uzunluk);
      alpn.assign(reinterpret_cast<const char*>(veri), uzunluk);
    }
    {
      // `sni` is written under `m` because `canli_say` reads it from other threads. Only now can
      // the figure for this host be updated.
      std::lock_guard k{m};
      const char* ad = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      b.sni = ad != nullptr ? ad : "";
      ++el_sikisma;
      if (SSL_session_reused(ssl) == 1) {
        ++surdurulen;
      }
      en_cok_yenile(b.sni);
    }
    // Bytes read past the end of a head stay here for the next round, so requests sent back to
    // back are served in order.
    std::string gelen;
    bool acik = true;
    while (acik) {
      std::size_t son = std::string::npos;
      while ((son = gelen.find("\r\n\r\n")) == std::string::npos) {
        // A head that grows past the limit without its blank line ends the connection with no
        // answer.
        if (gelen.size() > kAzamiIstekBasi) {
          baglanti_kapat(b, ssl, false);
          return;
        }
        char tampon[4096];
        std::size_t okunan = 0;
        // Also the ordinary end of an idle connection: the client has closed, or `durdur` has shut
        // the socket down.
        if (SSL_read_ex(ssl, tampon, sizeof tampon, &okunan) != 1) {
          baglanti_kapat(b, ssl, false);
          return;
        }
        gelen.append(tampon, okunan);
      }
      const std::string bas = gelen.substr(0, son);
      // The 4 drops the blank line as well. No request body is read; what follows counts as the
      // start of the next request.
      gelen.erase(0, son + 4);
      IstekKaydi kayit;
      kayit.baglanti_no = b.no;
      kayit.sni = b.sni;
      kayit.alpn = alpn;
      kayit.sunulan_alpn = sunulan;
      // A malformed head is dropped with no answer and leaves no entry in `kayitlar`.
      if (!istek_coz(bas, kayit)) {
        baglanti_kapat(b, ssl, false);
        return;
      }
      acik = cevapla(b, ssl, std::move(kayit));
    }
    baglanti_kapat(b, ssl, true);
  }

  static bool istek_coz(const std::string& bas, IstekKaydi& kayit) {
    std::string_view kalan = bas;
    const auto satir_sonu = kalan.find("\r\n");
    std::string_view satir = kalan.substr(0, satir_sonu);
    kalan =
        satir_sonu == std::string_view::npos ? std::string_view{} : kalan.substr(satir_sonu + 2);
    // The first and last spaces bound the target, so one with spaces inside is recorded whole:
    // "GET /a b HTTP/1.1" gives "/a b". A line with fewer than two spaces is refused.
    const auto b1 = satir.find(' ');
    const auto b2 = satir.rfind(' ');
    if (b1 == std::string_view::npos || b2 == b1) {
      return false;
    }
    kayit.yontem = satir.substr(0, b1);
    kayit.hedef = satir.substr(b1 + 1, b2 - b1 - 1);
    kayit.surum = satir.substr(b2 + 1);
    while (!kalan.empty()) {
      const auto s = kalan.find("\r\n");
      const std::string_view h = kalan.substr(0, s);
      kalan = s == std::string_view::npos ? std::string_view{} : kalan.substr(s + 2);
      const auto iki = h.find(':');
      if (iki == std::string_view::npos) {
        return false;
      }
      std::string ad(h.substr(0, iki));
      std::string deger(kirp(h.substr(iki + 1)));
      // If a header is repeated, the last value wins in these fields, while `basliklar` keeps each
      // one in order of arrival.
      if (ascii::harf_farksiz_esit(ad, "Host")) {
        kayit.host = deger;
      } else if (ascii::harf_farksiz_esit(ad, "Range")) {
        kayit.aralik = deger;
      } else if (ascii::harf_farksiz_esit(ad, "User-Agent")) {
        kayit.kullanici_ajani = deger;
      } else if (ascii::harf_farksiz_esit(ad, "Accept-Encoding")) {
        kayit.kabul_kodlama = deger;
      } else if (ascii::harf_farksiz_esit(ad, "Referer")) {
        kayit.yonlendiren = deger;
      }
      kayit.basliklar.emplace_back(std::move(ad), std::move(deger));
    }
    return true;
  }

  // The step for this request: a host's own script first, then the path's.
  Cevap adim_sec(const IstekKaydi& kayit) {
    // Routes are keyed without a port, so "kod.test:443" is looked up as "kod.test".
    std::string host = kayit.host.value_or("");
    if (const auto iki = host.find(':'); iki != std::string::npos) {
      host.resize(iki);
    }
    // Copied out so that it runs without the lock. It may then call the server's query methods
    // without deadlock, or take its time without holding up other connections.
    Secici secici;
    {
      std::lock_guard k{m};
      auto it = rotalar.find({host, kayit.hedef});
      if (it == rotalar.end()) {
        it = rotalar.find({"", kayit.hedef});
      }
      if (it == rotalar.end()) {
        return Cevap::durumlu(404, "yok");
      }
      auto& r = it->second;
      if (!r.secici) {
        if (r.adimlar.empty()) {
          return Cevap::durumlu(404, "yok");
        }
        // With three steps, the first four requests get steps 0, 1, 2 and 2.
        Cevap c = r.adimlar[std::min(r.sira, r.adimlar.size() - 1)];
        ++r.sira;
        return c;
      }
      secici = r.secici;
    }
    return secici(kayit);
  }

  // Sends one answer; false when the connection must close afterwards.
  bool cevapla(Baglanti& b, SSL* ssl, IstekKaydi kayit) {
    // Counts this answer from here to whichever return ends it, time held at a latch included. The
    // destructor takes `m` itself, so the locks below sit in inner scopes that end first.
    struct SurenSayaci {
      Ic& ic;
      explicit SurenSayaci(Ic& i) : ic(i) {
        std::lock_guard k{ic.m};
        ++ic.suren;
      }
      ~SurenSayaci() {
        std::lock_guard k{ic.m};
        --ic.suren;
        ic.cv.notify_all();
      }
    } sayac{*this};

    const bool istemci_kapatiyor = [&] {
      for (const auto& [ad, deger] : kayit.basliklar) {
        if (ascii::harf_farksiz_esit(ad, "Connection") &&
            ascii::harf_farksiz_esit(deger, "close")) {
          return true;
        }
      }
      return false;
    }();
    // A method other than GET gets a 405 and uses up no step.
    Cevap c = kayit.yontem == "GET" ? adim_sec(kayit) : Cevap::durumlu(405);
    // Holds the answer before any byte is sent and before the request is recorded, so a held
    // request isn't in `kayitlar` yet.
    if (c.mandal && !mandal_bekle(*c.mandal, b.fd)) {
      return false;
    }

    int durum = c.durum;
    std::string govde;
    std::optional<std::string> icerik_araligi;
    std::uint64_t govde_basi = 0;  // file offset of the body's first byte
    // A status of 0 marks a file: the real status, 200, 206 or 416, follows from the Range header.
    // With `araligi_yok_say` the header is ignored and the whole body goes out.
    if (durum == 0) {
      const std::uint64_t boyut = c.govde.size();
      std::optional<Aralik> aralik;
      if (kayit.aralik && !c.araligi_yok_say) {
        aralik = aralik_coz(*kayit.aralik, boyut);
      }
      if (!aralik) {
        durum = 200;
        govde = c.govde;
      } else if (aralik->tatmin_edilemez) {
        durum = 416;
        icerik_araligi = fmt::format("bytes */{}", boyut);
      } else {
        durum = 206;
        govde_basi = aralik->ilk;
        // Both ends are inclusive, hence the 1: 10 to 19 is 10 bytes.
        govde = c.govde.substr(aralik->ilk, aralik->son - aralik->ilk + 1);
        icerik_araligi = fmt::format("bytes {}-{}/{}", aralik->ilk, aralik->son, boyut);
      }
    } else {
      govde = c.govde;
    }
    // Lets a script state a range that doesn't match the body actually sent.
    if (c.content_range) {
      icerik_araligi = c.content_range;
    }
    // The offset counts from the start of the file, so a resumed download meets the same damaged
    // byte: offset 15 in a range from 10 is index 5. The first comparison keeps the subtraction
    // from wrapping, and flipping every bit always changes the byte.
    if (c.ters_bayt && *c.ters_bayt >= govde_basi && *c.ters_bayt - govde_basi < govde.size()) {
      auto& bayt = govde[*c.ters_bayt - govde_basi];
      bayt = static_cast<char>(~static_cast<unsigned char>(bayt));
    }

    std::string bas = fmt::format("HTTP/1.1 {} {}\r\n", durum, durum_metni(durum));
    if (!c.uzunluksuz) {
      // Signed, so the stated length can be less than the body as well as more. 100 bytes with a
      // difference of -150 gives 0, not a negative length.
      const auto bildirilen =
          std::max<std::int64_t>(static_cast<std::int64_t>(govde.size()) + c.uzunluk_farki, 0);
      bas += fmt::format("Content-Length: {}\r\n", bildirilen);
    }
    if (icerik_araligi) {
      bas += fmt::format("Content-Range: {}\r\n", *icerik_araligi);
    }
    // Tests the scripted status, not the one sent, so a 416 for a file carries the header too.
    if (c.durum == 0) {
      bas += "Accept-Ranges: bytes\r\n";
    }
    for (const auto& [ad, deger] : c.basliklar) {
      bas += fmt::format("{}: {}\r\n", ad, deger);
    }
    bas += "\r\n";

    std::size_t kayit_no = 0;
    {
      // Recorded before the first byte goes out, so a client that has seen any of the answer can
      // count on finding it in `kayitlar`.
      std::lock_guard k{m};
      kayit.durum = durum;
      kayitlar.push_back(std::move(kayit));
      kayit_no = kayitlar.size() - 1;
    }
    if (!yaz(ssl, bas)) {
      return false;
    }

    // When a cut and a stall are both set, the smaller offset decides how much is sent.
    std::uint64_t gonderilecek = govde.size();
    if (c.kes_sonra) {
      gonderilecek = std::min(gonderilecek, *c.kes_sonra);
    }
    if (c.takil_sonra) {
      gonderilecek = std::min(gonderilecek, *c.takil_sonra);
    }
    const auto baslangic = std::chrono::steady_clock::now();
    std::uint64_t gonderilen = 0;
    while (gonderilen < gonderilecek) {
      std::uint64_t dilim = std::min<std::uint64_t>(gonderilecek - gonderilen, kYazmaDilimi);
      if (c.hiz > 0) {
        // Sends about a twentieth of a second's worth at a time: at 100000 bytes per second,
        // slices of 5000. The minimum of 1 keeps the loop moving at rates below 20.
        dilim = std::min<std::uint64_t>(dilim, std::max<std::uint64_t>(c.hiz / 20, 1));
      }
      if (!yaz(ssl, std::string_view{govde}.substr(gonderilen, dilim))) {
        return false;
      }
      gonderilen += dilim;
      {
        std::lock_guard k{m};
        kayitlar[kayit_no].gonderilen = gonderilen;
      }
      if (c.hiz > 0 && gonderilen < gonderilecek) {
        // Timed from the start of the body, so small delays don't add up: at 100000 bytes per
        // second, 50000 bytes are due after 500 ms.
        const auto hedef =
            baslangic +
            std::chrono::microseconds{static_cast<std::int64_t>(gonderilen * 1'000'000 / c.hiz)};
        std::unique_lock k{m};
        if (!bekle(k, b.fd, [&] { return std::chrono::steady_clock::now() >= hedef; })) {
          return false;
        }
      }
    }
    // The body stops here with the connection open, until the latch opens or, without one, until
    // the client hangs up or the server stops. The rest isn't sent even when the latch opens.
    if (c.takil_sonra) {
      if (c.takilma_mandali) {
        mandal_bekle(*c.takilma_mandali, b.fd);
      } else {
        std::unique_lock k{m};
        bekle(k, b.fd, [] { return false; });
      }
      return false;
    }
    // After a cut or a wrong length the client can't tell where the next answer would begin, and
    // without a length only closing marks the end of the body.
    const bool kusurlu = c.kes_sonra || c.uzunluk_farki != 0 || c.uzunluksuz;
    return !kusurlu && !istemci_kapatiyor;
  }
};

TestSunucusu::TestSunucusu(std::vector<std::string> hostlar)
    : hostlar_(std::move(hostlar)), ic_(std::make_unique<Ic>()) {
  // A client that hangs up mid-answer must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  const TestCa& ca = test_ca();
  Anahtar anahtar = anahtar_uret();
  Sertifika s = sertifika_kur(anahtar.get(), hostlar_.empty() ? "localhost" : hostlar_.front());
  // Must equal the CA's subject name, or clients can't build the chain to the test root.
  X509_set_issuer_name(s.get(), X509_get_subject_name(ca.sertifika.get()));
  // Gives "DNS:a.test,DNS:b.test". Clients check the host name against this list, so each host
  // served needs an entry.
  std::string adlar;
  for (const auto& h : hostlar_) {
    adlar += fmt::format("{}DNS:{}", adlar.empty() ? "" : ",", h);
  }
  uzanti_ekle(s.get(), ca.sertifika.get(), NID_basic_constraints, "critical,CA:FALSE");
  uzanti_ekle(s.get(), ca.sertifika.get(), NID_key_usage, "critical,digitalSignature");
  uzanti_ekle(s.get(), ca.sertifika.get(), NID_ext_key_usage, "serverAuth");
  uzanti_ekle(s.get(), ca.sertifika.get(), NID_subject_key_identifier, "hash");
  uzanti_ekle(s.get(), ca.sertifika.get(), NID_authority_key_identifier, "keyid:always");
  if (!adlar.empty()) {
    uzanti_ekle(s.get(), ca.sertifika.get(), NID_subject_alt_name, adlar);
  }
  if (X509_sign(s.get(), ca.anahtar.get(), EVP_sha256()) == 0) {
    ossl_hatasi("sunucu sertifikası imzalanamadı");
  }

  ic_->ctx = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to the certificate and the key, so the local owners may
  // go at the end of the constructor.
  if (ic_->ctx == nullptr || SSL_CTX_set_min_proto_version(ic_->ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(ic_->ctx, s.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ic_->ctx, anahtar.get()) != 1) {
    ossl_hatasi("TLS bağlamı kurulamadı");
  }
  SSL_CTX_set_alpn_select_cb(ic_->ctx, &Ic::alpn_sec, nullptr);

  ic_->dinleyici = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int evet = 1;
  ::setsockopt(ic_->dinleyici, SOL_SOCKET, SO_REUSEADDR, &evet, sizeof evet);
  sockaddr_in adres{};
  adres.sin_family = AF_INET;
  adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, so servers can run side by side; getsockname below
  // reads back which it chose.
  adres.sin_port = 0;
  if (ic_->dinleyici < 0 ||
      ::bind(ic_->dinleyici, reinterpret_cast<sockaddr*>(&adres), sizeof adres) != 0 ||
      ::listen(ic_->dinleyici, 128) != 0 || ::pipe2(ic_->boru, O_CLOEXEC) != 0) {
    throw std::runtime_error("test sunucusu: dinleme başlatılamadı");
  }
  socklen_t uzunluk = sizeof adres;
  ::getsockname(ic_->dinleyici, reinterpret_cast<sockaddr*>(&adres), &uzunluk);
  port_ = ntohs(adres.sin_port);
  ic_->port = port_;
  // Started last, as the thread reads `ctx`, `dinleyici`, `boru` and `port` without a lock.
  ic_->kabul = std::thread([ic = ic_.get()] { ic->kabul_dongusu(); });
}

TestSunucusu::~TestSunucusu() { durdur(); }

// A second call returns at once, so a test may stop the server itself before the destructor does.
void TestSunucusu::durdur() {
  std::vector<std::shared_ptr<Mandal>> mandallar;
  {
    std::lock_guard k{ic_->m};
    if (ic_->duruyor) {
      return;
    }
    ic_->duruyor = true;
    mandallar = ic_->mandallar;
  }
  ic_->cv.notify_all();
  for (auto& mandal : mandallar) {
    mandal->ac();
  }
  const char bir = 1;
  // Wakes the accept thread, whose poll has no timeout.
  [[maybe_unused]] const auto yazildi = ::write(ic_->boru[1], &bir, 1);
  // Once this thread has ended, `baglantilar` can't grow, so the copy taken below is complete.
  ic_->kabul.join();
  std::vector<std::shared_ptr<Ic::Baglanti>> baglantilar;
  {
    // Shutting a socket down wakes a thread blocked reading or writing it; closing is left to that
    // thread. The joins come after the lock is released, because `baglanti_kapat` needs it.
    std::lock_guard k{ic_->m};
    for (const auto& b : ic_->baglantilar) {
      if (b->fd >= 0) {
        ::shutdown(b->fd, SHUT_RDWR);
      }
    }
    baglantilar = ic_->baglantilar;
  }
  for (auto& b : baglantilar) {
    b->is.join();
  }
  ::close(ic_->dinleyici);
  ::close(ic_->boru[0]);
  ::close(ic_->boru[1]);
  // Comes after the joins, since connection threads use the context until they end.
  SSL_CTX_free(ic_->ctx);
}

// Applies to connections whose thread has not yet begun its wait; a delay already running keeps
// its old end.
void TestSunucusu::el_sikisma_geciktir(std::chrono::milliseconds sure) {
  std::lock_guard k{ic_->m};
  ic_->el_sikisma_gecikmesi = sure;
}

indirici::IndiriciOrtami TestSunucusu::indirici_ortami(indirici::IndiriciOrtami taban) const {
  taban.ek_guvenilen_ca = test_ca_pem();
  taban.baglanti_yonlendirmeleri.clear();
  for (const auto& h : hostlar_) {
    taban.baglanti_yonlendirmeleri.push_back(fmt::format("{}:443:127.0.0.1:{}", h, port_));
  }
  return taban;
}

void TestSunucusu::rota(const std::string& yol, std::vector<Cevap> adimlar) {
  rota("", yol, std::move(adimlar));
}

// Replaces an earlier script for the same host and path and starts again at its first step.
// Latches are registered so that `durdur` can release whoever waits at them.
void TestSunucusu::rota(const std::string& host, const std::string& yol,
                        std::vector<Cevap> adimlar) {
  std::lock_guard k{ic_->m};
  for (const auto& a : adimlar) {
    for (const auto& mandal : {a.mandal, a.takilma_mandali}) {
      if (mandal) {
        ic_->mandallar.push_back(mandal);
      }
    }
  }
  ic_->rotalar[{host, yol}] = Ic::Rota{std::move(adimlar), 0, {}};
}

void TestSunucusu::rota(const std::string& host, const std::string& yol, Secici secici) {
  std::lock_guard k{ic_->m};
  ic_->rotalar[{host, yol}] = Ic::Rota{{}, 0, std::move(secici)};
}

// A copy, so it can be read while the server goes on recording.
std::vector<IstekKaydi> TestSunucusu::kayitlar() const {
  std::lock_guard k{ic_->m};
  return ic_->kayitlar;
}

// Compares the whole target, query included, and counts across hosts.
std::size_t TestSunucusu::istek_sayisi(std::string_view yol) const {
  std::lock_guard k{ic_->m};
  return static_cast<std::size_t>(std::count_if(ic_->kayitlar.begin(), ic_->kayitlar.end(),
                                                [&](const auto& r) { return r.hedef == yol; }));
}

// Body bytes before encryption, over all requests for the path; heads aren't counted.
std::uint64_t TestSunucusu::gonderilen_bayt(std::string_view yol) const {
  std::lock_guard k{ic_->m};
  std::uint64_t toplam = 0;
  for (const auto& r : ic_->kayitlar) {
    if (r.hedef == yol) {
      toplam += r.gonderilen;
    }
  }
  return toplam;
}

// Counts accepted TCP connections, including those whose handshake failed.
std::uint64_t TestSunucusu::baglanti_sayisi() const {
  std::lock_guard k{ic_->m};
  return ic_->kabul_sayisi;
}

std::uint64_t TestSunucusu::el_sikisma_sayisi() const {
  std::lock_guard k{ic_->m};
  return ic_->el_sikisma;
}

std::uint64_t TestSunucusu::surdurulen_oturum() const {
  std::lock_guard k{ic_->m};
  return ic_->surdurulen;
}

int TestSunucusu::canli_baglanti() const {
  std::lock_guard k{ic_->m};
  return ic_->canli_say({});
}

int TestSunucusu::canli_baglanti(std::string_view host) const {
  std::lock_guard k{ic_->m};
  // `canli_say` takes an empty host to mean every connection, so that case is answered here.
  return host.empty() ? 0 : ic_->canli_say(host);
}

int TestSunucusu::en_cok_canli() const {
  std::lock_guard k{ic_->m};
  return ic_->en_cok_toplam;
}

// Uses find, since indexing would add an entry for a host never seen.
int TestSunucusu::en_cok_canli(std::string_view host) const {
  std::lock_guard k{ic_->m};
  const auto it = ic_->en_cok_host.find(host);
  return it == ic_->en_cok_host.end() ? 0 : it->second;
}

int TestSunucusu::suren_cevap() const {
  std::lock_guard k{ic_->m};
  return ic_->suren;
}

// Waits until no answer is in progress and no connection is left that the peer hasn't closed. The
// state is tested before the deadline, so a timeout of 0 still returns true on an idle server.
bool TestSunucusu::bosalana_kadar(std::chrono::milliseconds en_cok) const {
  const auto son = std::chrono::steady_clock::now() + en_cok;
  std::unique_lock k{ic_->m};
  while (ic_->suren != 0 || ic_->canli_say({}) != 0) {
    if (std::chrono::steady_clock::now() >= son) {
      return false;
    }
    ic_->cv.wait_for(k, kKopmaDenetimi);
  }
  return true;
}

}  // namespace destek
