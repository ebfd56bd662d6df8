#pragma once
// The department (station) reconciliation: every bill line of a day, a range or a cash shift followed
// through its station (ordered, sent, made, billed, cancelled, deducted from stock), added up per item
// and station, with the four mismatch flags, the count per staff member, the drill-down into lines
// and audit rows, and the mismatches as fraud-detector samples.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/bar/figures.h"

namespace brimvex::reports {

// One bill line as the drill-down shows it; times in stored form.
struct DeptLine {
  int64_t id = 0;
  int64_t order_id = 0;
  std::string code;
  std::string table;         // table name, else "Tab " + the bar tab's name, else "Mang về"
  std::string order_status;  // open, paid, cancelled
  std::string status;        // new, sent, done, cancelled
  int64_t qty = 0;
  int64_t amount = 0;  // unit price × qty
  std::string created_by;
  std::string created_at;
  std::string sent_at, done_at, done_by, cancelled_at, cancelled_by, reason;  // omitted when empty
  bool stock = false;  // the item has a recipe and the line's stock was deducted
  std::vector<std::string> flags;
};

// One (item, line name, station); counts are sums of line quantities.
struct DeptRow {
  int64_t item_id = 0;
  std::string name;
  std::string station;
  int64_t ordered = 0, sent = 0, made = 0, billed = 0, billed_amount = 0;
  int64_t cancel_before = 0, cancel_after = 0, open = 0, paid_unsent = 0;
  bool has_recipe = false;
  int64_t stock = 0, stock_expected = 0;
  int64_t sent_not_billed = 0, made_not_sent = 0, paid_not_made = 0;
  int64_t stock_diff = 0;  // stock − stock_expected, signed
  std::vector<std::string> flags;
};

struct DeptStaff {
  int64_t staff_id = 0;  // 0 with an empty name: nobody was recorded
  std::string name;
  int64_t sent_not_billed = 0;
  int64_t made_not_sent = 0;
  int64_t total = 0;
};

struct DeptAudit {
  int64_t id = 0;
  std::string at;
  int64_t order_id = 0;
  std::string code;
  std::string action;
  std::string staff;
  std::string summary;
};

struct DeptReport {
  std::string from, to;  // as asked
  int64_t shift_id = 0;  // omitted when 0
  std::string label;
  std::vector<DeptRow> rows;
  DeptRow totals;                // named "Tổng"
  std::map<std::string, bool> kds;  // stations whose lines were marked done in the period
  int64_t mismatches = 0;
  std::vector<DeptStaff> staff;
  bool reconciled = true;  // every line is cancelled before or after sending, billed or open
};

void to_json(nlohmann::json& j, const DeptLine& l);
void to_json(nlohmann::json& j, const DeptRow& r);
void to_json(nlohmann::json& j, const DeptStaff& s);
void to_json(nlohmann::json& j, const DeptAudit& a);
void to_json(nlohmann::json& j, const DeptReport& r);

// The four flags with their labels, in flag order.
const std::vector<std::pair<std::string, std::string>>& DeptFlagLabels();
// The label of a flag; the flag itself when it is not one.
std::string DeptFlagLabel(const std::string& flag);
// "Bar", "Bếp" or "Không in".
std::string DeptStationLabel(const std::string& station);

// The stored-timestamp bounds [lower, upper) and the label of a day range (shift 0 or below) or of a
// shift; throws the period's invalid-input error or not found for an unknown shift.
struct DeptBounds {
  std::string lower, upper, label;
};
DeptBounds DeptPeriod(db::Store& s, const std::string& from, const std::string& to, int64_t shift);

DeptReport DeptReconcile(db::Store& s, const std::string& from, const std::string& to, int64_t shift);

// The lines of one item (of one line name when given, carrying the flag when given) in the order
// read, and the first 300 audit rows of their bills by id.
struct DeptDrillDown {
  std::vector<DeptLine> lines;
  std::vector<DeptAudit> audit;
};
DeptDrillDown DeptDrill(db::Store& s, const std::string& from, const std::string& to, int64_t shift, int64_t item,
                        const std::string& name, const std::string& flag);

// Adds a "dept_mismatch" sample per (staff, day) for lines made without a ticket or cancelled after
// sending, within [lower, upper); shopDay turns a stored timestamp into its shop date.
void deptFraud(db::Store& s, bar::FraudSamples& samples, const std::string& lower, const std::string& upper,
               const std::function<std::string(const std::string&)>& shopDay);

}  // namespace brimvex::reports
