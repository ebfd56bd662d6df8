// The bill routes of the till and the waiters' phones: the floor plan with its open bills, open
// bills, lines, quantities, discounts, payment, void and the print status after a payment.
#include "features/bills/routes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/log.h"
#include "base/money.h"
#include "db/store.h"
#include "features/bills/einvoice_seam.h"
#include "features/bills/errors.h"
#include "features/bills/orders.h"
#include "features/bills/orders_change.h"
#include "features/bills/routes_shared.h"
#include "features/catalogue/floor.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answer_cache.h"
#include "http/answers.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

Viewer viewerOf(const staff::Caller& me) { return Viewer{me.role == staff::Role::kOwner}; }

}  // namespace

std::string orderText(db::Store& s, const Order& o, const staff::Caller& me) { return BillText(s, o, viewerOf(me)); }

json orderJSON(db::Store& s, const Order& o, const staff::Caller& me) { return json::parse(orderText(s, o, me)); }

namespace {

// A failed re-read must not turn the committed change into an error: the offline queue would send
// it again and apply it twice.
std::optional<Order> reread(db::Store& store, int64_t orderID) {
  try {
    return GetOrder(store, orderID);
  } catch (const std::exception& e) {
    base::Log("orders: re-read of bill {} after a change: {}", orderID, e.what());
    return std::nullopt;
  }
}

http::Response changedAnswer(db::Store& store, const std::optional<Order>& o, int64_t orderID,
                             const staff::Caller& me, int status) {
  http::Response w;
  w.status = status;
  if (o)
    http::writeJSONText(w, orderText(store, *o, me));
  else
    http::writeJSON(w, json{{"ok", true}, {"id", orderID}});
  return w;
}

// The event with the table the caller read after the change; looked up again when that read failed.
void publishBill(const RouteDeps& d, const std::string& event, int64_t orderID, std::optional<int64_t> table) {
  if (table)
    d.publishAt(event, orderID, *table);
  else
    d.publish(event, orderID);
}

}  // namespace

http::Response changedOrder(db::Store& store, int64_t orderID, const staff::Caller& me, int status) {
  return changedAnswer(store, reread(store, orderID), orderID, me, status);
}

http::Response publishedOrder(const RouteDeps& d, const std::string& event, int64_t orderID, const staff::Caller& me,
                              int status) {
  std::optional<Order> o = reread(d.store, orderID);
  publishBill(d, event, orderID, o ? std::optional<int64_t>(o->table_id.value_or(0)) : std::nullopt);
  return changedAnswer(d.store, o, orderID, me, status);
}

