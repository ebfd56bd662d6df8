/*
 * Signs staff in and out, tells the page who is signed in, and guards PIN checks against guessing.
 * A login passes the rate limit, then the lockout gate around the PIN check, and only then gets a
 * session, whose token travels in a cookie. On later requests Server::session turns that cookie
 * back into a staff member. pinChecked and ownerApproved share one shape: test the lock, run the
 * caller's action, report the outcome to the gate.
 */
#include "server/auth_routes.h"

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/log.h"
#include "server/answers.h"
#include "server/frame.h"
#include "server/server.h"
#include "store/errors.h"
#include "store/lockout.h"
#include "store/sessions.h"
#include "store/settings.h"
#include "store/shifts_core.h"
#include "store/staff.h"

namespace brimvex::server {

using nlohmann::json;

namespace {

base::Time nowSeconds(Server& s) { return std::chrono::floor<std::chrono::seconds>(s.now()); }

Response locked(std::chrono::nanoseconds left, const std::string& format) {
  return apiError(429, "locked", store::lockedMessage(left, format));
}

struct LoginBody {
  int64_t staff_id = 0;
  std::string pin;
};
// Missing fields fall back to 0 and an empty PIN, which then go through the PIN check like other
// values; a field of the wrong type makes value() throw.
void from_json(const json& j, LoginBody& b) {
  b.staff_id = j.value("staff_id", int64_t(0));
  b.pin = j.value("pin", std::string());
}

Response listStaff(Server& s) {
  json out = json::array();
  for (const store::Staff& m : store::ListStaff(s.Store))
    out.push_back(json{{"id", m.id}, {"name", m.name}, {"role", m.role}});
  return writeJSON(out);
}

Response login(Server& s, Request& r) {
  Response w;
  LoginBody in;
  if (!readJSON(w, r, in)) return w;
  // Tested before the PIN, so a refused attempt costs no PIN check and is not counted as a wrong
  // one.
  if (!s.loginLimit.allow(s.now()))
    return apiError(429, "rate_limited", "Quá nhiều lần đăng nhập, đợi một phút rồi thử lại");
  store::Staff member;
  // The lockout is keyed on both the staff member and the client address. A wrong PIN leaves as an
  // exception; a returned response means locked out.
  if (auto refused = pinChecked(s, {store::staffKey(in.staff_id), ipKey(r)},
                                [&] { member = store::Authenticate(s.Store, in.staff_id, in.pin); }))
    return std::move(*refused);

  if (member.role == "owner" || member.role == "cashier") {
    try {
      try {
        store::CurrentShift(s.Store);
      } catch (const base::Error& e) {
        // Only not-found means that no shift is open; other errors go to the outer catch and are
        // logged, without opening one.
        if (!e.Is(base::ErrNotFound)) throw;
        store::OpenShift(s.Store, member.id, 0);
      }
    } catch (const std::exception& e) {
      // Selling can start without a shift; the cashier opens one by hand.
      base::Log("open shift: {}", e.what());
    }
  }

  startSession(s, w, r, member.id);
  json out{{"id", member.id}, {"name", member.name}, {"role", member.role}};
  if (std::string warn = store::PINWarning(member.role, in.pin); !warn.empty()) out["pin_warning"] = warn;
  writeJSON(w, out);
  return w;
}

Response logout(Server& s, Request& r) {
  if (std::string token = r.cookie(kSessionCookie); !token.empty()) {
    try {
      store::DeleteSession(s.Store, token);
    } catch (const std::exception&) {
      // The cookie goes anyway; an orphaned row ends at its idle limit.
    }
  }
  Response w = writeJSON(json{{"ok", true}});
  w.headers.push_back({"Set-Cookie", clearedSessionCookie()});
  return w;
}

Response me(Server& s, Request& r) {
  Staff st = staffFrom(r);
  store::Session sess;
  sess.staff = store::Staff{st.id, st.name, st.role, st.active};
  if (st.pin_at) sess.pin_at = std::chrono::floor<std::chrono::seconds>(*st.pin_at);
  int64_t fresh = st.pin_at ? store::PINFreshSeconds(sess, nowSeconds(s)) : 0;
  // A value other than "counter" is reported as "table".
  std::string mode = store::setting(s.Store, "service_mode") == "counter" ? "counter" : "table";
  return writeJSON(json{{"id", st.id},
                        {"name", st.name},
                        {"role", st.role},
                        {"service_mode", mode},
                        {"pin_fresh_s", fresh},
                        {"weight_rounding", store::WeightRounding(s.Store)},
                        // The page resumes a first-run wizard left half way without asking for it.
                        {"setup_open", store::setting(s.Store, "setup_done") != "1"}});
}

}  // namespace

std::optional<Staff> Server::session(const Request& r) {
  std::string token = r.cookie(kSessionCookie);
  // The length limit keeps oversized cookies from reaching the store.
  if (token.empty() || token.size() > store::kMaxTokenBytes) return std::nullopt;
  try {
    store::Session sess =
        store::SessionByToken(Store, token, std::chrono::floor<std::chrono::seconds>(now()), store::kSessionIdle);
    return Staff{sess.staff.id, sess.staff.name, sess.staff.role, sess.staff.active, sess.pin_at};
  } catch (const std::exception&) {
    // A lookup that fails for any reason is no session: the guard asks to sign in again.
    return std::nullopt;
  }
}

reqAuth authFrom(const Request& r) {
  reqAuth a;
  a.staff = staffFrom(r);
  // The token is copied only for a signed-in member; otherwise it keeps its default, even if the
  // request sent a cookie.
  if (a.staff.id > 0) a.token = r.cookie(kSessionCookie);
  return a;
}

void startSession(Server& s, Response& w, const Request& r, int64_t staffID) {
  // s.Random, when set, supplies the token's random bytes in place of base::RandomBytes.
  const store::RandomSource random = s.Random ? store::RandomSource(s.Random) : store::RandomSource(base::RandomBytes);
  std::string token = store::CreateSession(s.Store, staffID, clientIP(r), r.header("User-Agent"), nowSeconds(s),
                                           store::kSessionLifetime, random);
  // The transport serves plain HTTP only, so the cookie never carries Secure.
  w.headers.push_back({"Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" +
                                         std::to_string(store::kSessionLifetime.count()) +
                                         "; HttpOnly; SameSite=Strict"});
}

// A browser replaces a cookie only when name and path match, so Path=/ must stay the same as in
// startSession.
std::string clearedSessionCookie() {
  return std::string(kSessionCookie) +
         "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Strict";
}

std::string ipKey(const Request& r) { return store::ipKey(clientIP(r)); }

// An empty result means the check passed; a response means the keys are locked and check never
// ran. Failures of check leave as exceptions.
std::optional<Response> pinChecked(Server& s, std::vector<std::string> keys, const std::function<void()>& check,
                                   const std::string& lockedFormat) {
  // The gate holds the keys from the lock test until the failure is counted, so a burst of
  // parallel guesses cannot all pass the test before the first one is counted.
  store::PINGate gate(s.Store, std::move(keys));
  if (auto left = gate.pinLocked(); left.count() > 0) return locked(left, lockedFormat);
  try {
    check();
  } catch (const base::Error& e) {
    // Only a wrong PIN is counted. Other errors, such as a store failure, pass through without
    // adding to the count or reaching AuthOK.
    if (e.Is(base::ErrWrongPIN)) gate.pinFail();
    throw;
  }
  gate.AuthOK();
  return std::nullopt;
}

// Unlike pinChecked, this hands a std::exception of whatever kind from op to the gate along with
// the code, and a null pointer on success. The gate lives across the lock test, op and the report.
// The exception then goes on to the caller, so an empty result means op succeeded.
std::optional<Response> ownerApproved(Server& s, int64_t askerID, const std::string& code,
                                      const std::function<void()>& op) {
  store::OwnerPINGate gate(s.Store, askerID);
  if (auto left = gate.ownerPINLocked(); left.count() > 0) return locked(left, store::kPINLockedFormat);
  try {
    op();
  } catch (const std::exception& e) {
    gate.ownerPINResult(code, &e);
    throw;
  }
  gate.ownerPINResult(code, nullptr);
  return std::nullopt;
}

void Server::authRoutes() {
  router_.Handle("GET /api/staff", [this](Request&) { return listStaff(*this); });
  router_.Handle("POST /api/login", [this](Request& r) { return login(*this, r); });
  router_.Handle("POST /api/logout", [this](Request& r) { return logout(*this, r); });
  router_.Handle("GET /api/me", [this](Request& r) { return me(*this, r); });
}

}  // namespace brimvex::server
