#pragma once
// Bar tabs: an open bill kept under a guest's name or phone instead of a table. The bill is an
// ordinary bill; the tab row only names it, so it follows the bill through moves.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::bar {

using bills::BarTab;

// A tab as the till sends it.
struct TabInput {
  std::string name;
  std::string phone;
  std::string id_note;
  std::string preauth_note;
  int64_t table_id = 0;  // 0 = at the bar; used only when opening

  // Trims, checks and normalises in place; throws a UserError of kind invalid input.
  void clean();
};
void from_json(const nlohmann::json& j, TabInput& in);

// One row of the open-tab list.
struct TabSummary {
  BarTab tab;
  std::string table;  // omitted when the tab has no table
  int64_t items = 0;  // quantities of the lines that are not cancelled
  int64_t total = 0;
  int64_t paid = 0;
};
void to_json(nlohmann::json& j, const TabSummary& s);

// Opens a bill and its tab in one transaction; the new bill's id.
int64_t OpenTab(db::Store& s, int64_t staff, TabInput in);
// Changes name, phone and notes of the tab of an open bill; a masked phone keeps the stored number.
void EditTab(db::Store& s, int64_t orderId, int64_t staff, TabInput in);
// Every open bill that carries a tab, bill id ascending; never null.
std::vector<TabSummary> OpenTabs(db::Store& s);

}  // namespace brimvex::bar
