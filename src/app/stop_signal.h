#pragma once
// A one-shot stop signal shared by the run sequence, the recovery server and the service handler.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace brimvex::app {

class StopSignal {
 public:
  void Fire() {
    {
      std::lock_guard l(mu_);
      fired_ = true;
    }
    cv_.notify_all();
  }
  bool Fired() const {
    std::lock_guard l(mu_);
    return fired_;
  }
  void Wait() {
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return fired_; });
  }
  // True when fired within the wait.
  bool WaitFor(std::chrono::milliseconds d) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, d, [&] { return fired_; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

// A signal fired on SIGINT or SIGTERM; call before any other thread starts. The waiting thread
// holds the signal too, so a signal arriving while the program ends never touches a freed one.
std::shared_ptr<StopSignal> StopOnSignals();

}  // namespace brimvex::app
