// The spooler's printers on Linux: CUPS through its lpstat tool.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "base/text.h"
#include "platform/netscan.h"
#include "platform/process.h"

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
  ProcessResult p = RunProcess(argv, cEnvironment(), kCommandLimit);
  CommandResult r;
  r.output = std::move(p.output);
  r.status = p.status;
  r.errno_value = p.spawn_errno ? p.spawn_errno : p.timed_out ? ETIMEDOUT : 0;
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
