#pragma once
// The web client: its files (GET /), the service worker, kiosk exit and kitchen or bar kiosk devices,
// and the API's not-found answer.
#include <string>

#include "features/webapp/webapp.h"
#include "http/feature.h"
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

struct Deps {
  db::Store& store;
  const std::string& version;
};
// The feature as the server composes it; it owns the kiosk exit tokens.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::webapp
