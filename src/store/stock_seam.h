#pragma once
// The stock operations that the catalogue and the send marks call. DeductOrder's stand-in body
// (no deduction yet) lives with the other bill seams in order_seams.cpp; the stock module fills it in.
#include <cstdint>
#include <map>

#include "store/store.h"

namespace brimvex::store {

// Books the stock of the bill's sent (or paid) lines not yet deducted; returns the lines deducted.
int64_t DeductOrder(Store& s, int64_t orderID);

// Recipe cost in đồng of one unit of each menu item (item rows only, no option rows), rounded half
// away from zero from milli-đồng; items without recipe rows are absent.
std::map<int64_t, int64_t> ItemUnitCosts(Store& s);

}  // namespace brimvex::store
