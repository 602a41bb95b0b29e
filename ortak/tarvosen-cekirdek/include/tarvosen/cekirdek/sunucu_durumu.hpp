#pragma once

// The game server's player count, asked with the game's server-list ping (handshake
// and status request over TCP), and a one-entry cache of the last answer so that the
// status can be shown without a connection on every refresh. A server that does not
// answer in time, or answers anything unexpected, counts as closed; that is cached
// like an answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/engelleyici_havuz.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace sunucu_durumu {

// The server answered: players online, the player limit, and the milliseconds from
// the start of the connection attempt to the end of the answer.
struct Acik {
  std::uint32_t oyuncu = 0;     // at most kAzamiOyuncu
  std::uint32_t enCok = 0;      // at most kAzamiOyuncu
  std::uint32_t gecikmeMs = 0;  // at most kAzamiGecikmeMs
  bool operator==(const Acik&) const = default;
};
// No usable answer.
struct Kapali {
  bool operator==(const Kapali&) const = default;
};

}  // namespace sunucu_durumu

using SunucuDurumu = std::variant<sunucu_durumu::Acik, sunucu_durumu::Kapali>;

namespace sunucu_durumu {

// The game's protocol.
inline constexpr std::uint8_t kPaketNumarasi = 0x00;    // handshake, status request and answer
inline constexpr std::int32_t kProtokolSurumu = -1;     // "any version", for a status ping
inline constexpr std::uint8_t kDurumHali = 1;           // next state after the handshake
inline constexpr std::size_t kAzamiVarintBaytlari = 5;  // bytes of one VarInt
// Limits of the answer.
inline constexpr std::uint32_t kAzamiPaketBoyutu = 262'144;  // bytes (0x40000)
inline constexpr std::uint32_t kAzamiPaketNumarasi = 127;
inline constexpr std::uint32_t kAzamiJsonBoyutu = 262'144;  // bytes (0x40000)
inline constexpr std::size_t kDenenecekAdres = 2;           // resolved addresses tried at most
inline constexpr std::uint32_t kAzamiOyuncu = 1'000'000;    // players, cap of both counts
inline constexpr std::uint32_t kAzamiGecikmeMs = 60'000;    // milliseconds, cap of the time
// Time to live of a cached result: kTemelOmur plus 0 to kOmurSapmasiMs milliseconds.
inline constexpr std::chrono::seconds kTemelOmur{60};
inline constexpr std::uint64_t kOmurSapmasiMs = 15'000;  // milliseconds, inclusive

using Saat = std::function<std::chrono::steady_clock::time_point()>;

// Why reading the answer failed (every one of them makes the server count as closed).
enum class OkumaHatasi : std::uint8_t {
  ZamanDoldu,    // the answer was not complete before its deadline
  Kapandi,       // the peer closed the connection before the bytes needed
  GecersizVeri,  // bytes against the protocol, or a status document without counts
  Sistem,        // the system refused a read
};

// A byte source with one deadline for everything read from it.
struct SureliOkuyucu {
  // Waits at most `en_cok` and reads up to the buffer's size: the count read, 0 once the
  // peer has closed, none when the time ran out.
  using Kaynak = std::function<std::expected<std::optional<std::size_t>, OkumaHatasi>(
      std::span<std::byte> tampon, std::chrono::nanoseconds en_cok)>;

