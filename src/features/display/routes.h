#pragma once
// The customer display's routes: pairing at the till, and the display's own page, view, stream,
// VietQR picture and the till's state.
#include "http/feature.h"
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

struct Deps {
  db::Store& store;
  http::Hub& hub;
  http::StreamLimiter& streams;
};
// The feature as the server composes it; it owns the Displays (codes waiting at a till, what each
// till shows, the displays' wake-ups) and wakes the displays showing a bill at each of its events.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::display
