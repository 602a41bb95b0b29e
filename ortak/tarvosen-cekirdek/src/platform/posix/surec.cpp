// Starting a program on POSIX: posix_spawn of its absolute path (never a PATH
// search), in a session of its own, with a clean signal state, the null device as
// standard input, the given files as standard output and error, and no descriptor
// of ours beyond those three.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "tarvosen/cekirdek/platform.hpp"

namespace platform {

const bool kExeGerekli = false;

namespace {

// The dynamic loader's variables that make a program load code of someone else's
// choosing; like the Java option variables, they never reach the game.
constexpr std::array<std::string_view, 3> kYukleyiciDegiskenleri = {"LD_PRELOAD", "LD_LIBRARY_PATH",
                                                                    "LD_AUDIT"};
constexpr int kSinyalKodu = 128;        // exit status of a program a signal ended, less the signal
constexpr int kIlkSerbestTanitici = 3;  // descriptors from here on are closed in the child

std::unexpected<hata::GcHatasi> hata_kodu(int kod) { return std::unexpected(sistem_hatasi(kod)); }

// Frees the spawn attributes and file actions however the start ends.
struct SpawnAyarlari {
  posix_spawnattr_t nitelik{};
  posix_spawn_file_actions_t eylemler{};
  bool nitelik_hazir = false;
  bool eylemler_hazir = false;
  SpawnAyarlari() = default;
  SpawnAyarlari(const SpawnAyarlari&) = delete;
  SpawnAyarlari& operator=(const SpawnAyarlari&) = delete;
  ~SpawnAyarlari() {
    if (eylemler_hazir) {
      ::posix_spawn_file_actions_destroy(&eylemler);
    }
    if (nitelik_hazir) {
      ::posix_spawnattr_destroy(&nitelik);
    }
  }
};

}  // namespace

Sonuc<Dosya> Dosya::cogalt() const {
  const int yeni = ::fcntl(static_cast<int>(tutamac_), F_DUPFD_CLOEXEC, 0);
  if (yeni < 0) {
    return hata_kodu(errno);
  }
  return Dosya(yeni, yol_);
}

Surec::~Surec() = default;  // the program runs on; its exit is collected by whoever waits

Surec::Surec(Surec&& diger) noexcept
    : tutamac_(std::exchange(diger.tutamac_, kYok)), pid_(std::exchange(diger.pid_, 0)) {}

Surec& Surec::operator=(Surec&& diger) noexcept {
  tutamac_ = std::exchange(diger.tutamac_, kYok);
  pid_ = std::exchange(diger.pid_, 0);
  return *this;
}

Sonuc<int> Surec::bekle() {
  if (tutamac_ == kYok) {
    return hata_kodu(ECHILD);
  }
  int durum = 0;
  while (::waitpid(static_cast<pid_t>(tutamac_), &durum, 0) < 0) {
    if (errno != EINTR) {
      return hata_kodu(errno);
    }
  }
  tutamac_ = kYok;
  if (WIFSIGNALED(durum)) {
    return kSinyalKodu + WTERMSIG(durum);
  }
  return WEXITSTATUS(durum);
}

Sonuc<Surec> Surec::baslat(const SurecIstegi& istek) {
  if (istek.standart_cikti == nullptr || istek.standart_hata == nullptr ||
      !istek.standart_cikti->acik_mi() || !istek.standart_hata->acik_mi() ||
      !istek.program.is_absolute()) {
    return hata_kodu(EINVAL);
  }
  SpawnAyarlari ayar;
  if (const int h = ::posix_spawnattr_init(&ayar.nitelik); h != 0) {
    return hata_kodu(h);
  }
  ayar.nitelik_hazir = true;
  if (const int h = ::posix_spawn_file_actions_init(&ayar.eylemler); h != 0) {
    return hata_kodu(h);
  }
  ayar.eylemler_hazir = true;

  // A session of its own (no terminal, no signals meant for the launcher's group),
  // nothing blocked and every signal at its default, whatever the launcher ignores.
  sigset_t bos;
  sigset_t hepsi;
  sigemptyset(&bos);
  sigfillset(&hepsi);
  const short bayraklar = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  int h = ::posix_spawnattr_setflags(&ayar.nitelik, bayraklar);
  if (h == 0) {
    h = ::posix_spawnattr_setsigmask(&ayar.nitelik, &bos);
  }
  if (h == 0) {
    h = ::posix_spawnattr_setsigdefault(&ayar.nitelik, &hepsi);
  }
  const int cikti = static_cast<int>(istek.standart_cikti->tutamac_);
  const int hata = static_cast<int>(istek.standart_hata->tutamac_);
  if (h == 0) {
    h = ::posix_spawn_file_actions_addopen(&ayar.eylemler, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (h == 0) {
    h = ::posix_spawn_file_actions_adddup2(&ayar.eylemler, cikti, STDOUT_FILENO);
  }
  if (h == 0) {
    h = ::posix_spawn_file_actions_adddup2(&ayar.eylemler, hata, STDERR_FILENO);
  }
  if (h == 0) {
    h = ::posix_spawn_file_actions_addchdir_np(&ayar.eylemler, istek.calisma_klasoru.c_str());
  }
  if (h == 0) {
    h = ::posix_spawn_file_actions_addclosefrom_np(&ayar.eylemler, kIlkSerbestTanitici);
  }
  if (h != 0) {
    return hata_kodu(h);
  }

  std::vector<std::string> argumanlar;
  argumanlar.reserve(istek.argumanlar.size() + 1);
  argumanlar.push_back(istek.program.native());
  argumanlar.insert(argumanlar.end(), istek.argumanlar.begin(), istek.argumanlar.end());
  std::vector<char*> argv;
  for (auto& a : argumanlar) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  std::vector<std::string> ortam;
  for (const auto& [ad, deger] : istek.ortam) {
    bool yukleyici = false;
    for (const auto yasak : kYukleyiciDegiskenleri) {
      yukleyici = yukleyici || ad == yasak;
    }
    if (!yukleyici) {
      ortam.push_back(ad + "=" + deger);
    }
  }
  std::vector<char*> envp;
  for (auto& e : ortam) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  pid_t pid = 0;
  h = ::posix_spawn(&pid, istek.program.c_str(), &ayar.eylemler, &ayar.nitelik, argv.data(),
                    envp.data());
  if (h != 0) {
    return hata_kodu(h);
  }
  return Surec(static_cast<std::intptr_t>(pid), static_cast<std::uint32_t>(pid));
}

}  // namespace platform
