#pragma once
// The delivery-app channel routes: the list for every screen, the owner's edits and price lists.
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::channels {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::channels
