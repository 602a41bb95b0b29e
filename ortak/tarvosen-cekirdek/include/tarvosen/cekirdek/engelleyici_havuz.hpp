#pragma once

// The pool of threads that blocking work runs on: the download engine's disk steps
// (merging, verifying, the final move) and other blocking calls of the core. A task
// that waits on the pool itself must never run on it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace indirici {

// Threads of the pool that runs the blocking disk steps. Merging and hashing are bound
// by the disk, where more threads only add seeking.
inline constexpr unsigned kEngelleyiciIsSayisi = 4;

// A fixed set of threads that runs queued tasks in order of arrival.
class EngelleyiciHavuz {
 public:
  explicit EngelleyiciHavuz(unsigned is_sayisi);
  // Runs what is still queued, then joins the threads.
  ~EngelleyiciHavuz();
  EngelleyiciHavuz(const EngelleyiciHavuz&) = delete;
  EngelleyiciHavuz& operator=(const EngelleyiciHavuz&) = delete;

  // Queues the task. False, with the task dropped unrun, once the pool is closing.
  bool gonder(std::move_only_function<void()> is);

  // The process's pool of kEngelleyiciIsSayisi threads; never destroyed, so steps still
  // running when the program ends do not meet a dead pool.
  static EngelleyiciHavuz& surec();

 private:
  void calis();  // one thread's loop

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> kuyruk_;
  bool kapaniyor_ = false;
  std::vector<std::thread> isler_;
};

}  // namespace indirici
