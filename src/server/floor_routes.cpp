// The owner's floor editing routes: areas and tables.
#include <nlohmann/json.hpp>

#include "server/answers.h"
#include "server/menu_routes.h"
#include "server/server.h"
#include "store/floor.h"

namespace brimvex::server::menuhttp {
namespace {

using nlohmann::json;

struct AreaBody {
  std::string name;
};
// A body without a name gives an empty string; a name that is not a string makes value() throw.
void from_json(const json& j, AreaBody& b) { b.name = j.value("name", std::string()); }

Response adminFloor(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  return writeJSON(json(store::AdminFloor(s.Store)));
}

// Serves both POST without an id and PUT with one. Each check that fails has put its refusal into
// w, so w is returned as it is, and nothing is stored before all checks pass.
Response saveArea(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = optionalID(w, r);
  if (!id) return w;
  AreaBody in;
  if (!readJSON(w, r, in)) return w;
  int64_t staff = staffFrom(r).id;
  // The store call is passed as a lambda, so saved decides when it runs; "floor" is the topic
  // handed along with it.
  return saved(s, "floor", [&] { return store::SaveArea(s.Store, *id, in.name, staff); });
}

// Passes the store function itself; the request goes to deleted unread.
Response deleteArea(Server& s, Request& r) { return deleted(s, r, "floor", store::DeleteArea); }

Response saveTable(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = optionalID(w, r);
  if (!id) return w;
  store::TableInput in;
  if (!readJSON(w, r, in)) return w;
  int64_t staff = staffFrom(r).id;
  return saved(s, "floor", [&] { return store::SaveTable(s.Store, *id, in.area_id, in.name, in.seats, staff); });
}

Response deleteTable(Server& s, Request& r) { return deleted(s, r, "floor", store::DeleteTable); }

}  // namespace

void addFloorRoutes(Server& s, const RouteAdder& add) {
  // Turns a plain function into a route handler. fn is copied, but s is held by reference, so the
  // Server must outlive the routes.
  auto h = [&s](Response (*fn)(Server&, Request&)) { return [&s, fn](Request& r) { return fn(s, r); }; };
  add("GET /api/admin/floor", h(adminFloor));
  add("POST /api/admin/areas", h(saveArea));
  add("PUT /api/admin/areas/{id}", h(saveArea));
  add("DELETE /api/admin/areas/{id}", h(deleteArea));
  add("POST /api/admin/tables", h(saveTable));
  add("PUT /api/admin/tables/{id}", h(saveTable));
  add("DELETE /api/admin/tables/{id}", h(deleteTable));
}

}  // namespace brimvex::server::menuhttp
