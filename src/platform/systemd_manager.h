#pragma once
// The service manager on Linux: a systemd unit file written into the unit folder, and
// systemctl for enabling, starting, stopping and asking for the state.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_manager.h"

namespace brimvex::platform {

struct ServiceCommandResult {
  int exitCode = 0;    // the exit status; 128+N when killed by signal N
  std::string output;  // standard output and standard error together
};
// Runs a program with its arguments (argv[0] looked up on PATH); throws when it cannot start.
using ServiceCommandRunner = std::function<ServiceCommandResult(const std::vector<std::string>& argv)>;

// The real runner: no shell in between, every argument reaches the program as it is.
ServiceCommandResult RunServiceCommand(const std::vector<std::string>& argv);

class SystemdManager final : public ServiceManager {
 public:
  struct Options {
    std::string unitDir = "/etc/systemd/system";
    std::string runtimeDir = "/run/systemd/system";  // exists only while systemd is the init system
    ServiceCommandRunner run = RunServiceCommand;
  };

  // Throws with the reason when systemd is not running or the unit folder is not writable.
  static std::unique_ptr<SystemdManager> Connect(Options options);

  std::unique_ptr<ServiceHandle> Open(const std::string& name) override;
  std::unique_ptr<ServiceHandle> Create(const std::string& name, const ServiceConfig& config) override;
  // ExecStart= quoting: plain words as they are, others in double quotes with C escapes, % and $ doubled.
  std::string CommandLine(const std::vector<std::string>& argv) override;

  // "BrimVEX" -> "brimvex.service".
  static std::string UnitName(const std::string& serviceName);

 private:
  explicit SystemdManager(Options options) : options_(std::move(options)) {}
  Options options_;
};

}  // namespace brimvex::platform
