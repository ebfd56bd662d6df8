#pragma once
// The cash-book routes: entries, categories, receipt photos, wages, suppliers and their debts, the
// profit and loss, and the two workbooks.
#include "features/cashbook/pnl.h"
#include "features/diag/hooks.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::cashbook {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  const diag::sysState& sys;  // photo uploads stop while the disk is nearly full
  TimesheetFor timesheet;     // the staff clock's wages; empty gives an empty timesheet
};
http::Routes Routes(const RouteDeps& deps);

// The supplier, profit-and-loss and workbook routes (routes_owner.cpp).
http::Routes ownerRoutes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  const diag::sysState& sys;
};
// The feature as the server composes it; it owns the TimesheetFor the staff clock fills (empty until
// the clock keeps time: wages then post from an empty timesheet).
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::cashbook
