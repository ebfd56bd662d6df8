// Sending a bill's new lines to the bar and kitchen printers.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/bills/order_send.h"
#include "features/bills/orders.h"
#include "features/bills/routes.h"
#include "features/bills/routes_shared.h"
#include "features/printing/errors.h"
#include "features/printing/station_send.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

http::Response sendOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  staff::Caller me = staff::staffFrom(r);
  PrintKit kit = printKit(d);
  // The event is handed over as a callback instead of being published below, so the send decides
  // when it fires, and the failure answers further down publish nothing themselves.
  printing::SendSource source = sendSource(kit, *id, me.id, [&] { d.publish("order_sent", *id); });
  printing::SendResult res;
  try {
    // Only the exact value "1" asks for the backup; a missing parameter or another value such as
    // "true" sends without it.
    res = d.stations.sendLines(source, me.name, r.queryValue("backup") == "1");
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  // A failed printer does not mean nothing changed, so the refusal carries the bill as re-read
  // after the attempt.
  if (!res.failed.empty()) {
    json out{{"failed", res.failed},
             {"backup", res.backup.empty() ? json(nullptr) : json(res.backup)},
             {"backup_available", res.backup_available}};
    try {
      out["order"] = orderJSON(d.store, GetOrder(d.store, *id), me);
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
    // Returned rather than thrown: the key keeps the refusal for the replay.
    return http::storeError(base::UserError(printing::ErrPrintFailed, sendWarning(res), out));
  }
  http::Response ok = changedOrder(d.store, *id, me);
  // changedOrder returns finished text, so the backup is added by parsing the body and writing it
  // again.
  if (!res.backup.empty()) {
    json body = json::parse(ok.body);
    body["backup"] = res.backup;
    http::writeJSON(ok, body);
  }
  return ok;
}

}  // namespace

http::Routes sendRoutes(const RouteDeps& d) {
  // A replay re-reads the bill and sends nothing to the stations. It captures its own copy of the
  // deps because the route outlives this call.
  auto bill = [d](http::Request& r, int64_t id) { return changedOrder(d.store, id, staff::staffFrom(r)); };
  return {
      {.pattern = "POST /api/orders/{id}/send", .access = http::kStaff, .handler = http::bind(d, sendOrder),
       .idempotent = true, .replay = bill},
  };
}

}  // namespace brimvex::bills
