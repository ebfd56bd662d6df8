#pragma once
// The two stock operations that the catalogue and the send marks call before the stock module
// exists. The stock module takes them over: it drops these definitions and keeps the declarations.
#include <cstdint>
#include <map>

#include "store/store.h"

namespace brimvex::store {

// Books the stock of the bill's sent (or paid) lines not yet deducted; returns the lines deducted.
// Until stock keeping lands it deducts nothing.
inline int64_t DeductOrder(Store&, int64_t /*orderID*/) { return 0; }

// Recipe cost in đồng of one unit of each menu item (item rows only, no option rows), rounded half
// away from zero from milli-đồng; items without recipe rows are absent.
std::map<int64_t, int64_t> ItemUnitCosts(Store& s);

}  // namespace brimvex::store
