#include "base/background.h"

#include <exception>
#include <thread>

#include "base/log.h"

namespace brimvex::base {

bool DoneSignal::WaitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [&] { return closed_; });
}

bool DoneSignal::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void DoneSignal::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

void WaitGroup::Go(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::thread([this, fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      base::Log("background: {}", e.what());
    } catch (...) {
      base::Log("background: unknown error");
    }
    std::lock_guard lock(mu_);
    if (--running_ == 0) cv_.notify_all();
  }).detach();
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
}

bool WaitGroup::WaitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [&] { return running_ == 0; });
}

int WaitGroup::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

}  // namespace brimvex::base
