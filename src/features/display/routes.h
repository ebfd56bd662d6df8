#pragma once
// The customer display's routes: pairing at the till, and the display's own page, view, stream,
// VietQR picture and the till's state.
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::display {

class Displays;

struct RouteDeps {
  db::Store& store;
  Displays& displays;
  http::Hub& hub;
  http::StreamLimiter& streams;  // shared with the staff screens; paired displays only
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::display
