#pragma once
// The bar's part of the demo shop.
#include "db/store.h"

namespace brimvex::bar {

// A spirits menu, two guests' bottles kept from bills paid in cash and one open tab, inside the
// demo seeding's transaction; a shop that already keeps bottles is left alone.
void seedDemoBarTx(db::Tx& tx);

}  // namespace brimvex::bar
