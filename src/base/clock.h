#pragma once
// The one clock seam: wall time and monotonic time. The program passes the system clock down from
// start-up; tests pass a clock they move by hand.
#include <chrono>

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
};

// The machine's clocks.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
  Instant Monotonic() const override { return std::chrono::steady_clock::now(); }
};

// A system clock for code that was given none (tools and the program's own start).
const Clock& systemClock();

}  // namespace brimvex::base
