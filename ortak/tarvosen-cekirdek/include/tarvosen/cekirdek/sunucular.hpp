#pragma once

// The game's own multiplayer server list, oyun/servers.dat: keeps the release's server
// at the top of it and leaves everything else in the file as it was, byte for byte.
//
// The file is uncompressed NBT (big-endian named tags). It is read and written with a
// small reader of our own that knows tags 1 to 12 only as far as it must to step over
// them safely; every span it does not change is copied unchanged.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace sunucular {

inline constexpr std::string_view kDosyaAdi = "servers.dat";
inline constexpr std::uint64_t kAzamiDosyaBoyutu = 1'048'576;  // bytes read at most (1 MiB)
inline constexpr std::int32_t kAzamiGirdi = 4096;              // entries of the list
inline constexpr int kAzamiDerinlik = 16;                      // levels below the root compound
inline constexpr std::size_t kAzamiAdBoyutu = 255;             // bytes of a display name

// The limit text when the list is full and the server is not in it.
inline constexpr std::string_view kListeDoluSiniri = "sunucu listesi (4096 girdi dolu)";

// The display name while no opening date is announced.
inline constexpr std::string_view kSunucuAdi = "§5§lTA§d§lRV§b§lOS§3§lEN";

// NBT tag ids.
enum Etiket : std::uint8_t {
  kSon = 0,
  kBayt = 1,
  kKisa = 2,
  kTam = 3,
  kUzun = 4,
  kKayan = 5,
  kCift = 6,
  kBaytDizisi = 7,
  kMetin = 8,
  kListe = 9,
  kBilesik = 10,
  kTamDizisi = 11,
  kUzunDizisi = 12,
};

// The outcomes of an update.
struct AdresYok {  // the release names no server address; nothing was read or written
  bool operator==(const AdresYok&) const = default;
};
struct Degismedi {  // the entry was already first and unchanged; nothing was written
  bool operator==(const Degismedi&) const = default;
};
struct Eklendi {  // the entry was added at the top, or a new file was written
  bool operator==(const Eklendi&) const = default;
};
struct Guncellendi {             // an existing entry was brought up to date and moved first
  std::uint32_t kaldirilan = 0;  // further entries of the same server that were removed
  bool one_alindi = false;       // the entry was not first before
  bool ad_degisti = false;       // its name text changed
  bool adres_degisti = false;    // its address text changed
  bool operator==(const Guncellendi&) const = default;
};
struct Yedeklendi {       // the old file was unreadable, moved aside, and a new one written
  std::string yedek_adi;  // the backup's file name, in the same folder
  bool operator==(const Yedeklendi&) const = default;
};

}  // namespace sunucular

using SunucuListesiSonucu =
    std::variant<sunucular::AdresYok, sunucular::Degismedi, sunucular::Eklendi,
                 sunucular::Guncellendi, sunucular::Yedeklendi>;

namespace sunucular {

// Brings root/oyun/servers.dat up to date for the release's server at `simdi` (Unix
// seconds): the entry first, its name and address current, further copies of it (under
// the address or an old one) removed, every other part of the file untouched. A file
// that is not a readable server list is moved aside as "servers.dat.bozuk-<seconds>"
// and a new one is written. Refuses a name or address outside the rule
// (CekirdekHatasi::Manifest), a full list without the server (SinirAsildi), and passes
// on the failures of the capped read, the write and the rename; the file then stays
// as it was.
[[nodiscard]] std::expected<SunucuListesiSonucu, CekirdekHatasi> sunucu_listesi_guncelle(
    const std::filesystem::path& kok, const dogrula::Sunucu& sunucu, std::uint64_t simdi);

// What an update makes of the file's current bytes: the new bytes (none when the file
// stays as it is) and the outcome. Pure. A file that is no readable server list gives
// CekirdekHatasi::BicimOkunamadi (see bicim_hatasi).
struct Icerik {
  std::optional<std::string> baytlar;
  SunucuListesiSonucu sonuc;
};
[[nodiscard]] std::expected<Icerik, CekirdekHatasi> servers_dat_icerigi(
    const std::optional<std::string>& mevcut, std::string_view ad, std::string_view adres,
    std::span<const std::string> eski_adresler);

// The entry's display name: while `simdi` is before a readable opening time, its date
// in UTC+3 ("§e§l15 OCAK 20.00 AKTİF"); otherwise kSunucuAdi.
[[nodiscard]] std::string sunucu_adi(const std::optional<std::string>& acilis, std::uint64_t simdi);

// The file's bytes being read and the position of the next one.
struct NbtOkuyucu {
  std::string_view veri;
  std::size_t konum = 0;
};

// One child of a compound, as spans of the reader's bytes.
struct NbtCocugu {
  std::uint8_t etiket = kSon;
  std::string_view ad;
  std::string_view deger;   // the payload
  std::string_view tamami;  // tag, name and payload
};

// Reads a compound's children up to and including its End tag, stepping over each
// child's payload at depth + 1. Refusals are one of the fixed detail texts of the
// reader ("dosya beklenmedik yerde bitiyor", "iç içelik sınırı aşıldı", ...).
[[nodiscard]] std::expected<std::vector<NbtCocugu>, std::string_view> nbt_bilesik_oku(
    NbtOkuyucu& okuyucu, int derinlik);

// Steps over one payload of the given tag at the given depth (refused above
// kAzamiDerinlik), checking every count and length against the bytes left.
[[nodiscard]] std::expected<void, std::string_view> nbt_deger_atla(NbtOkuyucu& okuyucu,
                                                                   std::uint8_t etiket,
                                                                   int derinlik);

// "servers.dat: <detail>" as CekirdekHatasi::BicimOkunamadi.
[[nodiscard]] CekirdekHatasi bicim_hatasi(std::string_view ayrinti);

}  // namespace sunucular
