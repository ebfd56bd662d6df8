#pragma once
// The owner's tax routes: the estimate of a period and of a year, the tax settings, the
// declaration draft as a workbook and as a printable page, and the eTax Mobile guide with the
// owner's record of a filing.
#include "features/tax/etax_cache.h"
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

}  // namespace brimvex::tax
