// The owner's staff management, the session list with signing out other devices, and the PIN
// confirmation that renews an owner's access to the most sensitive routes.
#include "features/staff/routes.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "features/staff/lockout.h"
#include "features/staff/sessions.h"
#include "features/staff/staff.h"
#include "http/answers.h"

namespace brimvex::staff {

using nlohmann::json;

// routes_auth.cpp
http::Routes signInRoutes(const RouteDeps& d);

namespace {

// A body without "pin" reads as an empty PIN, which goes through the same counted check as any
// other; a "pin" that is not a string makes the JSON library throw.
struct ConfirmBody {
  std::string pin;
};
void from_json(const json& j, ConfirmBody& b) { b.pin = j.value("pin", std::string()); }

// Checks the signed-in member's own PIN under the lockout, then renews the PIN time. A wrong PIN
// leaves as an exception from pinChecked and a lock returns its 429, so neither reaches TouchPIN.
http::Response authConfirm(db::Store& s, http::Request& r) {
  http::Response w;
  ConfirmBody in;
  if (!http::readJSON(w, r, in)) return w;
  reqAuth me = authFrom(r);
  if (auto refused = pinChecked(s, pinKeys(s, me.staff.id, r), [&] { Authenticate(s, me.staff.id, in.pin); }))
    return std::move(*refused);
  TouchPIN(s, me.token, s.now());
  return http::writeJSON(json{{"ok", true}});
}

http::Response listSessions(db::Store& s, http::Request& r) {
  reqAuth me = authFrom(r);
  return http::writeJSON(json(SessionViews(s, s.now(), me.token)));
}

// The event goes out after the removal, so a listener that reads the list again finds it done;
// when LogoutOthers throws, nothing is published.
http::Response logoutAll(const RouteDeps& d, http::Request& r) {
  reqAuth me = authFrom(r);
  int64_t removed = LogoutOthers(d.store, me.token, me.staff.id);
  d.publish("sessions", 0);
  return http::writeJSON(json{{"ok", true}, {"removed", removed}});
}

http::Response adminStaff(db::Store& s) {
  return http::writeJSON(json{{"staff", AllStaff(s)}, {"owner_pin_min", kOwnerPINMin}});
}

// On a bad body readJSON has already put its answer in w, so w is returned as it stands; otherwise
// the same w carries the created status and the new id.
http::Response addStaff(const RouteDeps& d, http::Request& r) {
  Caller me = staffFrom(r);
  http::Response w;
  StaffInput in;
  if (!http::readJSON(w, r, in)) return w;
  AddedStaff added = AddStaff(d.store, in.name, in.role, in.pin, true, me.id);
  d.publish("staff", 0);
  http::created(w);
  http::writeJSON(w, json{{"id", added.id}, {"warning", added.warning}});
  return w;
}

http::Response updateStaff(const RouteDeps& d, http::Request& r) {
  reqAuth me = authFrom(r);
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  StaffInput in;
  if (!http::readJSON(w, r, in)) return w;
  std::string warning = UpdateStaff(d.store, *id, in.name, in.role, in.pin, in.active, me.staff.id);
  // A new PIN, any role given (even the same one) or a deactivation ends the member's sessions;
  // owners editing themselves keep the device they are using.
  if (!in.pin.empty() || !in.role.empty() || in.active == false) {
    // The member's row is already updated here, so a failure is only logged and the answer stays
    // ok. An edit of the name alone skips this block and leaves the sessions running.
    try {
      DeleteStaffSessions(d.store, *id, *id == me.staff.id ? me.token : std::string());
    } catch (const std::exception& e) {
      // Deactivated members' sessions are refused by the lookup anyway; the rest end at their limits.
      base::Log("staff {}: end sessions: {}", *id, e.what());
    }
  }
  d.publish("staff", 0);
  return http::writeJSON(json{{"ok", true}, {"warning", warning}});
}

}  // namespace

// Each handler keeps its own copy of d, but that copy still refers to the caller's store, device
// tracker, limiter and random source, which must outlive the routes.
http::Routes Routes(const RouteDeps& d) {
  http::Routes routes = signInRoutes(d);
  // The confirm route asks only for a signed-in member: behind kOwnerPIN, an owner whose PIN time
  // had run out could not renew it.
  http::Routes managed = {
      {"POST /api/auth/confirm", http::kStaff, [d](http::Request& r) { return authConfirm(d.store, r); }},
      {"GET /api/auth/sessions", http::kOwner, [d](http::Request& r) { return listSessions(d.store, r); }},
      {"POST /api/auth/logout-all", http::kOwnerPIN, [d](http::Request& r) { return logoutAll(d, r); }},
      {"GET /api/admin/staff", http::kOwner, [d](http::Request&) { return adminStaff(d.store); }},
      {"POST /api/admin/staff", http::kOwnerPIN, [d](http::Request& r) { return addStaff(d, r); }},
      {"PUT /api/admin/staff/{id}", http::kOwnerPIN, [d](http::Request& r) { return updateStaff(d, r); }},
  };
  routes.insert(routes.end(), std::make_move_iterator(managed.begin()), std::make_move_iterator(managed.end()));
  return routes;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("staff");
  // The feature owns the limiter because the handlers hold only a reference to it, so it must
  // exist before Routes is called.
  auto& loginLimit = f.own(std::make_shared<base::rateLimiter>(30, 1, 30));
  f.routes = Routes({deps.store, deps.publish, deps.devices, loginLimit, deps.random});
  return f;
}

}  // namespace brimvex::staff
