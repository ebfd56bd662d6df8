#pragma once
// What the profit and loss reads of the stock: the cost of goods sold, the stock-ins bought and the
// stock lost in a period, and whether the shop costs its sales by recipes at all.
#include <cstdint>
#include <string>
#include <utility>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::stock {

// Minus the value of the sale moves of paid bills closed in the period (the bills' closing time, not
// the moves'); 0 when none. Throws the period's invalid-input error or a database error.
int64_t COGSFor(db::Store& s, const base::Period& p);

// Each figure below takes the stored-timestamp bounds [from, to) of a checked period.
// The cost of goods as COGSFor.
int64_t cogsIn(db::Conn& c, const std::pair<std::string, std::string>& bounds);
// The totals of the stock-ins recorded in the bounds.
int64_t purchasesIn(db::Conn& c, const std::pair<std::string, std::string>& bounds);
// Stock lost to waste, stocktake differences and adjustments (a loss counts positive).
int64_t shrinkIn(db::Conn& c, const std::pair<std::string, std::string>& bounds);
// True when at least one recipe line exists.
bool hasRecipes(db::Conn& c);

}  // namespace brimvex::stock