namespace {

// Runs a handler body; a replayed add that no longer fits, or a bill that changed under a payment,
// answers 409 with its data, every other error goes through the one mapper. The idempotent routes
// answer here rather than through the guard, so that their refusals are kept for the replay too.
template <typename F>
http::Response answer(F&& body) {
  try {
    return body();
  } catch (const OrderConflict& c) {
    return http::conflictJSON(c.code, c.what(), c.extra());
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// Returned rather than thrown: the keyed routes keep their refusals for the replay.
http::Response invalid() { return http::storeError(base::Error(base::ErrInvalid)); }

// The first answer of a keyed change, made in its transaction, and the table of the bill it left.
struct KeptAnswer {
  std::optional<http::Response> res;
  int64_t table = 0;
};

// The request key the idempotency wrapper hands this run (none without a key), for the change to
// record in its own transaction together with the answer: the bill as that transaction leaves it.
KeyClaim claimOf(const http::Request& r, const staff::Caller& me, int status, KeptAnswer& kept) {
  KeyClaim claim{{r.param(http::kIdemKeyParam), me.id, r.method, r.path}, {}};
  if (claim.key.key.empty()) return claim;
  claim.answer = [&kept, me, status](db::Tx& tx, int64_t bill) {
    Order o = getOrderTx(tx, bill);
    kept.table = o.table_id.value_or(0);
    kept.res = changedAnswer(tx.store, o, bill, me, status);
    return std::pair<int, std::string>(kept.res->status, kept.res->body);
  };
  return claim;
}

// After the change committed: the event and the answer its transaction kept, with the key taken
// back from the request so the idempotency wrapper keeps nothing more; publishedOrder without one.
http::Response keptOrPublished(const RouteDeps& d, http::Request& r, KeptAnswer& kept, const std::string& event,
                               int64_t orderID, const staff::Caller& me, int status = 200) {
  if (!kept.res) return publishedOrder(d, event, orderID, me, status);
  d.publishAt(event, orderID, kept.table);
  std::erase_if(r.params, [](const http::Header& h) { return h.name == http::kIdemKeyParam; });
  return std::move(*kept.res);
}

struct CreateBody {
  int64_t table_id = 0;
  int64_t channel_id = 0;
  std::string app_code;
  std::string customer_name;
};
void from_json(const json& j, CreateBody& b) {
  b.table_id = base::IntField(j, "table_id", base::kIntMin, base::kIntMax);
  b.channel_id = base::IntField(j, "channel_id", 0, base::kIntMax);
  b.app_code = j.value("app_code", std::string());
  b.customer_name = j.value("customer_name", std::string());
}

struct AddBody {
  int64_t item_id = 0;
  int64_t qty = 0;
  std::vector<int64_t> option_ids;
  std::string note;
  int64_t weight_g = 0;
  int64_t price = 0;
  std::string owner_pin;
  std::optional<int64_t> expect_table_id;
  std::optional<int64_t> expect_price;
};
void from_json(const json& j, AddBody& b) {
  b.item_id = base::IntField(j, "item_id", 0, base::kIntMax);
  b.qty = base::IntField(j, "qty", base::kIntMin, base::kIntMax);
  b.option_ids = base::IntListField(j, "option_ids", 0, base::kIntMax);
  b.note = j.value("note", std::string());
  b.weight_g = base::IntField(j, "weight_g", base::kIntMin, base::kIntMax);
  b.price = base::IntField(j, "price", -base::kMaxAmount, base::kMaxAmount);
  b.owner_pin = j.value("owner_pin", std::string());
  b.expect_table_id = base::OptIntField(j, "expect_table_id", 0, base::kIntMax);
  b.expect_price = base::OptIntField(j, "expect_price", 0, base::kMaxAmount);
}

struct DiscountBody {
  std::string type;
  int64_t value = 0;
  std::string owner_pin;
};
void from_json(const json& j, DiscountBody& b) {
  b.type = j.value("type", std::string());
  b.value = base::IntField(j, "value", -base::kMaxAmount, base::kMaxAmount);
  b.owner_pin = j.value("owner_pin", std::string());
}

struct CancelBody {
  std::string owner_pin;
  std::string reason;
};
void from_json(const json& j, CancelBody& b) {
  b.owner_pin = j.value("owner_pin", std::string());
  b.reason = j.value("reason", std::string());
}

struct QtyBody {
  int64_t qty = 0;
  std::string owner_pin;
};
void from_json(const json& j, QtyBody& b) {
  b.qty = base::IntField(j, "qty", base::kIntMin, base::kIntMax);
  b.owner_pin = j.value("owner_pin", std::string());
}

struct NoteBody {
  std::string note;
};
void from_json(const json& j, NoteBody& b) { b.note = j.value("note", std::string()); }

struct PayBody {
  std::vector<Payment> payments;
  bool send = false;
  std::optional<EInvoiceBuyer> einvoice;
};
void from_json(const json& j, PayBody& b) {
  if (auto it = j.find("payments"); it != j.end() && !it->is_null()) b.payments = it->get<std::vector<Payment>>();
  b.send = j.value("send", false);
  if (auto it = j.find("einvoice"); it != j.end() && !it->is_null()) b.einvoice = it->get<EInvoiceBuyer>();
}

bool activeTable(db::Store& store, int64_t id) {
  for (const auto& t : catalogue::Tables(store))
    if (t.id == id) return true;
  return false;
}

// The floor plan: each table with what the till shows on it (its open bill's figures and what the
// hooks add: the booking around now, the buffet and the timer of the bill).
http::Response floorAnswer(db::Store& store) {
  auto tables = catalogue::Tables(store);
  auto open = OpenOrders(store);
  std::map<int64_t, const OrderSummary*> byID;
  for (const auto& o : open) byID[o.id] = &o;
  std::map<int64_t, JsonParts> added;
  if (const auto& hooks = HooksOf(store).floorKeys; !hooks.empty()) {
    std::map<int64_t, int64_t> billOfTable;
    for (const auto& t : tables)
      if (t.order_id) billOfTable[t.id] = *t.order_id;
    for (const auto& hook : hooks) hook(store, billOfTable, added);
  }
  json out = json::array();
  for (const auto& t : tables) {
    json v = t;
    v["total"] = 0;
    v["new_items"] = 0;
    if (t.order_id) {
      if (auto b = byID.find(*t.order_id); b != byID.end()) {
        const OrderSummary& o = *b->second;
        v["total"] = o.total;
        v["new_items"] = o.new_items;
        if (o.item_count) v["item_count"] = o.item_count;
        if (!o.opened_at.empty()) v["opened_at"] = o.opened_at;
        if (!o.prebill_at.empty()) v["prebill_at"] = o.prebill_at;
      }
    }
    if (auto a = added.find(t.id); a != added.end())
      for (const auto& [key, text] : a->second) v[key] = json::parse(text);
    out.push_back(std::move(v));
  }
  return http::writeJSON(out);
}

// Every device refreshes the floor after every change, so it is built once per commit. Bookings
// around now, live timer charges and timed bills' totals move with the clock: the second is part
// of the stamp. The caller's role changes nothing on it.
http::Response tables(const RouteDeps& d, http::AnswerCache& cache, http::Request&) {
  db::Store& store = d.store;
  return cache.get("", {store.Generation(), store.now().time_since_epoch().count()},
                   [&] { return floorAnswer(store); });
}

// Every device polls the open bills: built once per commit and second, as the floor is (promotions
// and timers move with the clock), one for the owner and one with tabs masked.
http::Response openOrders(const RouteDeps& d, http::AnswerCache& cache, http::Request& r) {
  bool owner = staff::staffFrom(r).role == staff::Role::kOwner;
  db::Store& store = d.store;
  return cache.get(owner ? "owner" : "", {store.Generation(), store.now().time_since_epoch().count()}, [&] {
    return answer([&] {
      return http::writeJSON(OpenListJSON(store, OpenOrders(store), Viewer{owner}));
    });
  });
}

http::Response createOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  CreateBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  if (in.table_id < 0) return invalid();
  if (in.channel_id != 0 && in.table_id != 0) return invalid();
  int64_t id = 0;
  KeptAnswer kept;
  try {
    KeyClaim claim = claimOf(r, me, 201, kept);
    id = in.channel_id > 0 ? OpenChannelOrder(d.store, in.channel_id, in.app_code, in.customer_name, me.id, claim)
                           : OpenOrder(d.store, in.table_id, me.id, claim);
  } catch (const std::exception& e) {
    auto* err = dynamic_cast<const base::Error*>(&e);
    if (in.channel_id <= 0 && in.table_id > 0 && !(err && err->Is(ErrTableBusy))) {
      // A refused open on a table that is gone answers "not found" rather than the refusal.
      try {
        if (!activeTable(d.store, in.table_id)) return http::storeError(base::Error(base::ErrNotFound));
      } catch (const std::exception& te) {
        base::Log("orders: tables after a refused open on table {}: {}", in.table_id, te.what());
      }
    }
    return http::storeError(e);
  }
  return keptOrPublished(d, r, kept, "order_opened", id, me, 201);
}

http::Response getOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return answer([&] {
    http::Response ok;
    http::writeJSONText(ok, orderText(d.store, GetOrder(d.store, *id), staff::staffFrom(r)));
    return ok;
  });
}

http::Response addItem(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  AddBody in;
  if (!http::readJSON(w, r, in)) return w;
  if (in.qty == 0) in.qty = 1;
  if (in.qty >= 1000 || in.note.size() > 500) return invalid();
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    checkAddExpectations(d.store, *id, in.item_id, in.expect_table_id, in.expect_price);
    KeptAnswer kept;
    auto add = [&] {
      AddItemWith(d.store, *id, in.item_id, in.qty, in.option_ids, in.note, me.id,
                  AddOpts{in.weight_g, in.price, in.owner_pin}, claimOf(r, me, 200, kept));
    };
    if (in.owner_pin.empty()) {
      add();
    } else if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id), add)) {
      return std::move(*refused);
    }
    return keptOrPublished(d, r, kept, "items_added", *id, me);
  });
}

