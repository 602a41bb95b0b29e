// Opening a target with the desktop's handler: xdg-open, started directly by its
// absolute path with the target as its only argument, so no shell ever reads the
// target and no PATH entry can stand in for the opener.

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/posix/posix_sistem.hpp"
#include "platform/sistem.hpp"
#include "tarvosen/cekirdek/platform.hpp"

extern "C" char** environ;  // NOLINT: the process environment, as POSIX declares it

namespace platform {

namespace {

constexpr std::string_view kAcici = "/usr/bin/xdg-open";
// A shell reports a child killed by a signal as 128 plus the signal; the opener's
// failure code follows that custom.
constexpr int kSinyalKodu = 128;
// The name of the thread that runs the opener (at most 15 bytes on Linux).
constexpr const char* kIsParcacigi = "kabukla-ac";

win::GcSonucu<void> calistir(const std::filesystem::path& acici, std::string_view hedef) {
  std::string ad = acici.filename().string();
  std::string hedef_metni(hedef);
  char* argv[] = {ad.data(), hedef_metni.data(), nullptr};
  pid_t pid = 0;
  const int hata = ::posix_spawn(&pid, acici.c_str(), nullptr, nullptr, argv, environ);
  if (hata != 0) {
    return std::unexpected(platform::sistem_hatasi(hata));
  }
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0) {
    if (errno != EINTR) {
      return std::unexpected(platform::sistem_hatasi(errno));
    }
  }
  int kod = 0;
  if (WIFEXITED(durum)) {
    kod = WEXITSTATUS(durum);
  } else if (WIFSIGNALED(durum)) {
    kod = kSinyalKodu + WTERMSIG(durum);
  }
  if (kod != 0) {
    return std::unexpected(
        hata::GcHatasi::aciklamali(fmt::format("Windows hedefi açamadı (kod {})", kod)));
  }
  return {};
}

}  // namespace

namespace posix {

win::GcSonucu<void> acici_ile_ac(const std::filesystem::path& acici, std::string_view hedef) {
  // The opener reads a leading '-' as an option of its own, not as the target.
  if (hedef.starts_with('-')) {
    return std::unexpected(hata::GcHatasi::aciklamali("hedef `-` ile başlayamaz"));
  }
  std::optional<win::GcSonucu<void>> sonuc;
  try {
    std::thread is([&] {
      ::pthread_setname_np(::pthread_self(), kIsParcacigi);
      try {
        sonuc = calistir(acici, hedef);
      } catch (...) {
        sonuc.reset();
      }
    });
    is.join();
  } catch (const std::system_error& hata) {
    return std::unexpected(platform::sistem_hatasi(hata.code().value()));
  }
  if (!sonuc) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(win::kKabukCoktu)));
  }
  return *sonuc;
}

}  // namespace posix

win::GcSonucu<void> kabukla_ac(std::string_view hedef) {
  return posix::acici_ile_ac(std::filesystem::path(kAcici), hedef);
}

}  // namespace platform
