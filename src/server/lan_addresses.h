#pragma once
// The machine's interface addresses as the health answer shows them: listed again only once the
// last list is older than the limit, so a flood of health checks costs no system call each, while
// a network change still shows within the limit.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace brimvex::server {

class LanAddresses {
 public:
  using Lister = std::function<std::vector<std::string>()>;
  // The clock's monotonic time measures the age; list gives the machine's addresses.
  LanAddresses(const base::Clock& clock, std::chrono::seconds maxAge, Lister list);
  std::vector<std::string> get();

 private:
  const base::Clock& clock_;
  std::chrono::seconds maxAge_;
  Lister list_;
  std::mutex mu_;
  std::optional<base::Instant> listedAt_;
  std::vector<std::string> addresses_;
};

}  // namespace brimvex::server
