#pragma once

// A whole release for install tests and the pre-launch benchmark, generated from a
// seed: the signed pointer and manifest (built with the release kit), the game files
// (the game jar, libraries with one large one and a second name for it, the loader jar on the
// loader's host, a file of the other platform), managed mods (one of them a voice-chat mod the
// policy leaves out), a stand-in Java runtime zip on the code host that redirects to a
// release-asset host, and the asset index with its objects (one empty, one large, two
// names for one hash). Everything is served under the test allow-list's hosts; the
// same seed and settings always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace destek {

// What to generate. The defaults are small enough for unit tests; the benchmark
// raises the counts.
struct FiksturAyarlari {
  std::uint64_t tohum = 1;
  std::string platform = "windows-x64";  // the platform the release is installed for
  // Asset objects by name; at least 4 (the empty one, the large one, and the two
  // names that share a hash). The others get sizes in [en_az, en_cok].
  std::size_t nesne_sayisi = 6;
  std::uint64_t nesne_en_az = 1'024;  // bytes
  std::uint64_t nesne_en_cok = 4'096;
  std::uint64_t buyuk_nesne = 2'621'440;  // 2.5 MiB
  // Managed mods; at least 1. The last one is the voice-chat mod.
  std::size_t mod_sayisi = 3;
  std::uint64_t mod_en_az = 2'048;
  std::uint64_t mod_en_cok = 8'192;
  // Libraries besides the large one, the loader and the other platform's file.
  std::size_t kitaplik_sayisi = 2;
  std::uint64_t kitaplik_en_az = 1'024;
  std::uint64_t kitaplik_en_cok = 8'192;
  std::uint64_t buyuk_kitaplik = 5'242'880;  // 5 MiB
  // Runtime files besides bin/javaw.exe, lib/modules and release.
  std::size_t ek_runtime_sayisi = 0;
  std::uint64_t ek_runtime_boyutu = 4'096;
  std::uint64_t modules_boyutu = 3'145'728;  // 3 MiB
  // Runtime files whose content is given instead of generated, by their path in the
  // runtime ("bin/java": a stand-in script a test starts as the game's Java).
  std::map<std::string, std::string> runtime_icerikleri{};
  // What fabric_dosyalarini_yerlestir plants: one jar and data files of this total.
  std::uint64_t fabric_bayti = 65'536;
  std::size_t fabric_dosya_sayisi = 4;
  // Edits the finished manifest before it is signed (a memory table, a server, ...).
  std::function<void(nlohmann::json&)> manifest_duzelt{};
};

// One thing the server answers.
struct SunulanDosya {
  std::string host;
  std::string yol;  // request target
  std::string govde;
};

struct KurulumFiksturu {
  FiksturAyarlari ayarlar;
  nlohmann::json manifest;
  dogrula::deneme::ImzaliYayin yayin;
  std::string manifest_sha256;
  // Every file the server holds, the release documents included. The Java archive's
  // own address answers with a redirect (see java_adresi / java_varlik_yolu).
  std::vector<SunulanDosya> dosyalar;
  std::string java_arsivi;       // the zip's bytes
  std::string java_adresi;       // on the code host
  std::string java_varlik_yolu;  // target on "varlik1.test" the redirect names
  std::string varlik_dizini;     // the asset index document
  // Everything a complete install holds, by path below the game root ('/' separators):
  // the runtime's listed files, this platform's game files, the installed mods, the
  // asset index and every asset object.
  std::map<std::string, std::string> beklenen;
  // Paths below the game root of some notable entries.
  std::string buyuk_kitaplik_yolu;           // the 5 MiB library
  std::string ikiz_kitaplik_yolu;            // another library with the same content
  std::string ses_modu_yolu;                 // where the left-out mod would go
  std::string diger_platform_yolu;           // the other platform's library
  std::vector<std::string> runtime_yollari;  // listed runtime files, in manifest order
  std::vector<std::string> mod_yollari;      // installed mods, in manifest order
  // The request target each downloaded game file and mod comes from, by its path.
  std::map<std::string, std::string> sunucu_yollari;
  // Bytes of everything a fresh install downloads (files, mods, index, objects of
  // nonzero size, the archive once).
  std::uint64_t indirilecek_bayt = 0;
  // Planned files: runtime + game files of this platform + installed mods.
  std::uint64_t plan_dosya_sayisi = 0;
  // Distinct asset hashes (the object list's length).
  std::uint64_t nesne_ozet_sayisi = 0;

  // Routes every file to the server (the archive through its redirect).
  void sun(TestSunucusu& sunucu) const;
  // Writes what the loader derives on its first start into oyun/.fabric: one jar
  // (a zip with entries) and data files, fabric_bayti in all.
  void fabric_dosyalarini_yerlestir(const std::filesystem::path& kok) const;
  // Writes a complete install as the run would leave it (no records, no caches).
  void kurulu_agac_yaz(const std::filesystem::path& kok) const;
  // A root context on the server with the test key ring and allow-list.
  [[nodiscard]] akis::KokBaglami baglam(const std::filesystem::path& kok,
                                        std::shared_ptr<Indirici> motor) const;
};

// The launcher files' base address and the asset objects' base address of baglam().
inline constexpr std::string_view kFiksturLauncherAdresi =
    "https://yapimci.test/dosyalar/launcher/";
inline constexpr std::string_view kFiksturVarlikAdresi = "https://nesne.test/";

[[nodiscard]] KurulumFiksturu kurulum_fiksturu_kur(const FiksturAyarlari& ayarlar = {});

// The release both install benchmarks use: 5,000 asset objects of 1-64 KiB, 200
// installed mods of 64 KiB-2 MiB (and the left-out voice-chat mod), 300 runtime files
// (about 150 MB in the runtime zip), 98 libraries of this platform and 50 MB in
// oyun/.fabric.
[[nodiscard]] FiksturAyarlari olcum_ayarlari();

}  // namespace destek
