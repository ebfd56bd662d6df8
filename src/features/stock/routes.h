#pragma once
// The stock routes built so far: the owner's view of stock-in and cash-book photos.
#include "http/feature.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::stock {

struct RouteDeps {
  db::Store& store;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::stock
