#pragma once
// The one process log: lines "YYYY/MM/DD HH:MM:SS text\n" in the PC's local time.
#include <fmt/core.h>

#include <functional>
#include <string_view>
#include <utility>

namespace brimvex::base {

// Where whole log lines go; a thrown error is dropped (logging never fails the caller).
using LogOutput = std::function<void(std::string_view)>;

// Writes one line: the local date and time prefix, the text, and a line feed unless it ends with one.
void LogLine(std::string_view text);

// Formats with fmt and writes the result as one line, e.g. Log("backup: wrote {}", path).
template <typename... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Routes every later line to out (an empty function means the standard error stream).
// Lines are written one at a time under a lock; once this returns no line is still going to the old
// output. The output must not log itself.
void SetLogOutput(LogOutput out);

// Writes the bytes to the standard error stream (the default output); throws std::system_error.
void WriteStderr(std::string_view bytes);

}  // namespace brimvex::base
