// The till's menu and the sold-out mark, the helpers the catalogue's route files share, and the
// whole catalogue route list.
#include "features/catalogue/routes.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/crypto.h"
#include "features/catalogue/menu.h"
#include "features/catalogue/routes_shared.h"
#include "features/staff/routes.h"
#include "http/answer_cache.h"
#include "http/answers.h"

namespace brimvex::catalogue {

using nlohmann::json;

namespace menuhttp {

std::optional<int64_t> optionalID(http::Response& w, const http::Request& r) {
  if (r.param("id").empty()) return 0;
  return http::pathID(w, r);
}

http::Response saved(const RouteDeps& d, const std::string& event, int64_t id) {
  d.publish(event, 0);
  return http::writeJSON(json{{"ok", true}, {"id", id}});
}

http::Response deleted(const RouteDeps& d, http::Request& r, const std::string& event, RowRemover remove) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  remove(d.store, *id, staff::staffFrom(r).id);
  return saved(d, event, *id);
}

}  // namespace menuhttp

namespace {

struct SoldOutBody {
  bool sold_out = false;
};
void from_json(const json& j, SoldOutBody& b) { b.sold_out = j.value("sold_out", false); }

http::Response menuAnswer(db::Store& store, bool withSystem) {
  http::Response w = http::writeJSON(json(MenuWith(store, withSystem)));
  // The till keeps its offline copy under this version, so it must follow the exact bytes sent.
  std::string_view body = w.body;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  w.set("X-Menu-Version", base::Sha256Hex(body).substr(0, 16));
  return w;
}

// The menu changes a few times a day and is read on every till refresh: it is built once per
// commit. It depends on nothing but the database and `system` (not the caller, not the clock).
http::Response menu(const RouteDeps& d, http::AnswerCache& cache, http::Request& r) {
  bool withSystem = r.queryValue("system") == "1";
  return cache.get(withSystem ? "system" : "", {d.store.Generation()},
                   [&] { return menuAnswer(d.store, withSystem); });
}

http::Response soldOut(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  SoldOutBody in;
  if (!http::readJSON(w, r, in)) return w;
  SetSoldOut(d.store, *id, in.sold_out);
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}, {"sold_out", in.sold_out}});
}

}  // namespace

http::Routes tillRoutes(const RouteDeps& d) {
  return {
      {"GET /api/menu", http::kStaff,
       [d, cache = std::make_shared<http::AnswerCache>()](http::Request& r) { return menu(d, *cache, r); }},
      {"POST /api/items/{id}/sold-out", http::kCashier, http::bind(d, soldOut)},
  };
}

http::Routes Routes(const RouteDeps& deps) {
  http::Routes all;
  for (auto part : {tillRoutes, adminRoutes, floorRoutes, photoRoutes, importRoutes}) {
    http::Routes routes = part(deps);
    all.insert(all.end(), std::make_move_iterator(routes.begin()), std::make_move_iterator(routes.end()));
  }
  return all;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("catalogue");
  auto& pending = f.own(std::make_shared<PendingImports>());
  f.routes = Routes({deps.store, deps.publish, deps.sys, pending});
  return f;
}

}  // namespace brimvex::catalogue
