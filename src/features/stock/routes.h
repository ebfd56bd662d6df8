#pragma once
// The stock routes built so far: the owner's view of stock-in and cash-book photos.
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::stock {

struct RouteDeps {
  db::Store& store;
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::stock
