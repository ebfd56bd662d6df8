#pragma once
// The paid bills' count and revenue per shop day, summed by the database in one grouped query
// instead of listing every bill: what the tax estimate, its year view and the e-tax obligations need.
#include <vector>

#include "base/time.h"
#include "db/store.h"
#include "features/reports/sales.h"

namespace brimvex::reports {

// The days of the period with a paid bill, ascending; each bill's total as the sales report counts
// it (discounts capped in the same order). Throws the period's invalid-input error or a database error.
std::vector<DayTotal> PaidDays(db::Store& s, const base::Period& p);

}  // namespace brimvex::reports
