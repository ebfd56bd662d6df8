#pragma once
// What runs often over the filing calendar: a ten-minute cache of the obligations, the owner's
// deadline reminders 7, 2 and 0 days ahead from 08:00 shop time, and the dashboard's item.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"
#include "features/notify/notices.h"
#include "features/tax/etax.h"

namespace brimvex::tax {

// The obligations of the shop day, computed again after ten minutes, on a new shop day or after
// forget (a filing, a tax-settings save).
class EtaxCache {
 public:
  explicit EtaxCache(db::Store& s) : store_(s) {}
  // Throws what EtaxObligations throws; the cache then stays as it was.
  std::vector<EtaxItem> items(base::Time now);
  void forget();

 private:
  db::Store& store_;
  std::mutex mu_;
  std::string day_;
  base::Time at_{};
  std::optional<std::vector<EtaxItem>> items_;
};

// One item of the dashboard's list of things that need the owner's attention.
struct EtaxAttention {
  std::string kind = "etax";
  std::string level;  // "warning" or "danger"
  std::string title;
  std::string sub;
  int64_t count = 1;
  int64_t amount = 0;
  std::string action = "Khai thuế";
  std::string page = "etax";
};
void to_json(nlohmann::json& j, const EtaxAttention& a);

// The owner's reminder of one obligation, in the notice marks (<b>, <i>).
std::string etaxReminderText(const EtaxItem& item);
// Queues the reminders due at `now`; from 08:00 shop time, "d7" 3–7 days ahead, "d2" 1–2 days and
// "d0" on the day. The outbox keeps one per period, level and chat. Failures are logged.
void etaxReminders(EtaxCache& cache, notify::Notices& notices, base::Time now);
// The nearest unfiled deadline within 7 days (overdue ones included); none on an error.
std::optional<EtaxAttention> etaxAttention(EtaxCache& cache, base::Time now);

}  // namespace brimvex::tax
