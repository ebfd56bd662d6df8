// The bill routes of the till and the waiters' phones: open bills, lines, quantities, discounts,
// payment, void and the print status after a payment.
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "server/answers.h"
#include "server/auth_routes.h"
#include "server/idempotency.h"
#include "server/server.h"
#include "store/floor.h"
#include "store/orders.h"
#include "store/orders_change.h"

namespace brimvex::server {

using nlohmann::json;

namespace {

// "***" and the last four bytes of a phone longer than 3 bytes; "" for a shorter one.
std::string maskTab(const std::string& phone) {
  if (phone.size() <= 3) return "";
  return "***" + phone.substr(phone.size() >= 4 ? phone.size() - 4 : 0);
}

// Takes the order by value, so masking changes only this copy. Handlers that answer with a single
// bill go through here; openOrders masks its list itself. Only the owner role gets the full phone.
json orderJSON(store::Order o, const Staff& me) {
  if (o.tab && me.role != "owner") o.tab->phone = maskTab(o.tab->phone);
  return json(o);
}

// The bill after a change that has committed. A failed re-read must not turn the committed change
// into an error: the offline queue would send it again and apply it twice.
Response changedOrder(Server& s, int64_t orderID, const Staff& me, int status = 200) {
  // When the re-read fails, the answer keeps its success status but shrinks to ok and id, so a
  // client cannot count on the bill's fields being there.
  json body;
  try {
    body = orderJSON(store::GetOrder(s.Store, orderID), me);
  } catch (const std::exception& e) {
    base::Log("orders: re-read of bill {} after a change: {}", orderID, e.what());
    body = json{{"ok", true}, {"id", orderID}};
  }
  Response w;
  w.status = status;
  writeJSON(w, body);
  return w;
}

// Runs a handler body; a replayed add that no longer fits, or a bill that changed under a payment,
// answers 409 with its data, every other error goes through the one mapper.
template <typename F>
Response answer(F&& body) {
  // Catch clauses are tried in order, so the conflict must come first to keep its 409 and its
  // extra data.
  try {
    return body();
  } catch (const store::OrderConflict& c) {
    return conflictJSON(c.code, c.what(), c.extra());
  } catch (const std::exception& e) {
    return storeError(e);
  }
}

Response invalid() { return apiError(400, "invalid", "Dữ liệu không hợp lệ"); }

// Keeps "not sent" apart from 0: a missing or null key gives nullopt, while a sent 0 is a real
// value to compare with.
std::optional<int64_t> optInt(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<int64_t>();
}

struct CreateBody {
  int64_t table_id = 0;
  int64_t channel_id = 0;
  std::string app_code;
  std::string customer_name;
};
// value() uses the default only for a missing key; a key that is present with null or an unfitting
// type throws. This holds for the other bodies read with value() below as well.
void from_json(const json& j, CreateBody& b) {
  b.table_id = j.value("table_id", int64_t(0));
  b.channel_id = j.value("channel_id", int64_t(0));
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
  b.item_id = j.value("item_id", int64_t(0));
  b.qty = j.value("qty", int64_t(0));
  // Null is accepted here like a missing list, as in optInt, though the value() fields around it
  // would throw on null.
  if (auto it = j.find("option_ids"); it != j.end() && !it->is_null()) b.option_ids = it->get<std::vector<int64_t>>();
  b.note = j.value("note", std::string());
  b.weight_g = j.value("weight_g", int64_t(0));
  b.price = j.value("price", int64_t(0));
  b.owner_pin = j.value("owner_pin", std::string());
  b.expect_table_id = optInt(j, "expect_table_id");
  b.expect_price = optInt(j, "expect_price");
}

struct DiscountBody {
  std::string type;
  int64_t value = 0;
  std::string owner_pin;
};
void from_json(const json& j, DiscountBody& b) {
  b.type = j.value("type", std::string());
  b.value = j.value("value", int64_t(0));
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
  b.qty = j.value("qty", int64_t(0));
  b.owner_pin = j.value("owner_pin", std::string());
}

struct PayBody {
  std::vector<store::Payment> payments;
  bool send = false;
};
void from_json(const json& j, PayBody& b) {
  // Missing or null payments leave the list empty, and store::Pay is called with that empty list.
  if (auto it = j.find("payments"); it != j.end() && !it->is_null()) b.payments = it->get<std::vector<store::Payment>>();
  b.send = j.value("send", false);
}

// Reads the whole table list, which is acceptable because createOrder asks only after opening a
// bill has failed.
bool activeTable(Server& s, int64_t id) {
  for (const auto& t : store::Tables(s.Store))
    if (t.ID == id) return true;
  return false;
}

Response openOrders(Server& s, Request& r) {
  return answer([&] {
    Staff me = staffFrom(r);
    auto list = store::OpenOrders(s.Store);
    if (me.role != "owner")
      for (auto& o : list)
        if (o.tab) o.tab->phone = maskTab(o.tab->phone);
    return writeJSON(json(list));
  });
}

// Opens either a channel bill or a table bill. With channel_id 3 and no table it opens a channel
// order, with table_id 5 alone a table order, and with both it answers 400. With neither,
// OpenOrder is called with table 0.
Response createOrder(Server& s, Request& r) {
  Response w;
  CreateBody in;
  if (!readJSON(w, r, in)) return w;
  Staff me = staffFrom(r);
  if (in.table_id < 0) return invalid();
  if (in.channel_id != 0 && in.table_id != 0) return invalid();
  int64_t id = 0;
  try {
    id = in.channel_id > 0 ? store::OpenChannelOrder(s.Store, in.channel_id, in.app_code, in.customer_name, me.id)
                           : store::OpenOrder(s.Store, in.table_id, me.id);
  } catch (const std::exception& e) {
    // Null when the error is not a base::Error; the test below then treats it as "not busy".
    auto* err = dynamic_cast<const base::Error*>(&e);
    // Finds out why a table bill could not be opened. A busy table keeps its own error; for any
    // other failure, a table missing from the list becomes a 404. If this lookup throws too, the
    // empty catch lets the first error be reported, as that is the one the client needs.
    if (in.channel_id <= 0 && in.table_id > 0 && !(err && err->Is(base::ErrTableBusy))) {
      try {
        if (!activeTable(s, in.table_id)) return apiError(404, "not_found", "Không tìm thấy");
      } catch (const std::exception&) {
      }
    }
    return storeError(e);
  }
  // Published only once the bill exists, so listeners that fetch it by this id can find it. The
  // 201 is kept even if the re-read in changedOrder fails.
  s.publish("order_opened", id);
  return changedOrder(s, id, me, 201);
}

Response getOrder(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  return answer([&] { return writeJSON(orderJSON(store::GetOrder(s.Store, *id), staffFrom(r))); });
}

Response addItem(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  AddBody in;
  if (!readJSON(w, r, in)) return w;
  // A missing qty also arrives as 0, so both mean one piece.
  if (in.qty == 0) in.qty = 1;
  // The note's limit counts bytes, not letters: a Vietnamese letter with marks takes two or three
  // bytes in UTF-8, so such a note reaches 500 sooner.
  if (in.qty >= 1000 || in.note.size() > 500) return invalid();
  Staff me = staffFrom(r);
  return answer([&] {
    // Must run before the add: an add replayed later may meet a moved bill or a new price, and the
    // exception leaves through answer before any line is written.
    store::checkAddExpectations(s.Store, *id, in.item_id, in.expect_table_id, in.expect_price);
    auto add = [&] {
      store::AddItemWith(s.Store, *id, in.item_id, in.qty, in.option_ids, in.note, me.id,
                         store::AddOpts{in.weight_g, in.price, in.owner_pin});
    };
    // Without a PIN the add runs directly; with one it runs inside ownerApproved, which hands back
    // a ready answer when it refuses. That answer is returned at once, so no event goes out for a
    // refused add.
    if (in.owner_pin.empty()) {
      add();
    } else if (auto refused = ownerApproved(s, me.id, in.owner_pin, add)) {
      return std::move(*refused);
    }
    s.publish("items_added", *id);
    return changedOrder(s, *id, me);
  });
}

Response discount(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  DiscountBody in;
  if (!readJSON(w, r, in)) return w;
  Staff me = staffFrom(r);
  return answer([&] {
    // Unlike addItem, this passes through ownerApproved even when the PIN is empty. The bill is
    // read first and the result dropped: if that read throws, no discount is set.
    if (auto refused = ownerApproved(s, me.id, in.owner_pin, [&] {
          store::GetOrder(s.Store, *id);
          store::SetDiscount(s.Store, *id, in.type, in.value, me.id, in.owner_pin);
        }))
      return std::move(*refused);
    s.publish("discount", *id);
    return changedOrder(s, *id, me);
  });
}

// The bill of a line after a committed change, 0 when it cannot be read.
int64_t billOfLine(Server& s, int64_t lineID) {
  // Errors stop here because the line has already changed; letting one out would report a
  // committed change as failed. Callers must handle the 0.
  try {
    return store::orderOfLine(s.Store, lineID);
  } catch (const std::exception& e) {
    base::Log("orders: bill of line {} after a change: {}", lineID, e.what());
    return 0;
  }
}

// The path id names a line, not a bill, so the bill has to be looked up afterwards for the event.
Response cancelItem(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  CancelBody in;
  if (!readJSON(w, r, in)) return w;
  Staff me = staffFrom(r);
  return answer([&] {
    if (auto refused = ownerApproved(s, me.id, in.owner_pin,
                                     [&] { store::CancelItem(s.Store, *id, me.id, in.owner_pin, in.reason); }))
      return std::move(*refused);
    // With no bill id the event is skipped, yet the answer stays ok because the line is already
    // cancelled.
    if (int64_t bill = billOfLine(s, *id)) s.publish("item_cancelled", bill);
    return writeJSON(json{{"ok", true}});
  });
}

Response setItemQty(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  QtyBody in;
  if (!readJSON(w, r, in)) return w;
  Staff me = staffFrom(r);
  return answer([&] {
    if (auto refused = ownerApproved(s, me.id, in.owner_pin,
                                     [&] { store::SetNewItemQty(s.Store, *id, in.qty, me.id, in.owner_pin); }))
      return std::move(*refused);
    // Without the bill there is nothing to re-read or announce, so the answer falls back to the
    // line's id and the client must fetch the bill itself.
    int64_t bill = billOfLine(s, *id);
    if (bill == 0) return writeJSON(json{{"ok", true}, {"line_id", *id}});
    s.publish("items_added", bill);
    return changedOrder(s, bill, me);
  });
}

// The role is checked before the path id and the body, so other staff get the 403 whatever they
// send.
Response pay(Server& s, Request& r) {
  Staff me = staffFrom(r);
  if (me.role != "owner" && me.role != "cashier") return forbidden();
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  PayBody in;
  if (!readJSON(w, r, in)) return w;
  return answer([&] {
    // Everything below relies on this having committed. If it throws, no event goes out, no print
    // job starts, and answer maps the error.
    int64_t change = store::Pay(s.Store, *id, in.payments, me.id);
    s.publish("order_paid", *id);
    s.printJobs.start(*id, s.now());
    // The answer does not wait for the printer: it reports printed false and print_pending true,
    // and the client follows the job through the print-status route.
    json out{{"ok", true}, {"change", change}, {"printed", false}, {"print_pending", true}, {"einvoice_queued", false}};
    try {
      // The payment is already stored, so a failed read is only logged and the answer goes out
      // without daily_no. Letting the error through would make a paid bill look unpaid.
      out["daily_no"] = store::GetOrder(s.Store, *id).daily_no;
    } catch (const std::exception& e) {
      base::Log("orders: re-read of bill {} after payment: {}", *id, e.what());
    }
    return writeJSON(out);
  });
}

// Reads only the job state kept in printJobs under the bill's id; the store is not asked.
Response printStatus(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  return writeJSON(s.printJobs.get(*id));
}

Response voidOrder(Server& s, Request& r) {
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  Staff me = staffFrom(r);
  return answer([&] {
    store::VoidOrder(s.Store, *id, me.id);
    // Reached only when VoidOrder has not thrown, so a refused void is not announced.
    s.publish("order_voided", *id);
    return writeJSON(json{{"ok", true}});
  });
}

}  // namespace

void Server::orderRoutes() {
  auto staffOf = [](const Request& r) { return staffFrom(r).id; };
  // Wraps the two routes that create something, a bill and a line, since a request sent again
  // there would create it twice. The staff id from staffOf is handed over along with the key
  // store.
  auto idem = [&](Handler h) { return withIdempotency(idemKeys, Store, staffOf, std::move(h)); };
  router_.Handle("GET /api/orders/open", [this](Request& r) { return openOrders(*this, r); });
  router_.Handle("POST /api/orders", idem([this](Request& r) { return createOrder(*this, r); }));
  router_.Handle("GET /api/orders/{id}", [this](Request& r) { return getOrder(*this, r); });
  router_.Handle("POST /api/orders/{id}/items", idem([this](Request& r) { return addItem(*this, r); }));
  router_.Handle("POST /api/orders/{id}/discount", [this](Request& r) { return discount(*this, r); });
  router_.Handle("POST /api/order-items/{id}/cancel", [this](Request& r) { return cancelItem(*this, r); });
  router_.Handle("POST /api/order-items/{id}/qty", [this](Request& r) { return setItemQty(*this, r); });
  router_.Handle("POST /api/orders/{id}/pay", [this](Request& r) { return pay(*this, r); });
  router_.Handle("GET /api/orders/{id}/print-status", [this](Request& r) { return printStatus(*this, r); });
  router_.Handle("POST /api/orders/{id}/void", [this](Request& r) { return voidOrder(*this, r); });
}

}  // namespace brimvex::server
