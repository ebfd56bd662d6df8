#pragma once
// The signed-in member of a request as the frame sees it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brimvex::staff {

struct Caller {
  int64_t id = 0;  // 0 when the request has no session
  std::string name;
  std::string role;  // "owner", "cashier" or "waiter"
  bool active = false;
  // When the member last typed the PIN in this session; empty when never.
  std::optional<std::chrono::system_clock::time_point> pin_at;
};

}  // namespace brimvex::staff
