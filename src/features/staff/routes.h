#pragma once
// The sign-in and staff routes, and the sign-in pieces that other features' routes use: who acts
// with which session, starting a session with its cookie, and the PIN lockouts around a PIN check
// or an owner's approval.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/limiter.h"
#include "db/idempotency.h"
#include "features/staff/caller.h"
#include "features/staff/devices.h"
#include "features/staff/lockout.h"
#include "http/feature.h"
#include "http/http.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::staff {

inline constexpr const char* kSessionCookie = "brimvex_session";

// Session tokens: n random bytes; throws when the source fails. Empty means the system source.
using RandomBytes = std::function<std::string(size_t)>;

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  DeviceTracker& devices;
  base::rateLimiter& loginLimit;  // the one sign-in bucket of the process
  const RandomBytes& random;
};
// Sign-in (staff list, login, logout, me, login-info), staff management, sessions and the PIN
// confirmation.
http::Routes Routes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  DeviceTracker& devices;
  const RandomBytes& random;
};
// The feature as the server composes it; it owns the one sign-in bucket of the process, shared by
// every client: 30 tokens, 1 per second.
http::Feature Feature(const Deps& deps);

// The live session of the request's session cookie; empty on any failure.
std::optional<Caller> SessionOf(db::Store& store, const http::Request& r);

// The signed-in member that the guard attached to the request; id 0 when there is none.
Caller staffFrom(const http::Request& r);
// The request key the idempotency guard hands a keyed route on its first run, claimed for the
// signed-in member; an empty key (no header) records nothing.
db::IdemClaim keyClaim(const http::Request& r);
// Attaches the member for the handler (the guard does this after its checks).
void attachCaller(http::Request& r, const Caller& c);
// The same onto parameters handed to the handler later (the checks on a request's head).
void attachCaller(std::vector<http::Header>& params, const Caller& c);

// The identity the guard attached to a request: the member (with the session's PIN time) and the
// raw session token. Zero values when the route needed no session or the request has none.
struct reqAuth {
  Caller staff;
  std::string token;
};
reqAuth authFrom(const http::Request& r);

// Creates a session for the member and sets its cookie on w. Throws when the random source fails
// (no cookie is set then; the guard answers 500).
void startSession(db::Store& store, const RandomBytes& random, http::Response& w, const http::Request& r,
                  int64_t staffID);
// The Set-Cookie value that clears the session cookie.
std::string clearedSessionCookie();

// "ip:" + the client's address, or "" for a client on this machine.
std::string ipKey(const http::Request& r);
// The keys a PIN check of member `id` from the request's device counts under.
struct PINKeys {
  std::vector<std::string> own;
  SharedKey shared;
};
// The member on this device, the device's address (ipKey) and, when the member is an owner, the
// device's owner allowance and the shop's owner-PIN key guarded by it.
PINKeys pinKeys(db::Store& store, int64_t id, const http::Request& r);

// The 429 "locked" answer while any of the keys is locked, the format filled with the wait text.
std::optional<http::Response> pinRefused(db::Store& store, const PINKeys& keys,
                                         const std::string& lockedFormat = kPINLockedFormat);
// One PIN check under the lockout of the keys (empty keys are dropped). While any key is locked
// the answer is pinRefused's and check is not called. check throws ErrWrongPIN for a wrong PIN: one
// failure is counted under every key and the error goes on. When check returns, the member's keys
// are forgotten and nullopt comes back.
std::optional<http::Response> pinChecked(db::Store& store, PINKeys keys, const std::function<void()>& check,
                                         const std::string& lockedFormat = kPINLockedFormat);

// An action that may need an owner's approval (op calls ApproveAsOwner with the code it was given)
// asked for by askerKey ("owner:<id>" of the member, the device's ownerDeviceKey for the kiosk …)
// from the request's device. While the asker's key is locked the answer is 429 "locked" and op does
// not run. Every owner PIN that op compares counts under the asker, the device (its address and its
// owner allowance) and the shop's owner-PIN key, and is refused with 429 "locked" while the asker or
// the device is locked, or the shop is and this device has guessed wrongly; only a PIN compared and
// right clears the asker's and device's counts, so an action that needed no PIN leaves them as they
// were. op's errors go on.
std::optional<http::Response> ownerApproved(db::Store& store, const http::Request& r, const std::string& askerKey,
                                            const std::function<void()>& op);

struct KioskDevice;
// The kiosk device of the request's kiosk cookie (kiosk.h); empty when there is none.
std::optional<KioskDevice> KioskOf(db::Store& s, const http::Request& r);
// The Set-Cookie values that give a device its kiosk cookie, and take it away.
std::string kioskCookie(const std::string& token);
std::string clearedKioskCookie();
// A route of the station screen: a signed-in member (the guard attached them) or a kiosk device (its
// screen attached); anyone else gets 401.
http::Handler stationRoute(db::Store& s, http::Handler h);
// Whether the request may work that station: any member, or a kiosk device whose screen shows it.
bool mayWorkStation(const http::Request& r, std::string_view station);
// Who a station screen's mark is recorded under: the member, or the owner who set up the kiosk device.
int64_t stationWorker(const http::Request& r);

}  // namespace brimvex::staff
