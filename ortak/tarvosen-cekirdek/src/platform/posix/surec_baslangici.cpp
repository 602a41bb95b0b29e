// Whether a process still runs, and which process it is: /proc/<pid>/stat gives its
// state and its start in clock ticks since boot; together with the boot id that
// names one process for as long as the machine is up, whatever the wall clock does.

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/posix/posix_sistem.hpp"
#include "platform/sistem.hpp"

namespace platform {

namespace {

// A stat line is a few hundred bytes; the command name in it is at most 64.
constexpr std::size_t kAzamiStatBaytlari = 4096;  // bytes
// The start ticks keep the low bits of the value; the boot id's digest the rest.
// At the kernel's fixed 100 ticks per second, 44 bits last for millennia.
constexpr unsigned kTikBitleri = 44;
// The field of the start time in the stat line, counted from the state (field 3).
constexpr int kBaslangicAlani = 22 - 3;

std::optional<std::string> oku(const std::string& yol, std::size_t azami) {
  std::ifstream akis(yol, std::ios::binary);
  if (!akis) {
    return std::nullopt;
  }
  std::string icerik(azami, '\0');
  akis.read(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  icerik.resize(static_cast<std::size_t>(akis.gcount()));
  return icerik;
}

std::uint64_t fnv1a(std::string_view metin) {
  std::uint64_t ozet = 0xcbf29ce484222325ULL;
  for (const char c : metin) {
    ozet ^= static_cast<unsigned char>(c);
    ozet *= 0x100000001b3ULL;
  }
  return ozet;
}

}  // namespace

namespace posix {

std::optional<std::uint64_t> baslangic_degeri(std::string_view stat, std::string_view boot_id) {
  // The command name stands in parentheses and may itself hold ") ", so the fields
  // begin after the last ')'.
  const std::size_t kapanis = stat.rfind(')');
  if (kapanis == std::string_view::npos || boot_id.empty()) {
    return std::nullopt;
  }
  std::string_view alanlar = stat.substr(kapanis + 1);
  int alan = -1;
  std::string_view durum;
  std::string_view baslangic;
  std::size_t i = 0;
  while (i < alanlar.size()) {
    while (i < alanlar.size() && alanlar[i] == ' ') {
      ++i;
    }
    const std::size_t bas = i;
    while (i < alanlar.size() && alanlar[i] != ' ' && alanlar[i] != '\n') {
      ++i;
    }
    if (bas == i) {
      break;
    }
    ++alan;
    if (alan == 0) {
      durum = alanlar.substr(bas, i - bas);
    } else if (alan == kBaslangicAlani) {
      baslangic = alanlar.substr(bas, i - bas);
      break;
    }
  }
  // Z: ended, not yet reaped by its parent; X (x on old kernels): being torn down.
  if (durum.size() != 1 || durum == "Z" || durum == "X" || durum == "x" || baslangic.empty()) {
    return std::nullopt;
  }
  std::uint64_t tik = 0;
  const char* son = baslangic.data() + baslangic.size();
  if (const auto [p, hata] = std::from_chars(baslangic.data(), son, tik);
      hata != std::errc{} || p != son) {
    return std::nullopt;
  }
  const std::uint64_t maske = (std::uint64_t{1} << kTikBitleri) - 1;
  return (fnv1a(boot_id) << kTikBitleri) | (tik & maske);
}

}  // namespace posix

std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) {
  // Linux process numbers are positive and fit in 22 bits; anything else names none.
  if (pid == 0 || pid > 0x7FFF'FFFFU) {
    return std::nullopt;
  }
  const auto stat = oku(fmt::format("/proc/{}/stat", pid), kAzamiStatBaytlari);
  const auto boot_id = oku("/proc/sys/kernel/random/boot_id", 64);
  if (!stat || !boot_id) {
    return std::nullopt;
  }
  std::string_view kimlik = *boot_id;
  while (!kimlik.empty() && (kimlik.back() == '\n' || kimlik.back() == ' ')) {
    kimlik.remove_suffix(1);
  }
  return posix::baslangic_degeri(*stat, kimlik);
}

}  // namespace platform
