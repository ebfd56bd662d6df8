#pragma once
// The owner's tax routes: the estimate of a period and of a year, the tax settings, the
// declaration draft as a workbook and as a printable page, and the eTax Mobile guide with the
// owner's record of a filing.
#include "features/reports/routes.h"
#include "features/tax/etax_cache.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::tax {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  EtaxCache& etax;  // the obligations the reminders and the dashboard read; dropped after a change
};
http::Routes Routes(const RouteDeps& deps);
// The guide, the recording of a filing and the guide's print.
http::Routes EtaxRoutes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
};
// The feature as the server composes it; it owns the EtaxCache.
http::Feature Feature(const Deps& deps);
// The filing deadline of a year's revenue notice, for the reports below the filing calendar.
reports::YearlyDue YearlyDueOf(int year);
// The e-tax deadline item of the owner's dashboard at a moment, if any.
std::optional<reports::DashAttention> DashboardItem(EtaxCache& etax, base::Time now);

}  // namespace brimvex::tax
