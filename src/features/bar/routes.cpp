/*
 * Serves the bar's HTTP routes: a handler reads the request, calls the store functions, announces
 * a change and answers in JSON. The route table decides who may call, and the handlers then mask
 * phones for callers who are not owners. Events are published after the store call returns, so a
 * failed change is not announced and listeners that read again find the new state. Problems with a
 * path id or body come back in the prepared response, while errors from the store functions are
 * thrown.
 */
#include "features/bar/routes.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/limiter.h"
#include "base/log.h"
#include "db/store.h"
#include "features/bar/bottles.h"
#include "features/bar/figures.h"
#include "features/bar/phone.h"
#include "features/bar/tabs.h"
#include "features/bills/hooks.h"
#include "features/bills/orders.h"
#include "features/staff/routes.h"
#include "formats/image/names.h"
#include "http/answers.h"
#include "upload/photo.h"

namespace brimvex::bar {

using nlohmann::json;

namespace {

// What the handlers share: the route set's dependencies and the guests' phone search limiter.
struct Ctx {
  // Holds references to the store and the disk state, so both must outlive the routes.
  RouteDeps deps;
  // Shared, so copies of this context still count against one limiter.
  std::shared_ptr<base::Limiter> search;
};

constexpr int kBottleSide = 512;

bool isOwner(const staff::Caller& me) { return me.role == staff::Role::kOwner; }
bool seesBottlePhones(const staff::Caller& me) { return isOwner(me); }

// Changes only the copy about to be answered, so it must run before the bottle is turned into
// JSON; the stored number stays whole.
void maskBottle(Bottle& b, const staff::Caller& me) {
  if (!seesBottlePhones(me)) b.phone = b.phone_masked;
}

// The bill arrives as JSON text and is parsed back so that a handler can also nest it in a larger
// answer, as pour does.
json billJSON(db::Store& s, const bills::Order& o, const staff::Caller& me) {
  return json::parse(bills::BillText(s, o, bills::Viewer{isOwner(me)}));
}

http::Response listTabs(const Ctx& c, http::Request& r) {
  auto me = staff::staffFrom(r);
  auto list = OpenTabs(c.deps.store);
  if (!isOwner(me))
    for (auto& t : list) MaskTab(t.tab);
  return http::writeJSON(json(list));
}

http::Response openTab(const Ctx& c, http::Request& r) {
  http::Response w;
  TabInput in;
  // A false return means w already holds the error answer, so it is returned as it is.
  if (!http::readJSON(w, r, in)) return w;
  auto me = staff::staffFrom(r);
  int64_t id = OpenTab(c.deps.store, me.id, in);
  c.deps.publish("order_opened", id);
  http::created(w);
  http::writeJSON(w, billJSON(c.deps.store, bills::GetOrder(c.deps.store, id), me));
  return w;
}

http::Response editTab(const Ctx& c, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  TabInput in;
  if (!http::readJSON(w, r, in)) return w;
  auto me = staff::staffFrom(r);
  EditTab(c.deps.store, *id, me.id, in);
  // The tab is shown as part of its bill, so the event names the bill.
  c.deps.publish("order_changed", *id);
  return http::writeJSON(billJSON(c.deps.store, bills::GetOrder(c.deps.store, *id), me));
}

http::Response listBottles(const Ctx& c, http::Request& r) {
  auto me = staff::staffFrom(r);
  BottleFilter f{r.queryValue("phone"), r.queryValue("status")};
  bool exact = false;
  if (!isOwner(me)) {
    // A blank phone means no phone filter, which would hand the whole list to any staff member.
    if (base::TrimSpace(f.phone).empty()) throw base::UserInvalid("Nhập số điện thoại khách");
    // Searching by phone is how a guest list leaks: each staff member gets a few at a time.
    if (!c.search->Allow("staff:" + std::to_string(me.id), c.deps.store.clock().Now()))
      throw base::UserError(base::ErrRateLimited, "Tìm quá nhiều lần, đợi một phút rồi thử lại");
    // Typing a full mobile number, such as 0912 345 678, shows the caller nothing new, while 5678
    // alone would reveal the rest. Owners leave this false, and maskBottle lets their phones
    // through.
    exact = MobilePhone(f.phone).has_value();
  }
  auto list = Bottles(c.deps.store, f);
  // A whole number typed in may be shown back; a search by its last digits shows only those.
  if (!exact)
    for (auto& b : list) maskBottle(b, me);
  // The counters cover the whole store, whatever the filter.
  return http::writeJSON(json{{"bottles", list}, {"stats", GetBottleStats(c.deps.store)}});
}

http::Response registerBottle(const Ctx& c, http::Request& r) {
  http::Response w;
  BottleInput in;
  if (!http::readJSON(w, r, in)) return w;
  auto me = staff::staffFrom(r);
  Bottle b = RegisterBottle(c.deps.store, me.id, in);
  c.deps.publish("bottles", b.order_id);
  // The event carries only the bill id; the phone is masked before the answer is built.
  maskBottle(b, me);
  http::created(w);
  http::writeJSON(w, json(b));
  return w;
}

http::Response getBottle(const Ctx& c, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  Bottle b = GetBottle(c.deps.store, *id);
  maskBottle(b, staff::staffFrom(r));
  return http::writeJSON(json(b));
}

// The bottle's fields and the remove flag share one JSON object, so the same object is read twice:
// once as a BottleInput and once for the flag.
struct EditBody {
  BottleInput in;
  bool remove = false;
};
void from_json(const json& j, EditBody& b) {
  j.get_to(b.in);
  // Without the flag the request is a plain edit; a value that is not a boolean throws.
  if (j.contains("remove")) b.remove = j.at("remove").get<bool>();
}

// The route lets owners only.
http::Response editBottle(const Ctx& c, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  EditBody body;
  if (!http::readJSON(w, r, body)) return w;
  Bottle b = EditBottle(c.deps.store, *id, body.remove, staff::staffFrom(r).id, body.in);
  // The edit concerns no particular bill, hence 0.
  c.deps.publish("bottles", 0);
  return http::writeJSON(json(b));
}

struct PourBody {
  int64_t order_id = 0;
  int64_t amount = 0;
};
void from_json(const json& j, PourBody& b) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  b.order_id = base::IntField(j, "order_id", 1, base::kIntMax);
  // The amount gets the full integer range here, so zero and negative values go on to PourBottle.
  b.amount = base::IntField(j, "amount", base::kIntMin, base::kIntMax);
}

http::Response pour(const Ctx& c, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PourBody body;
  if (!http::readJSON(w, r, body)) return w;
  auto me = staff::staffFrom(r);
  Pour p = PourBottle(c.deps.store, *id, body.order_id, body.amount, me.id);
  // A pour touches two things, the bill that gains a line and the bottle that loses content, so
  // both are announced.
  c.deps.publish("order_changed", body.order_id);
  c.deps.publish("bottles", body.order_id);
  json out{{"pour", p}};
  // The pour stands: an error now would make the device pour a second time.
  try {
    out["order"] = billJSON(c.deps.store, bills::GetOrder(c.deps.store, body.order_id), me);
  } catch (const std::exception& e) {
    base::Log("bar: re-read of bill {} after pour {}: {}", body.order_id, p.id, e.what());
    // Even without the full bill the device learns that the pour succeeded and which bill to load
    // again.
    out["order"] = json{{"ok", true}, {"id", body.order_id}};
  }
  return http::writeJSON(out);
}

http::Response uploadPhoto(const Ctx& c, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  // Checked before the body is processed, so a nearly full disk takes no new photo.
  c.deps.sys.requireRoomForUpload();
  // The result is dropped: the call is there to fail on an unknown bottle before a file is
  // written.
  GetBottle(c.deps.store, *id);
  std::string jpeg = upload::Photo(r, kBottleSide);
  // The random part gives each upload its own name, so the new file does not overwrite the photo
  // the bottle still points to.
  std::string name = "bottle-" + std::to_string(*id) + "-" + base::Hex(base::RandomBytes(4)) + ".jpg";
  std::string path = upload::SavePhoto(c.deps.store.DataDir(), name, jpeg);
  std::string former;
  try {
    former = SetBottlePhoto(c.deps.store, *id, name);
  } catch (...) {
    std::remove(path.c_str());  // no bottle holds the new file
    throw;
  }
  // The old file goes only after the bottle holds the new name; removed earlier, a failed update
  // would leave the bottle without a picture. The name check keeps an empty or malformed name from
  // becoming part of a path to delete.
  if (image::ValidPhotoName(former)) std::remove((upload::ImagesDir(c.deps.store.DataDir()) + "/" + former).c_str());
  c.deps.publish("bottles", 0);
  return http::writeJSON(json{{"ok", true}, {"photo", name}});
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  // Twenty searches at once, then one every six seconds, per staff member.
  Ctx c{deps, std::make_shared<base::Limiter>(1.0 / 6, 20)};
  using std::chrono::seconds;
  // Editing a bottle is the one route limited to owners. The JSON bodies are capped at 65536,
  // while the photo route takes the upload module's cap and allows 120 seconds for the body.
  return {
      {.pattern = "GET /api/tabs", .access = http::kStaff, .handler = http::bind(c, listTabs)},
      {.pattern = "POST /api/tabs", .access = http::kStaff, .handler = http::bind(c, openTab), .max_body = 65536},
      {.pattern = "PUT /api/tabs/{id}", .access = http::kStaff, .handler = http::bind(c, editTab), .max_body = 65536},
      {.pattern = "GET /api/bottles", .access = http::kStaff, .handler = http::bind(c, listBottles)},
      {.pattern = "POST /api/bottles", .access = http::kStaff, .handler = http::bind(c, registerBottle),
       .max_body = 65536},
      {.pattern = "GET /api/bottles/{id}", .access = http::kStaff, .handler = http::bind(c, getBottle)},
      {.pattern = "PUT /api/bottles/{id}", .access = http::kOwner, .handler = http::bind(c, editBottle),
       .max_body = 65536},
      {.pattern = "POST /api/bottles/{id}/pour", .access = http::kStaff, .handler = http::bind(c, pour),
       .max_body = 65536},
      {.pattern = "POST /api/bottles/{id}/photo",
       .access = http::kStaff,
       .handler = http::bind(c, uploadPhoto),
       .max_body = upload::kPhotoBody,
       .body_deadline = seconds(120),
       .disk_upload = true,
       .heavy = true},
  };
}

http::Feature Feature(const RouteDeps& deps) {
  // The hooks are registered here and not in Routes, so a caller that uses Routes alone gets bills
  // without their tabs.
  RegisterBillHooks(bills::HooksOf(deps.store));
  return http::Feature("bar", Routes(deps));
}

}  // namespace brimvex::bar
