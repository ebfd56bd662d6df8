#pragma once
// A staff member's role; its text ("waiter", "cashier", "owner") is what the database and the JSON
// answers carry.
#include <optional>
#include <string_view>

namespace brimvex::staff {

enum class Role { kWaiter, kCashier, kOwner };

constexpr std::string_view RoleName(Role r) {
  switch (r) {
    case Role::kOwner:
      return "owner";
    case Role::kCashier:
      return "cashier";
    case Role::kWaiter:
      return "waiter";
  }
  return "waiter";
}

// Empty for any text but the three names, compared exactly.
constexpr std::optional<Role> ParseRole(std::string_view text) {
  for (Role r : {Role::kWaiter, Role::kCashier, Role::kOwner})
    if (RoleName(r) == text) return r;
  return std::nullopt;
}

}  // namespace brimvex::staff
