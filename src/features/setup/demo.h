#pragma once
// Demo data for the -demo flag: the sample café filled into an empty database in one transaction,
// so a start cut short leaves either the whole demo shop or nothing at all.
#include "db/store.h"

namespace brimvex::setup {

// Fills an empty shop with the demo café (staff, menu, floor) and the demo data of the later
// features, in one transaction; a shop with staff, a menu or a finished setup is left alone.
// Returns whether it seeded. Any failure rolls the whole demo back and is thrown.
bool SeedDemo(db::Store& s);

// The demo data of the buffet, timed service and stock features, inside the seeding's
// transaction; each seeds nothing until its feature exists.
void seedDemoBuffetTx(db::Tx& tx);
void seedDemoHourlyTx(db::Tx& tx);
void seedDemoStockTx(db::Tx& tx);

}  // namespace brimvex::setup
