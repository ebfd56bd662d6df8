#include "platform/systemd_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "base/files.h"
#include "base/text.h"
#include "platform/process.h"
#include "base/log.h"


namespace brimvex::platform {

namespace {

// Specifiers (%n) and variables ($X) are expanded in most unit settings.
std::string EscapeSpecifiers(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string UnescapeSpecifiers(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
  }
  return out;
}

// A unit file kept line by line, so that lines an administrator added survive our edits.
class UnitFile {
 public:
  static UnitFile Parse(const std::string& text) {
    UnitFile f;
    Section* cur = &f.preamble_;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      std::string line = text.substr(start, nl - start);
      start = nl + 1;
      std::string t(base::TrimASCII(line));
      if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        f.sections_.push_back(Section{t.substr(1, t.size() - 2), {}});
        cur = &f.sections_.back();
      } else {
        cur->lines.push_back(line);
      }
    }
    return f;
  }

  std::string Render() const {
    std::string out;
    for (const auto& l : preamble_.lines) out += l + "\n";
    for (const auto& s : sections_) {
      if (!out.empty() && !out.ends_with("\n\n")) out += "\n";
      out += "[" + s.name + "]\n";
      for (const auto& l : s.lines) out += l + "\n";
    }
    while (out.ends_with("\n\n")) out.pop_back();
    return out;
  }

  // The last value of the key in the section, or empty.
  std::string Get(const std::string& section, const std::string& key) const {
    std::string value;
    for (const auto& s : sections_) {
      if (s.name != section) continue;
      for (const auto& l : s.lines)
        if (KeyOf(l) == key) value = base::TrimASCII(std::string_view(l).substr(l.find('=') + 1));
    }
    return value;
  }

  // Replaces the first line with the key (dropping any others) or appends one to the section.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string line = key + "=" + value;
    bool placed = false;
    for (auto& s : sections_) {
      if (s.name != section) continue;
      for (auto it = s.lines.begin(); it != s.lines.end();) {
        if (KeyOf(*it) != key) {
          ++it;
        } else if (!placed) {
          *it++ = line;
          placed = true;
        } else {
          it = s.lines.erase(it);
        }
      }
    }
    if (placed) return;
    Section& s = Find(section);
    auto end = s.lines.end();
    while (end != s.lines.begin() && base::TrimASCII(*(end - 1)).empty()) --end;
    s.lines.insert(end, line);
  }

  void Remove(const std::string& section, const std::string& key) {
    for (auto& s : sections_)
      if (s.name == section) std::erase_if(s.lines, [&](const std::string& l) { return KeyOf(l) == key; });
  }

  std::vector<std::string>& Preamble() { return preamble_.lines; }

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  static std::string KeyOf(const std::string& line) {
    std::string_view t = base::TrimASCII(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') return "";
    size_t eq = t.find('=');
    return eq == std::string::npos ? "" : std::string(base::TrimASCII(t.substr(0, eq)));
  }

  Section& Find(const std::string& name) {
    for (auto& s : sections_)
      if (s.name == name) return s;
    sections_.push_back(Section{name, {}});
    return sections_.back();
  }

  Section preamble_;
  std::vector<Section> sections_;
};

std::string Describe(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
  return out;
}

// One line of systemctl's answer for an error text.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : base::TrimASCII(s)) out += c == '\n' || c == '\r' ? ' ' : c;
  return out;
}

class SystemdService final : public ServiceHandle {
 public:
  SystemdService(std::string path, std::string unit, ServiceCommandRunner run)
      : path_(std::move(path)), unit_(std::move(unit)), run_(std::move(run)) {}

  ServiceConfig QueryConfig() override {
    UnitFile f = Load();
    ServiceConfig c;
    c.serviceType = f.Get("Service", "Type");
    c.account = f.Get("Service", "User");
    c.displayName = UnescapeSpecifiers(f.Get("Unit", "Description"));
    if (!f.Preamble().empty() && f.Preamble()[0].rfind("# ", 0) == 0) c.description = f.Preamble()[0].substr(2);
    c.commandLine = f.Get("Service", "ExecStart");
    c.startType = f.Get("Install", "WantedBy").empty() ? StartType::Manual : StartType::Automatic;
    return c;
  }

