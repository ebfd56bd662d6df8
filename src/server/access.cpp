/*
 * Decides by role name alone whether a level admits a member; kOwnerPIN's recent PIN is not tested
 * here.
 */
#include "server/access.h"

namespace brimvex::server {

bool roleAllowed(Access level, std::string_view role) {
  switch (level) {
    case Access::kCashier:
      return role == "owner" || role == "cashier";
    case Access::kOwner:
    case Access::kOwnerPIN:
      return role == "owner";
    default:
      return true;
  }
}

}  // namespace brimvex::server
