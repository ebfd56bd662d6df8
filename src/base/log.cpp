#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace brimvex::base {

namespace {

// Never destroyed, so a line logged while the process exits still finds them.
std::mutex& outputMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

LogOutput& output() {
  static auto* out = new LogOutput;
  return *out;
}

}  // namespace

void WriteStderr(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write stderr");
    }
    done += size_t(n);
  }
}

void LogLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  size_t len = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);

  std::string line;
  line.reserve(len + text.size() + 1);
  line.append(prefix, len).append(text);
  if (line.back() != '\n') line.push_back('\n');

  std::lock_guard lock(outputMutex());
  try {
    if (output()) {
      output()(line);
    } else {
      WriteStderr(line);
    }
  } catch (...) {
    // A line the output refuses (the log file on a full disk) is dropped whole: the log itself is
    // where such a failure would be reported.
  }
}

void SetLogOutput(LogOutput out) {
  {
    std::lock_guard lock(outputMutex());
    std::swap(output(), out);
  }
  // The old output is released here, outside the lock.
}

}  // namespace brimvex::base
