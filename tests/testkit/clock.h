#pragma once
// A clock that tests move by hand; wall and monotonic time move together.
#include <chrono>
#include <mutex>

#include "base/clock.h"
#include "base/time.h"

namespace brimvex::testkit {

class FakeClock final : public base::Clock {
 public:
  explicit FakeClock(base::TimePoint start = base::ParseRFC3339("2026-03-02T02:00:00Z").value()) : t_(start) {}
  base::TimePoint Now() const override {
    std::lock_guard g(mu_);
    return t_;
  }
  base::Instant Monotonic() const override {
    std::lock_guard g(mu_);
    return base::Instant(t_.time_since_epoch());
  }
  // Whole seconds, as the store records time.
  base::Time get() const { return std::chrono::floor<std::chrono::seconds>(Now()); }
  // Moves the clock by d instead of sleeping.
  void Sleep(std::chrono::milliseconds d) const override {
    std::lock_guard g(mu_);
    t_ += d;
  }
  // Never waits: a condition not met at once sees its whole limit pass on this clock.
  bool WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&, std::chrono::milliseconds d,
               const std::function<bool()>& ready) const override {
    if (ready()) return true;
    Sleep(d);
    return ready();
  }
  void set(base::TimePoint t) {
    std::lock_guard g(mu_);
    t_ = t;
  }
  void advance(std::chrono::system_clock::duration d) {
    std::lock_guard g(mu_);
    t_ += d;
  }

 private:
  mutable std::mutex mu_;
  mutable base::TimePoint t_;
};

}  // namespace brimvex::testkit
