#pragma once
// Wages posted from the staff clock's timesheet, and the monthly profit and loss: a management
// estimate from the sales report, the cost of goods (by recipes, or by purchases while the shop has
// none), stock shrink and the cash book's expenses and other income.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"
#include "features/cashbook/cashbook.h"

namespace brimvex::cashbook {

// The staff clock's estimate of one member's wage for a range of dates.
struct TimesheetStaff {
  std::string name;
  int64_t wage = 0;  // đồng
};
// Non-owners first, then owners, each group by name.
struct Timesheet {
  std::vector<TimesheetStaff> staff;
};
void to_json(nlohmann::json& j, const Timesheet& t);
// Where the timesheet of a period comes from (the staff clock).
using TimesheetFor = std::function<Timesheet(const base::Period&)>;

// Posts the timesheet's wages of the range as one expense in the wages category, once per range
// (until that entry is voided). Returns the entry as stored. Throws the period error or a UserError.
CashEntry PostWages(db::Store& s, const TimesheetFor& timesheet, const base::Period& p, const std::string& method,
                    bool drawer, int64_t staffID);

struct PnLCol {
  std::string label;  // "MM/YYYY", or "Tổng"
  std::string from, to;
  int64_t revenue = 0;
  int64_t commission = 0;
  int64_t net_revenue = 0;
  int64_t cogs = 0;
  int64_t shrink = 0;
  int64_t gross_profit = 0;
  int64_t purchases = 0;
  std::vector<CatTotal> expenses;  // per expense category, in category order
  int64_t expense_total = 0;
  int64_t other_income = 0;
  int64_t net_profit = 0;
  int64_t bills = 0;
};
void to_json(nlohmann::json& j, const PnLCol& c);

struct PnL {
  base::Period period;
  std::string basis;  // "recipes" or "purchases"
  std::vector<PnLCol> months;
  PnLCol total;
  std::vector<std::string> categories;  // expense names of any month, in order of appearance
};
void to_json(nlohmann::json& j, const PnL& p);

// The calendar months of a range, the first and last clipped to it.
std::vector<base::Period> monthsOf(const base::Period& p);
// One column with an empty label.
PnLCol pnlCol(db::Store& s, const base::Period& p, const std::string& basis);
// Every month and a total column of its own. Throws the period error.
PnL PnLFor(db::Store& s, const base::Period& p);

}  // namespace brimvex::cashbook
