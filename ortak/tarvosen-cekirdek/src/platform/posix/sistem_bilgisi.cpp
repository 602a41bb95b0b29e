// What Linux tells about the user's folders, the locale, memory and the environment.

#include <langinfo.h>
#include <locale.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <string>

#include "platform/posix/posix_sistem.hpp"
#include "platform/sistem.hpp"
#include "tarvosen/manifest/utf8.hpp"

extern "C" char** environ;  // NOLINT: the process environment, as POSIX declares it

namespace platform {

namespace {

// Java gives up on paths longer than Windows allows; the same limit here keeps both
// systems refusing the same roots.
constexpr std::size_t kAzamiYolBirimi = 32'767;  // UTF-16 units

// The programs folder that stands for System32: the game's PATH and nothing else.
constexpr std::string_view kSistemKlasoru = "/usr/bin";

std::optional<std::filesystem::path> mutlak_ortam_yolu(const char* ad) {
  const char* deger = std::getenv(ad);
  if (deger == nullptr || deger[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(deger);
}

// Whether the locale the environment asks for (LC_ALL, LC_CTYPE, LANG), which Java
// takes its file-name encoding from, uses UTF-8. The process's own locale is left as
// it is.
bool yerel_utf8_mi() {
  locale_t yerel = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (yerel == static_cast<locale_t>(nullptr)) {
    return false;  // an unknown locale falls back to C, which is ASCII
  }
  std::string kod = ::nl_langinfo_l(CODESET, yerel);
  ::freelocale(yerel);
  std::string sade;
  for (const char c : kod) {
    if (c != '-' && c != '_') {
      sade.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
  }
  return sade == "utf8";
}

}  // namespace

namespace posix {

bool java_okuyabilir_mi(const std::filesystem::path& yol, bool utf8_yerel) {
  const std::string& ham = yol.native();
  if (ham.find('\0') != std::string::npos || utf8::utf16_uzunlugu(ham) > kAzamiYolBirimi) {
    return false;
  }
  if (utf8_yerel) {
    return utf8::gecerli_mi(ham);
  }
  for (const char c : ham) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::vector<win::AdDeger> ortam_cevir(const char* const* ortam) {
  std::vector<win::AdDeger> liste;
  for (; ortam != nullptr && *ortam != nullptr; ++ortam) {
    const std::string_view girdi(*ortam);
    const std::size_t esit = girdi.find('=', 1);
    if (esit == std::string_view::npos) {
      continue;
    }
    const std::string_view ad = girdi.substr(0, esit);
    const std::string_view deger = girdi.substr(esit + 1);
    if (!utf8::gecerli_mi(ad) || !utf8::gecerli_mi(deger)) {
      continue;
    }
    liste.emplace_back(std::string(ad), std::string(deger));
  }
  return liste;
}

}  // namespace posix

std::optional<std::filesystem::path> yerel_uygulama_verisi() {
  if (auto xdg = mutlak_ortam_yolu("XDG_DATA_HOME")) {
    return xdg;
  }
  if (auto ev = mutlak_ortam_yolu("HOME")) {
    return *ev / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> kullanici_klasoru() { return mutlak_ortam_yolu("HOME"); }

bool java_okuyabilir_mi(const std::filesystem::path& yol) {
  return posix::java_okuyabilir_mi(yol, yerel_utf8_mi());
}

std::optional<std::filesystem::path> kisa_yol(const std::filesystem::path&) {
  return std::nullopt;  // Linux file systems keep no second, shorter name
}

std::optional<std::string> sistem_klasoru() { return std::string(kSistemKlasoru); }

std::optional<std::uint64_t> toplam_bellek_mb() {
  struct sysinfo bilgi {};
  if (::sysinfo(&bilgi) != 0) {
    return std::nullopt;
  }
  // totalram counts units of mem_unit bytes; shifting before multiplying keeps the
  // product inside 64 bits.
  const std::uint64_t birim = bilgi.mem_unit;
  const std::uint64_t toplam = bilgi.totalram;
  return (toplam >> 20) * birim + (((toplam & 0xFFFFF) * birim) >> 20);
}

std::vector<win::AdDeger> ortam_degiskenleri() { return posix::ortam_cevir(environ); }

}  // namespace platform
