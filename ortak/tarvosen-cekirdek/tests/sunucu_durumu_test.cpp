#include "tarvosen/cekirdek/sunucu_durumu.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <latch>
#include <list>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "sunucu_durumu_yoklama.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using sunucu_durumu::Acik;
using sunucu_durumu::Kapali;
using sunucu_durumu::OkumaHatasi;
using sunucu_durumu::OyuncuSayilari;
using SteadySaat = std::chrono::steady_clock;

// --- Bytes of the protocol ------------------------------------------------------------

std::string varint(std::uint32_t d) {
  // Seven bits go out at a time, lowest group first, and the high bit marks that another byte
  // follows. 300 is 0b10'0101100, so it becomes 0xAC 0x02. The do-while matters for 0, which still
  // has to produce one zero byte.
  std::string s;
  do {
    auto b = static_cast<unsigned char>(d & 0x7F);
    d >>= 7;
    s.push_back(static_cast<char>(d != 0 ? (b | 0x80) : b));
  } while (d != 0);
  return s;
}

// A status answer: packet length, id, JSON length, JSON; lengths may be overridden.
std::string yanit(std::string_view json, std::optional<std::uint32_t> paket_boyu = std::nullopt,
                  std::uint32_t numara = 0, std::optional<std::uint32_t> json_boyu = std::nullopt) {
  // The packet length counts the id and the JSON length field as well as the JSON: for 10 bytes of
  // JSON the body is 1 + 1 + 10 = 12 bytes and the packet length says 12. An override changes just
  // the number written, not the bytes that follow, which is how the tests make lengths that lie.
  const std::string govde = varint(numara) +
                            varint(json_boyu.value_or(static_cast<std::uint32_t>(json.size()))) +
                            std::string(json);
  return varint(paket_boyu.value_or(static_cast<std::uint32_t>(govde.size()))) + govde;
}

// The counts are pasted in as raw text rather than numbers, so a caller can also pass "-0", "1e2"
// or a quoted string. The doubled braces are literal braces to fmt.
std::string oyuncular(std::string_view online, std::string_view max) {
  return fmt::format(R"({{"version":{{"name":"1.21"}},"players":{{"online":{},"max":{}}}}})",
                     online, max);
}

// A reader over bytes in memory, handing out at most `parca` bytes a read, with a
// deadline far away. Counts what was taken.
struct BellekKaynagi {
  std::string veri;
  std::size_t parca = 1 << 20;
  std::size_t konum = 0;

  // The returned reader holds a pointer to this object, so the source must outlive it and must not
  // be moved while it is in use.
  sunucu_durumu::SureliOkuyucu okuyucu() {
    return {
        [this](std::span<std::byte> t,
               std::chrono::nanoseconds) -> std::expected<std::optional<std::size_t>, OkumaHatasi> {
          // Once all of veri has been handed out the minimum is 0, and a read of 0 bytes stands
          // for a closed connection. That is how the truncated inputs come to expect Kapandi.
          const std::size_t n = std::min({t.size(), parca, veri.size() - konum});
          std::memcpy(t.data(), veri.data() + konum, n);
          konum += n;
          return n;
        },
        SteadySaat::now() + 1h};
  }
};

// Small values of parca split length fields and JSON across several reads, while the default hands
// over as much as the caller asks for.
std::expected<OyuncuSayilari, OkumaHatasi> oku(std::string veri, std::size_t parca = 1 << 20) {
  BellekKaynagi k{std::move(veri), parca};
  auto o = k.okuyucu();
  return sunucu_durumu::durum_yaniti_oku(o);
}

TEST(SunucuDurumu, TheRequestIsTheHandshakeAndTheStatusRequest) {
  const auto istek = sunucu_durumu::durum_istegi("a.test", 25565);
  // The first length is 0x10 = 16: id 1, version 5, host length 1, host 6, port 2, next state 1.
  // The port 25565 is 0x63DD, high byte first. The last two bytes are a packet of their own,
  // length 1 and id 0. The literal is split after \x06 because a hex escape would swallow the "a"
  // of the host, and the s suffix keeps the zero bytes that a plain C string would stop at.
  const std::string beklenen =
      "\x10\x00\xff\xff\xff\xff\x0f\x06"
      "a.test"
      "\x63\xdd\x01"
      "\x01\x00"s;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(istek.data()), istek.size()), beklenen);
}

