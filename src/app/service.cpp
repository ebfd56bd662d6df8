/*
 * Installs, removes, starts, stops and reports the shop server as a systemd service. The words
 * after "service" become an action and a Config, read with the same flags as serving, and
 * serviceControl carries the action out through the service manager. Install turns the Config back
 * into flags for the stored command line, so the service runs with the settings given at install.
 * The manager, program path, clock and streams all come from ServiceEnv, which lets a caller
 * supply its own.
 */
#include "app/service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/systemd_manager.h"
#include "base/text.h"
#include "base/log.h"

namespace brimvex::app {

using base::Quote;

namespace {


// A duration as the log and error texts write it: 300ms, 20s, 1m30s.
std::string FmtDuration(std::chrono::milliseconds d) {
  long long ms = d.count();
  // Anything with a fraction of a second stays in seconds, even above a minute: 61500 ms reads
  // "61.5s".
  if (ms % 1000 != 0) {
    if (ms < 1000) return std::to_string(ms) + "ms";
    std::string frac = std::to_string(ms % 1000);
    // Puts back the leading zeros that to_string loses: 1050 ms leaves 50, padded to "050" and
    // trimmed to "05", giving "1.05s" and not "1.5s". The remainder is not zero here, so the
    // trimming loop stops at a digit.
    frac = std::string(3 - frac.size(), '0') + frac;
    while (frac.back() == '0') frac.pop_back();
    return std::to_string(ms / 1000) + "." + frac + "s";
  }
  long long s = ms / 1000;
  if (s < 60) return std::to_string(s) + "s";
  std::string out;
  if (s >= 3600) out += std::to_string(s / 3600) + "h";
  // Minutes and seconds are written even when zero: 60 s gives "1m0s" and 3600 s gives "1h0m0s".
  return out + std::to_string(s / 60 % 60) + "m" + std::to_string(s % 60) + "s";
}

// Creates the folder and its missing parents with the given mode.
void MkdirAll(const std::filesystem::path& dir, mode_t mode) {
  // Grows the path one part at a time, starting with "/" for an absolute path. The mode, less the
  // umask, applies only to folders made here; existing ones keep theirs.
  std::filesystem::path cur;
  for (const auto& part : dir) {
    cur /= part;
    if (::mkdir(cur.c_str(), mode) == 0) continue;
    // Saved at once, because the stat call below may overwrite errno.
    int err = errno;
    struct stat st {};
    // A failed mkdir is fine as long as a folder is there, which is the normal case for the upper
    // parts of the path. stat follows links, so a link to a folder counts as one.
    if (::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST at this point means the name is taken but does not lead to a folder, so "not a
    // directory" tells the user more than "file exists".
    throw std::system_error(err == EEXIST ? ENOTDIR : err, std::generic_category(), "mkdir " + cur.string());
  }
}

// The link names the running program by its full path, however the command was typed, which the
// stored command line needs.
std::string ProcSelfExe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::system_error(ec, "program path");
  return p.string();
}

bool IsAction(const std::string& a) {
  return a == "install" || a == "uninstall" || a == "start" || a == "stop" || a == "status";
}

}  // namespace

// The environment holds plain pointers to the clock and the streams, so whatever is put there must
// outlive its use. The program path is a function and is only looked up by an install.
ServiceEnv defaultServiceEnv() {
  ServiceEnv env;
  env.connect = [] { return platform::SystemdManager::Connect(platform::SystemdManager::Options{}); };
  env.programPath = ProcSelfExe;
  env.clock = &base::systemClock();
  env.out = &std::cout;
  env.err = &std::cerr;
  return env;
}

void serviceCommand(const std::vector<std::string>& args) { serviceCommand(args, defaultServiceEnv()); }

// Parsing comes first, so a bad command line throws before the service manager is contacted.
void serviceCommand(const std::vector<std::string>& args, const ServiceEnv& env) {
  serviceControl(parseServiceArgs(args, env.err), env);
}

ServiceArgs parseServiceArgs(const std::vector<std::string>& args, std::ostream* err) {
  if (args.empty())
    throw std::runtime_error("usage: brimvex service install|uninstall|start|stop|status [-data DIR] [-port N]");
  ServiceArgs out;
  out.action = args[0];
  if (!IsAction(out.action))
    throw std::runtime_error("unknown service action " + Quote(out.action) +
                             " (install, uninstall, start, stop, status)");
  // The flags write into out.config, so out has to stay in place until Parse is done. The action
  // is part of the name shown in the usage text.
  FlagSet fs = newFlagSet("brimvex service " + out.action, out.config);
  std::vector<std::string> rest;
  try {
    rest = fs.Parse(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const HelpRequested&) {
    // Printed here because the flag set exists only in this function; the exception goes on so
    // that no action is carried out.
    if (err) *err << fs.Usage();
    throw;
  }
  if (!rest.empty()) throw FlagError("unexpected argument " + Quote(rest[0]));
  if (out.config.port < 1 || out.config.port > 65535) throw FlagError("bad port " + std::to_string(out.config.port));
  // serviceRunArgs has no entry for -demo, so accepting it would lose it without a word.
  if (out.config.demo) throw FlagError("-demo is not allowed for the service");
  return out;
}

// The reverse of the flag parsing: folder and port are always written, the rest only when they
// differ from the defaults. Folder "/srv/shop", port 8080 and allowPublic give "-data /srv/shop
// -port 8080 -allow-public".
std::vector<std::string> serviceRunArgs(const Config& c) {
  std::vector<std::string> a = {"-data", c.dataDir, "-port", std::to_string(c.port)};
  // Compared with the built-in address, not with the flag's default. An address that came from
  // BRIMVEX_UPDATE_URL is therefore written down, and the service does not depend on having that
  // variable.
  if (!c.updateURL.empty() && c.updateURL != defaultUpdateURL()) a.insert(a.end(), {"-update-url", c.updateURL});
  if (!c.bind.empty()) a.insert(a.end(), {"-bind", c.bind});
  if (!c.allowHosts.empty()) a.insert(a.end(), {"-allow-host", c.allowHosts});
  if (c.allowPublic) a.push_back("-allow-public");
  return a;
}

// Polls until the state is reached or the limit has passed. The state is asked before the deadline
// is tested, so a service already there succeeds even with a zero limit. The monotonic clock keeps
// a change of the system time from shortening or stretching the wait.
void waitState(platform::ServiceHandle& service, platform::ServiceState state, std::chrono::milliseconds limit, const base::Clock& clock) {
  auto deadline = clock.Monotonic() + limit;
  for (;;) {
    if (service.QueryState() == int(state)) return;
    if (clock.Monotonic() >= deadline)
      throw std::runtime_error("service did not reach state " + platform::stateName(state) + " in " + FmtDuration(limit));
    clock.Sleep(std::chrono::milliseconds(300));
  }
}

// Returns only once the service is stopped, and throws if that takes longer than kServiceWait. A
// service already stopped is left alone.
void stopService(platform::ServiceHandle& service, const base::Clock& clock) {
  if (service.QueryState() == int(platform::ServiceState::Stopped)) return;
  try {
    service.Stop();
  } catch (const platform::ServiceNotActive&) {
    // Already on its way down: wait for it like after our own request.
  }
  waitState(service, platform::ServiceState::Stopped, kServiceWait, clock);
}

// Serves for a first install and for changing an installed service. The folder and the command
// line are prepared before the service is touched, so a failure there leaves an existing one as it
// was.
void installService(platform::ServiceManager& manager, const Config& config, const ServiceEnv& env) {
  std::string program = env.programPath();
  Config c = config;
  // The service does not start in the folder the command was typed in.
  c.dataDir = std::filesystem::absolute(c.dataDir).lexically_normal().string();
  // lexically_normal keeps a trailing slash, so "/srv/shop/" becomes "/srv/shop" here; the size
  // test spares "/" itself.
  if (c.dataDir.size() > 1 && c.dataDir.back() == '/') c.dataDir.pop_back();
  MkdirAll(c.dataDir, 0700);
  std::vector<std::string> argv = {program};
  for (auto& a : serviceRunArgs(c)) argv.push_back(a);
  std::string commandLine = manager.CommandLine(argv);

  std::unique_ptr<platform::ServiceHandle> service;
  try {
    service = manager.Open(kServiceName);
  } catch (const std::exception&) {
    // The probe for an installed service: none yet, so it is created below (a failure there is reported).
  }
  if (!service) {
    platform::ServiceConfig sc;
    sc.displayName = kServiceDisplayName;
    sc.description = kServiceDescription;
    sc.commandLine = commandLine;
    service = manager.Create(kServiceName, sc);
  } else {
    platform::ServiceConfig sc = service->QueryConfig();  // keeps the service type and the account
    sc.displayName = kServiceDisplayName;
    sc.description = kServiceDescription;
    // An installed service may have been given another start type since, so installing again sets
    // it back to automatic.
    sc.startType = platform::StartType::Automatic;
    sc.errorControl = platform::ErrorControl::Normal;
    sc.commandLine = commandLine;
    service->UpdateConfig(sc);
  }
  try {
    // Done for new and updated services alike, after the configuration is stored. A failure from
    // here on is reported but leaves the service installed; another install then takes the update
    // branch.
    service->SetRecoveryActions(platform::RecoveryActions{
        {std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(30)}, std::chrono::seconds(86400)});
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("recovery actions: ") + e.what());
  }
  try {
    service->SetRecoveryOnNonZeroExit(true);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("recovery on failure: ") + e.what());
  }
  *env.out << "service " << kServiceName << " installed: " << commandLine << "\n";
}

