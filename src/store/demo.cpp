#include "store/demo.h"

namespace brimvex::store {

// Each seed is filled in by the feature it belongs to; until then the demo shop has no such data.
void SeedDemo(Store&) {}
void SeedDemoBuffet(Store&) {}
void SeedDemoHourly(Store&) {}
void SeedDemoStock(Store&) {}
void SeedDemoBar(Store&) {}

}  // namespace brimvex::store
