#pragma once
// The figures the sales report takes from areas that keep no data yet (guests and loyalty, buffets,
// hourly billing, the stock ledger): each answers the empty figure until its area fills it in.
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"
#include "features/reports/sales.h"

namespace brimvex::reports {

// Loyalty figures of the earn rows in [from, to) (stored timestamps).
CustomerStats customerStats(db::Store& s, const std::string& from, const std::string& to);
// Per buffet package of the paid bills closed in [from, to).
std::vector<BuffetTotal> buffetReport(db::Store& s, const std::string& from, const std::string& to);
// The hourly-billing figures of the period.
HourlyReport HourlyReportFor(db::Store& s, const base::Period& p);
// One line per ingredient at or below its minimum: its name and stock with the unit.
std::vector<std::string> lowStockLines(db::Store& s);

}  // namespace brimvex::reports