http::Response discount(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  DiscountBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id), [&] {
          GetOrder(d.store, *id);
          SetDiscount(d.store, *id, in.type, in.value, me.id, in.owner_pin);
        }))
      return std::move(*refused);
    return publishedOrder(d, "discount", *id, me);
  });
}

// The bill of a line after a committed change, 0 when it cannot be read.
int64_t billOfLine(db::Store& store, int64_t lineID) {
  try {
    return orderOfLine(store, lineID);
  } catch (const std::exception& e) {
    base::Log("orders: bill of line {} after a change: {}", lineID, e.what());
    return 0;
  }
}

http::Response cancelItem(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CancelBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id),
                                            [&] { CancelItem(d.store, *id, me.id, in.owner_pin, in.reason); }))
      return std::move(*refused);
    if (int64_t bill = billOfLine(d.store, *id)) d.publish("item_cancelled", bill);
    return http::writeJSON(json{{"ok", true}});
  });
}

http::Response setItemQty(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  QtyBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id),
                                            [&] { SetNewItemQty(d.store, *id, in.qty, me.id, in.owner_pin); }))
      return std::move(*refused);
    int64_t bill = billOfLine(d.store, *id);
    if (bill == 0) return http::writeJSON(json{{"ok", true}, {"line_id", *id}});
    return publishedOrder(d, "items_added", bill, me);
  });
}

