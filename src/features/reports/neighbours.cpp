/*
 * Answers each figure with a value-initialised result; neither the store nor the period passed in
 * is read.
 */
#include "features/reports/neighbours.h"

namespace brimvex::reports {

CustomerStats customerStats(db::Store&, const std::string&, const std::string&) { return {}; }

std::vector<BuffetTotal> buffetReport(db::Store&, const std::string&, const std::string&) { return {}; }

HourlyReport HourlyReportFor(db::Store&, const base::Period&) { return {}; }

std::vector<std::string> lowStockLines(db::Store&) { return {}; }

}  // namespace brimvex::reports
