#pragma once

// TCP client sockets with time-outs and host name resolution, for the server status
// ping. One implementation per system lives under src/platform/<os>/.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarvosen/cekirdek/platform.hpp"

namespace platform::ag {

// One socket address: a numeric IPv4 or IPv6 text (an IPv6 one may carry "%scope")
// and a port.
struct SoketAdresi {
  std::string ip;
  std::uint16_t port = 0;
  bool operator==(const SoketAdresi&) const = default;
};

// The addresses a host name (or a numeric address) stands for, for TCP, in the order
// the system's resolver gives them. Blocks for as long as the resolver takes; callers
// that need a bound run it on a thread of their own.
[[nodiscard]] Sonuc<std::vector<SoketAdresi>> adres_coz(const std::string& ana_makine,
                                                        std::uint16_t port);

// A connected TCP socket. Moving hands it over; the destructor closes it.
class TcpBaglantisi {
 public:
  TcpBaglantisi() = default;
  ~TcpBaglantisi();
  TcpBaglantisi(TcpBaglantisi&& diger) noexcept;
  TcpBaglantisi& operator=(TcpBaglantisi&& diger) noexcept;
  TcpBaglantisi(const TcpBaglantisi&) = delete;
  TcpBaglantisi& operator=(const TcpBaglantisi&) = delete;

  // Sets the system's receive and send time-outs of the socket.
  [[nodiscard]] Sonuc<void> zaman_asimlari_ayarla(std::chrono::milliseconds okuma,
                                                  std::chrono::milliseconds yazma);
  // Sends small writes at once instead of gathering them.
  [[nodiscard]] Sonuc<void> gecikmesiz_yap();

  // Writes every byte, resuming short and interrupted writes; a send time-out is an
  // error. A peer that has gone never raises a signal.
  [[nodiscard]] Sonuc<void> hepsini_yaz(std::span<const std::byte> veri);

  // Waits at most `en_cok` for bytes and reads up to the buffer's size: the count read,
  // 0 once the peer has closed, none when the time ran out first. Interrupted waits and
  // reads are resumed.
  [[nodiscard]] Sonuc<std::optional<std::size_t>> oku(std::span<std::byte> tampon,
                                                      std::chrono::nanoseconds en_cok);

 private:
  friend Sonuc<TcpBaglantisi> baglan(const SoketAdresi&, std::chrono::nanoseconds);
  static constexpr std::intptr_t kKapali = -1;
  explicit TcpBaglantisi(std::intptr_t tutamac) : tutamac_(tutamac) {}
  std::intptr_t tutamac_ = kKapali;  // a descriptor on POSIX, a SOCKET on Windows
};

// Connects to the address within `en_cok`; a refusal, an unreachable address, an
// address that is not numeric and the time running out are errors.
[[nodiscard]] Sonuc<TcpBaglantisi> baglan(const SoketAdresi& adres,
                                          std::chrono::nanoseconds en_cok);

}  // namespace platform::ag
