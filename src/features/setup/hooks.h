#pragma once
// The demo data of the areas above setup (buffets, timed service, the stock ledger): each area
// registers its seeding when the program is composed; it runs inside the demo's one transaction.
// With none registered the demo has only the café and the bar.
#include <functional>
#include <vector>

#include "db/store.h"

namespace brimvex::setup {

struct Hooks {
  // Seeds an area's demo rows inside the seeding's transaction; a throw rolls the whole demo back.
  std::vector<std::function<void(db::Tx&)>> seedDemoTx;
};

// The hooks of the shop whose store this is; none registered in a new store.
Hooks& HooksOf(db::Store& store);

}  // namespace brimvex::setup
