// Sign-in: the staff list of the sign-in screen, login, logout, the signed-in member, and the
// session and PIN-lockout pieces other features' routes use.
#include <memory>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "features/settings/settings.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"
#include "features/staff/hooks.h"
#include "features/staff/routes.h"
#include "features/staff/sessions.h"
#include "features/staff/signin_shift.h"
#include "features/staff/staff.h"
#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::staff {

using nlohmann::json;

namespace {

http::Response locked(std::chrono::nanoseconds left, const std::string& format) {
  return http::storeError(base::UserError(ErrPINLocked, lockedMessage(left, format)));
}

struct LoginBody {
  int64_t staff_id = 0;
  std::string pin;
};
void from_json(const json& j, LoginBody& b) {
  b.staff_id = base::IntField(j, "staff_id", 0, base::kIntMax);
  b.pin = j.value("pin", std::string());
}

http::Response listStaff(db::Store& s) {
  json out = json::array();
  for (const Staff& m : ListStaff(s)) out.push_back(json{{"id", m.id}, {"name", m.name}, {"role", RoleName(m.role)}});
  return http::writeJSON(out);
}

// Sign-ins one device may try: 5 at once, then one per 10 s, and a sign-in that succeeds gives its
// token back, so a till signing staff in and out is never held up. A device flooding sign-ins spends
// its own allowance, and the shared bucket sees only what this one lets through. The buckets of at
// most 1024 devices are kept.
constexpr double kDeviceSignInRate = 0.1;
constexpr double kDeviceSignInBurst = 5;
constexpr size_t kDeviceSignInAddresses = 1024;

http::Response login(const RouteDeps& d, base::Limiter& perDevice, http::Request& r) {
  http::Response w;
  LoginBody in;
  if (!http::readJSON(w, r, in)) return w;
  auto now = d.store.clock().Now();
  const std::string device = http::clientIP(r);
  PINKeys keys = pinKeys(d.store, in.staff_id, r);
  // The member's lock on this device answers before the sign-in rate, so it names its wait.
  if (auto refused = pinRefused(d.store, keys)) return std::move(*refused);
  if (!perDevice.Allow(device, now) || !d.loginLimit.allow(now))
    throw base::UserError(base::ErrRateLimited, "Quá nhiều lần đăng nhập, đợi một phút rồi thử lại");
  Staff member;
  if (auto refused = pinChecked(d.store, std::move(keys), [&] { member = Authenticate(d.store, in.staff_id, in.pin); }))
    return std::move(*refused);
  perDevice.GiveBack(device);

  const auto& openShift = HooksOf(d.store).openShift;
  if (openShift && (member.role == Role::kOwner || member.role == Role::kCashier)) {
    try {
      openShift(d.store, member.id);
    } catch (const std::exception& e) {
      // Selling can start without a shift; the cashier opens one by hand.
      base::Log("open shift: {}", e.what());
    }
  }

  // A device signing in again replaces its own session, so the devices list keeps one row for it.
  if (std::string old = r.cookie(kSessionCookie); !old.empty()) {
    try {
      DeleteSession(d.store, old);
    } catch (const std::exception& e) {
      base::Log("login: end previous session: {}", e.what());
    }
  }
  startSession(d.store, d.random, w, r, member.id);
  json out{{"id", member.id}, {"name", member.name}, {"role", RoleName(member.role)}};
  if (std::string warn = PINWarning(member.role, in.pin); !warn.empty()) out["pin_warning"] = warn;
  http::writeJSON(w, out);
  return w;
}

http::Response logout(db::Store& s, http::Request& r) {
  if (std::string token = r.cookie(kSessionCookie); !token.empty()) {
    try {
      DeleteSession(s, token);
    } catch (const std::exception& e) {
      // The cookie goes anyway; an orphaned row ends at its idle limit.
      base::Log("logout: {}", e.what());
    }
  }
  http::Response w = http::writeJSON(json{{"ok", true}});
  w.headers.push_back({"Set-Cookie", clearedSessionCookie()});
  return w;
}

http::Response me(db::Store& s, http::Request& r) {
  Caller st = staffFrom(r);
  Session sess;
  sess.staff = Staff{st.id, st.name, st.role, st.active};
  if (st.pin_at) sess.pin_at = std::chrono::floor<std::chrono::seconds>(*st.pin_at);
  int64_t fresh = st.pin_at ? PINFreshSeconds(sess, s.now()) : 0;
  std::string mode = settings::setting(s, "service_mode") == "counter" ? "counter" : "table";
  return http::writeJSON(json{{"id", st.id},
                              {"name", st.name},
                              {"role", RoleName(st.role)},
                              {"service_mode", mode},
                              {"pin_fresh_s", fresh},
                              {"weight_rounding", settings::WeightRounding(s)},
                              // The page resumes a first-run wizard left half way without asking for it.
                              {"setup_open", settings::setting(s, "setup_done") != "1"}});
}

// What the sign-in screen shows before anyone signs in: printers, the address, the last shift.
http::Response loginInfo(db::Store& s) {
  settings::Settings settings = settings::GetSettings(s);
  // No printer fails before the watchdogs exist, so every configured printer counts as OK.
  json out{{"printers", settings.printers.size()},
           {"printers_ok", settings.printers.size()},
           {"shop_address", settings.shop_address}};
  try {
    if (auto last = LastShift(s)) {
      out["shift_opened_at"] = last->opened_at;
      if (last->closed_at) out["shift_closed_at"] = *last->closed_at;
    }
  } catch (const std::exception& e) {
    // A shift that cannot be read is shown as no shift.
    base::Log("login info: last shift: {}", e.what());
  }
  return http::writeJSON(out);
}

}  // namespace

