// The owner's staff management, the session list with signing out other devices, and the PIN
// confirmation that renews an owner's access to the most sensitive routes.
#include <nlohmann/json.hpp>

#include "server/answers.h"
#include "server/auth_routes.h"
#include "server/server.h"
#include "store/lockout.h"
#include "store/sessions.h"
#include "store/staff.h"

namespace brimvex::server {

using nlohmann::json;

namespace {

base::Time nowSeconds(Server& s) { return std::chrono::floor<std::chrono::seconds>(s.now()); }

bool isOwner(const Staff& me) { return me.id > 0 && me.role == "owner"; }

struct ConfirmBody {
  std::string pin;
};
void from_json(const json& j, ConfirmBody& b) { b.pin = j.value("pin", std::string()); }

Response authConfirm(Server& s, Request& r) {
  Response w;
  ConfirmBody in;
  if (!readJSON(w, r, in)) return w;
  reqAuth me = authFrom(r);
  if (auto refused = pinChecked(s, {store::staffKey(me.staff.id), ipKey(r)},
                                [&] { store::Authenticate(s.Store, me.staff.id, in.pin); }))
    return std::move(*refused);
  store::TouchPIN(s.Store, me.token, nowSeconds(s));
  return writeJSON(json{{"ok", true}});
}

Response listSessions(Server& s, Request& r) {
  reqAuth me = authFrom(r);
  if (!isOwner(me.staff)) return forbidden();
  return writeJSON(json(store::SessionViews(s.Store, nowSeconds(s), me.token)));
}

Response logoutAll(Server& s, Request& r) {
  reqAuth me = authFrom(r);
  if (!isOwner(me.staff)) return forbidden();
  int64_t removed = store::LogoutOthers(s.Store, me.token, me.staff.id);
  s.publish("sessions", 0);
  return writeJSON(json{{"ok", true}, {"removed", removed}});
}

Response adminStaff(Server& s, Request& r) {
  if (!isOwner(staffFrom(r))) return forbidden();
  return writeJSON(json{{"staff", store::AllStaff(s.Store)}, {"owner_pin_min", store::kOwnerPINMin}});
}

Response addStaff(Server& s, Request& r) {
  Staff me = staffFrom(r);
  if (!isOwner(me)) return forbidden();
  Response w;
  store::StaffInput in;
  if (!readJSON(w, r, in)) return w;
  store::AddedStaff added = store::AddStaff(s.Store, in.name, in.role, in.pin, true, me.id);
  s.publish("staff", 0);
  created(w);
  writeJSON(w, json{{"id", added.id}, {"warning", added.warning}});
  return w;
}

Response updateStaff(Server& s, Request& r) {
  reqAuth me = authFrom(r);
  if (!isOwner(me.staff)) return forbidden();
  Response w;
  auto id = pathID(w, r);
  if (!id) return w;
  store::StaffInput in;
  if (!readJSON(w, r, in)) return w;
  std::string warning = store::UpdateStaff(s.Store, *id, in.name, in.role, in.pin, in.active, me.staff.id);
  // A new PIN, any role given (even the same one) or a deactivation ends the member's sessions;
  // owners editing themselves keep the device they are using.
  if (!in.pin.empty() || !in.role.empty() || in.active == false) {
    try {
      store::DeleteStaffSessions(s.Store, *id, *id == me.staff.id ? me.token : std::string());
    } catch (const std::exception&) {
      // Deactivated members' sessions are refused by the lookup anyway; the rest end at their limits.
    }
  }
  s.publish("staff", 0);
  return writeJSON(json{{"ok", true}, {"warning", warning}});
}

}  // namespace

void Server::staffRoutes() {
  router_.Handle("POST /api/auth/confirm", [this](Request& r) { return authConfirm(*this, r); });
  router_.Handle("GET /api/auth/sessions", [this](Request& r) { return listSessions(*this, r); });
  router_.Handle("POST /api/auth/logout-all", [this](Request& r) { return logoutAll(*this, r); });
  router_.Handle("GET /api/admin/staff", [this](Request& r) { return adminStaff(*this, r); });
  router_.Handle("POST /api/admin/staff", [this](Request& r) { return addStaff(*this, r); });
  router_.Handle("PUT /api/admin/staff/{id}", [this](Request& r) { return updateStaff(*this, r); });
}

}  // namespace brimvex::server
