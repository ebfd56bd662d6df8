// The book itself: entries, voids, receipt photos, categories and wages. A cashier keeps only the
// drawer of the open shift; everything else is the owner's.
#include "features/cashbook/routes.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/cashbook/cashbook.h"
#include "features/cashbook/errors.h"
#include "features/shifts/shifts.h"
#include "features/staff/routes.h"
#include "formats/image/names.h"
#include "http/answers.h"
#include "http/period.h"
#include "upload/photo.h"

namespace brimvex::cashbook {

using nlohmann::json;

namespace {

constexpr int kPhotoSide = 1600;

bool isOwner(const staff::Caller& me) { return me.role == staff::Role::kOwner; }

// The role decides which book is read. A period sent by a cashier is not looked at, and the owner
// passes shift 0, which makes CashEntries use the period.
http::Response listCash(const RouteDeps& d, http::Request& r) {
  auto me = staff::staffFrom(r);
  if (!isOwner(me)) {
    // A cashier sees the drawer of the open shift and never the supplier debt.
    CashBook b;
    try {
      // The empty period is never used, because a real shift id selects the shift's book.
      b = CashEntries(d.store, {}, shifts::CurrentShift(d.store));
    } catch (const base::Error& e) {
      // No open shift is a normal state for a cashier, answered with an empty book. Other errors
      // still go up.
      if (!e.Is(base::ErrNotFound)) throw;
      return http::writeJSON(json(CashBook{}));
    }
    // CashEntries fills in the debt whatever the scope, so it has to be blanked here before the
    // answer is written.
    b.supplier_due = 0;
    return http::writeJSON(json(b));
  }
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  // By this point the period helper has put the refusal into w, so w is returned as it is.
  if (!p) return w;
  return http::writeJSON(json(CashEntries(d.store, *p, 0)));
}

// The answer of a new entry, also given again for a keyed entry whose first answer was lost.
http::Response addedCash(int64_t id) {
  http::Response w;
  http::created(w);
  http::writeJSON(w, json{{"ok", true}, {"id", id}});
  return w;
}

http::Response addCash(const RouteDeps& d, http::Request& r) {
  http::Response w;
  CashInput in;
  if (!http::readJSON(w, r, in)) return w;
  auto me = staff::staffFrom(r);
  // Both conditions are needed, since this runs before AddCashEntry checks that a drawer entry is
  // cash. A cashier's transfer marked as drawer is therefore refused here, as is cash outside the
  // drawer.
  if (!isOwner(me) && !(in.drawer && in.method == "cash"))
    throw base::Error(ErrDrawerOnly);
  int64_t id = AddCashEntry(d.store, me.id, in, staff::keyClaim(r));
  // Published only once AddCashEntry has returned, so screens that reload on it find the new
  // entry. The shift is announced just for drawer entries, the ones that belong to it.
  d.publish("cashbook", 0);
  if (in.drawer) d.publish("shift", 0);
  return addedCash(id);
}

struct VoidBody {
  std::string reason;
};
void from_json(const json& j, VoidBody& b) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  // A missing or null reason stays empty, and VoidCashEntry then refuses it with its own message.
  if (j.contains("reason") && !j["reason"].is_null()) b.reason = j["reason"].get<std::string>();
}

http::Response voidCash(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  VoidBody body;
  if (!http::readJSON(w, r, body)) return w;
  VoidCashEntry(d.store, *id, body.reason, staff::staffFrom(r).id);
  d.publish("cashbook", 0);
  // Announced for every void, because this handler does not load the entry and cannot tell whether
  // it came from the drawer.
  d.publish("shift", 0);
  return http::writeJSON(json{{"ok", true}});
}

http::Response cashPhoto(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  // Existence and ownership are settled before the photo is taken from the request, so a refused
  // upload costs no image work and leaves no file. A cashier may add a photo only to an entry they
  // made.
  CashEntry e = GetCashEntry(d.store, *id);
  auto me = staff::staffFrom(r);
  if (!isOwner(me) && e.staff_id != me.id) throw base::Error(base::ErrForbidden);
  d.sys.requireRoomForUpload();
  std::string jpeg = upload::Photo(r, kPhotoSide);
  std::string name = image::NewPhotoName("cash", *id);
  // The file is saved before the entry names it, so the entry does not point to a photo that is
  // still to be written. The old file goes last, once the entry has stopped using it.
  std::string path = upload::SavePhoto(d.store.DataDir(), name, jpeg);
  std::string former;
  try {
    former = SetCashPhoto(d.store, *id, name);
  } catch (...) {
    std::remove(path.c_str());  // no entry holds the new file
    throw;
  }
  // Only a generated name is ever a path; anything else stored there stays untouched.
  if (image::PhotoNameOf("cash", former)) std::remove((upload::ImagesDir(d.store.DataDir()) + "/" + former).c_str());
  d.publish("cashbook", 0);
  return http::writeJSON(json{{"ok", true}, {"photo", name}});
}

http::Response cashCategories(const RouteDeps& d, http::Request& r) {
  // Only all=1 includes the categories that are switched off; any other value, or none, lists the
  // active ones.
  return http::writeJSON(json(CashCategories(d.store, r.queryValue("all") != "1")));
}

struct CategoriesBody {
  std::vector<CashCategory> categories;
};
void from_json(const json& j, CategoriesBody& b) {
  // The list must be there and be an array, so a body without it is refused and does not pass for
  // an empty save. The items are then read by the from_json of CashCategory.
  if (!j.is_object() || !j.contains("categories") || !j["categories"].is_array()) throw base::Error(base::ErrBadJSON);
  j["categories"].get_to(b.categories);
}

http::Response saveCashCategories(const RouteDeps& d, http::Request& r) {
  http::Response w;
  CategoriesBody body;
  if (!http::readJSON(w, r, body)) return w;
  SaveCashCategories(d.store, body.categories, staff::staffFrom(r).id);
  d.publish("cashbook", 0);
  return http::writeJSON(json{{"ok", true}});
}

struct WagesBody {
  base::Period period;
  std::string method;
  bool drawer = false;
};
void from_json(const json& j, WagesBody& b) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  // The contains test has to come first: reading a missing key with [] on a const JSON object is
  // undefined behaviour in this library.
  auto text = [&](const char* key) { return j.contains(key) && !j[key].is_null() ? j[key].get<std::string>() : ""; };
  b.period = {text("from"), text("to")};
  b.method = text("method");
  if (j.contains("drawer") && !j["drawer"].is_null()) b.drawer = j["drawer"].get<bool>();
}

