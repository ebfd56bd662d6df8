#pragma once
// What signing in asks of the features built on staff, filled in when the program is composed.
#include <cstdint>
#include <functional>

namespace brimvex::db {
class Store;
}

namespace brimvex::staff {

struct Hooks {
  // A cashier's or owner's sign-in opens a shift when none is open (the shifts register it). Unset,
  // a sign-in opens none and selling starts without a shift, as after a failure.
  std::function<void(db::Store& store, int64_t staff)> openShift;
};

// The hooks of the shop whose store this is; none registered in a new store.
Hooks& HooksOf(db::Store& store);

}  // namespace brimvex::staff
