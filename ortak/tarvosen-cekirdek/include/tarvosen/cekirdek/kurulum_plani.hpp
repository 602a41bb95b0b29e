#pragma once

// What a release expects in the folders the launcher owns outright: the names of the
// Java runtime's files, of the game files of this platform and of the installed
// managed mods. The install plan builds it from the manifest; the managed-tree
// check and clean-up judge what they find on disk against it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tarvosen/cekirdek/platform.hpp"

namespace kurulum {

// How names are compared with the expected ones. Windows file systems fold ASCII
// letter case, so there a name that differs from a planned one only in that case is
// the planned, verified file. On a file system that compares names exactly it is
// another, unverified file, which must not be kept (the game would load it from
// oyun/yonetilen-modlar).
enum class AdKurali : std::uint8_t {
  Kesin,           // byte for byte
  AsciiKatlamali,  // A-Z taken as a-z, every other byte as it is
};

// The rule of this platform's file systems.
inline AdKurali platform_ad_kurali() {
  return platform::kAsciiHarfFarkiYok ? AdKurali::AsciiKatlamali : AdKurali::Kesin;
}

// The name as the expected sets hold it under the rule.
inline std::string ad_anahtari(std::string_view ad, AdKurali kural) {
  std::string anahtar(ad);
  if (kural == AdKurali::AsciiKatlamali) {
    for (char& c : anahtar) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return anahtar;
}

// The expected names of the managed folders; every text of the sets is already in
// the form ad_anahtari gives under `kural`.
struct BeklenenDosyalar {
  std::string kok_adi;  // the Java runtime's folder name under `runtime`
  // "<kok>/<yol>" of every file of the platform's Java runtime.
  std::unordered_set<std::string> runtime_adlari;
  // The path under `oyun` of every game file of this platform.
  std::unordered_set<std::string> oyun_adlari;
  // The file name of every managed mod that is installed.
  std::unordered_set<std::string> mod_adlari;
  // The rule the sets were built with and are looked up with.
  AdKurali kural = platform_ad_kurali();
};

}  // namespace kurulum
