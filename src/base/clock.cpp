/*
 * Forwards the clock interface to the standard library: wall time from system_clock, intervals
 * from steady_clock, and real sleeps and waits.
 */
#include "base/clock.h"

#include <thread>

namespace brimvex::base {

TimePoint SystemClock::Now() const { return std::chrono::system_clock::now(); }

Instant SystemClock::Monotonic() const { return std::chrono::steady_clock::now(); }

void SystemClock::Sleep(std::chrono::milliseconds d) const { std::this_thread::sleep_for(d); }

bool SystemClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds d,
                          const std::function<bool()>& ready) const {
  return cv.wait_for(lock, d, ready);
}

// The static is built on first use, which C++ makes thread-safe, and every caller shares it.
const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace brimvex::base
