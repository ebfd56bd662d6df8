#pragma once
// The figures the reports take from areas above them (guests and loyalty, buffets, hourly billing,
// the stock ledger): each area registers its figure when the program is composed; an unset one
// gives the empty figure.
#include <functional>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"
#include "features/reports/sales.h"

namespace brimvex::reports {

struct Hooks {
  // Loyalty figures of the earn rows in [from, to) (stored timestamps).
  std::function<CustomerStats(db::Store&, const std::string& from, const std::string& to)> customerStats;
  // Per buffet package of the paid bills closed in [from, to).
  std::function<std::vector<BuffetTotal>(db::Store&, const std::string& from, const std::string& to)> buffetReport;
  // The hourly-billing figures of the period.
  std::function<HourlyReport(db::Store&, const base::Period&)> hourlyReport;
  // One line per ingredient at or below its minimum: its name and stock with the unit.
  std::function<std::vector<std::string>(db::Store&)> lowStockLines;
};

// The hooks of the shop whose store this is; none registered in a new store.
Hooks& HooksOf(db::Store& store);

// Each figure from its hook, or the empty figure.
CustomerStats customerStats(db::Store& s, const std::string& from, const std::string& to);
std::vector<BuffetTotal> buffetReport(db::Store& s, const std::string& from, const std::string& to);
HourlyReport HourlyReportFor(db::Store& s, const base::Period& p);
std::vector<std::string> lowStockLines(db::Store& s);

}  // namespace brimvex::reports
