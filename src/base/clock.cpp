#include "base/clock.h"

namespace brimvex::base {

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace brimvex::base