// The sign-in routes; the rest of Routes is in routes.cpp.
http::Routes signInRoutes(const RouteDeps& d) {
  auto perDevice =
      std::make_shared<base::Limiter>(kDeviceSignInRate, kDeviceSignInBurst, kDeviceSignInAddresses);
  return {
      {"GET /api/staff", http::kPublic, [d](http::Request&) { return listStaff(d.store); }},
      {"POST /api/login", http::kPublic, [d, perDevice](http::Request& r) { return login(d, *perDevice, r); }},
      {"POST /api/logout", http::kPublic, [d](http::Request& r) { return logout(d.store, r); }},
      {"GET /api/me", http::kStaff, [d](http::Request& r) { return me(d.store, r); }},
      {"GET /api/login-info", http::kPublic, [d](http::Request&) { return loginInfo(d.store); }},
  };
}

std::optional<Caller> SessionOf(db::Store& store, const http::Request& r) {
  std::string token = r.cookie(kSessionCookie);
  if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
  try {
    Session sess = SessionByToken(store, token, store.now(), kSessionIdle);
    return Caller{sess.staff.id, sess.staff.name, sess.staff.role, sess.staff.active, sess.pin_at};
  } catch (const base::Error& e) {
    // No such live session: the guard asks to sign in again.
    if (!e.Is(base::ErrNotFound)) base::Log("session lookup: {}", e.what());
    return std::nullopt;
  } catch (const std::exception& e) {
    // A lookup that fails for any reason is no session: the guard asks to sign in again.
    base::Log("session lookup: {}", e.what());
    return std::nullopt;
  }
}

reqAuth authFrom(const http::Request& r) {
  reqAuth a;
  a.staff = staffFrom(r);
  if (a.staff.id > 0) a.token = r.cookie(kSessionCookie);
  return a;
}

void startSession(db::Store& store, const RandomBytes& random, http::Response& w, const http::Request& r,
                  int64_t staffID) {
  const RandomSource source = random ? RandomSource(random) : RandomSource(base::RandomBytes);
  std::string token = CreateSession(store, staffID, http::clientIP(r), r.header("User-Agent"), store.now(),
                                    kSessionLifetime, source);
  // The transport serves plain HTTP only, so the cookie never carries Secure.
  w.headers.push_back({"Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" +
                                         std::to_string(kSessionLifetime.count()) + "; HttpOnly; SameSite=Strict"});
}

std::string clearedSessionCookie() {
  return std::string(kSessionCookie) +
         "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Strict";
}

std::string ipKey(const http::Request& r) { return ipKey(http::clientIP(r)); }

PINKeys pinKeys(db::Store& store, int64_t id, const http::Request& r) {
  const std::string device = http::clientIP(r);
  if (!IsOwner(store, id)) return {{deviceMemberKey(id, device), ipKey(device)}, {}};
  return {{deviceMemberKey(id, device), ipKey(device), ownerDeviceKey(device)}, {kOwnerPINKey, ownerDeviceKey(device)}};
}

std::optional<http::Response> pinRefused(db::Store& store, const PINKeys& keys, const std::string& lockedFormat) {
  if (auto left = pinLockedFor(store, keys.own, keys.shared); left.count() > 0) return locked(left, lockedFormat);
  return std::nullopt;
}

std::optional<http::Response> pinChecked(db::Store& store, PINKeys keys, const std::function<void()>& check,
                                         const std::string& lockedFormat) {
  if (auto left = checkPIN(store, std::move(keys.own), check, ErrWrongPIN, std::move(keys.shared)); left.count() > 0)
    return locked(left, lockedFormat);
  return std::nullopt;
}

std::optional<http::Response> ownerApproved(db::Store& store, const http::Request& r, const std::string& askerKey,
                                            const std::function<void()>& op) {
  // Only the asker's own lock stops the action up front: the device's and the shop's locks refuse
  // the PIN when it comes to be compared, so others' mistakes never block an action that needs none.
  if (auto left = AuthLocked(store, askerKey, store.now()); left.count() > 0) return locked(left, kPINLockedFormat);
  const std::string device = http::clientIP(r);
  OwnerPINAsker asker(store, {askerKey, ipKey(device)}, ownerDeviceKey(device));
  try {
    op();
  } catch (const std::exception&) {
    // The operation may report the refused PIN as its own error; the answer names the wait.
    if (auto left = asker.refusedFor(); left.count() > 0) return locked(left, kPINLockedFormat);
    throw;
  }
  return std::nullopt;
}

}  // namespace brimvex::staff
