/*
 * Picks the program's mode from the first word and turns the result into an exit code. Anything
 * that is not a known mode word goes to serving with the full argument list, so flags may come
 * first. In serving, a bad command line gives 2, a failed run gives 1, and help, version or a
 * normal stop gives 0.
 */
#include "app/main.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/run.h"
#include "app/service.h"
#include "app/version.h"
#include "base/log.h"

namespace brimvex::app {

namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "amd64";
#elif defined(__aarch64__)
constexpr const char* kArch = "arm64";
#else
constexpr const char* kArch = "unknown";
#endif

int NotInThisBuild(const std::string& mode) {
  std::fprintf(stderr, "error: the %s mode is not available in this build\n", mode.c_str());
  return 1;
}

int Serve(const std::vector<std::string>& args) {
  Config c;
  try {
    c = parseFlags(args);
  } catch (const HelpRequested&) {
    // Only gives the flags something to bind to; the usage text shows the registered defaults.
    Config d;
    std::fputs(newFlagSet("brimvex", d).Usage().c_str(), stderr);
    return 0;
  } catch (const FlagError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  // Checked after the whole line has parsed, so a bad flag next to -version still ends with 2.
  if (c.showVersion) {
    std::string date = BuildDate();
    std::printf("BrimVEX %s (built %s, linux/%s)\n", Version(), date.empty() ? "-" : date.c_str(), kArch);
    return 0;
  }
  std::shared_ptr<StopSignal> stop = StopOnSignals();
  try {
    base::SystemClock clock;
    // Written by length, since a string_view need not end in a null byte.
    run(*stop, [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }, c, clock);
  } catch (const std::exception& e) {
    base::Log("{}", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode = args.empty() ? "" : args[0];
  std::vector<std::string> rest = args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
  if (mode == "update-helper") return NotInThisBuild("update-helper");
  if (mode == "relay") return NotInThisBuild("relay");
  if (mode == "service") {
    try {
      serviceCommand(rest);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  return Serve(args);
}

}  // namespace brimvex::app
