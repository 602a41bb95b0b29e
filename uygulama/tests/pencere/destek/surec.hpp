#pragma once

// Processes of the window tests: started with posix_spawn in a given environment,
// stopped by their pid, waited for with a time limit.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace destek {

using Ortam = std::vector<std::string>;  // "NAME=value" entries

class Surec {
 public:
  // Starts the program; `cikti` names a file for its standard output and error (the
  // null device when empty). `fd3`, when not -1, becomes the child's descriptor 3.
  static std::optional<Surec> baslat(const std::vector<std::string>& argumanlar, const Ortam& ortam,
                                     const std::string& cikti = {}, int fd3 = -1);
  Surec(Surec&& diger) noexcept : pid_(diger.pid_), durum_(diger.durum_) { diger.pid_ = -1; }
  Surec& operator=(Surec&& diger) noexcept {
    if (this != &diger) {
      durdur();
      pid_ = diger.pid_;
      durum_ = diger.durum_;
      diger.pid_ = -1;
    }
    return *this;
  }
  ~Surec() { durdur(); }

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The exit status once the process has ended within the time; none otherwise (and
  // for a process killed by a signal, -signal).
  std::optional<int> bekle(std::chrono::milliseconds sure);
  // Still running?
  bool calisiyor_mu();
  // SIGTERM, then SIGKILL after a moment; waits for it.
  void durdur();

 private:
  explicit Surec(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::optional<int> durum_;
};

// Runs a program to its end (at most `sure`) and gives its standard output.
std::string cikti_al(const std::vector<std::string>& argumanlar, const Ortam& ortam,
                     std::chrono::milliseconds sure = std::chrono::seconds(10));

}  // namespace destek