TEST(SunucuDurumu, VarIntsAreBoundedInLengthAndValue) {
  struct Durum {
    std::string baytlar;
    // The limit is inclusive: 128 is accepted under a limit of 128 and refused under 127.
    std::uint32_t sinir;
    std::expected<std::uint32_t, OkumaHatasi> beklenen;
  };
  const auto gecersiz = std::unexpected(OkumaHatasi::GecersizVeri);
  // Both bounds are probed from each side. 0x80 0x80 0x10 carries 16 << 14 = 262'144 and just
  // fits, while a first byte of 0x81 adds one and must fail. Input that ends while the high bit
  // still promises more is a closed connection, not invalid data.
  const Durum durumlar[] = {
      {"\x00"s, 0, 0},
      {"\x7f", 127, 127},
      {"\x80\x01", 128, 128},
      {"\x80\x01", 127, gecersiz},
      {"\x80\x80\x10", 262'144, 262'144},
      {"\x81\x80\x10", 262'144, gecersiz},
      {"\xff\xff\xff\xff\x0f", UINT32_MAX, UINT32_MAX},  // -1 is the largest, never a length
      {"\xff\xff\xff\xff\x0f", 262'144, gecersiz},
      {"\xff\xff\xff\xff\x10", UINT32_MAX, gecersiz},  // a fifth byte beyond 32 bits
      {"\x80\x80\x80\x80\x80\x01", UINT32_MAX, gecersiz},
      {"\x80\x80", UINT32_MAX, std::unexpected(OkumaHatasi::Kapandi)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::PrintToString(d.baytlar));
    // One byte a read, so a number must be put together across reads.
    BellekKaynagi k{d.baytlar, 1};
    auto o = k.okuyucu();
    EXPECT_EQ(sunucu_durumu::varint_oku(o, d.sinir), d.beklenen);
  }
}

TEST(SunucuDurumu, ReadsShareOneDeadlineAndEachWaitsOnlyTheTimeLeft) {
  // The clock is a plain variable moved by the source itself, so the test takes no real time and
  // the waits can be compared exactly.
  auto simdi = SteadySaat::time_point{} + 100s;
  std::vector<std::chrono::nanoseconds> beklemeler;
  // A server dripping one byte a second: the third byte arrives as the time runs out.
  sunucu_durumu::SureliOkuyucu o{[&](std::span<std::byte> t, std::chrono::nanoseconds en_cok)
                                     -> std::expected<std::optional<std::size_t>, OkumaHatasi> {
                                   // Records the time left that the reader is offered. With the
                                   // deadline at 103 s, the reads begin at 100, 101 and 102 s and
                                   // get 3, 2 and 1 s. The third one ends exactly at the deadline
                                   // with 3 of the 8 bytes filled, and there must be no fourth.
                                   beklemeler.push_back(en_cok);
                                   simdi += 1s;
                                   t[0] = std::byte{0x41};
                                   return 1;
                                 },
                                 simdi + 3s, [&] { return simdi; }};
  std::array<std::byte, 8> tampon{};
  EXPECT_EQ(sunucu_durumu::sureli_oku(o, tampon), std::unexpected(OkumaHatasi::ZamanDoldu));
  EXPECT_EQ(beklemeler, (std::vector<std::chrono::nanoseconds>{3s, 2s, 1s}));

  // The source's own time-out and a close.
  for (auto [okunan, beklenen] : {std::pair{std::optional<std::size_t>(), OkumaHatasi::ZamanDoldu},
                                  std::pair{std::optional<std::size_t>(0), OkumaHatasi::Kapandi}}) {
    // An empty optional means that the source waited in vain, a zero that the peer closed. The two
    // must stay distinct errors, even with an hour left on the reader's own deadline.
    sunucu_durumu::SureliOkuyucu s{
        [&](std::span<std::byte>, std::chrono::nanoseconds)
            -> std::expected<std::optional<std::size_t>, OkumaHatasi> { return okunan; },
        SteadySaat::now() + 1h};
    EXPECT_EQ(sunucu_durumu::sureli_oku(s, tampon), std::unexpected(beklenen));
  }
}

TEST(SunucuDurumu, TheAnswerMustFollowTheProtocolAndCarryCounts) {
  const auto gecersiz = std::unexpected(OkumaHatasi::GecersizVeri);
  struct Durum {
    std::string ad;
    std::string veri;
    std::expected<OyuncuSayilari, OkumaHatasi> beklenen;
  };
  // This JSON is 59 bytes long, so the true packet length is 61. Declaring size() + 1 = 60 leaves
  // the JSON one byte too long for its packet, and size() + 10 = 69 leaves room for eight bytes
  // after it.
  const std::string iyi = oyuncular("3", "20");
  // Counts above a million are capped, not refused, whereas anything that is not a plain
  // non-negative integer is refused. The 200'000 brackets stay under the 262'144 limit on purpose,
  // so that case gets past the length checks and has to be stopped by the handling of the JSON.
  const Durum durumlar[] = {
      {"plain", yanit(iyi), OyuncuSayilari{3, 20}},
      {"counts capped", yanit(oyuncular("1000001", "2000000")),
       OyuncuSayilari{1'000'000, 1'000'000}},
      {"zero and minus zero", yanit(oyuncular("0", "-0")), OyuncuSayilari{0, 0}},
      {"bytes after the JSON in the packet", yanit(iyi, iyi.size() + 10) + "xxxxxxxxxx",
       OyuncuSayilari{3, 20}},
      {"packet id 1", yanit(iyi, std::nullopt, 1), gecersiz},
      {"packet id above 127", yanit(iyi, std::nullopt, 128), gecersiz},
      {"JSON longer than the packet allows", yanit(iyi, iyi.size() + 1), gecersiz},
      {"packet above the limit", yanit(iyi, 262'145), gecersiz},
      {"JSON above the limit", yanit(iyi, 262'144, 0, 262'145), gecersiz},
      {"online as text", yanit(oyuncular(R"("3")", "20")), gecersiz},
      {"online negative", yanit(oyuncular("-1", "20")), gecersiz},
      {"online a fraction", yanit(oyuncular("1.5", "20")), gecersiz},
      {"online with an exponent", yanit(oyuncular("1e2", "20")), gecersiz},
      {"max beyond 64 bits", yanit(oyuncular("1", "99999999999999999999")), gecersiz},
      {"max missing", yanit(R"({"players":{"online":1}})"), gecersiz},
      {"players not an object", yanit(R"({"players":[1,2]})"), gecersiz},
      {"document not an object", yanit("[]"), gecersiz},
      {"not JSON", yanit("{\"players\":"), gecersiz},
      {"text after the JSON", yanit(iyi + "x"), gecersiz},
      {"nesting bomb", yanit(std::string(200'000, '[')), gecersiz},
      {"cut short", yanit(iyi).substr(0, 20), std::unexpected(OkumaHatasi::Kapandi)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(oku(d.veri), d.beklenen);
    EXPECT_EQ(oku(d.veri, 3), d.beklenen);  // the same, arriving in small pieces
  }
  // Nothing after the JSON is read.
  BellekKaynagi k{yanit(iyi, iyi.size() + 4) + "xxxx"};
  auto o = k.okuyucu();
  ASSERT_TRUE(sunucu_durumu::durum_yaniti_oku(o));
  // The four filler bytes must still be in the source. Two of them lie inside the declared packet
  // (59 + 4 = 63 against a true 61), so this holds even for bytes that belong to the packet.
  EXPECT_EQ(k.konum, k.veri.size() - 4);
}

// --- Scripted local servers -----------------------------------------------------------

std::uint16_t port_al(int fd) {
  // The system picks the port when a socket is bound to port 0, so it has to be asked for
  // afterwards. It comes back in network byte order.
  sockaddr_in a{};
  socklen_t boy = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &boy);
  return ntohs(a.sin_port);
}

int dinleyici(int kuyruk) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroing the address leaves sin_port at 0, which lets the system choose a free port, so tests
  // running side by side do not collide on a fixed one.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::listen(fd, kuyruk), 0);
  return fd;
}

// A port on 127.0.0.1 where nothing listens: bound, then let go.
std::uint16_t kapali_port() {
  const int fd = dinleyici(1);
  const auto port = port_al(fd);
  ::close(fd);
  return port;
}

// A TCP server on 127.0.0.1 that runs a script on every connection it accepts, each on
// a thread of its own. Connections stay open until the server ends unless the script
// closes them; the server counts them.
class BetikSunucusu {
 public:
  // Gets the connection; its stop flag turns true when the server ends.
  using Betik = std::function<void(int fd, const std::atomic<bool>& dur)>;

  // The thread starts in the body, after all members are initialised and port_ is set, because it
  // uses them at once. Clients can connect as soon as the constructor returns, since the socket is
  // already listening and queues them until they are accepted.
  explicit BetikSunucusu(Betik betik) : betik_(std::move(betik)), fd_(dinleyici(16)) {
    port_ = port_al(fd_);
    kabul_ = std::thread([this] {
      while (true) {
        const int b = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (b < 0) {
          // An interrupted accept is tried again. Other errors end the loop, and that includes the
          // one caused when the destructor shuts the listening socket down.
          if (errno == EINTR) continue;
          return;
        }
        // Counted before the script starts, so a client that has received an answer is already
        // included.
        ++baglantilar_;
        std::lock_guard k{m_};
        fdler_.push_back(b);
        isler_.emplace_back([this, b] { betik_(b, dur_); });
      }
    });
  }
  // The order matters. The flag goes first so that waiting scripts can finish, then the shutdown
  // wakes the blocked accept. After the accept thread is joined nothing adds to the lists any
  // more, so they are walked without the lock. Connections are closed after their scripts have
  // ended, so that no script works on a descriptor number that has been reused. A script blocked
  // on something other than the flag must be released beforehand, or the join hangs.
  ~BetikSunucusu() {
    dur_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    kabul_.join();
    ::close(fd_);
    for (auto& t : isler_) t.join();
    for (int b : fdler_) ::close(b);
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] int baglantilar() const { return baglantilar_; }

 private:
  Betik betik_;
  int fd_;
  std::uint16_t port_ = 0;
  // Atomic because tests read it while the accept thread may be adding to it.
  std::atomic<int> baglantilar_{0};
  std::atomic<bool> dur_{false};
  std::mutex m_;
  std::vector<int> fdler_;
  std::list<std::thread> isler_;
  std::thread kabul_;
};

// Reads the whole request the client sends (handshake and status request).
std::string istegi_oku(int fd) {
  std::string alinan;
  char tampon[512];
  // The client's data may arrive in pieces, so reading goes on until the two bytes of the status
  // request are at the end. The size test comes first because substr would throw for a string
  // shorter than two bytes. A silence of 2 s, a close or an error ends the loop with whatever has
  // arrived.
  while (alinan.size() < 2 || alinan.substr(alinan.size() - 2) != "\x01\x00"s) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
    if (n <= 0) break;
    alinan.append(tampon, static_cast<std::size_t>(n));
  }
  return alinan;
}

// MSG_NOSIGNAL turns a write to a connection the client has already dropped into an ordinary error
// instead of a SIGPIPE that would kill the test program.
void gonder(int fd, std::string_view veri) { ::send(fd, veri.data(), veri.size(), MSG_NOSIGNAL); }

// Lets a script keep its connection open and silent, yet return within about 5 ms once the server
// is being destroyed.
void dur_bekle(const std::atomic<bool>& dur) {
  while (!dur) std::this_thread::sleep_for(5ms);
}

// Returning from the script does not close the connection. After a partial answer the client
// therefore sees silence, and its own time-out is what ends the ping.
BetikSunucusu::Betik cevaplayan(std::string veri) {
  return [veri = std::move(veri)](int fd, const std::atomic<bool>&) {
    istegi_oku(fd);
    gonder(fd, veri);
  };
}

// Every ping of these tests has short time-outs, so a failure ends in well under a second.
sunucu_durumu::YoklamaSureleri kisa_sureler() {
  sunucu_durumu::YoklamaSureleri s;
  s.cozumleme = 200ms;
  s.baglanti = 300ms;
  s.okuma = 300ms;
  s.yazma = 300ms;
  s.yanit = 300ms;
  return s;
}

// A resolver that gives fixed addresses on 127.0.0.1 and counts its calls.
sunucu_durumu::Cozumleyici sabit_cozumleyici(std::vector<std::uint16_t> portlar) {
  // The host and port asked for are ignored. The order of portlar is the order of the addresses,
  // which is how a test decides what the ping meets first and second.
  return [portlar](const std::string&,
                   std::uint16_t) -> platform::Sonuc<std::vector<platform::ag::SoketAdresi>> {
    std::vector<platform::ag::SoketAdresi> a;
    for (auto p : portlar) a.push_back({"127.0.0.1", p});
    return a;
  };
}

std::optional<Acik> yokla(std::vector<std::uint16_t> portlar,
                          sunucu_durumu::YoklamaSureleri sureler = kisa_sureler()) {
  return sunucu_durumu::sunucu_yokla("oyun.tarvosen.test", 25565, sureler,
                                     sabit_cozumleyici(std::move(portlar)));
}

// The cast rounds down, so a run of 299.9 ms counts as 299 and cannot slip past a lower bound of
// 300 ms.
template <typename F>
std::chrono::milliseconds sure_olc(F&& f) {
  const auto bas = SteadySaat::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadySaat::now() - bas);
}

TEST(SunucuYoklama, AnAnsweringServerIsOpenWithItsCountsAndTheTimeTaken) {
  // Declared before the server, as is the mutex, because the script writes here from its own
  // thread and the server's destructor waits for that thread.
  std::string alinan;
  std::mutex m;
  BetikSunucusu sunucu([&](int fd, const std::atomic<bool>&) {
    auto istek = istegi_oku(fd);
    {
      std::lock_guard k{m};
      alinan = std::move(istek);
    }
    // Gives the measured delay a known lower bound, checked below as at least 20 ms.
    std::this_thread::sleep_for(20ms);
    gonder(fd, yanit(oyuncular("7", "2000000")));
  });
  // Through the system's resolver with a numeric host, and the default time-outs.
  const auto acik = sunucu_durumu::sunucu_yokla("127.0.0.1", sunucu.port());
  ASSERT_TRUE(acik);
  EXPECT_EQ(acik->oyuncu, 7U);
  EXPECT_EQ(acik->enCok, 1'000'000U);
  EXPECT_GE(acik->gecikmeMs, 20U);
  EXPECT_LT(acik->gecikmeMs, 2000U);
  // Receiving the answer over a socket does not order memory between the threads, so the captured
  // request is read under the same mutex it was written under.
  std::lock_guard k{m};
  const auto istek = sunucu_durumu::durum_istegi("127.0.0.1", sunucu.port());
  EXPECT_EQ(alinan, std::string(reinterpret_cast<const char*>(istek.data()), istek.size()));
}

TEST(SunucuYoklama, ASilentServerIsClosedAfterThreeSeconds) {
  // The request is read first, so what runs out is the wait for the answer and not the connect or
  // the write. The ping below uses its default time-outs, and the upper bound leaves 1.5 s for a
  // slow machine.
  BetikSunucusu sunucu([](int fd, const std::atomic<bool>& dur) {
    istegi_oku(fd);
    dur_bekle(dur);
  });
  std::optional<Acik> acik;
  const auto sure =
      sure_olc([&] { acik = sunucu_durumu::sunucu_yokla("127.0.0.1", sunucu.port()); });
  EXPECT_FALSE(acik);
  EXPECT_GE(sure, 3000ms);
  EXPECT_LT(sure, 4500ms);
}

TEST(SunucuYoklama, TheWholeAnswerMustArriveInTime) {
  // One byte every 40 ms: each read is quick, the answer as a whole is not.
  const std::string cevap = yanit(oyuncular("1", "2"));
  BetikSunucusu damla([&](int fd, const std::atomic<bool>& dur) {
    istegi_oku(fd);
    for (char c : cevap) {
      // Stops as soon as the client has given up or the server is ending, so the destructor does
      // not have to wait for the remaining bytes.
      if (dur || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(40ms);
    }
  });
  // Guards the test itself: 61 bytes at 40 ms make 2440 ms, so a client that waited for all of
  // them would break the 2000 ms bound below.
  ASSERT_GT(cevap.size() * 40, 2000U);  // ms for the whole answer
  std::optional<Acik> acik;
  const auto sure = sure_olc([&] { acik = yokla({damla.port()}); });
  EXPECT_FALSE(acik);
  EXPECT_GE(sure, 300ms);
  EXPECT_LT(sure, 2000ms);

  // Closing half-way, or answering wrongly, is as good as no answer.
  BetikSunucusu yarim(cevaplayan(cevap.substr(0, 10)));
  BetikSunucusu yanlis(cevaplayan(yanit(oyuncular("1", "2"), std::nullopt, 1)));
  for (auto port : {yarim.port(), yanlis.port()}) {
    // A good server as second address, new in each round. If the ping moved on after a bad answer
    // it would succeed here, and the count would show it.
    BetikSunucusu sonraki(cevaplayan(cevap));
    EXPECT_FALSE(yokla({port, sonraki.port()}));
    EXPECT_EQ(sonraki.baglantilar(), 0);  // a failure after connecting ends the ping
  }
}

TEST(SunucuYoklama, OnlyTheFirstTwoAddressesAreTriedAndOnlyAfterAFailedConnect) {
  BetikSunucusu ucuncu(cevaplayan(yanit(oyuncular("1", "2"))));
  // Both connects are refused at once, and the third address would have answered, so an empty
  // result shows that the ping stopped after two.
  EXPECT_FALSE(yokla({kapali_port(), kapali_port(), ucuncu.port()}));
  EXPECT_EQ(ucuncu.baglantilar(), 0);

  BetikSunucusu ikinci(cevaplayan(yanit(oyuncular("4", "5"))));
  const auto acik = yokla({kapali_port(), ikinci.port(), ucuncu.port()});
  ASSERT_TRUE(acik);
  EXPECT_EQ(acik->oyuncu, 4U);
  EXPECT_EQ(ucuncu.baglantilar(), 0);

  // With no address at all there is nothing to try, and the result is empty rather than an error.
  EXPECT_FALSE(yokla({}));
}

TEST(SunucuYoklama, AConnectThatHangsGivesUpInTimeAndMovesOn) {
  // A listener that never accepts, its queue filled: further connects get no answer.
  const int dolu = dinleyici(0);
  // Non-blocking sockets, because a blocking connect would hang this very thread as soon as the
  // queue is full. They stay open until the measurement is over to keep the queue filled.
  std::vector<int> doldurucular;
  for (int i = 0; i < 4; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_al(dolu));
    (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    doldurucular.push_back(c);
  }
  // Leaves time for the connects to reach the queue before the ping tries its luck.
  std::this_thread::sleep_for(50ms);
  BetikSunucusu ikinci(cevaplayan(yanit(oyuncular("1", "2"))));
  std::optional<Acik> acik;
  const auto sure = sure_olc([&] { acik = yokla({port_al(dolu), ikinci.port()}); });
  EXPECT_TRUE(acik);
  // The 300 ms are the connect time-out spent on the first address. Success after that shows that
  // the second address still gets its turn.
  EXPECT_GE(sure, 300ms);
  EXPECT_LT(sure, 2500ms);  // the system alone would retry the connect for minutes
  for (int c : doldurucular) ::close(c);
  ::close(dolu);
}

TEST(SunucuYoklama, NameResolutionIsBoundedByItsTimeOut) {
  // A resolver that hangs until the test lets it go.
  auto birak = std::make_shared<std::latch>(1);
  // The latch is shared and captured by copy because the ping returns while the resolver is still
  // blocked. The resolver may wake up after this test has ended and must not touch a destroyed
  // latch.
  auto cozumleyici = [birak](
                         const std::string&,
                         std::uint16_t) -> platform::Sonuc<std::vector<platform::ag::SoketAdresi>> {
    birak->wait();
    return std::vector<platform::ag::SoketAdresi>{};
  };
  std::optional<Acik> acik;
  const auto sure = sure_olc([&] {
    acik = sunucu_durumu::sunucu_yokla("yavas.test", 25565, kisa_sureler(), cozumleyici);
  });
  // Lets the abandoned resolver finish once the time has been taken. Without it, its thread would
  // wait forever.
  birak->count_down();
  EXPECT_FALSE(acik);
  EXPECT_GE(sure, 200ms);
  EXPECT_LT(sure, 2000ms);

  // A failed or throwing resolver finds nothing.
  EXPECT_FALSE(sunucu_durumu::sunucu_yokla(
      "yok.test", 1, kisa_sureler(),
      [](const std::string&,
         std::uint16_t) -> platform::Sonuc<std::vector<platform::ag::SoketAdresi>> {
        return std::unexpected(hata::GcHatasi::aciklamali("bulunamadı"));
      }));
  // The exception must not escape from the ping: the caller gets an empty result, just as for a
  // resolver that returns an error.
  EXPECT_FALSE(sunucu_durumu::sunucu_yokla(
      "yok.test", 1, kisa_sureler(),
      [](const std::string&,
         std::uint16_t) -> platform::Sonuc<std::vector<platform::ag::SoketAdresi>> {
        throw std::runtime_error("çözümleyici çöktü");
      }));
}

// --- The cache ------------------------------------------------------------------------

// A cache on a clock the test moves, a fixed random value and a scripted ping.
struct SahteOrtam {
  // Atomic, like the two counters below, because a query may run the clock and the ping on a
  // different thread from the test. It starts at 1000 s, well away from zero.
  std::atomic<std::int64_t> ns{1'000'000'000'000};
  std::atomic<std::uint64_t> rastgele{0};
  std::atomic<int> yoklama{0};
  // Has no lock of its own, so tests replace it while no ping is running.
  std::function<std::optional<Acik>()> yanit = [] { return Acik{3, 20, 15}; };

  void ilerle(std::chrono::nanoseconds d) { ns += d.count(); }

  // The callbacks keep a pointer to this object, so it has to outlive the cache it creates. Tests
  // declare it first for that reason.
  sunucu_durumu::DurumOnbellegi olustur(indirici::EngelleyiciHavuz* havuz = nullptr) {
    sunucu_durumu::OnbellekOrtami o;
    o.saat = [this] { return SteadySaat::time_point(std::chrono::nanoseconds(ns.load())); };
    o.rastgele = [this] { return rastgele.load(); };
    o.yoklayici = [this](const std::string&, std::uint16_t) {
      ++yoklama;
      return yanit();
    };
    o.havuz = havuz;
    return sunucu_durumu::onbellek_olustur(std::move(o));
  }
};

// The direct lookups below repeat this host and port, so a change here has to be made there too.
const dogrula::Sunucu kSunucu{"Tarvosen", "oyun.tarvosen.test", 25565, {}, std::nullopt};

TEST(DurumOnbellegi, AnAnswerIsFreshForItsTimeToLiveAndStaleAfter) {
  SahteOrtam o;
  o.rastgele = 15'000;  // the longest time to live: 75 s
  auto c = o.olustur();
  // An unforced query on an empty cache gives nothing and starts no ping. The count of 1 after the
  // forced query confirms it.
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, false), std::nullopt);
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Acik{3, 20, 15}));
  EXPECT_EQ(o.yoklama, 1);

  // A different answer from now on shows whether a result came from the cache or from a new ping.
  o.yanit = [] { return Acik{9, 20, 15}; };
  o.ilerle(10s);
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Acik{3, 20, 15}));
  // 10 s + 65 s - 1 ns is one nanosecond short of the 75 s lifetime. The next step lands exactly
  // on 75 s, which already counts as stale.
  o.ilerle(65s - 1ns);
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "oyun.tarvosen.test", 25565)->taze, true);
  o.ilerle(1ns);
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "oyun.tarvosen.test", 25565)->taze, false);
  // A query that does not force shows the stale answer; a forced one pings again.
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, false), SunucuDurumu(Acik{3, 20, 15}));
  EXPECT_EQ(o.yoklama, 1);
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Acik{9, 20, 15}));
  EXPECT_EQ(o.yoklama, 2);
}

