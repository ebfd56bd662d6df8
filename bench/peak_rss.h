#pragma once
// The resident memory a step needs at its peak: VmHWM lowered to the present size before the step
// and read after it.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace brimvex::bench {

// A "Key:" line of /proc/self/status in kB; -1 when missing.
inline int64_t StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t len = std::char_traits<char>::length(key);
  while (std::getline(in, line))
    if (line.compare(0, len, key) == 0) return std::atoll(line.c_str() + len + 1);
  return -1;
}

// Gives freed memory back and lowers VmHWM to the present resident size, so that the next reading
// is this step's own peak.
inline bool ResetHighWater() {
  malloc_trim(0);
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace brimvex::bench