http::Response postWages(const RouteDeps& d, http::Request& r) {
  http::Response w;
  WagesBody body;
  if (!http::readJSON(w, r, body)) return w;
  try {
    // Called only for its error; the bounds are thrown away. Testing here turns any period error
    // into the one bad-period answer before wages are posted.
    body.period.Bounds();
  } catch (const base::Error&) {
    throw base::Error(base::ErrBadPeriod);
  }
  // Only an empty method falls back to transfer; any other text is passed on as sent.
  if (body.method.empty()) body.method = "transfer";
  CashEntry e = PostWages(d.store, d.timesheet, body.period, body.method, body.drawer, staff::staffFrom(r).id);
  d.publish("cashbook", 0);
  if (body.drawer) d.publish("shift", 0);
  http::created(w);
  http::writeJSON(w, json(e));
  return w;
}

// The staff clock's estimate for the wages dialog; empty until the clock keeps time.
http::Response timesheet(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  return http::writeJSON(json(d.timesheet ? d.timesheet(*p) : Timesheet{}));
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  using std::chrono::seconds;
  // Voiding and posting wages ask for the owner's PIN, while a cashier may reach the listing,
  // adding and photo routes, whose handlers narrow the access further. For a retried entry, replay
  // rebuilds the answer from the id saved with the claim and does not add the entry again.
  http::Routes out = {
      {"GET /api/cashbook", http::kCashier, http::bind(deps, listCash)},
      {.pattern = "POST /api/cashbook", .access = http::kCashier, .handler = http::bind(deps, addCash),
       .idempotent = true, .replay = [](http::Request&, int64_t id) { return addedCash(id); }},
      {"POST /api/cashbook/{id}/void", http::kOwnerPIN, http::bind(deps, voidCash)},
      {.pattern = "POST /api/cashbook/{id}/photo",
       .access = http::kCashier,
       .handler = http::bind(deps, cashPhoto),
       .max_body = upload::kPhotoBody,
       .body_deadline = seconds(120),
       .disk_upload = true,
       .heavy = true},
      {"GET /api/cashbook/categories", http::kCashier, http::bind(deps, cashCategories)},
      {"PUT /api/cashbook/categories", http::kOwner, http::bind(deps, saveCashCategories)},
      {"POST /api/cashbook/wages", http::kOwnerPIN, http::bind(deps, postWages)},
      {"GET /api/timesheet", http::kOwner, http::bind(deps, timesheet)},
  };
  for (auto& route : ownerRoutes(deps)) out.push_back(std::move(route));
  return out;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("cashbook");
  // Starts as an empty function shared between the feature and the route handler. The lambda below
  // looks into it on each request, so a source set after the routes are built is used from then
  // on; until then the timesheet is empty.
  auto timesheet = std::make_shared<TimesheetFor>();
  f.own(timesheet);
  f.routes = Routes({deps.store, deps.publish, deps.sys,
                     [timesheet](const base::Period& p) { return *timesheet ? (*timesheet)(p) : Timesheet{}; }});
  return f;
}

}  // namespace brimvex::cashbook
