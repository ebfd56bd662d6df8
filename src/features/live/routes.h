#pragma once
// The live event stream of the staff screens and the kitchen and bar kiosk devices: GET /api/events.
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::live {

struct RouteDeps {
  db::Store& store;  // for its clock and the caller
  http::Hub& hub;
  http::StreamLimiter& streams;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::live
