#pragma once
// The web client: its files (GET /), the service worker, kiosk exit and kitchen or bar kiosk devices,
// and the API's not-found answer.
#include <string>

#include "features/webapp/webapp.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::webapp {

struct RouteDeps {
  db::Store& store;
  const std::string& version;
  kioskTokens& kiosk;
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::webapp