http::Response setItemNote(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  NoteBody in;
  if (!http::readJSON(w, r, in)) return w;
  if (in.note.size() > 500) return invalid();
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    SetNewItemNote(d.store, *id, in.note);
    int64_t bill = billOfLine(d.store, *id);
    if (bill == 0) return http::writeJSON(json{{"ok", true}, {"line_id", *id}});
    return publishedOrder(d, "items_added", bill, me);
  });
}

std::optional<DailyNoAndTable> dailyNo(const RouteDeps& d, int64_t bill) {
  try {
    return DailyNoOf(d.store, bill);
  } catch (const std::exception& e) {
    base::Log("orders: re-read of bill {} after payment: {}", bill, e.what());
    return std::nullopt;
  }
}

// The answer of a payment; its printing follows in the background.
http::Response paidAnswer(int64_t change, bool einvoiceQueued, const std::optional<DailyNoAndTable>& paid) {
  json out{{"ok", true},
           {"change", change},
           {"printed", false},
           {"print_pending", true},
           {"einvoice_queued", einvoiceQueued}};
  if (paid) out["daily_no"] = paid->daily_no;
  return http::writeJSON(out);
}

// A keyed payment that committed while its answer was lost: the same answer from the bill as it
// stands; the printing after it is the one the payment started.
http::Response paidAgain(const RouteDeps& d, int64_t bill) {
  return answer([&] { return paidAnswer(ChangeGiven(d.store, bill), einvQueued(d.einvoice, bill), dailyNo(d, bill)); });
}

http::Response pay(const RouteDeps& d, http::Request& r) {
  staff::Caller me = staff::staffFrom(r);
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PayBody in;
  if (!http::readJSON(w, r, in)) return w;
  return answer([&] {
    std::optional<EInvoiceBuyer> buyer;
    if (in.einvoice) buyer = Clean(*in.einvoice);
    db::IdemClaim claim = staff::keyClaim(r);
    bool cash = false;
    for (const auto& p : in.payments) cash = cash || p.method == "cash";
    // The key and the printing that follows commit with the payment: a crash after it neither pays
    // twice nor loses the receipt without a word.
    int64_t change = Pay(d.store, *id, in.payments, me.id, buyer, [&](db::Tx& tx) {
      db::claimTx(tx, claim, *id);
      printing::RecordPaymentPrintTx(tx, {*id, me.id, me.name, cash, in.send});
    });
    std::optional<DailyNoAndTable> paid = dailyNo(d, *id);
    publishBill(d, "order_paid", *id, paid ? std::optional<int64_t>(paid->table_id) : std::nullopt);
    bool queued = einvQueued(d.einvoice, *id);
    startAfterPayment(d, PaymentJob{*id, me.id, me.name, cash, in.send, queued});
    return paidAnswer(change, queued, paid);
  });
}

