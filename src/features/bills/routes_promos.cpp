// The bill routes of promotions: a combo added from the till and the recompute of a bill's
// promotions.
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "features/bills/order_promos.h"
#include "features/bills/routes_shared.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

struct ComboBody {
  int64_t promotion_id = 0;
};
void from_json(const json& j, ComboBody& b) { b.promotion_id = base::IntField(j, "promotion_id", 0, base::kIntMax); }

struct RecomputeBody {
  std::string owner_pin;
};
void from_json(const json& j, RecomputeBody& b) { b.owner_pin = j.value("owner_pin", std::string()); }

// Nothing is caught here: what AddCombo throws leaves the handler, so the event is published only
// after the combo was added.
http::Response addCombo(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  ComboBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  AddCombo(d.store, *id, in.promotion_id, me.id);
  return publishedOrder(d, "items_added", *id, me);
}

http::Response recomputePromos(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  RecomputeBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  // Both branches below run this same call, with or without the lockout around it. It captures by
  // reference, which holds because it is used only within this request.
  auto recompute = [&] { RecomputePromos(d.store, *id, me.id, in.owner_pin); };
  // Without a PIN nothing is compared, so the lockout has nothing to say.
  if (in.owner_pin.empty()) {
    recompute();
  } else if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id), recompute)) {
    // A refusal ends the request here, before the event, so no screen is told of a discount change
    // that did not happen.
    return std::move(*refused);
  }
  // The bill is read again after the recompute, so the answer and the event's table come from its
  // new state, not from anything held before the change.
  return publishedOrder(d, "discount", *id, me);
}

}  // namespace

http::Routes promoRoutes(const RouteDeps& d) {
  return {
      {"POST /api/orders/{id}/combo", http::kStaff, http::bind(d, addCombo)},
      {"POST /api/orders/{id}/promos/recompute", http::kStaff, http::bind(d, recomputePromos)},
  };
}

}  // namespace brimvex::bills