  Kaynak kaynak;
  std::chrono::steady_clock::time_point son_an;
  Saat saat = std::chrono::steady_clock::now;
};

// Fills the buffer before the reader's deadline: every read waits at most the time
// left, and no time left is ZamanDoldu. A close before the buffer is full is Kapandi.
[[nodiscard]] std::expected<void, OkumaHatasi> sureli_oku(SureliOkuyucu& okuyucu,
                                                          std::span<std::byte> tampon);

// One VarInt (7 bits a byte, low bits first), read a byte at a time: at most 5 bytes,
// and the fifth may only use its low 4 bits. The value is unsigned; one above
// `ust_sinir` is GecersizVeri, so a negative length never passes a bound.
[[nodiscard]] std::expected<std::uint32_t, OkumaHatasi> varint_oku(SureliOkuyucu& okuyucu,
                                                                   std::uint32_t ust_sinir);

// The two counts of a status answer.
struct OyuncuSayilari {
  std::uint32_t oyuncu = 0;
  std::uint32_t enCok = 0;
  bool operator==(const OyuncuSayilari&) const = default;
};

// Reads the status answer: packet length (at most kAzamiPaketBoyutu), packet id (at
// most kAzamiPaketNumarasi, and it must be 0), JSON length (at most kAzamiJsonBoyutu,
// and no more than the packet length less 2) and exactly that many bytes of JSON,
// which must be one JSON document within the strict reader's nesting limit with
// `players`.`online` and `players`.`max`. Bytes after the JSON are not read.
[[nodiscard]] std::expected<OyuncuSayilari, OkumaHatasi> durum_yaniti_oku(SureliOkuyucu& okuyucu);

// `players`.`<alan>` of a status document when it is an integer of at least 0, capped
// at kAzamiOyuncu; none for anything else (a text, a fraction, a negative number, a
// missing field, a document that is no object).
[[nodiscard]] std::optional<std::uint32_t> oyuncu_sayisi_oku(const nlohmann::json& belge,
                                                             std::string_view alan);

// The bytes sent in one write: the handshake frame (protocol -1, the host as given, the
// port, next state status) and the status request 0x01 0x00.
[[nodiscard]] std::vector<std::byte> durum_istegi(std::string_view ana_makine, std::uint16_t port);

// The time-outs of one ping.
struct YoklamaSureleri {
  std::chrono::nanoseconds cozumleme = std::chrono::seconds(3);  // name resolution
  std::chrono::nanoseconds baglanti = std::chrono::seconds(3);   // each connect
  std::chrono::milliseconds okuma = std::chrono::seconds(3);     // the socket's read time-out
  std::chrono::milliseconds yazma = std::chrono::seconds(3);     // the socket's write time-out
  std::chrono::nanoseconds yanit = std::chrono::seconds(3);  // the whole answer, from the request
};

// Pings the server: resolves the host (given up after `cozumleme`), connects to at most
// the first two addresses in turn until one accepts, writes the request once and reads
// the answer. None when anything fails; only a failed connect moves on to the next
// address. Blocks its thread, at most about resolution + 2 connects + answer.
[[nodiscard]] std::optional<Acik> sunucu_yokla(const std::string& ana_makine, std::uint16_t port,
                                               const YoklamaSureleri& sureler = {});

// --- The cache ------------------------------------------------------------------------

// What the cache works with; empty members take the system's own.
struct OnbellekOrtami {
  Saat saat = std::chrono::steady_clock::now;  // monotonic
  std::function<std::uint64_t()> rastgele;     // the system's random source
  std::function<std::optional<Acik>(const std::string& ana_makine, std::uint16_t port)>
      yoklayici;                                // sunucu_yokla
  indirici::EngelleyiciHavuz* havuz = nullptr;  // the process's blocking pool
};

// The one-entry cache of the last result (host, port, result, when stored, time to
// live) and the gate that lets one ping run at a time. Copies share one cache; safe for
// any number of threads.
class DurumOnbellegi {
 public:
  struct Ic;
  explicit DurumOnbellegi(std::shared_ptr<Ic> ic) : ic_(std::move(ic)) {}
  [[nodiscard]] Ic& ic() const { return *ic_; }
  [[nodiscard]] const std::shared_ptr<Ic>& paylasim() const { return ic_; }

 private:
  std::shared_ptr<Ic> ic_;
};

// An empty cache with its gate open.
[[nodiscard]] DurumOnbellegi onbellek_olustur(OnbellekOrtami ortam = {});

// The entry when it is for exactly this host (byte for byte) and port, and whether it is
// still fresh (younger than its time to live).
struct OnbellekBakisi {
  SunucuDurumu durum;
  bool taze = false;
  bool operator==(const OnbellekBakisi&) const = default;
};
[[nodiscard]] std::optional<OnbellekBakisi> onbellek_bak(const DurumOnbellegi& onbellek,
                                                         std::string_view ana_makine,
                                                         std::uint16_t port);

// Replaces the entry, whatever server it held, with a new time to live of 60 s plus a
// random 0 to 15 s.
void onbellek_yaz(const DurumOnbellegi& onbellek, std::string ana_makine, std::uint16_t port,
                  SunucuDurumu durum);

// The server's status. None for a server without an address (nothing is looked up).
// A fresh entry is returned as it is. Without `zorla` a stale entry is returned too, and
// no entry gives none. With `zorla` it waits for the gate, takes an entry another ping
// stored meanwhile, or else pings on the blocking pool and caches the result (a ping
// that fails or cannot run counts as closed). The ping owns the gate until it has
// stored its result, so a query whose signal fires (it then gives none) neither lets a
// second ping start early nor loses the answer. Blocks; never call it on the blocking
// pool it waits on.
[[nodiscard]] std::optional<SunucuDurumu> durum_sorgula(
    const DurumOnbellegi& onbellek, const dogrula::Sunucu& sunucu, bool zorla,
    const IptalIsareti& isaret = IptalIsareti::iptalsiz_olustur());

}  // namespace sunucu_durumu
