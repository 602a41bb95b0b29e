// POSIX sockets and name resolution of the platform layer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/ag.hpp"

namespace platform::ag {

namespace {

using Saat = std::chrono::steady_clock;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::unexpected<hata::GcHatasi> son_hata() { return std::unexpected(sistem_hatasi(errno)); }

int tanitici(std::intptr_t tutamac) { return static_cast<int>(tutamac); }

// Milliseconds for poll(): rounded up, so a wait never ends before its time, and
// capped to what poll() takes.
int poll_suresi(std::chrono::nanoseconds kalan) {
  // A deadline already passed gives a poll that only looks; a negative time would make poll() wait
  // without limit.
  if (kalan <= std::chrono::nanoseconds::zero()) {
    return 0;
  }
  // 1.2 ms becomes 2, and 0.3 ms becomes 1 rather than 0, which would make bekle spin until the
  // deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(kalan).count();
  return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
}

// Waits for the events until the deadline: true when they came, false when the time ran
// out. Interrupted waits go on with the time left.
Sonuc<bool> bekle(int fd, short olaylar, Saat::time_point son_an) {
  while (true) {
    pollfd p{fd, olaylar, 0};
    const int r = ::poll(&p, 1, poll_suresi(son_an - Saat::now()));
    // An error or hang-up on the socket also counts as ready; the caller's next recv or SO_ERROR
    // query brings out which it was.
    if (r > 0) {
      return true;
    }
    if (r == 0) {
      // poll() can also end before the deadline when its time was capped at INT_MAX, so the clock
      // decides, not the return value.
      if (Saat::now() >= son_an) {
        return false;
      }
      continue;  // woke a little early
    }
    if (errno != EINTR) {
      return son_hata();
    }
  }
}

timeval zaman_degeri(std::chrono::milliseconds sure) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(sure.count() / 1000);
  // The remainder keeps tv_usec below one million: 1500 ms becomes 1 s and 500000 µs. A zero
  // duration gives a zero timeval, which the socket options take as no time-out.
  tv.tv_usec = static_cast<suseconds_t>((sure.count() % 1000) * 1000);
  return tv;
}

struct AdresBilgisiSilici {
  // Frees the whole linked list, so only its head may be owned.
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};
using AdresBilgisi = std::unique_ptr<addrinfo, AdresBilgisiSilici>;

std::unexpected<hata::GcHatasi> cozme_hatasi(int kod) {
  // EAI_SYSTEM means the reason is in errno; the other codes have their own texts and are not
  // errno values.
  if (kod == EAI_SYSTEM) {
    return son_hata();
  }
  return std::unexpected(hata::GcHatasi::aciklamali(::gai_strerror(kod)));
}

// The result owns the list, so pointers into it are valid only while it lives.
Sonuc<AdresBilgisi> bilgi_al(const char* ana_makine, std::uint16_t port, int bayraklar) {
  addrinfo ipucu{};
  ipucu.ai_family = AF_UNSPEC;
  ipucu.ai_socktype = SOCK_STREAM;
  ipucu.ai_protocol = IPPROTO_TCP;
  ipucu.ai_flags = bayraklar;
  const std::string port_metni = std::to_string(port);
  addrinfo* sonuc = nullptr;
  const int kod = ::getaddrinfo(ana_makine, port_metni.c_str(), &ipucu, &sonuc);
  if (kod != 0) {
    return cozme_hatasi(kod);
  }
  return AdresBilgisi(sonuc);
}

}  // namespace

Sonuc<std::vector<SoketAdresi>> adres_coz(const std::string& ana_makine, std::uint16_t port) {
  // c_str() would end at the NUL, and a different, shorter name would be looked up.
  if (ana_makine.find('\0') != std::string::npos) {
    return std::unexpected(hata::GcHatasi::aciklamali("ad NUL baytı içeriyor"));
  }
  auto bilgi = bilgi_al(ana_makine.c_str(), port, 0);
  if (!bilgi) {
    return std::unexpected(std::move(bilgi).error());
  }
  std::vector<SoketAdresi> adresler;
  for (const addrinfo* a = bilgi->get(); a != nullptr; a = a->ai_next) {
    char metin[NI_MAXHOST];
    // NI_NUMERICHOST gives the address as text without a reverse lookup. An entry that cannot be
    // converted is skipped, so the list can come back empty without an error.
    if (::getnameinfo(a->ai_addr, a->ai_addrlen, metin, sizeof metin, nullptr, 0, NI_NUMERICHOST) ==
        0) {
      adresler.push_back({metin, port});
    }
  }
  return adresler;
}

TcpBaglantisi::~TcpBaglantisi() {
  if (tutamac_ != kKapali) {
    ::close(tanitici(tutamac_));
  }
}

