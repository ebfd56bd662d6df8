#pragma once
// What the dashboard route adds to the store's dashboard: the attention items only the running
// server knows, their order by urgency, and the shop's setup checklist.
#include <string>
#include <vector>

#include "features/reports/dashboard.h"
#include "features/reports/routes.h"

namespace brimvex::reports {

// Printer failures of the last 30 minutes, paid bills whose tickets never went out, the e-invoice
// queue while e-invoicing is on, and the e-tax deadline, in that order. Failing sources add nothing.
std::vector<DashAttention> serverAttention(const DashboardDeps& d, const std::string& date, base::Time now);

// Danger (and any unknown level) first, then warning, then info; the order within a level stays.
void sortAttention(std::vector<DashAttention>& items);

struct CheckStep {
  std::string key;
  std::string label;
  bool done = false;
  std::string page;
};
struct SetupChecklist {
  std::vector<CheckStep> steps;  // always the seven, in their order
  int done = 0;
  int total = 7;
};
void to_json(nlohmann::json& j, const CheckStep& s);
void to_json(nlohmann::json& j, const SetupChecklist& c);

// Never fails: a source that cannot be read counts as not done.
SetupChecklist setupChecklist(const DashboardDeps& d);

}  // namespace brimvex::reports
