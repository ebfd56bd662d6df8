#pragma once
// The service handler: drives one run of the serving mode for a service manager that reports
// states and sends control requests (the Windows-style hand-over). Under systemd the program
// runs in the plain serving mode instead (see runningUnderServiceManager).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/stop_signal.h"
#include "base/clock.h"
#include "platform/service_manager.h"

namespace brimvex::app {

enum class ServiceRequest { Interrogate, Stop, Shutdown, Other };

// One status report to the manager.
struct ServiceStatus {
  platform::ServiceState state = platform::ServiceState::Stopped;
  bool acceptsStop = false;  // stop and shutdown requests are accepted
  std::chrono::milliseconds waitHint{0};
  bool operator==(const ServiceStatus&) const = default;
};

// The manager's side of a running service: where the handler reports its states.
class ServiceSession {
 public:
  virtual ~ServiceSession() = default;
  virtual void Report(const ServiceStatus& status) = 0;
};

// The wait hint of the stop-pending report and how long the handler waits for the run after a stop.
inline constexpr std::chrono::milliseconds kStopWaitHint{15000};
inline constexpr std::chrono::milliseconds kStopWait{14000};

class ServiceHandler {
 public:
  // run: the serving run (no console writer, the service's config), ended by the stop signal;
  // it throws to report an error. log: one process log line (empty: the process log).
  using RunFn = std::function<void(StopSignal&)>;
  using LogFn = std::function<void(const std::string&)>;

  // clock times the stop wait and must outlive the handler.
  ServiceHandler(RunFn run, LogFn log, const base::Clock& clock);
  ~ServiceHandler();
  ServiceHandler(const ServiceHandler&) = delete;
  ServiceHandler& operator=(const ServiceHandler&) = delete;

  // Runs the service until a stop or shutdown request or until the run ends by itself; returns
  // the service-specific exit code: 0, or 1 after a run that failed (the manager then recovers). Call once.
  int Execute(ServiceSession& session);
  // A control request from the manager; callable from any thread, also before Execute.
  void Request(ServiceRequest request);

 private:
  struct Shared;
  RunFn run_;
  LogFn log_;
  const base::Clock& clock_;
  std::shared_ptr<Shared> shared_;
};

// Whether this process was started by the service manager for the hand-over to ServiceHandler.
// Always false on Linux: systemd runs the plain serving mode (SIGTERM is the stop request).
bool runningUnderServiceManager();

}  // namespace brimvex::app
