#pragma once
// The health answer of the program: GET /api/health.
#include <string>

#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::diag {

struct RouteDeps {
  db::Store& store;
  const std::string& version;
  int port;  // the shop-network port, for the addresses staff devices open
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::diag
