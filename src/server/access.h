#pragma once
// Access levels and the table that gives every route pattern its level.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace brimvex::server {

enum class Access : int {
  kPublic = 0,    // anyone on the shop network
  kDisplay = 1,   // a paired customer display; the handler checks the display cookie
  kSetup = 2,     // the first-run setup wizard
  kStaff = 3,     // any signed-in staff member
  kCashier = 4,   // an owner or a cashier
  kOwner = 5,     // an owner
  kOwnerPIN = 6,  // an owner who typed the PIN within the last 30 minutes
};

inline constexpr Access kPublic = Access::kPublic;
inline constexpr Access kDisplay = Access::kDisplay;
inline constexpr Access kSetup = Access::kSetup;
inline constexpr Access kStaff = Access::kStaff;
inline constexpr Access kCashier = Access::kCashier;
inline constexpr Access kOwner = Access::kOwner;
inline constexpr Access kOwnerPIN = Access::kOwnerPIN;

using AccessTable = std::map<std::string, Access, std::less<>>;

// Pattern ("GET /api/orders/{id}") → level, for every route of the shop network.
const AccessTable& routeAccess();

// Whether a signed-in member of this role passes the role check of the level (levels 3 to 6).
bool roleAllowed(Access level, std::string_view role);

}  // namespace brimvex::server