TEST(DurumOnbellegi, TheTimeToLiveIsSixtySecondsAndARandomPartOfFifteen) {
  // The lifetime is 60'000 ms plus the random value modulo 15'001, so both 0 and 15'000 extra
  // milliseconds can occur. 15'001 wraps to 0 and gives 60 s again.
  const std::pair<std::uint64_t, std::chrono::milliseconds> durumlar[] = {
      {0, 60'000ms},
      {15'000, 75'000ms},
      {15'001, 60'000ms},
      {UINT64_MAX, 60'000ms + std::chrono::milliseconds(UINT64_MAX % 15'001)},
  };
  for (auto [rastgele, omur] : durumlar) {
    SCOPED_TRACE(rastgele);
    SahteOrtam o;
    o.rastgele = rastgele;
    auto c = o.olustur();
    sunucu_durumu::onbellek_yaz(c, "a.test", 1, Kapali{});
    o.ilerle(omur - 1ns);
    EXPECT_TRUE(sunucu_durumu::onbellek_bak(c, "a.test", 1)->taze);
    o.ilerle(1ns);
    EXPECT_FALSE(sunucu_durumu::onbellek_bak(c, "a.test", 1)->taze);
  }
}

TEST(DurumOnbellegi, OneEntryForExactlyOneHostAndPort) {
  SahteOrtam o;
  auto c = o.olustur();
  sunucu_durumu::onbellek_yaz(c, "a.test", 25565, Acik{1, 2, 3});
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "a.test", 25565),
            (sunucu_durumu::OnbellekBakisi{Acik{1, 2, 3}, true}));
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "a.test", 25566), std::nullopt);
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "A.test", 25565), std::nullopt);
  // Writing a second server pushes out the first, since there is one slot in total and not one for
  // each server.
  sunucu_durumu::onbellek_yaz(c, "b.test", 1, Kapali{});
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "a.test", 25565), std::nullopt);
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "b.test", 1),
            (sunucu_durumu::OnbellekBakisi{Kapali{}, true}));
}