void serviceControl(const ServiceArgs& args, const ServiceEnv& env) {
  std::unique_ptr<platform::ServiceManager> manager;
  try {
    manager = env.connect();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("service manager (run as administrator): ") + e.what());
  }
  const base::Clock& clock = *env.clock;
  const std::string& a = args.action;
  if (a == "install") {
    installService(*manager, args.config, env);
    return;
  }

  std::unique_ptr<platform::ServiceHandle> service;
  // A failed open is not an error yet, because the actions treat it differently: uninstall and
  // stop have nothing to do, status prints "not installed", and start throws with this text.
  std::string openError;
  try {
    service = manager->Open(kServiceName);
  } catch (const std::exception& e) {
    openError = e.what();
  }

  if (a == "uninstall") {
    if (!service) return;
    try {
      stopService(*service, clock);
    } catch (const std::exception& e) {
      // A service that will not stop is still deleted; the manager removes it once it ends.
      base::Log("service: stop before uninstall: {}", e.what());
    }
    service->Delete();
  } else if (a == "start") {
    if (!service) throw std::runtime_error("service not installed: " + openError);
    if (service->QueryState() == int(platform::ServiceState::Running)) return;
    service->Start();
    // Waits so that a service that never reaches the running state is reported as a failed start.
    waitState(*service, platform::ServiceState::Running, kServiceWait, clock);
  } else if (a == "stop") {
    if (!service) return;
    stopService(*service, clock);
  } else if (a == "status") {
    if (!service) {
      *env.out << "not installed\n";
      return;
    }
    int state = service->QueryState();
    // The stored command line is printed too, so the user can see which folder, port and other
    // flags the service was installed with.
    platform::ServiceConfig sc = service->QueryConfig();
    *env.out << kServiceName << ": " << platform::stateName(state) << "\n" << sc.commandLine << "\n";
  } else {
    // parseServiceArgs already refuses unknown actions; this covers callers that fill in
    // ServiceArgs themselves.
    throw std::runtime_error("unknown service action " + Quote(a) + " (install, uninstall, start, stop, status)");
  }
}

}  // namespace brimvex::app
