#pragma once

// Before a launch that allows the player's own mods, the jars the player put into
// oyun/mods are read for their mod ids, and every jar that carries an id one of the
// launcher's own mods also carries gets a new name, so the game does not load two
// copies. Reading happens on a short-lived thread under a per-file and an overall
// time limit; the caller's thread waits for it and does every rename itself. A jar
// that cannot be read is noted and left alone; a disabled jar never gets its old
// name back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

namespace mod_tarama {

inline constexpr std::size_t kAzamiJarSayisi = 2'000;          // jars considered, after sorting
inline constexpr std::uint64_t kAzamiJarBoyutu = 268'435'456;  // bytes (256 MiB)
inline constexpr std::size_t kAzamiTanimSayisi = 4;            // fabric.mod.json entries per jar
inline constexpr std::uint64_t kAzamiTanimBoyutu = 262'144;    // bytes of one description
inline constexpr std::size_t kAzamiSaglananKimlik = 256;       // ids from `provides`, each
inline constexpr int kAzamiYeniAdSayisi = 99;                  // new names tried per jar

inline constexpr std::string_view kTanimAdi = "fabric.mod.json";
inline constexpr std::string_view kDevreDisiEki = ".devre-disi";
inline constexpr std::string_view kIsParcacigiAdi = "mod-tarama";

// A jar given a new name.
struct DevreDisiMod {
  std::string ad;      // old file name
  std::string yeniAd;  // new file name
  std::string kimlik;  // the managed id found in it
  bool operator==(const DevreDisiMod&) const = default;
};

// A note on a jar: its file name (or a bracketed placeholder for several) and why.
struct JarNotu {
  std::string ad;
  std::string neden;
  bool operator==(const JarNotu&) const = default;
};

struct TaramaSonucu {
  std::vector<DevreDisiMod> devreDisi;  // in jar order
  std::vector<JarNotu> basarisiz;       // conflicting jars that kept their name
  std::vector<JarNotu> atlanan;         // jars left unscanned or unreadable, as they arose
  std::uint64_t taranan = 0;            // jars whose description was read
  bool sureDoldu = false;               // reading stopped on a time limit
  bool operator==(const TaramaSonucu&) const = default;
};

// What reading one jar gives: its mod ids in the order found, nothing when it holds
// no description, or the reason it could not be read.
using JarKimlikleri = std::expected<std::optional<std::vector<std::string>>, std::string>;

// Reads one jar given its full path. Called on the scan thread, so it must be safe to
// call from another thread; it may throw, which counts as a crash of the reader.
using JarOkuyucu = std::function<JarKimlikleri(const std::filesystem::path&)>;

// Reads the mod ids of a jar from its central directory alone: the top-level
// fabric.mod.json entries (at most 4, each at most 256 KiB), their `id` and up to
// 256 string ids of `provides` each. Never reads the jar whole; a jar above 256 MiB,
// a broken zip and a malformed description give a reason, no entry gives nothing.
[[nodiscard]] JarKimlikleri jar_kimlikleri_oku(const std::filesystem::path& jar);

// Scans root/oyun/mods and disables conflicting jars. Jars are the plain files whose
// UTF-8 name ends in ".jar" and does not begin with "."; the first 2,000 in byte
// order are read on the thread, waiting at most `dosya_suresi` for each and
// `toplam_sure` in all. A missing folder gives an empty result; only a path that
// breaks the path rules or a folder that cannot be listed is an error.
[[nodiscard]] std::expected<TaramaSonucu, CekirdekHatasi> mod_klasoru_tara(
    const std::filesystem::path& kok, const std::set<std::string>& yonetilen_kimlikler,
    std::chrono::steady_clock::duration dosya_suresi,
    std::chrono::steady_clock::duration toplam_sure, JarOkuyucu okuyucu);

}  // namespace mod_tarama
