/*
 * Answers each report figure by calling the function held in the Hooks record attached to the
 * store, or with a value-initialised result when that function is unset. An exception thrown by a
 * registered function reaches the caller, so only a missing hook gives the empty figure.
 */
#include "features/reports/hooks.h"

namespace brimvex::reports {

Hooks& HooksOf(db::Store& store) { return store.Attached<Hooks>(); }

CustomerStats customerStats(db::Store& s, const std::string& from, const std::string& to) {
  const auto& hook = HooksOf(s).customerStats;
  return hook ? hook(s, from, to) : CustomerStats{};
}

std::vector<BuffetTotal> buffetReport(db::Store& s, const std::string& from, const std::string& to) {
  const auto& hook = HooksOf(s).buffetReport;
  return hook ? hook(s, from, to) : std::vector<BuffetTotal>{};
}

HourlyReport HourlyReportFor(db::Store& s, const base::Period& p) {
  const auto& hook = HooksOf(s).hourlyReport;
  return hook ? hook(s, p) : HourlyReport{};
}

std::vector<std::string> lowStockLines(db::Store& s) {
  const auto& hook = HooksOf(s).lowStockLines;
  return hook ? hook(s) : std::vector<std::string>{};
}

}  // namespace brimvex::reports