  void UpdateConfig(const ServiceConfig& c) override {
    UnitFile f = Load();
    Apply(f, c);
    Save(f);
    Enable(c.startType);
  }

  // systemd has no list of recovery steps; the closest it offers:
  //  - RestartSec= is the first delay (5 s);
  //  - RestartSteps= and RestartMaxDelaySec= (systemd 254 and later) grow the delay from the first
  //    to the last one in as many steps as there are further delays: 5 s, ~12 s, then 30 s for every
  //    later failure. Older systemd ignores both keys (with a warning) and restarts every 5 s;
  //  - StartLimitIntervalSec=0: never give up, as the last recovery step repeats;
  //  - systemd keeps no time after which the failure count starts over, so resetAfter is not written.
  void SetRecoveryActions(const RecoveryActions& a) override {
    UnitFile f = Load();
    if (a.restartDelays.empty()) {
      f.Set("Service", "Restart", "no");
      for (const char* k : {"RestartSec", "RestartSteps", "RestartMaxDelaySec"}) f.Remove("Service", k);
    } else {
      // Until the non-zero-exit flag is set, restart only after a crash (signal, time-out, watchdog).
      if (f.Get("Service", "Restart") != "on-failure") f.Set("Service", "Restart", "on-abnormal");
      f.Set("Service", "RestartSec", std::to_string(a.restartDelays.front().count()) + "s");
      if (a.restartDelays.size() > 1) {
        f.Set("Service", "RestartSteps", std::to_string(a.restartDelays.size() - 1));
        f.Set("Service", "RestartMaxDelaySec", std::to_string(a.restartDelays.back().count()) + "s");
      } else {
        f.Remove("Service", "RestartSteps");
        f.Remove("Service", "RestartMaxDelaySec");
      }
      f.Set("Unit", "StartLimitIntervalSec", "0");
    }
    Save(f);
  }

  // on-failure covers a non-zero exit status as well; on-abnormal only crashes.
  void SetRecoveryOnNonZeroExit(bool on) override {
    UnitFile f = Load();
    std::string restart = f.Get("Service", "Restart");
    if (restart == "no" || restart.empty()) return;  // no recovery actions to extend
    f.Set("Service", "Restart", on ? "on-failure" : "on-abnormal");
    Save(f);
  }

  int QueryState() override {
    std::string s(base::TrimASCII(Systemctl({"show", "--property=ActiveState", "--value", unit_})));
    if (s == "active" || s == "reloading") return int(ServiceState::Running);
    if (s == "inactive" || s == "failed") return int(ServiceState::Stopped);
    // "activating" also covers the wait before an automatic restart.
    if (s == "activating") return int(ServiceState::StartPending);
    if (s == "deactivating") return int(ServiceState::StopPending);
    throw std::runtime_error("systemd reports an unknown state \"" + s + "\" for " + unit_);
  }

  void Start() override { Systemctl({"start", unit_}); }

  // systemctl waits for the stop itself; --no-block leaves the wait (and its limit) to the caller.
  void Stop() override { Systemctl({"stop", "--no-block", unit_}); }

  void Delete() override {
    Systemctl({"disable", unit_});
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
      throw std::system_error(errno, std::generic_category(), "remove " + path_);
    Systemctl({"daemon-reload"});
    try {
      Systemctl({"reset-failed", unit_});
    } catch (const std::exception& e) {
      // Only clears a remembered failure; the unit is gone either way.
      base::Log("service: reset-failed {}: {}", unit_, e.what());
    }
  }

  // Writes the configuration into the unit (new or loaded).
  static void Apply(UnitFile& f, const ServiceConfig& c) {
    auto& pre = f.Preamble();
    std::string descLine = "# " + c.description;
    if (!pre.empty() && pre[0].rfind("# ", 0) == 0)
      pre[0] = descLine;
    else
      pre.insert(pre.begin(), descLine);
    f.Set("Unit", "Description", EscapeSpecifiers(c.displayName));
    if (f.Get("Unit", "After").empty()) f.Set("Unit", "After", "network-online.target");
    if (f.Get("Unit", "Wants").empty()) f.Set("Unit", "Wants", "network-online.target");
    f.Set("Service", "Type", c.serviceType.empty() ? "simple" : c.serviceType);
    if (c.account.empty())
      f.Remove("Service", "User");
    else
      f.Set("Service", "User", c.account);
    f.Set("Service", "ExecStart", c.commandLine);
    // SIGTERM fires the program's stop signal; the shutdown takes at most 5 s plus the wait for
    // background jobs, so allow 15 s (the Windows stop wait hint) before systemd kills it.
    f.Set("Service", "KillSignal", "SIGTERM");
    f.Set("Service", "TimeoutStopSec", "15s");
    // Error control has no systemd counterpart: a failed start is in the journal either way.
    if (c.startType == StartType::Automatic) f.Set("Install", "WantedBy", "multi-user.target");
  }

