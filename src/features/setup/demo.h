#pragma once
// Demo data for the -demo flag, filled into an empty database by the run sequence in this order.
#include "db/store.h"

namespace brimvex::setup {

// The demo café: staff, menu, floor.
void SeedDemo(db::Store& s);
// The demo buffet package.
void SeedDemoBuffet(db::Store& s);
// Hourly demo data: a karaoke rate plan, an area and rooms.
void SeedDemoHourly(db::Store& s);
// Demo stock: ingredients, recipes, suppliers, stock-ins and back-dated sales.
void SeedDemoStock(db::Store& s);
// Demo bar data: a stored bottle and a bar tab.
void SeedDemoBar(db::Store& s);

}  // namespace brimvex::setup
