#include "features/promotions/routes.h"

#include <nlohmann/json.hpp>

#include "features/promotions/live.h"
#include "features/promotions/promotions.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::promotions {

using nlohmann::json;

namespace {

http::Response listPromotions(const RouteDeps& d, http::Request&) { return http::writeJSON(json(Promotions(d.store))); }

// What the till offers now: combos on sale and the running promotions.
http::Response livePromotions(const RouteDeps& d, http::Request&) {
  return http::writeJSON(json(LivePromotions(d.store)));
}

// POST /api/promotions and PUT /api/promotions/{id}: the body first, then the path id; an id in the
// body of a creation never edits another promotion.
http::Response savePromotion(const RouteDeps& d, http::Request& r) {
  http::Response w;
  Promotion p;
  if (!http::readJSON(w, r, p)) return w;
  bool creation = r.param("id").empty();
  p.id = 0;
  if (!creation) {
    auto id = http::pathID(w, r);
    if (!id) return w;
    p.id = *id;
  }
  int64_t id = SavePromotion(d.store, staff::staffFrom(r).id, p);
  d.publish("promotions", 0);
  if (creation) http::created(w);
  http::writeJSON(w, json{{"ok", true}, {"id", id}});
  return w;
}

http::Response deletePromotion(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  DeletePromotion(d.store, *id, staff::staffFrom(r).id);
  d.publish("promotions", 0);
  return http::writeJSON(json{{"ok", true}});
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/promotions", http::kOwner, http::bind(d, listPromotions)},
      {"GET /api/promotions/live", http::kStaff, http::bind(d, livePromotions)},
      {"POST /api/promotions", http::kOwnerPIN, http::bind(d, savePromotion)},
      {"PUT /api/promotions/{id}", http::kOwnerPIN, http::bind(d, savePromotion)},
      {"DELETE /api/promotions/{id}", http::kOwnerPIN, http::bind(d, deletePromotion)},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("promotions", Routes(deps)); }

}  // namespace brimvex::promotions