  void Save(const UnitFile& f) {
    base::WriteFileAtomic(path_, f.Render());
    // Units are world-readable, so that systemctl cat and status work for everyone.
    if (::chmod(path_.c_str(), 0644) != 0) throw std::system_error(errno, std::generic_category(), "chmod " + path_);
    Systemctl({"daemon-reload"});
  }

  void Enable(StartType t) { Systemctl({t == StartType::Automatic ? "enable" : "disable", unit_}); }

 private:
  UnitFile Load() { return UnitFile::Parse(base::ReadFile(path_)); }

  std::string Systemctl(std::vector<std::string> args) {
    args.insert(args.begin(), "systemctl");
    ServiceCommandResult r = run_(args);
    if (r.exitCode != 0) {
      std::string msg = Describe(args) + ": ";
      std::string out = OneLine(r.output);
      if (!out.empty()) msg += out + " ";
      throw std::runtime_error(msg + "(exit status " + std::to_string(r.exitCode) + ")");
    }
    return r.output;
  }

  std::string path_;
  std::string unit_;
  ServiceCommandRunner run_;
};

}  // namespace

ServiceCommandResult RunServiceCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("run: no program");
  ProcessResult p = RunProcess(argv, std::nullopt, std::nullopt);
  if (p.spawn_errno) throw std::system_error(p.spawn_errno, std::generic_category(), "run " + argv[0]);
  return {p.status, std::move(p.output)};
}

std::unique_ptr<SystemdManager> SystemdManager::Connect(Options options) {
  struct stat st {};
  if (::stat(options.runtimeDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("systemd is not running (" + options.runtimeDir +
                             " is missing); the service commands need a Linux system booted with systemd — in a "
                             "container or CI start brimvex directly instead");
  if (::access(options.unitDir.c_str(), W_OK) != 0)
    throw std::runtime_error("cannot write unit files in " + options.unitDir + ": " + std::strerror(errno));
  return std::unique_ptr<SystemdManager>(new SystemdManager(std::move(options)));
}

std::string SystemdManager::UnitName(const std::string& serviceName) {
  return base::LowerASCII(serviceName) + ".service";
}

std::unique_ptr<ServiceHandle> SystemdManager::Open(const std::string& name) {
  std::string unit = UnitName(name);
  std::string path = options_.unitDir + "/" + unit;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("no unit file " + path);
  return std::make_unique<SystemdService>(path, unit, options_.run);
}

std::unique_ptr<ServiceHandle> SystemdManager::Create(const std::string& name, const ServiceConfig& config) {
  std::string unit = UnitName(name);
  std::string path = options_.unitDir + "/" + unit;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) throw std::runtime_error("unit file " + path + " already exists");
  auto service = std::make_unique<SystemdService>(path, unit, options_.run);
  UnitFile f;
  f.Preamble().push_back("# " + config.description);
  f.Preamble().push_back("# Written by \"brimvex service install\"; a reinstall keeps User=, Group= and added lines.");
  SystemdService::Apply(f, config);
  service->Save(f);
  service->Enable(config.startType);
  return service;
}

std::string SystemdManager::CommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& w : argv) {
    if (!out.empty()) out += ' ';
    bool plain = !w.empty();
    for (unsigned char c : w)
      if (c == 0 || (!std::isalnum(c) && !std::strchr("/._-+,:=@", c))) plain = false;
    if (plain) {
      out += w;
      continue;
    }
    // systemd expands specifiers and variables inside quotes too.
    std::string literal;
    for (char c : w) {
      if (c == '%' || c == '$') literal += c;
      literal += c;
    }
    out += base::Quote(literal);
  }
  return out;
}

}  // namespace brimvex::platform
