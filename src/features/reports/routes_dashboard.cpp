/*
 * Serves the owner's dashboard for one shop date, today when the query names none. The stored
 * figures come from DashboardFor, and the items that depend on the running server are added before
 * the answer is written.
 */
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/reports/dashboard.h"
#include "features/reports/dashboard_server.h"
#include "features/reports/routes.h"
#include "http/answers.h"

namespace brimvex::reports {

using nlohmann::json;

namespace {

http::Response dashboard(const DashboardDeps& d, http::Request& r) {
  // Read once, so the default date, the figures and the server items share the same moment.
  base::Time now = d.store.now();
  std::string date = r.queryValue("date");
  if (date.empty()) date = base::ShopDate(now);
  if (!base::ParseShopDate(date)) throw base::UserError(base::ErrBadPeriod, "Ngày không hợp lệ");
  Dashboard dash = DashboardFor(d.store, date, now);
  for (auto& item : serverAttention(d, date, now)) dash.attention.push_back(std::move(item));
  // Sorted only after the server items are appended, so both kinds are ordered together.
  sortAttention(dash.attention);
  // The backup manager keeps no health level yet: the client shows none.
  return http::writeJSON(json{{"dashboard", dash}, {"setup", setupChecklist(d)}, {"backup_level", nullptr}});
}

}  // namespace

http::Routes DashboardRoutes(const DashboardDeps& d) {
  return {
      {.pattern = "GET /api/dashboard", .access = http::kOwner, .handler = http::bind(d, dashboard), .heavy = true},
  };
}

}  // namespace brimvex::reports
