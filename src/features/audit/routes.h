#pragma once
// The owner's audit log routes: GET /api/audit and GET /api/audit/verify.
#include "http/feature.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::audit {

struct RouteDeps {
  db::Store& store;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::audit
