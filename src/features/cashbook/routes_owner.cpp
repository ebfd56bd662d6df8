// The owner's side of the book: suppliers and their debts, the profit and loss, the workbooks.
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/store.h"
#include "features/cashbook/routes.h"
#include "features/cashbook/suppliers.h"
#include "features/cashbook/workbooks.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::cashbook {

using nlohmann::json;

namespace {

http::Response listSuppliers(const RouteDeps& d, http::Request&) {
  return http::writeJSON(json(stock::Suppliers(d.store)));
}

// A bad id is answered by pathID itself: it writes the refusal into w and comes back empty, so
// returning w at that point sends that refusal. An unknown id gets past this step and ends as the
// not-found error thrown by GetSupplier.
http::Response getSupplier(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return http::writeJSON(json(GetSupplier(d.store, *id)));
}

// The body first, so that a bad body is answered as such even when the id is bad too.
http::Response saveSupplier(const RouteDeps& d, http::Request& r) {
  http::Response w;
  SupplierInput in;
  if (!http::readJSON(w, r, in)) return w;
  bool create = r.method == "POST";
  // POST and PUT share this handler. On POST the id stays 0, which SaveSupplier takes as a request
  // to create, and the path is not read because that pattern has no {id}.
  int64_t id = 0;
  if (!create) {
    auto path = http::pathID(w, r);
    if (!path) return w;
    id = *path;
  }
  id = SaveSupplier(d.store, id, staff::staffFrom(r).id, in);
  // Announced after SaveSupplier has returned, so a save that throws publishes nothing.
  d.publish("cashbook", 0);
  if (create) http::created(w);
  http::writeJSON(w, json{{"ok", true}, {"id", id}});
  return w;
}

struct PayBody {
  int64_t amount = 0;
  std::string method;
  bool drawer = false;
  std::string note;
};
// Each key is tested with contains first because operator[] on a const json object must not be
// given a missing key. Missing or null texts become "" and a missing or null drawer stays false,
// while a value of the wrong type makes get throw.
void from_json(const json& j, PayBody& b) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  auto text = [&](const char* key) { return j.contains(key) && !j[key].is_null() ? j[key].get<std::string>() : ""; };
  // No business limit is applied to the amount here; PaySupplier compares it with the debt inside
  // its transaction.
  b.amount = base::IntField(j, "amount", base::kIntMin, base::kIntMax);
  b.method = text("method");
  b.note = text("note");
  if (j.contains("drawer") && !j["drawer"].is_null()) b.drawer = j["drawer"].get<bool>();
}

http::Response paySupplier(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PayBody b;
  if (!http::readJSON(w, r, b)) return w;
  int64_t entry = PaySupplier(d.store, *id, b.amount, b.method, b.drawer, b.note, staff::staffFrom(r).id);
  d.publish("cashbook", 0);
  // A payment taken from the drawer is announced on "shift" as well as on "cashbook"; one with
  // drawer false leaves "shift" quiet.
  if (b.drawer) d.publish("shift", 0);
  http::created(w);
  http::writeJSON(w, json{{"ok", true}, {"id", entry}});
  return w;
}

// The period is worked out from the store's clock, and a bad one is answered through w in the same
// way as a bad id.
http::Response pnl(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  return http::writeJSON(json(PnLFor(d.store, *p)));
}

// The book is read outside the try, so a failure there still fails the download. A failure while
// reading the suppliers is logged and leaves the vector empty, which gives a debt sheet without
// rows.
http::Response exportCash(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  CashBook book = CashEntries(d.store, *p, 0);
  std::vector<stock::Supplier> suppliers;
  try {
    suppliers = stock::Suppliers(d.store);
  } catch (const std::exception& e) {
    // The book is what was asked for; its debt sheet is left empty rather than refusing it.
    base::Log("cashbook: supplier sheet of the {} to {} workbook left empty: {}", p->from, p->to, e.what());
  }
  return http::sendXLSX(CashWorkbook(book, suppliers), cashWorkbookName(*p));
}

http::Response exportPnL(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  return http::sendXLSX(PnLWorkbook(PnLFor(d.store, *p)), pnlWorkbookName(*p));
}

}  // namespace

// Paying a supplier is the one route here behind kOwnerPIN; the others ask for kOwner. The profit
// and loss and both workbooks are marked heavy, so a new route that reads a whole period belongs
// with them.
http::Routes ownerRoutes(const RouteDeps& deps) {
  return {
      {"GET /api/suppliers", http::kOwner, http::bind(deps, listSuppliers)},
      {"POST /api/suppliers", http::kOwner, http::bind(deps, saveSupplier)},
      {"PUT /api/suppliers/{id}", http::kOwner, http::bind(deps, saveSupplier)},
      {"GET /api/suppliers/{id}", http::kOwner, http::bind(deps, getSupplier)},
      {"POST /api/suppliers/{id}/pay", http::kOwnerPIN, http::bind(deps, paySupplier)},
      {.pattern = "GET /api/pnl", .access = http::kOwner, .handler = http::bind(deps, pnl), .heavy = true},
      {.pattern = "GET /api/pnl/export.xlsx", .access = http::kOwner, .handler = http::bind(deps, exportPnL),
       .heavy = true},
      {.pattern = "GET /api/cashbook/export.xlsx", .access = http::kOwner, .handler = http::bind(deps, exportCash),
       .heavy = true},
  };
}

}  // namespace brimvex::cashbook
