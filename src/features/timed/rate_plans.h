#pragma once
// Hourly rate plans: the record, its validation, and the two store operations the timed menu
// templates need (listing and saving). Bands are kept as one JSON text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::timed {

// One special-price time band of a plan.
struct RateBand {
  std::string name;
  std::vector<int> days;  // 0 = Sunday … 6 = Saturday; empty = every day
  std::string from;       // "HH:MM"
  std::string to;         // "HH:MM"; "24:00" = end of the day
  int64_t price_per_hour = 0;
};
void to_json(nlohmann::json& j, const RateBand& b);
void from_json(const nlohmann::json& j, RateBand& b);

struct RatePlan {
  int64_t id = 0;
  std::string name;
  int64_t price_per_hour = 0;  // đồng per hour outside every band
  int64_t block_min = 0;       // 0 on input means 15
  std::string rounding;        // "up", "down", "nearest"; "" on input means "up"
  int64_t min_minutes = 0;
  int64_t round_to = 0;  // đồng; 0 on input means 1000
  std::vector<RateBand> bands;
  bool is_default = false;
  bool active = true;
};
void to_json(nlohmann::json& j, const RatePlan& p);
void from_json(const nlohmann::json& j, RatePlan& p);

// Minutes of the day of "H:MM" (0..1440, 24 only with 0 minutes); ok false when not accepted.
std::pair<int, bool> hhmm24(const std::string& text);
// Checks and normalises the plan in place; throws UserError (invalid input) at the first failure.
void validate(RatePlan& p);
// "Name: 120.000đ/giờ, block 15 phút (làm tròn lên)…" as the audit rows show a plan.
std::string planSummary(const RatePlan& p);

// Plans not deleted (only active ones when asked), by sort then id.
std::vector<RatePlan> RatePlans(db::Store& s, bool activeOnly);
// The plan that is not deleted; throws ErrNotFound.
RatePlan GetRatePlan(db::Store& s, int64_t id);
// Creates (id 0) or replaces a plan with its audit row; a default plan clears the others' mark,
// and with no other live default the plan becomes the default. Returns the plan id.
int64_t SaveRatePlan(db::Store& s, int64_t id, int64_t staff, RatePlan plan);

}  // namespace brimvex::timed
