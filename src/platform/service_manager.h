#pragma once
// The operating system's service manager as the service command sees it: just the verbs the
// install/start/stop/status/uninstall flows use. The Linux implementation drives systemd
// (systemd_manager.h); tests use a fake.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimvex::platform {

// Service states with the manager's numbering (1 stopped … 4 running).
enum class ServiceState : int { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

// "stopped", "starting", "stopping", "running"; any other value "state N".
std::string stateName(int state);
inline std::string stateName(ServiceState s) { return stateName(int(s)); }

enum class StartType { Automatic, Manual };
enum class ErrorControl { Ignore, Normal };

// The installed configuration of one service.
struct ServiceConfig {
  std::string serviceType;  // manager-specific; empty = the manager's default (kept on a reinstall)
  StartType startType = StartType::Automatic;
  ErrorControl errorControl = ErrorControl::Normal;
  std::string account;  // empty = the manager's default account (kept on a reinstall)
  std::string displayName;
  std::string description;
  std::string commandLine;  // already quoted for this manager (ServiceManager::CommandLine)
};

// What the manager does when the service fails: restart after each delay in turn (the last one
// repeating), the failure count starting over after resetAfter without failures.
struct RecoveryActions {
  std::vector<std::chrono::seconds> restartDelays;
  std::chrono::seconds resetAfter{0};
};

// The stop request reached a service that is not running (the caller still waits for "stopped").
class ServiceNotActive : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One opened service; closed when destroyed. Every verb throws std::exception on failure.
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;
  virtual ServiceConfig QueryConfig() = 0;
  virtual void UpdateConfig(const ServiceConfig& config) = 0;
  virtual void SetRecoveryActions(const RecoveryActions& actions) = 0;
  // On: the recovery actions also apply when the service ends with a non-zero exit code.
  virtual void SetRecoveryOnNonZeroExit(bool on) = 0;
  // The current state, as an int so that states outside ServiceState show as "state N".
  virtual int QueryState() = 0;
  // Asks the manager to start the service (does not wait for "running").
  virtual void Start() = 0;
  // Sends the stop request (does not wait for "stopped"); may throw ServiceNotActive.
  virtual void Stop() = 0;
  virtual void Delete() = 0;
};

// A connection to the local service manager.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Opens an installed service; throws when there is none (the text says why).
  virtual std::unique_ptr<ServiceHandle> Open(const std::string& name) = 0;
  virtual std::unique_ptr<ServiceHandle> Create(const std::string& name, const ServiceConfig& config) = 0;
  // The program and its arguments written as one command line in this manager's quoting.
  virtual std::string CommandLine(const std::vector<std::string>& argv) = 0;
};

}  // namespace brimvex::platform
