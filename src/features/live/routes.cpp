/*
 * Connects each caller that stationRoute lets through to the shared hub's event stream, with its
 * client IP and the connection time.
 */
#include "features/live/routes.h"

#include "db/store.h"
#include "features/staff/routes.h"
#include "http/gate.h"

namespace brimvex::live {

// The handler copies d, but its members are references: store, hub and limiter must outlive the
// routes.
http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/events", http::kStation,
       staff::stationRoute(d.store, [d](http::Request& r) {
         auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.store.clock().Now().time_since_epoch());
         return http::eventStream(d.hub, d.streams, http::clientIP(r), ms.count());
       })},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("live", Routes(deps)); }

}  // namespace brimvex::live
