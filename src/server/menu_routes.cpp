// The till's menu and floor (core routes), the sold-out mark, and the owner's catalogue group.
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "server/answers.h"
#include "server/menu_routes.h"
#include "server/server.h"
#include "store/floor.h"
#include "store/menu.h"

namespace brimvex::server {

using nlohmann::json;

namespace menuhttp {

bool ownerOnly(Response& w, const Request& r) {
  Staff me = staffFrom(r);
  if (me.id > 0 && me.role == "owner") return true;
  forbidden(w);
  return false;
}

std::optional<int64_t> optionalID(Response& w, const Request& r) {
  if (r.param("id").empty()) return 0;
  return pathID(w, r);
}

Response saved(Server& s, const std::string& event, const std::function<int64_t()>& op) {
  int64_t id = 0;
  try {
    id = op();
  } catch (...) {
    return storeError(std::current_exception());
  }
  s.publish(event, 0);
  return writeJSON(json{{"ok", true}, {"id", id}});
}

}  // namespace menuhttp

namespace {

struct SoldOutBody {
  bool sold_out = false;
};
void from_json(const json& j, SoldOutBody& b) { b.sold_out = j.value("sold_out", false); }

}  // namespace

Response Server::menu(Request& r) {
  Response w = writeJSON(json(store::MenuWith(Store, r.queryValue("system") == "1")));
  // The till keeps its offline copy under this version, so it must follow the exact bytes sent.
  std::string_view body = w.body;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  w.set("X-Menu-Version", base::Sha256Hex(body).substr(0, 16));
  return w;
}

Response Server::tables(Request&) { return writeJSON(json(store::Tables(Store))); }

Response Server::soldOut(Request& r) {
  Response w;
  Staff me = staffFrom(r);
  if (me.role != "owner" && me.role != "cashier") return forbidden();
  auto id = pathID(w, r);
  if (!id) return w;
  SoldOutBody in;
  if (!readJSON(w, r, in)) return w;
  store::SetSoldOut(Store, *id, in.sold_out);
  publish("menu", 0);
  return writeJSON(json{{"ok", true}, {"sold_out", in.sold_out}});
}

void Server::menuRoutes() {
  auto add = [this](const std::string& pattern, Handler h) { router_.Handle(pattern, std::move(h)); };
  menuhttp::addMenuAdminRoutes(*this, add);
  menuhttp::addFloorRoutes(*this, add);
  menuhttp::addPhotoRoutes(*this, add);
}

}  // namespace brimvex::server
