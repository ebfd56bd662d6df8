#pragma once
// Background work of the server: the wait group of jobs waited for at stop, and the done signal
// that every background loop waits on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brimvex::base {

// Closed once; loops wait on it between their steps.
class DoneSignal {
 public:
  // Waits up to d; true when the time passed with the signal still open, false once it is closed.
  bool WaitFor(std::chrono::milliseconds d);
  bool Closed() const;
  // Closes the signal; later calls do nothing.
  void Close();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

// Counts running jobs; each job runs on a thread of its own, which the group joins: a job never
// outlives the group, so what owns the group (and outlives it) is never freed under a running job.
class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;
  // Waits for every job (a job past a stop limit is waited for here, not left running).
  ~WaitGroup();
  // Runs fn on a thread of its own; an exception it throws is logged.
  void Go(std::function<void()> fn);
  // Blocks until every job started by Go has returned.
  void Wait();
  // As Wait, giving up after d; false when jobs are still running.
  bool WaitFor(std::chrono::milliseconds d);
  int Running() const;

 private:
  // Joins the threads of jobs that have returned; called with mu_ held.
  void reap(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
  uint64_t next_ = 0;
  std::map<uint64_t, std::thread> threads_;
  std::vector<uint64_t> finished_;  // ids whose job has returned, not joined yet
};

}  // namespace brimvex::base
