#pragma once
// The owner's report routes: sales, the dashboard, the department reconciliation and workbooks.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/time.h"
#include "features/reports/attention.h"
#include "features/notify/notices.h"
#include "http/feature.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}
namespace brimvex::printing {
class PrinterWatch;
}
namespace brimvex::einvoice {
class Worker;
}
namespace brimvex::backup {
class Manager;
}

namespace brimvex::reports {

// The filing deadline of a year's revenue notice and the first working day on or after it.
struct YearlyDue {
  std::chrono::year_month_day due;
  std::chrono::year_month_day working;
};

struct RouteDeps {
  db::Store& store;
  // Set by the composition from the filing calendar, which builds on these reports.
  std::function<YearlyDue(int year)> yearlyDue;
};
http::Routes Routes(const RouteDeps& deps);
// The sales report, the bill list and the yearly revenue notice.
http::Routes SalesRoutes(const RouteDeps& deps);
// The default year of the notice: the year before in January, else the date's year.
int revenueNoticeYear(std::chrono::year_month_day date);

// The owner's dashboard and the sources of the items only the running server knows; a null
// source gives no item.
struct DashboardDeps {
  db::Store& store;
  printing::PrinterWatch* printers = nullptr;
  einvoice::Worker* einvoice = nullptr;
  backup::Manager* backups = nullptr;
  std::function<notify::NotifyConfig()> notifyConfig;
  // The e-tax deadline item at a moment (the tax feature builds on this one).
  std::function<std::optional<DashAttention>(base::Time)> etax;
};
http::Routes DashboardRoutes(const DashboardDeps& deps);

// The feature as the server composes it: the reports, the sales and the dashboard.
http::Feature Feature(const RouteDeps& deps, const DashboardDeps& dashboard);

}  // namespace brimvex::reports
