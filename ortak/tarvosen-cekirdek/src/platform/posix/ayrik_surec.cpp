// Starting an open program file detached on POSIX. A check followed by a start by
// path could be raced by a rename, so the child executes the very file the caller
// opened and verified: fork, then execveat on the descriptor with AT_EMPTY_PATH.
// That works for compiled programs (a "#!" script cannot be run from a descriptor
// that closes on exec). An exec failure comes back through a close-on-exec pipe as
// the system error; a thread reaps the child when it ends.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tarvosen/cekirdek/platform.hpp"

extern char** environ;

namespace platform {
namespace {

// Only async-signal-safe calls from here on: the child of a threaded program.
[[noreturn]] void cocukta_calistir(int program, const char* klasor, char* const* argv,
                                   int bildirim) {
  int hata = 0;
  if (::setsid() < 0) hata = errno;
  const int bos = hata == 0 ? ::open("/dev/null", O_RDWR) : -1;
  if (hata == 0 && bos < 0) hata = errno;
  for (int t = 0; hata == 0 && t < 3; ++t) {
    if (::dup2(bos, t) < 0) hata = errno;
  }
  if (hata == 0 && klasor[0] != '\0' && ::chdir(klasor) < 0) hata = errno;
  if (hata == 0) {
    ::syscall(SYS_execveat, program, "", argv, environ, AT_EMPTY_PATH);
    hata = errno;
  }
  (void)!::write(bildirim, &hata, sizeof hata);
  ::_exit(127);
}

}  // namespace

Sonuc<std::uint32_t> Surec::ayrik_baslat(const Dosya& program, const std::filesystem::path& yol,
                                         const std::vector<std::string>& argumanlar,
                                         const std::filesystem::path& klasor) {
  std::vector<std::string> metinler;
  metinler.push_back(yol.string());
  metinler.insert(metinler.end(), argumanlar.begin(), argumanlar.end());
  std::vector<char*> argv;
  for (auto& m : metinler) argv.push_back(m.data());
  argv.push_back(nullptr);
  const std::string klasor_metni = klasor.string();

  int boru[2];
  if (::pipe2(boru, O_CLOEXEC) < 0) return std::unexpected(sistem_hatasi(errno));
  const pid_t cocuk = ::fork();
  if (cocuk < 0) {
    const int hata = errno;
    ::close(boru[0]);
    ::close(boru[1]);
    return std::unexpected(sistem_hatasi(hata));
  }
  if (cocuk == 0) {
    ::close(boru[0]);
    cocukta_calistir(static_cast<int>(program.tutamac_), klasor_metni.c_str(), argv.data(),
                     boru[1]);
  }
  ::close(boru[1]);
  int hata = 0;
  ssize_t okunan;
  do {
    okunan = ::read(boru[0], &hata, sizeof hata);
  } while (okunan < 0 && errno == EINTR);
  ::close(boru[0]);
  if (okunan == static_cast<ssize_t>(sizeof hata)) {
    ::waitpid(cocuk, nullptr, 0);
    return std::unexpected(sistem_hatasi(hata));
  }
  // The program runs; someone must collect its exit so it never lingers as a zombie.
  std::thread([cocuk] { ::waitpid(cocuk, nullptr, 0); }).detach();
  return static_cast<std::uint32_t>(cocuk);
}

}  // namespace platform
