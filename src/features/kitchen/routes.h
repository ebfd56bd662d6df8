#pragma once
// The bar and kitchen screen routes (for staff and kiosk devices): the queue, the done marks and
// their undo. Every change sends a "kitchen" event straight to the hub; the customer displays do
// not wake for it.
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::kitchen {

struct RouteDeps {
  db::Store& store;
  http::Hub& hub;
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::kitchen
