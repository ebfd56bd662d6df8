#pragma once
// Route pieces shared between the bank routes files.
#include "features/bank/routes.h"
#include "features/staff/caller.h"

namespace brimvex::bank {

// routes_import.cpp: POST /api/bank/import
http::Route importRoute(const RouteDeps& d);
// routes_transfers.cpp: the reconciliation routes of /api/transfers
http::Routes transferRoutes(const RouteDeps& d);
// The owner typed the PIN within the last 30 minutes of the store's clock.
bool pinFresh(db::Store& s, const staff::Caller& me);

}  // namespace brimvex::bank
