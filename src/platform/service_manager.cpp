#include "platform/service_manager.h"

#include <thread>

namespace brimvex::platform {

std::string stateName(int state) {
  switch (state) {
    case 1: return "stopped";
    case 2: return "starting";
    case 3: return "stopping";
    case 4: return "running";
    default: return "state " + std::to_string(state);
  }
}

namespace {
class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
               const std::function<bool()>& ready) override {
    return cv.wait_for(lock, limit, ready);
  }
};
}  // namespace

Clock& RealClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace brimvex::platform