TEST(DurumOnbellegi, AServerWithoutAnAddressGivesNothingAndPingsNothing) {
  SahteOrtam o;
  auto c = o.olustur();
  // A copy, because kSunucu is const and shared by the other tests.
  auto adressiz = kSunucu;
  adressiz.adres.reset();
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, adressiz, true), std::nullopt);
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, adressiz, false), std::nullopt);
  EXPECT_EQ(o.yoklama, 0);
}

TEST(DurumOnbellegi, AFailedPingIsCachedAsClosed) {
  SahteOrtam o;
  auto c = o.olustur();
  o.yanit = [] { return std::nullopt; };
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Kapali{}));
  o.yanit = [] { return Acik{1, 1, 1}; };
  // The random value is 0 here, so the lifetime is 60 s. After 30 s the closed result is still
  // fresh, and even a forced query returns it without trying the server that would now answer.
  o.ilerle(30s);
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Kapali{}));
  EXPECT_EQ(o.yoklama, 1);

  // 90 s in all, past the lifetime, so the next forced query does ping. A ping that throws is
  // stored like one that failed.
  o.ilerle(60s);
  o.yanit = []() -> std::optional<Acik> { throw std::runtime_error("çöktü"); };
  EXPECT_EQ(sunucu_durumu::durum_sorgula(c, kSunucu, true), SunucuDurumu(Kapali{}));
  EXPECT_EQ(sunucu_durumu::onbellek_bak(c, "oyun.tarvosen.test", 25565),
            (sunucu_durumu::OnbellekBakisi{Kapali{}, true}));
}

