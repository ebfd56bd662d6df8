// The spooler's printers on Linux: CUPS through its lpstat tool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "base/text.h"
#include "platform/netscan.h"

extern char** environ;

namespace brimvex::platform {
namespace {

constexpr auto kCommandLimit = std::chrono::seconds(10);

// The environment without locale settings, plus LC_ALL=C so lpstat answers in its fixed English.
std::vector<std::string> cEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    if (v.rfind("LC_", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult r;
  if (argv.empty()) {
    r.errno_value = EINVAL;
    return r;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    r.errno_value = errno;
    return r;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText = cEnvironment();
  std::vector<char*> env;
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    r.errno_value = err;
    return r;
  }

  auto deadline = std::chrono::steady_clock::now() + kCommandLimit;
  bool killed = false;
  char buf[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    r.output.append(buf, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed) {
    r.status = -1;
    r.errno_value = ETIMEDOUT;
  } else {
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return r;
}

std::vector<SpoolPrinter> ParseLpstat(const std::string& names, const std::string& status) {
  std::vector<SpoolPrinter> out;
  std::istringstream in(names);
  std::string line;
  while (std::getline(in, line)) {
    line.resize(base::TrimRightASCII(line).size());
    if (!line.empty() && line.find(' ') == std::string::npos) out.push_back({line, ""});
  }
  // "printer NAME is idle.  enabled since …" or "printer NAME disabled since …", each followed by
  // indented lines (the reason) that belong to it.
  std::istringstream st(status);
  SpoolPrinter* current = nullptr;
  while (std::getline(st, line)) {
    line.resize(base::TrimRightASCII(line).size());
    if (line.rfind("printer ", 0) == 0) {
      current = nullptr;
      std::string rest = line.substr(8);
      size_t sp = rest.find(' ');
      std::string name = rest.substr(0, sp);
      for (auto& p : out)
        if (p.name == name) current = &p;
      if (current) current->details = sp == std::string::npos ? "" : rest.substr(sp + 1);
    } else if (current && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      size_t b = line.find_first_not_of(" \t");
      current->details += " — " + line.substr(b);
    }
  }
  return out;
}

PrinterList ListPrinters(const CommandRunner& run) {
  PrinterList list;
  CommandResult names = run({"lpstat", "-e"});
  if (names.status == -1 && names.errno_value == ENOENT) {
    list.note = "CUPS is not installed";
    return list;
  }
  if (names.status != 0) {
    std::string why(base::TrimRightASCII(names.output));
    if (why.empty()) why = names.status == -1 ? std::strerror(names.errno_value) : "exit status " + std::to_string(names.status);
    list.note = why.rfind("lpstat:", 0) == 0 ? why : "lpstat: " + why;
    return list;
  }
  CommandResult status = run({"lpstat", "-p"});
  list.printers = ParseLpstat(names.output, status.status == 0 ? status.output : "");
  return list;
}

}  // namespace brimvex::platform
