#pragma once
// The one clock seam: wall time, monotonic time and waiting by them. The program passes the system
// clock down from start-up; tests pass a clock they move by hand.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace brimvex::base {

using TimePoint = std::chrono::system_clock::time_point;
using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time (may jump when the machine's clock is set).
  virtual TimePoint Now() const = 0;
  // Monotonic time for intervals and deadlines.
  virtual Instant Monotonic() const = 0;
  // Lets d pass on this clock.
  virtual void Sleep(std::chrono::milliseconds d) const = 0;
  // Waits on cv (lock held) until ready() or until d passes on this clock; returns ready().
  virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds d,
                       const std::function<bool()>& ready) const = 0;
};

// The machine's clocks and real waits.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override;
  Instant Monotonic() const override;
  void Sleep(std::chrono::milliseconds d) const override;
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds d,
               const std::function<bool()>& ready) const override;
};

// A system clock for code that was given none (tools and the program's own start).
const Clock& systemClock();

}  // namespace brimvex::base