TEST(DurumOnbellegi, ConcurrentForcedQueriesShareOnePing) {
  SahteOrtam o;
  std::latch basladi(1);
  std::latch birak(1);
  o.yanit = [&] {
    basladi.count_down();
    birak.wait();
    return Acik{5, 6, 7};
  };
  auto c = o.olustur();
  std::optional<SunucuDurumu> a;
  std::optional<SunucuDurumu> b;
  std::thread ilk([&] { a = sunucu_durumu::durum_sorgula(c, kSunucu, true); });
  // The second query starts once the first one's ping is known to be running, so the two really
  // overlap.
  basladi.wait();
  std::thread ikinci([&] { b = sunucu_durumu::durum_sorgula(c, kSunucu, true); });
  // The result does not depend on this guess: a second query that comes later finds the fresh
  // answer in the cache, and the count is still 1.
  std::this_thread::sleep_for(20ms);  // the second is most likely at the gate by now
  birak.count_down();
  ilk.join();
  ikinci.join();
  EXPECT_EQ(a, SunucuDurumu(Acik{5, 6, 7}));
  EXPECT_EQ(b, SunucuDurumu(Acik{5, 6, 7}));
  EXPECT_EQ(o.yoklama, 1);
}

TEST(DurumOnbellegi, AQueryWhoseSignalFiresGivesNothingButThePingStillStores) {
  SahteOrtam o;
  std::latch basladi(1);
  std::latch birak(1);
  o.yanit = [&] {
    basladi.count_down();
    birak.wait();
    return Acik{5, 6, 7};
  };
  auto c = o.olustur();
  auto [ilk_kaynak, ilk_isaret] = IptalIsareti::olustur();
  auto [ikinci_kaynak, ikinci_isaret] = IptalIsareti::olustur();
  // Both start with a value, so an empty result afterwards must have come from the query.
  std::optional<SunucuDurumu> a = Kapali{};
  std::optional<SunucuDurumu> b = Kapali{};
  std::thread ilk([&] { a = sunucu_durumu::durum_sorgula(c, kSunucu, true, ilk_isaret); });
  basladi.wait();
  std::thread ikinci([&] { b = sunucu_durumu::durum_sorgula(c, kSunucu, true, ikinci_isaret); });
  // The ping is still held by birak here, so the two joins can return only if cancelled queries
  // stop waiting without its answer.
  ilk_kaynak.iptal_et();     // waiting for the ping
  ikinci_kaynak.iptal_et();  // waiting at the gate, or before it
  ilk.join();
  ikinci.join();
  EXPECT_EQ(a, std::nullopt);
  EXPECT_EQ(b, std::nullopt);

  // The gate stays with the running ping: a third query waits for its answer.
  std::optional<SunucuDurumu> ucuncu;
  // The count of 1 at the end shows that this query got the answer of the first ping, although the
  // query that started it had given up.
  std::thread t([&] { ucuncu = sunucu_durumu::durum_sorgula(c, kSunucu, true); });
  std::this_thread::sleep_for(20ms);
  birak.count_down();
  t.join();
  EXPECT_EQ(ucuncu, SunucuDurumu(Acik{5, 6, 7}));
  EXPECT_EQ(o.yoklama, 1);
}

