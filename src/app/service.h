#pragma once
// The "service" command: install, uninstall, start, stop and status of the BrimVEX service.
// Every error is thrown (std::exception); the entry point prints "error: " and exits 1.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "base/clock.h"
#include "platform/service_manager.h"

namespace brimvex::app {

inline constexpr const char* kServiceName = "BrimVEX";
inline constexpr const char* kServiceDisplayName = "BrimVEX - máy chủ bán hàng";
inline constexpr const char* kServiceDescription =
    "BrimVEX café/restaurant POS server for the shop network (database, cashier, waiter phones, kitchen screens).";
// How long start and stop wait for the service to get there.
inline constexpr std::chrono::milliseconds kServiceWait{20000};

// The action word and the serving flags given with it.
struct ServiceArgs {
  std::string action;
  Config config;
};

// What the service command talks to; defaultServiceEnv() gives the real ones.
struct ServiceEnv {
  std::function<std::unique_ptr<platform::ServiceManager>()> connect;  // throws when the manager is unreachable
  std::function<std::string()> programPath;                  // absolute path of the running program
  const base::Clock* clock = nullptr;
  std::ostream* out = nullptr;  // "installed", status and "not installed" lines
  std::ostream* err = nullptr;  // flag usage after -h
};

// systemd on this machine, /proc/self/exe, the real clock, std::cout and std::cerr.
ServiceEnv defaultServiceEnv();

// The whole command: parseServiceArgs then serviceControl, with the real environment.
void serviceCommand(const std::vector<std::string>& args);
void serviceCommand(const std::vector<std::string>& args, const ServiceEnv& env);

// The action and flags; throws the usage, action, flag, port and -demo errors. env.err may be null.
ServiceArgs parseServiceArgs(const std::vector<std::string>& args, std::ostream* err = nullptr);

// Connects to the manager and performs the action (also used by the update helper for start/stop).
void serviceControl(const ServiceArgs& args, const ServiceEnv& env);

// Creates or updates the service for the config, sets its recovery and prints the command line.
void installService(platform::ServiceManager& manager, const Config& config, const ServiceEnv& env);

// Stops the service unless it is stopped already and waits up to 20 s for "stopped".
void stopService(platform::ServiceHandle& service, const base::Clock& clock);

// Polls the state every 300 ms until it is reached; throws when a query fails or the limit passes.
void waitState(platform::ServiceHandle& service, platform::ServiceState state, std::chrono::milliseconds limit, const base::Clock& clock);

// The flags the installed service runs with (never -demo).
std::vector<std::string> serviceRunArgs(const Config& config);

}  // namespace brimvex::app
