#pragma once
// What other parts of the program may ask of bills without reading their internals.
#include <cstdint>

namespace brimvex::db {
class Store;
}

namespace brimvex::bills {

// The table of a bill, 0 for a takeaway bill, a missing bill or a failed read (which is logged).
int64_t TableOfOrder(db::Store& store, int64_t orderID);

}  // namespace brimvex::bills
