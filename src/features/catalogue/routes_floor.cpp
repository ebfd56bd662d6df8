// The owner's floor editing routes: areas and tables.
#include <nlohmann/json.hpp>

#include "features/catalogue/floor.h"
#include "features/catalogue/routes_shared.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::catalogue {
namespace {

using nlohmann::json;
using namespace menuhttp;

struct AreaBody {
  std::string name;
};
void from_json(const json& j, AreaBody& b) { b.name = j.value("name", std::string()); }

http::Response adminFloor(const RouteDeps& d, http::Request&) { return http::writeJSON(json(AdminFloor(d.store))); }

// Serves creation and editing alike: on the POST route optionalID yields 0, on the PUT route the
// path id, and SaveArea gets either one. The id it returns goes into the answer.
http::Response saveArea(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = optionalID(w, r);
  // The 400 answer is already written into w by optionalID, so w goes back untouched.
  if (!id) return w;
  AreaBody in;
  if (!http::readJSON(w, r, in)) return w;
  return saved(d, "floor", SaveArea(d.store, *id, in.name, staff::staffFrom(r).id));
}

// The "floor" event goes out only after DeleteArea has returned; if it throws, nothing is
// published.
http::Response deleteArea(const RouteDeps& d, http::Request& r) { return deleted(d, r, "floor", DeleteArea); }

// The table's own id comes from the path alone, while the area it belongs to comes from the body
// as area_id.
http::Response saveTable(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = optionalID(w, r);
  if (!id) return w;
  TableInput in;
  if (!http::readJSON(w, r, in)) return w;
  return saved(d, "floor", SaveTable(d.store, *id, in.area_id, in.name, in.seats, staff::staffFrom(r).id));
}

http::Response deleteTable(const RouteDeps& d, http::Request& r) { return deleted(d, r, "floor", DeleteTable); }

}  // namespace

// POST and PUT share one handler per kind; the {id} in the pattern is what tells them apart.
http::Routes floorRoutes(const RouteDeps& d) {
  return {
      {"GET /api/admin/floor", http::kOwner, http::bind(d, adminFloor)},
      {"POST /api/admin/areas", http::kOwner, http::bind(d, saveArea)},
      {"PUT /api/admin/areas/{id}", http::kOwner, http::bind(d, saveArea)},
      {"DELETE /api/admin/areas/{id}", http::kOwner, http::bind(d, deleteArea)},
      {"POST /api/admin/tables", http::kOwner, http::bind(d, saveTable)},
      {"PUT /api/admin/tables/{id}", http::kOwner, http::bind(d, saveTable)},
      {"DELETE /api/admin/tables/{id}", http::kOwner, http::bind(d, deleteTable)},
  };
}

}  // namespace brimvex::catalogue
