// The owner's menu editing routes: categories, items, option groups and drag sorting. Each is
// path id, body, one store operation (which writes its own audit row), one event.
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "features/catalogue/menu_admin.h"
#include "features/catalogue/routes_shared.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::catalogue {
namespace {

using nlohmann::json;
using namespace menuhttp;

struct SortBody {
  std::string kind;
  std::vector<int64_t> ids;
};
void from_json(const json& j, SortBody& b) {
  b.kind = j.value("kind", std::string());
  b.ids = base::IntListField(j, "ids", 0, base::kIntMax);
}

// The common head of a save: path id (0 = new), body.
template <typename In>
bool saveHead(http::Response& w, const http::Request& r, int64_t& id, In& in) {
  auto pid = optionalID(w, r);
  if (!pid) return false;
  id = *pid;
  return http::readJSON(w, r, in);
}

http::Response adminMenu(const RouteDeps& d, http::Request&) { return http::writeJSON(json(AdminMenu(d.store))); }

http::Response saveCategory(const RouteDeps& d, http::Request& r) {
  http::Response w;
  int64_t id = 0;
  CategoryInput in;
  if (!saveHead(w, r, id, in)) return w;
  return saved(d, "menu", SaveCategory(d.store, id, in.name, in.station, in.active, in.label, staff::staffFrom(r).id));
}

http::Response deleteCategory(const RouteDeps& d, http::Request& r) { return deleted(d, r, "menu", DeleteCategory); }

http::Response saveItem(const RouteDeps& d, http::Request& r) {
  http::Response w;
  int64_t id = 0;
  ItemInput in;
  if (!saveHead(w, r, id, in)) return w;
  in.id = id;  // an id in the body of a creation must not edit another item
  return saved(d, "menu", SaveItem(d.store, staff::staffFrom(r).id, in));
}

http::Response deleteItem(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  DeletedItem gone = DeleteItem(d.store, *id, staff::staffFrom(r).id);
  // The photo goes in both outcomes: a deactivated item is never shown again either.
  removeImage(d.store, gone.image);
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}, {"deactivated", gone.deactivated}});
}

http::Response saveGroup(const RouteDeps& d, http::Request& r) {
  http::Response w;
  int64_t id = 0;
  GroupInput in;
  if (!saveHead(w, r, id, in)) return w;
  return saved(d, "menu",
               SaveOptionGroup(d.store, id, in.name, in.min_select, in.max_select, in.options, staff::staffFrom(r).id));
}

http::Response deleteGroup(const RouteDeps& d, http::Request& r) { return deleted(d, r, "menu", DeleteOptionGroup); }

http::Response reorder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  SortBody in;
  if (!http::readJSON(w, r, in)) return w;
  // Reorder refuses any kind outside its fixed list; the kind never reaches SQL.
  Reorder(d.store, in.kind, in.ids);
  bool floor = in.kind == "areas" || in.kind == "tables";
  return saved(d, floor ? "floor" : "menu", 0);
}

}  // namespace

http::Routes adminRoutes(const RouteDeps& d) {
  return {
      {"GET /api/admin/menu", http::kOwner, http::bind(d, adminMenu)},
      {"POST /api/admin/categories", http::kOwner, http::bind(d, saveCategory)},
      {"PUT /api/admin/categories/{id}", http::kOwner, http::bind(d, saveCategory)},
      {"DELETE /api/admin/categories/{id}", http::kOwner, http::bind(d, deleteCategory)},
      {"POST /api/admin/items", http::kOwner, http::bind(d, saveItem)},
      {"PUT /api/admin/items/{id}", http::kOwner, http::bind(d, saveItem)},
      {"DELETE /api/admin/items/{id}", http::kOwner, http::bind(d, deleteItem)},
      {"POST /api/admin/option-groups", http::kOwner, http::bind(d, saveGroup)},
      {"PUT /api/admin/option-groups/{id}", http::kOwner, http::bind(d, saveGroup)},
      {"DELETE /api/admin/option-groups/{id}", http::kOwner, http::bind(d, deleteGroup)},
      {"POST /api/admin/sort", http::kOwner, http::bind(d, reorder)},
  };
}

}  // namespace brimvex::catalogue
