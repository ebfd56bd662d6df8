#pragma once
// The owner's audit log routes: GET /api/audit and GET /api/audit/verify.
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::audit {

struct RouteDeps {
  db::Store& store;
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::audit
