// The till's menu and floor (core routes), the sold-out mark, and the owner's catalogue group.
#include <map>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "server/answers.h"
#include "server/menu_routes.h"
#include "server/server.h"
#include "store/floor.h"
#include "store/menu.h"
#include "store/order_seams.h"
#include "store/orders_change.h"

namespace brimvex::server {

using nlohmann::json;

namespace menuhttp {

// Fills w only on refusal, so a caller that gets false must return w unchanged.
bool ownerOnly(Response& w, const Request& r) {
  Staff me = staffFrom(r);
  if (me.id > 0 && me.role == "owner") return true;
  forbidden(w);
  return false;
}

// The 0 means "new row" to the save operations, which lets one handler serve both the POST route
// without an id and the PUT route with one.
std::optional<int64_t> optionalID(Response& w, const Request& r) {
  if (r.param("id").empty()) return 0;
  return pathID(w, r);
}

// The event goes out only after op has returned, so op must finish its write before that; if it
// throws, nothing is published. The id in the answer is whatever op returns, which for a creation
// is how the client learns the new row's id.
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

// The remover returns nothing, so the lambda returns the path id to give saved the id for its
// answer.
Response deleted(Server& s, Request& r, const std::string& event, RowRemover remove) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = pathID(w, r);
  if (!id) return w;
  int64_t staff = staffFrom(r).id;
  return saved(s, event, [&] {
    remove(s.Store, *id, staff);
    return *id;
  });
}

}  // namespace menuhttp

namespace {

struct SoldOutBody {
  bool sold_out = false;
};
// A missing key reads as false, so an empty object clears the mark.
void from_json(const json& j, SoldOutBody& b) { b.sold_out = j.value("sold_out", false); }

}  // namespace

Response Server::menu(Request& r) {
  Response w = writeJSON(json(store::MenuWith(Store, r.queryValue("system") == "1")));
  // The till keeps its offline copy under this version, so it must follow the exact bytes sent.
  std::string_view body = w.body;
  // The view drops a final newline before hashing, so the version covers the JSON text alone;
  // w.body itself is sent as it was.
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  w.set("X-Menu-Version", base::Sha256Hex(body).substr(0, 16));
  return w;
}

// The floor plan: each table with what the till shows on it (its open bill's figures, the booking
// around now, the buffet and the timer of the bill).
Response Server::tables(Request&) {
  auto tables = store::Tables(Store);
  auto open = store::OpenOrders(Store);
  auto bookings = store::TableReservations(Store, std::chrono::floor<std::chrono::seconds>(now()));
  auto buffets = store::TableBuffets(Store);
  auto timers = store::TableTimers(Store);
  // Points into open to avoid copying the summaries, so open must not be changed or destroyed
  // while bills is in use.
  std::map<int64_t, const store::OrderSummary*> bills;
  for (const auto& o : open) bills[o.id] = &o;
  json out = json::array();
  for (const auto& t : tables) {
    json v = t;
    // Each table carries these two figures, 0 when it has no bill or its bill is not in the open
    // list. The other keys are added only when there is something to show, so a client must treat
    // them as optional.
    v["total"] = 0;
    v["new_items"] = 0;
    if (t.OrderID) {
      if (auto b = bills.find(*t.OrderID); b != bills.end()) {
        const store::OrderSummary& o = *b->second;
        v["total"] = o.total;
        v["new_items"] = o.new_items;
        if (o.item_count) v["item_count"] = o.item_count;
        if (!o.opened_at.empty()) v["opened_at"] = o.opened_at;
        if (!o.prebill_at.empty()) v["prebill_at"] = o.prebill_at;
      }
      if (auto b = buffets.find(*t.OrderID); b != buffets.end()) v["buffet"] = b->second;
      if (auto m = timers.find(*t.OrderID); m != timers.end()) v["timer"] = m->second;
    }
    // Bookings are matched by table id, not by bill, so a free table can show one too.
    if (auto r = bookings.find(t.ID); r != bookings.end()) v["reserved"] = r->second;
    out.push_back(std::move(v));
  }
  return writeJSON(out);
}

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
