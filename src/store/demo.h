#pragma once
// Demo data for the -demo flag, filled into an empty database by the run sequence in this order.
#include "store/store.h"

namespace brimvex::store {

// The demo café: staff, menu, floor.
void SeedDemo(Store& s);
// The demo buffet package.
void SeedDemoBuffet(Store& s);
// Hourly demo data: a karaoke rate plan, an area and rooms.
void SeedDemoHourly(Store& s);
// Demo stock: ingredients, recipes, suppliers, stock-ins and back-dated sales.
void SeedDemoStock(Store& s);
// Demo bar data: a stored bottle and a bar tab.
void SeedDemoBar(Store& s);

}  // namespace brimvex::store
