#pragma once

// The game's assets: content-addressed objects that an asset index names by SHA-1.
// The asset step makes sure the index file is present and intact, decides which
// objects to hash, hashes them one after another while an unchanged size and
// modification time against the check cache launcher/varlik-onbellek.json stand in
// for a digest, downloads what is missing or damaged, and rewrites the cache when
// anything changed. A full check, hashing every object, runs when the last one is a
// week old and on every repair. Every call blocks its thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace akis {
struct KokBaglami;
}

namespace varlik {

// The cache's name in the launcher folder.
inline constexpr std::string_view kOnbellekDosyasi = "varlik-onbellek.json";
// Sizes the index may have (the manifest's `boyut`), in bytes.
constexpr std::uint64_t kEnAzDizinBoyutu = 1;
constexpr std::uint64_t kAzamiDizinBoyutu = 16'777'216;
// A stored cache larger than this counts as empty.
constexpr std::uint64_t kAzamiOnbellekBoyutu = 16'777'216;  // bytes
// Objects an index may name.
constexpr std::size_t kAzamiNesneSayisi = 100'000;
// Largest object an index may name, in bytes.
constexpr std::uint64_t kAzamiNesneBoyutu = 314'572'800;
// Age of the last full check from which the next check is full again.
constexpr std::uint64_t kTamDenetimAraligi = 604'800;  // seconds (7 days)
// The SHA-1 of empty content: the only digest an object of size 0 may carry.
inline constexpr std::string_view kBosIcerikOzeti = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// The fixed texts of the step's refused limits.
inline constexpr std::string_view kDizinBoyutuSiniri = "varlık dizininin boyutu";
inline constexpr std::string_view kNesneSayisiSiniri = "varlık sayısı";

// One object of the index: its SHA-1 (40 lower-case hex digits) and size in bytes.
struct Nesne {
  std::string ozet;
  std::uint64_t boyut = 0;
  bool operator==(const Nesne&) const = default;
};

// One object as the cache remembers it from its last successful hash.
struct OnbellekGirdisi {
  std::uint64_t boyut = 0;     // bytes
  std::uint64_t zaman_ns = 0;  // modification time, nanoseconds since 1970 (zaman_ns)
  bool operator==(const OnbellekGirdisi&) const = default;
};
// Digest to entry; the map's order is the byte order the cache is written in.
using OnbellekGirdileri = std::map<std::string, OnbellekGirdisi>;

// The content of varlik-onbellek.json.
struct Onbellek {
  std::uint64_t tamDenetim = 0;  // Unix seconds of the last full check; 0: never
  OnbellekGirdileri nesneler;
  bool operator==(const Onbellek&) const = default;
};

// What the object check found.
struct VarlikDenetimi {
  std::vector<Nesne> indirilecek;  // missing or damaged, in the order of the object list
  OnbellekGirdileri yeni;          // the intact objects as the cache should hold them
  std::uint64_t ozetlenen = 0;     // objects whose SHA-1 was computed
  bool operator==(const VarlikDenetimi&) const = default;
};

// What the asset step did.
struct VarlikSonucu {
  std::uint64_t nesne_sayisi = 0;      // objects the index names (distinct digests)
  std::uint64_t ozetlenen_sayisi = 0;  // objects hashed
  std::uint64_t indirilen_sayisi = 0;  // objects fetched, the empty ones written here included
  bool dizin_indirildi = false;        // the index file was downloaded in this run
  bool operator==(const VarlikSonucu&) const = default;
};

// The objects of an index document, one per distinct digest, in ascending byte order
// of the asset names (the first name with a digest places it). The document is one
// JSON object with an `objects` object of asset name to {`hash`, `size`}; other keys
// are skipped, a repeated `objects`, `hash` or `size` or a missing one is a parse
// fault, and of two equal asset names the later counts. Refuses, in this order:
// malformed JSON or anything but white space after it (Manifest "varlık dizini
// ayrıştırılamadı: {}" with the reader's message), more than kAzamiNesneSayisi
// names (SinirAsildi "varlık sayısı"), a digest that is not 40 lower-case hex
// digits, a size above 300 MiB, or size 0 with another digest than that of empty
// content (Manifest "varlık dizininde geçersiz özet ya da boyut"), one digest with
// two sizes (Manifest "varlık dizininde aynı özet iki farklı boyutla geçiyor").
[[nodiscard]] std::expected<std::vector<Nesne>, CekirdekHatasi> varlik_dizini_coz(
    std::string_view metin);

// root/oyun/assets/objects/<first two digits>/<digest>. The digest holds at least two
// characters (the index parse makes sure of it).
[[nodiscard]] std::filesystem::path nesne_yolu(const std::filesystem::path& kok,
                                               std::string_view ozet);

// root/oyun/assets/indexes/<ad>.json, or the error of the safe manifest-path join for
// a name that is no safe file name. No disk access.
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> dizin_yolu(
    const std::filesystem::path& kok, std::string_view ad);

// A modification time (whole seconds since 1970 and the nanoseconds beyond them, as
// the platform reads them without following links) in nanoseconds since 1970,
// reckoned in unsigned 64 bits with wrap-around; 0 for a moment before 1970. A time
// of 0 never matches a cache entry.
[[nodiscard]] std::uint64_t zaman_ns(std::int64_t saniye, std::uint32_t nanosaniye);

// Whole seconds from 1970 to the moment; 0 for a moment before 1970.
[[nodiscard]] std::uint64_t unix_saniyesi(std::chrono::system_clock::time_point an);

// Whether the check hashes every object: on a repair, when no full check is recorded
// (tamDenetim 0), when the recorded one lies ahead of now (a clock set back), or when
// it is kTamDenetimAraligi seconds old or more.
[[nodiscard]] bool tam_denetim_mi(std::uint64_t simdi, std::uint64_t tam_denetim, bool onarim);

// The cache stored under the root, or an empty one (tamDenetim 0, no entries) when
// it is missing, not a plain file (a folder or a link, read without following it),
// larger than kAzamiOnbellekBoyutu or unreadable, or when it is not exactly one JSON
// object of the two members `tamDenetim` (u64) and `nesneler` (digest to a [size,
// time] pair of u64) with nothing but white space after it. Of a digest given twice
// the later entry counts. Never fails.
[[nodiscard]] Onbellek onbellek_oku(const std::filesystem::path& kok);

// The cache as compact JSON without white space: `tamDenetim` first, then
// `nesneler` in byte order of the digests, each a [size, time] array. A digest that
// cannot be JSON text (not UTF-8) gives GecersizYol "varlık önbelleği yazılamadı: {}".
[[nodiscard]] std::expected<std::string, CekirdekHatasi> onbellek_metni(const Onbellek& onbellek);

// Writes the cache to launcher/varlik-onbellek.json by an atomic write.
[[nodiscard]] std::expected<void, CekirdekHatasi> onbellek_yaz(const std::filesystem::path& kok,
                                                               const Onbellek& onbellek);

// Checks the objects one after another. An object that cannot be read, is no plain
// file (a folder or a link is not followed) or has another size goes to download; one
// whose size and modification time equal its cache entry is kept unhashed unless the
// check is full; every other one is hashed and kept when its SHA-1 matches, else
// goes to download. The safe-path rule runs once per two-character folder; a link on
// the way to one ends the check with KlasorBaglantisi.
[[nodiscard]] std::expected<VarlikDenetimi, CekirdekHatasi> varliklari_denetle(
    const std::filesystem::path& kok, const std::vector<Nesne>& nesneler,
    const OnbellekGirdileri& onbellek, bool tam);

// The download of the objects to fetch: `bos` the paths of the empty ones, which are
// written here rather than fetched; `dosyalar` one SHA-1 plan for each other object,
// from the single address "<base><first two digits>/<digest>" (the base ends with
// "/"). Both in the order given.
struct IndirmeListesi {
  std::vector<std::filesystem::path> bos;
  std::vector<PlanDosyasi> dosyalar;
  bool operator==(const IndirmeListesi&) const = default;
};
[[nodiscard]] IndirmeListesi indirme_listesi(const std::filesystem::path& kok,
                                             const std::vector<Nesne>& indirilecek,
                                             std::string_view varlik_adresi);

// The asset step of an install run, under the root context's game root and download
// engine. In this order: the index's `boyut` must lie within 1 byte..16 MiB
// (SinirAsildi "varlık dizininin boyutu"); its path must be safe (the join's error or
// the safe-path rule's); an index file that does not match its size and SHA-1 is
// downloaded from its `url` (a failure ends the step); the file is read, capped at the
// verified size, and parsed (varlik_dizini_coz); the cache is read and the full-check
// decision made with `simdi` (the step reads no clock); the object check runs as one
// blocking task on the process's pool that holds the root's running-operation entries
// until it ends (a task that throws or is dropped gives CekirdekHatasi::Ag "varlık
// denetimi çöktü: {}"); empty objects are written here, every other one comes through
// the bulk download from `varlik_adresi`. Only when all of that succeeded is the cache
// written, and only when the check was full, something was fetched, or the entries
// changed: `tamDenetim` is `simdi` after a full check and the old value otherwise, and
// objects no longer in the index drop out. Any failure leaves the cache as it was.
[[nodiscard]] std::expected<VarlikSonucu, CekirdekHatasi> varliklari_hazirla(
    const akis::KokBaglami& baglam, const dogrula::VarlikDizini& dizin,
    std::string_view varlik_adresi, bool onarim, std::chrono::system_clock::time_point simdi);

// The error of an object check that did not complete, from the failure's text.
[[nodiscard]] CekirdekHatasi denetim_cokusu(std::string_view neden);

}  // namespace varlik
