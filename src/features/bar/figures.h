#pragma once
// Bottle figures other features read: counters for the bottle page and the daily report, the
// dashboard's attention item, the daily expiry notice and the fraud detector's samples.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "db/store.h"
#include "features/bar/bottles.h"
#include "features/notify/notices.h"

namespace brimvex::bar {

struct BottleStats {
  int64_t active = 0;
  int64_t expiring = 0;  // active, expiry from today to today + 7 days
  int64_t expired = 0;   // active, expiry before today
  int64_t pours_today = 0;
};
void to_json(nlohmann::json& j, const BottleStats& s);

// The counters; a failed read leaves its counter at 0 (logged).
BottleStats GetBottleStats(db::Store& s);

// One item of the dashboard's list of things that need attention.
struct DashAttention {
  std::string kind;
  std::string level;
  int64_t count = 0;
  std::string title;
  std::string subtitle;
  std::string action;
  std::string page;
};
// Bottles expiring within 7 days (expired ones included); nothing when none or on a failed read.
std::optional<DashAttention> bottleAttention(db::Store& s);

// Active bottles within 3 days of expiry (or past it) not yet noticed today, expiry first; each is
// marked noticed today.
std::vector<Bottle> BottlesToAlert(db::Store& s);
// The owner's expiry notice text for the bottles (at most 15 listed).
std::string bottleAlertText(const std::vector<Bottle>& bottles, base::Time now);
// Queues today's expiry notice when a channel is ready; touches no bottle otherwise.
void bottleAlerts(db::Store& s, notify::Notices& notices);

// The fraud detector's samples, keyed by (staff, shop day, metric, sub).
struct FraudRef {
  std::string kind;
  int64_t id = 0;
  std::string code;
  std::string time;
  std::string note;
  int64_t amount = 0;  // đồng, 0 when the sample has none
};
struct FraudSample {
  int64_t count = 0;
  std::vector<FraudRef> refs;  // at most 40
  int64_t amount = 0;          // đồng
};
using FraudKey = std::tuple<int64_t, std::string, std::string, int64_t>;
using FraudSamples = std::map<FraudKey, FraudSample>;
// Adds "pour_nosale": pours within [from, to) onto paid or voided bills that sold nothing.
// Read errors are thrown.
void bottleFraud(db::Store& s, FraudSamples& samples, const std::string& from, const std::string& to,
                 const std::function<std::string(const std::string&)>& shopDay);

}  // namespace brimvex::bar
