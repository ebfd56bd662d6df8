#include "app/stop_signal.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace brimvex::app {

std::shared_ptr<StopSignal> StopOnSignals() {
  auto stop = std::make_shared<StopSignal>();
  // Blocked here, every later thread inherits the mask and one waiter takes the signals.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, stop] {
    int sig = 0;
    for (;;) {
      if (sigwait(&set, &sig) == 0) stop->Fire();
    }
  }).detach();
  return stop;
}

}  // namespace brimvex::app
