#pragma once
// The owner's view of the audit log: filtered entries with a one-line summary each, and the
// per-staff counts that matter for cash control.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::audit {

// One audit row as the owner sees it.
struct AuditEntry {
  int64_t id = 0;
  std::optional<base::Time> at;  // empty when the stored text does not parse (shown as the zero time)
  std::string action;
  std::string label;        // the action's label, or the action name when it has none
  int64_t staff_id = 0;     // 0 for system events
  std::string staff;        // doer's name
  std::string approved_by;  // approving owner's name
  int64_t order_id = 0;
  std::string code;  // the bill's code
  std::optional<int64_t> amount;
  std::string reason;
  std::string summary;
  bool flagged = false;
  std::string detail = "{}";  // the stored JSON object as compact text; "{}" when it is not an object
};
void to_json(nlohmann::json& j, const AuditEntry& e);

// Counts per staff member over a period; money in đồng.
struct StaffAuditCount {
  int64_t staff_id = 0;
  std::string name;
  int64_t cancels = 0;
  int64_t cancel_amount = 0;
  int64_t discounts = 0;
  int64_t discount_amount = 0;
  int64_t voids = 0;
  int64_t shift_closes = 0;
  int64_t cash_difference = 0;
  int64_t cash_counts = 0;
  int64_t drawer_opens = 0;
  int64_t prebill_edits = 0;
};
void to_json(nlohmann::json& j, const StaffAuditCount& c);

// An empty action or a staff id of 0 or less means no filter.
struct AuditFilter {
  std::string action;
  int64_t staff_id = 0;
};

struct AuditLogView {
  std::vector<AuditEntry> entries;            // newest first
  std::vector<StaffAuditCount> staff_counts;  // whole period, most cancels first
};

// Entries of the shop dates from..to (inclusive) matching the filter, at most `limit`, and the
// staff counts of the whole period. Throws the invalid-input error for a bad period ("period")
// or an action without a label.
AuditLogView AuditLog(db::Store& s, const std::string& from, const std::string& to, const AuditFilter& filter, int limit);

// Rows after `after_id`, oldest first, that an owner approved for someone else, and every
// receiving-account change; no amount and no flag.
std::vector<AuditEntry> ApprovalsSince(db::Store& s, int64_t after_id, int limit);

// Fills summary (and for some actions label or flagged) from action and the parsed detail.
void auditSummary(AuditEntry& e, const nlohmann::json& detail);
// "2×500k, 3×10k" from a cash count's `denominations` object; "" when there is none.
std::string denomSummary(const nlohmann::json& denominations);

// The actions offered by the page's filter menu, in menu order.
const std::vector<std::string>& AuditFilterActions();

}  // namespace brimvex::audit