TEST(DurumOnbellegi, TwoForcedQueriesOpenOneConnection) {
  // Declared before the server, whose destructor joins the script that waits on it. It has to be
  // counted down before that point.
  std::latch birak(1);
  BetikSunucusu sunucu([&](int fd, const std::atomic<bool>&) {
    istegi_oku(fd);
    birak.wait();
    gonder(fd, yanit(oyuncular("12", "100")));
  });
  auto c = sunucu_durumu::onbellek_olustur();
  const dogrula::Sunucu yerel{"Tarvosen", "127.0.0.1", sunucu.port(), {}, std::nullopt};
  std::optional<SunucuDurumu> a;
  std::optional<SunucuDurumu> b;
  std::thread ilk([&] { a = sunucu_durumu::durum_sorgula(c, yerel, true); });
  std::thread ikinci([&] { b = sunucu_durumu::durum_sorgula(c, yerel, true); });
  while (sunucu.baglantilar() == 0) std::this_thread::sleep_for(1ms);
  // Gives the other query time to open a connection of its own, if it were going to, before the
  // first one is answered. The server's count would then be 2.
  std::this_thread::sleep_for(20ms);
  birak.count_down();
  ilk.join();
  ikinci.join();
  // Checked with ASSERT because the std::get below would throw for any other alternative.
  ASSERT_TRUE(a && std::holds_alternative<Acik>(*a));
  EXPECT_EQ(std::get<Acik>(*a).oyuncu, 12U);
  EXPECT_EQ(a, b);
  EXPECT_EQ(sunucu.baglantilar(), 1);
}

}  // namespace
