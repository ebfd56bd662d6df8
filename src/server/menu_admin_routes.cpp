// The owner's menu editing routes: categories, items, option groups and drag sorting. Each is
// owner check, path id, body, one store operation (which writes its own audit row), one event.
#include <nlohmann/json.hpp>

#include "server/answers.h"
#include "server/menu_routes.h"
#include "server/server.h"
#include "store/menu_admin.h"

namespace brimvex::server::menuhttp {
namespace {

using nlohmann::json;

struct SortBody {
  std::string kind;
  std::vector<int64_t> ids;
};
void from_json(const json& j, SortBody& b) {
  b.kind = j.value("kind", std::string());
  b.ids.clear();
  if (auto it = j.find("ids"); it != j.end() && !it->is_null()) b.ids = it->get<std::vector<int64_t>>();
}

// The common head of a save: owner, path id (0 = new), body.
template <typename In>
bool saveHead(Response& w, const Request& r, int64_t& id, In& in) {
  if (!ownerOnly(w, r)) return false;
  auto pid = optionalID(w, r);
  if (!pid) return false;
  id = *pid;
  return readJSON(w, r, in);
}

// The common head of a delete: owner, path id.
bool deleteHead(Response& w, const Request& r, int64_t& id) {
  if (!ownerOnly(w, r)) return false;
  auto pid = pathID(w, r);
  if (!pid) return false;
  id = *pid;
  return true;
}

Response adminMenu(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  return writeJSON(json(store::AdminMenu(s.Store)));
}

Response saveCategory(Server& s, Request& r) {
  Response w;
  int64_t id = 0;
  store::CategoryInput in;
  if (!saveHead(w, r, id, in)) return w;
  int64_t staff = staffFrom(r).id;
  return saved(s, "menu",
               [&] { return store::SaveCategory(s.Store, id, in.name, in.station, in.active, in.label, staff); });
}

Response deleteCategory(Server& s, Request& r) { return deleted(s, r, "menu", store::DeleteCategory); }

Response saveItem(Server& s, Request& r) {
  Response w;
  int64_t id = 0;
  store::ItemInput in;
  if (!saveHead(w, r, id, in)) return w;
  in.id = id;  // an id in the body of a creation must not edit another item
  int64_t staff = staffFrom(r).id;
  return saved(s, "menu", [&] { return store::SaveItem(s.Store, staff, in); });
}

Response deleteItem(Server& s, Request& r) {
  Response w;
  int64_t id = 0;
  if (!deleteHead(w, r, id)) return w;
  store::DeletedItem gone;
  try {
    gone = store::DeleteItem(s.Store, id, staffFrom(r).id);
  } catch (...) {
    return storeError(std::current_exception());
  }
  // The photo goes in both outcomes: a deactivated item is never shown again either.
  removeImage(s, gone.image);
  s.publish("menu", 0);
  return writeJSON(json{{"ok", true}, {"deactivated", gone.deactivated}});
}

Response saveGroup(Server& s, Request& r) {
  Response w;
  int64_t id = 0;
  store::GroupInput in;
  if (!saveHead(w, r, id, in)) return w;
  int64_t staff = staffFrom(r).id;
  return saved(s, "menu", [&] {
    return store::SaveOptionGroup(s.Store, id, in.name, in.min_select, in.max_select, in.options, staff);
  });
}

Response deleteGroup(Server& s, Request& r) { return deleted(s, r, "menu", store::DeleteOptionGroup); }

Response reorder(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  SortBody in;
  if (!readJSON(w, r, in)) return w;
  // Reorder refuses any kind outside its fixed list; the kind never reaches SQL.
  bool floor = in.kind == "areas" || in.kind == "tables";
  return saved(s, floor ? "floor" : "menu", [&] {
    store::Reorder(s.Store, in.kind, in.ids);
    return int64_t(0);
  });
}

}  // namespace

void addMenuAdminRoutes(Server& s, const RouteAdder& add) {
  auto h = [&s](Response (*fn)(Server&, Request&)) { return [&s, fn](Request& r) { return fn(s, r); }; };
  add("GET /api/admin/menu", h(adminMenu));
  add("POST /api/admin/categories", h(saveCategory));
  add("PUT /api/admin/categories/{id}", h(saveCategory));
  add("DELETE /api/admin/categories/{id}", h(deleteCategory));
  add("POST /api/admin/items", h(saveItem));
  add("PUT /api/admin/items/{id}", h(saveItem));
  add("DELETE /api/admin/items/{id}", h(deleteItem));
  add("POST /api/admin/option-groups", h(saveGroup));
  add("PUT /api/admin/option-groups/{id}", h(saveGroup));
  add("DELETE /api/admin/option-groups/{id}", h(deleteGroup));
  add("POST /api/admin/sort", h(reorder));
}

}  // namespace brimvex::server::menuhttp