http::Response printStatus(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return answer([&] {
    json status = d.printJobs.get(*id);
    // A job of an earlier run of the server, or one ended a while ago, is read back from its record.
    if (status["state"] == "none") status = printing::StoredPrintStatus(d.store, *id);
    return http::writeJSON(status);
  });
}

http::Response voidOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  staff::Caller me = staff::staffFrom(r);
  return answer([&] {
    VoidOrder(d.store, *id, me.id);
    d.publish("order_voided", *id);
    return http::writeJSON(json{{"ok", true}});
  });
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  // Each handler keeps its own copy of the references it needs.
  // A committed open or add whose own answer was lost is answered with the bill as it now stands.
  auto bill = [deps](int status) {
    return [deps, status](http::Request& r, int64_t id) {
      return changedOrder(deps.store, id, staff::staffFrom(r), status);
    };
  };
  http::Routes routes = {
      {"GET /api/tables", http::kStaff,
       [deps, cache = std::make_shared<http::AnswerCache>()](http::Request& r) { return tables(deps, *cache, r); }},
      {"GET /api/orders/open", http::kStaff,
       [deps, cache = std::make_shared<http::AnswerCache>()](http::Request& r) { return openOrders(deps, *cache, r); }},
      {.pattern = "POST /api/orders", .access = http::kStaff, .handler = http::bind(deps, createOrder), .idempotent = true,
       .replay = bill(201)},
      {"GET /api/orders/{id}", http::kStaff, http::bind(deps, getOrder)},
      {.pattern = "POST /api/orders/{id}/items", .access = http::kStaff, .handler = http::bind(deps, addItem), .idempotent = true,
       .replay = bill(200)},
      {"POST /api/orders/{id}/discount", http::kStaff, http::bind(deps, discount)},
      {"POST /api/order-items/{id}/cancel", http::kStaff, http::bind(deps, cancelItem)},
      {"POST /api/order-items/{id}/qty", http::kStaff, http::bind(deps, setItemQty)},
      {"POST /api/order-items/{id}/note", http::kStaff, http::bind(deps, setItemNote)},
      {.pattern = "POST /api/orders/{id}/pay", .access = http::kCashier, .handler = http::bind(deps, pay),
       .idempotent = true, .replay = [deps](http::Request&, int64_t id) { return paidAgain(deps, id); }},
      {"GET /api/orders/{id}/print-status", http::kStaff, http::bind(deps, printStatus)},
      {"POST /api/orders/{id}/void", http::kStaff, http::bind(deps, voidOrder)},
  };
  for (auto& route : vietQRRoutes(deps)) routes.push_back(std::move(route));
  for (auto& route : sendRoutes(deps)) routes.push_back(std::move(route));
  for (auto& route : printRoutes(deps)) routes.push_back(std::move(route));
  for (auto& route : drawerRoutes(deps)) routes.push_back(std::move(route));
  for (auto& route : promoRoutes(deps)) routes.push_back(std::move(route));
  for (auto& route : transferRoutes(deps)) routes.push_back(std::move(route));
  return routes;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("bills");
  auto& einvoice = f.own(std::make_shared<EInvoiceHooks>());
  printing::Kit& p = deps.printing;
  f.own(std::make_shared<PrintKit>(PrintKit{deps.store, p.printers, p.watch, p.stations, p.logos, einvoice}));
  RouteDeps routeDeps{deps.store, deps.publish, deps.publishAt, p.jobs, p.stations, p.printers, p.watch, p.logos,
                      deps.jobs, einvoice};
  f.routes = Routes(routeDeps);
  // Once every feature has filled its hooks in (the receipt asks e-invoicing for its lines).
  f.start = [routeDeps] { ResumeAfterPayments(routeDeps); };
  return f;
}

}  // namespace brimvex::bills
