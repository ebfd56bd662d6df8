#pragma once
// Background work of the server: the wait group of jobs waited for at stop, and the done signal
// that every background loop waits on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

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

// Counts running jobs; each job runs on a thread of its own.
class WaitGroup {
 public:
  // Runs fn on a detached thread; an exception it throws is logged.
  void Go(std::function<void()> fn);
  // Blocks until every job started by Go has returned.
  void Wait();
  // As Wait, giving up after d; false when jobs are still running.
  bool WaitFor(std::chrono::milliseconds d);
  int Running() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
};

}  // namespace brimvex::base
