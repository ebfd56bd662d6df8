#pragma once
// The promotion routes: the owner's list, create, edit and delete, and what the till offers now.
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::promotions {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::promotions
