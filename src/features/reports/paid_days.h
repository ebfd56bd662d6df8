#pragma once
// The paid bills' count, revenue and channel commission per shop day, as the database keeps them
// with every change to a paid bill: what the tax estimate and its year view, the e-tax obligations,
// the revenue ledger and the profit and loss sum instead of listing every bill.
#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::reports {

struct PaidDay {
  std::string date;  // shop date "YYYY-MM-DD"
  int64_t bills = 0;
  int64_t revenue = 0;     // the bills' totals as the sales report counts them
  int64_t commission = 0;  // each bill's channel commission, truncated per bill
};

// The days of the period with a paid bill, ascending. Throws the period's invalid-input error or a
// database error.
std::vector<PaidDay> PaidDays(db::Store& s, const base::Period& p);

// The sums of the days of the period.
PaidDay PaidTotal(db::Store& s, const base::Period& p);

// Counts every paid bill again and compares with every kept table of day figures; when one differs, logs the first
// difference and writes the recount in their place (with its audit row). True when they agreed.
bool RecountPaidDays(db::Store& s);

}  // namespace brimvex::reports
