#pragma once
// The signed-in member of a request as the frame sees it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/staff/role.h"

namespace brimvex::staff {

struct Caller {
  int64_t id = 0;  // 0 when the request has no session
  std::string name;
  Role role = Role::kWaiter;
  bool active = false;
  // When the member last typed the PIN in this session; empty when never.
  std::optional<std::chrono::system_clock::time_point> pin_at;
};

}  // namespace brimvex::staff
