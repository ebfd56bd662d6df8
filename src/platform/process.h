#pragma once
// Running a program and capturing what it prints, for the platform's command-line tools.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace brimvex::platform {

struct ProcessResult {
  int spawn_errno = 0;   // why the program could not start (0 when it started)
  bool timed_out = false;  // killed at the time limit
  int status = -1;       // the exit status; 128+N when killed by signal N; -1 when it never ran
  std::string output;    // standard output and standard error together
};

// Runs argv[0] from PATH with the arguments as given (no shell, standard input from /dev/null).
// env replaces the environment when given; a limit kills the program once it passes.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::optional<std::vector<std::string>>& env,
                         std::optional<std::chrono::milliseconds> limit);

}  // namespace brimvex::platform