TcpBaglantisi::TcpBaglantisi(TcpBaglantisi&& diger) noexcept
    : tutamac_(std::exchange(diger.tutamac_, kKapali)) {}

TcpBaglantisi& TcpBaglantisi::operator=(TcpBaglantisi&& diger) noexcept {
  if (this != &diger) {
    if (tutamac_ != kKapali) {
      ::close(tanitici(tutamac_));
    }
    tutamac_ = std::exchange(diger.tutamac_, kKapali);
  }
  return *this;
}

Sonuc<void> TcpBaglantisi::zaman_asimlari_ayarla(std::chrono::milliseconds okuma,
                                                 std::chrono::milliseconds yazma) {
  const timeval o = zaman_degeri(okuma);
  const timeval y = zaman_degeri(yazma);
  // The receive time-out is set first; if the second call fails, it stays in force.
  if (::setsockopt(tanitici(tutamac_), SOL_SOCKET, SO_RCVTIMEO, &o, sizeof o) != 0 ||
      ::setsockopt(tanitici(tutamac_), SOL_SOCKET, SO_SNDTIMEO, &y, sizeof y) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<void> TcpBaglantisi::gecikmesiz_yap() {
  const int bir = 1;
  if (::setsockopt(tanitici(tutamac_), IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<void> TcpBaglantisi::hepsini_yaz(std::span<const std::byte> veri) {
  while (!veri.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t n = ::send(tanitici(tutamac_), veri.data(), veri.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Part of the data may already be sent, and the caller is not told how much, so the stream
      // cannot simply be resumed.
      return son_hata();
    }
    // If send takes 4 of 10 bytes, the next round starts at the fifth with 6 left.
    veri = veri.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Sonuc<std::optional<std::size_t>> TcpBaglantisi::oku(std::span<std::byte> tampon,
                                                     std::chrono::nanoseconds en_cok) {
  // Fixed once, so repeated waits share a single time budget instead of each starting anew.
  const auto son_an = Saat::now() + en_cok;
  while (true) {
    const auto hazir = bekle(tanitici(tutamac_), POLLIN, son_an);
    if (!hazir) {
      return std::unexpected(hazir.error());
    }
    if (!*hazir) {
      return std::optional<std::size_t>();
    }
    const ssize_t n = ::recv(tanitici(tutamac_), tampon.data(), tampon.size(), 0);
    if (n >= 0) {
      return std::optional<std::size_t>(static_cast<std::size_t>(n));
    }
    // Readiness is only a hint: recv may still find nothing, and the loop then waits again for the
    // time left.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return son_hata();
    }
  }
}

Sonuc<TcpBaglantisi> baglan(const SoketAdresi& adres, std::chrono::nanoseconds en_cok) {
  const auto son_an = Saat::now() + en_cok;
  // The numeric flags rule out a name lookup, which could block far beyond the deadline; a host
  // name fails here instead.
  auto bilgi = bilgi_al(adres.ip.c_str(), adres.port, AI_NUMERICHOST | AI_NUMERICSERV);
  if (!bilgi) {
    return std::unexpected(std::move(bilgi).error());
  }
  const addrinfo& a = **bilgi;
  // Non-blocking, so connect returns at once and bekle can enforce the deadline. Setting
  // close-on-exec in the same call leaves no gap in which a concurrent fork and exec could inherit
  // the descriptor.
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    return son_hata();
  }
  // Owns the descriptor from here on, so each error return below closes it; son_hata() has read
  // errno before that close runs.
  TcpBaglantisi baglanti(fd);
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    // An interrupted connect carries on in the background, so it is awaited like one in progress
    // rather than called again.
    if (errno != EINPROGRESS && errno != EINTR) {
      return son_hata();
    }
    const auto hazir = bekle(fd, POLLOUT, son_an);
    if (!hazir) {
      return std::unexpected(hazir.error());
    }
    if (!*hazir) {
      return std::unexpected(sistem_hatasi(ETIMEDOUT));
    }
    // The socket becomes writable when the attempt fails too; SO_ERROR tells the outcome, with 0
    // for connected.
    int hata_kodu = 0;
    socklen_t boy = sizeof hata_kodu;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &hata_kodu, &boy) != 0) {
      return son_hata();
    }
    if (hata_kodu != 0) {
      return std::unexpected(sistem_hatasi(hata_kodu));
    }
  }
  // Blocking from here on, so the send time-out of the socket applies to writes.
  const int bayraklar = ::fcntl(fd, F_GETFL);
  if (bayraklar < 0 || ::fcntl(fd, F_SETFL, bayraklar & ~O_NONBLOCK) != 0) {
    return son_hata();
  }
  return baglanti;
}

}  // namespace platform::ag
