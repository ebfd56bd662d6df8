#pragma once
// What signing in asks of the features built on staff.
#include <cstdint>
#include <functional>

namespace brimvex::db {
class Store;
}

namespace brimvex::staff {

// A cashier's or owner's sign-in opens a shift when none is open (the shifts register it). With
// nothing registered a sign-in opens none and selling starts without a shift, as after a failure.
using OpenShiftHook = std::function<void(db::Store& store, int64_t staff)>;

}  // namespace brimvex::staff
