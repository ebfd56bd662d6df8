#pragma once
// The health answer of the program: GET /api/health.
#include <functional>
#include <string>
#include <vector>

#include "http/feature.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::diag {

struct RouteDeps {
  db::Store& store;
  const std::string& version;
  int port;  // the shop-network port, for the addresses staff devices open
  // The machine's interface addresses; empty means the system's, listed on every call.
  std::function<std::vector<std::string>()> addresses;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::diag
