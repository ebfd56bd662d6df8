#pragma once
// How close the shop's yearly revenue is to the threshold above which a household business must
// issue electronic invoices.
#include <cstdint>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::reports {

inline constexpr int64_t kRevenueWarn = 800000000;    // đồng
inline constexpr int64_t kRevenueLimit = 1000000000;  // đồng

struct RevenueMeter {
  int64_t rolling_12m = 0;   // last 365 shop days, today included
  int64_t year_to_date = 0;  // 1 January of the shop year to today
  int year = 0;
  std::string level = "ok";  // "ok", "warn" or "over"
  int64_t warn_at = kRevenueWarn;
  int64_t limit = kRevenueLimit;
  std::string message;  // empty at "ok"
  std::string legal;    // the fixed legal note
};
void to_json(nlohmann::json& j, const RevenueMeter& m);

// The meter at `at` (now for live readers, the day's last second for the digest). Counts the
// confirmed payments of paid bills. Throws when the rolling window cannot be read; a failed
// year-to-date sum counts as 0.
RevenueMeter Meter(db::Store& s, base::Time at);
// As above without throwing: the meter as filled so far, and the error in `error`.
RevenueMeter Meter(db::Store& s, base::Time at, std::exception_ptr& error);

}  // namespace brimvex::reports
