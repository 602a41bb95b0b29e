/*
 * Starts child processes with redirected streams and collects their exit status by polling, so
 * that no wait can block a test for good. A Surec owns one pid: moving it hands the pid over, and
 * destroying it stops the child. `cikti_al` builds on this by sending the output to a temporary
 * file and reading it after the end.
 */
#include "destek/surec.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

namespace destek {

std::optional<Surec> Surec::baslat(const std::vector<std::string>& argumanlar, const Ortam& ortam,
                                   const std::string& cikti, int fd3) {
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  const std::string hedef = cikti.empty() ? "/dev/null" : cikti;
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 1, hedef.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // The actions run in the order added, so descriptor 1 already points at the log when 2 is made a
  // copy of it.
  posix_spawn_file_actions_adddup2(&eylemler, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&eylemler, fd3, 3);
  std::vector<char*> arg;
  for (const auto& a : argumanlar) arg.push_back(const_cast<char*>(a.c_str()));
  arg.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : ortam) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  const int r = posix_spawn(&pid, arg[0], &eylemler, nullptr, arg.data(), env.data());
  posix_spawn_file_actions_destroy(&eylemler);
  if (r != 0) return std::nullopt;
  return Surec(pid);
}

std::optional<int> Surec::bekle(std::chrono::milliseconds sure) {
  if (durum_) return durum_;
  if (pid_ < 0) return std::nullopt;
  const auto son = std::chrono::steady_clock::now() + sure;
  while (true) {
    int w = 0;
    const pid_t r = waitpid(pid_, &w, WNOHANG);
    if (r == pid_) {
      // An exit with 3 gives 3, an end by SIGTERM gives -15. The value is kept because a child can
      // be reaped only once; later calls answer from it.
      durum_ = WIFEXITED(w) ? WEXITSTATUS(w) : -WTERMSIG(w);
      return durum_;
    }
    if (std::chrono::steady_clock::now() >= son) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Surec::calisiyor_mu() { return pid_ >= 0 && !bekle(std::chrono::milliseconds(0)); }

void Surec::durdur() {
  if (pid_ < 0 || durum_) return;
  kill(pid_, SIGTERM);
  if (!bekle(std::chrono::seconds(3))) {
    kill(pid_, SIGKILL);
    bekle(std::chrono::seconds(3));
  }
}

std::string cikti_al(const std::vector<std::string>& argumanlar, const Ortam& ortam,
                     std::chrono::milliseconds sure) {
  char ad[] = "/tmp/pencere-ciktiXXXXXX";
  const int fd = mkstemp(ad);
  if (fd < 0) return {};
  close(fd);
  {
    // The block makes sure a program that overran its time is stopped before the file is read.
    auto s = Surec::baslat(argumanlar, ortam, ad);
    if (s) s->bekle(sure);
  }
  std::ifstream f(ad);
  std::stringstream ss;
  ss << f.rdbuf();
  unlink(ad);
  return ss.str();
}

}  // namespace destek
