#include "server/server.h"

#include <algorithm>

#include "base/log.h"

namespace brimvex::server {

namespace {

// A loop with a wake-up looks at the done signal at least this often.
constexpr std::chrono::milliseconds kStopCheck{1000};

}  // namespace

std::vector<const http::Loop*> Server::loops() const {
  std::vector<const http::Loop*> out;
  for (const auto& f : features_)
    for (const auto& loop : f.loops) out.push_back(&loop);
  return out;
}

void Server::StartLoops() {
  if (loopsStarted_.exchange(true)) return;
  for (const auto& f : features_)
    if (f.start) f.start();
  for (const http::Loop* loop : loops()) bg.Go([this, loop] { runLoop(*loop); });
}

// The first step comes one period after start; a wake-up runs it at once.
void Server::runLoop(const http::Loop& loop) {
  base::DoneSignal& done = hub_->Done();
  base::Instant next = clock().Monotonic() + loop.period;
  for (;;) {
    auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(next - clock().Monotonic()),
                         std::chrono::milliseconds(0));
    bool woken = false;
    if (loop.wake) {
      woken = loop.wake(std::min(left, kStopCheck));
      if (done.Closed()) return;
    } else if (!done.WaitFor(left)) {
      return;
    }
    if (!woken && clock().Monotonic() < next) continue;
    next = clock().Monotonic() + loop.period;
    try {
      loop.step();
    } catch (const std::exception& e) {
      base::Log("{}: {}", loop.name, e.what());
    }
  }
}

}  // namespace brimvex::server
