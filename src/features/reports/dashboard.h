#pragma once
// The owner's home page of one shop date: the day against the same weekday a week before, the floor
// right now, best sellers, payments, the things that need the owner's attention and the open shift.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"
#include "features/reports/attention.h"
#include "features/reports/sales.h"
#include "features/shifts/methods.h"
#include "features/shifts/shifts.h"

namespace brimvex::reports {


struct DashKPI {
  int64_t revenue = 0;
  int64_t bills = 0;
  int64_t avg_bill = 0;
  int64_t items = 0;
  int64_t guests = 0;
  int64_t takeaway = 0;  // takeaway bills
};
void to_json(nlohmann::json& j, const DashKPI& k);

// The floor at the moment of the call, whatever date is viewed.
struct DashServing {
  int64_t tables = 0;      // open bills on a table
  int64_t tables_all = 0;  // active tables
  int64_t takeaway = 0;    // open bills without a table
  int64_t guests = 0;
  int64_t unpaid = 0;
  int64_t new_items = 0;    // lines not yet sent
  int64_t oldest_open = 0;  // minutes
};
void to_json(nlohmann::json& j, const DashServing& s);

using Hours = std::array<int64_t, 24>;

struct Dashboard {
  std::string date;
  std::string compare_date;  // seven days earlier
  bool live = false;         // the date is today: the compare day is cut at the same time of day
  DashKPI today;
  DashKPI compare;
  int64_t compare_full = 0;  // the compare day's whole revenue
  Hours hourly{};            // by closing hour in shop time
  Hours hourly_last{};       // the compare day, whole
  int now_hour = -1;
  DashServing serving;
  std::vector<ItemTotal> top_items;  // at most 6, revenue desc
  std::vector<shifts::MethodTotal> by_method;
  std::vector<DashAttention> attention;  // pending, transfers, voids, prebill, cashdiff, bottles
  std::optional<shifts::ShiftSummary> shift;
};
void to_json(nlohmann::json& j, const Dashboard& d);

// The dashboard of a shop date at `now`. Throws the invalid-input error for a date that does not
// parse, or a database error of the bills, best sellers, payments, open bills, voids or shifts.
Dashboard DashboardFor(db::Store& s, const std::string& date, base::Time now);

// The day figures of paid bills and their revenue per closing hour; a bill closed after `cut`
// (when not the zero time) counts only in its hour. Guests stay 0.
std::pair<DashKPI, Hours> dashKPI(const std::vector<BillRow>& bills, base::Time cut);

// "59 phút", "1 giờ", "2 giờ 15′": how long a pre-bill has waited.
std::string waitText(int64_t minutes);

}  // namespace brimvex::reports
