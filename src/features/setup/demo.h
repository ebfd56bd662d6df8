#pragma once
// Demo data for the -demo flag: the sample café filled into an empty database in one transaction,
// so a start cut short leaves either the whole demo shop or nothing at all.
#include "db/store.h"

namespace brimvex::setup {

// Fills an empty shop with the demo café (staff, menu, floor), the bar's and what the hooks seed,
// in one transaction; a shop with staff, a menu or a finished setup is left alone.
// Returns whether it seeded. Any failure rolls the whole demo back and is thrown.
bool SeedDemo(db::Store& s);

}  // namespace brimvex::setup
