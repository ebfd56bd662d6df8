#pragma once
// Bar tabs: an open bill kept under a guest's name or phone instead of a table. The bill is an
// ordinary bill; the tab row only names it, so it follows the bill through moves.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::bar {

// The tab as bills carry it.
struct BarTab {
  int64_t order_id = 0;
  std::string name;
  std::string phone;         // omitted when empty
  std::string id_note;       // omitted when empty
  std::string preauth_note;  // omitted when empty
  std::string opened_by;     // the opener's name, omitted when empty
  std::string opened_at;
};
void to_json(nlohmann::json& j, const BarTab& t);

// The bill's tab; nullopt when it has none. Never fails: the bill is shown without its tab rather
// than not at all (the failure is logged).
std::optional<BarTab> TabOf(db::Reader& r, int64_t orderId);
// "***" and the last four code points of a text; "" for three or fewer.
std::string MaskTail(const std::string& text);
// The tab as anyone but an owner sees it: the phone cut to its last four, card and ID numbers in the
// notes masked to their last four digits, the notes' words as typed.
void MaskTab(BarTab& t);
// Whether the bill was read with its tab (the bar's bill hooks registered).
bool HasTab(const bills::Order& o);
// Gives back the bottle pour carried by the line inside the caller's transaction (what is left never
// passes what the bottle held); a line without a pour does nothing.
void UndoPourTx(db::Tx& tx, int64_t lineId);
// Registers the tab on every bill answer and the pour given back on a cancelled line.
void RegisterBillHooks(bills::Hooks& hooks);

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
