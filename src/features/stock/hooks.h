#pragma once
// The stock operations that the catalogue and the send marks call. DeductOrder has a stand-in body
// (no deduction yet) until the stock ledger fills it in.
#include <cstdint>
#include <map>

#include "db/store.h"

namespace brimvex::stock {

// Books the stock of the bill's sent (or paid) lines not yet deducted; returns the lines deducted.
int64_t DeductOrder(db::Store& s, int64_t orderID);

// Recipe cost in đồng of one unit of each menu item (item rows only, no option rows), rounded half
// away from zero from milli-đồng; items without recipe rows are absent.
std::map<int64_t, int64_t> ItemUnitCosts(db::Store& s);

}  // namespace brimvex::stock
