#pragma once
// The line view the reconciliation, its drill-down and its fraud samples share: one record per bill
// line with what the flags need beside the part the drill-down shows.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/reports/dept.h"

namespace brimvex::reports {

struct DeptLineView {
  DeptLine line;
  int64_t item_id = 0;
  std::string name;
  std::string station;
  int64_t unit_price = 0;
  int64_t created_by = 0, done_by = 0, cancelled_by = 0;  // 0 when none
  bool sent = false, done = false;
  bool cancelled = false;  // the line or its whole bill
  bool recipe = false;     // the item has a recipe
  bool stock_done = false;
  bool paid() const { return !cancelled && line.order_status == "paid"; }
};

struct DeptLines {
  std::vector<DeptLineView> lines;  // by created_at, then id
  std::set<std::string> kds;        // stations with a line marked done and not cancelled
};

// Every line created in [lower, upper) that is not a time charge.
DeptLines deptLines(db::Store& s, const std::string& lower, const std::string& upper);

// A stored timestamp as "HH:MM DD/MM" in shop time; "" stays "", a text that is no timestamp stays.
std::string viTime(const std::string& stored);

// Sets the line's flags, in flag order.
void classify(DeptLineView& v, const std::set<std::string>& kds);

}  // namespace brimvex::reports
