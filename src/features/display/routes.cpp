// Pairing a customer display to a till device: the display's hello, and the till's pair, status
// and unpair.
#include "features/display/routes.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/log.h"
#include "db/store.h"
#include "features/display/errors.h"
#include "features/display/pairing.h"
#include "features/display/routes_shared.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::display {

using nlohmann::json;

namespace {

// 5 × 365 days.
constexpr int64_t kCookieMaxAge = 157680000;
constexpr const char* kPairLockedFormat = "Nhập sai mã quá nhiều lần, thử lại sau %s";

std::string displayCookie(const std::string& token) {
  // Only the display's own endpoints get it; the shop network is plain HTTP, so no Secure flag.
  return std::string(kCookie) + "=" + token + "; Path=/api/display/screen; Max-Age=" + std::to_string(kCookieMaxAge) +
         "; HttpOnly; SameSite=Strict";
}

// A text field of the body; empty when absent or not a text.
std::string textField(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads a till's body and its `device`; false after answering 400 "bad_json" in w, ErrInvalid thrown
// for a missing or malformed device.
bool readTill(http::Response& w, const http::Request& r, json& in, std::string& device) {
  if (!http::readJSON(w, r, in)) return false;
  if (in.is_object()) device = textField(in, "device");
  if (validDevice(device)) return true;
  throw base::Error(base::ErrInvalid);
}

http::Response hello(const RouteDeps& d, http::Request& r) {
  auto now = d.store.clock().Now();
  std::string hash = displayHash(r);
  if (!hash.empty()) {
    try {
      DisplayDevice(d.store, hash);
      return http::writeJSON(json{{"paired", true}});
    } catch (const base::Error& e) {
      if (!e.Is(base::ErrNotFound)) throw;
    }
    if (auto code = d.displays.pendingCode(hash, now)) return http::writeJSON(json{{"paired", false}, {"code", *code}});
  }
  // Hellos need no sign-in: each address gets only so many new codes, so no device on the Wi-Fi
  // can push the real pending codes out of the bounded list.
  if (!d.displays.hellos().Allow(http::clientIP(r), now)) throw base::Error(ErrHelloLimited);
  auto fresh = d.displays.newPending(now);
  http::Response w = http::writeJSON(json{{"paired", false}, {"code", fresh.code}});
  w.headers.push_back({"Set-Cookie", displayCookie(fresh.token)});
  return w;
}

http::Response pair(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  std::string device;
  if (!readTill(w, r, in, device)) return w;
  int64_t staffID = staff::staffFrom(r).id;
  std::string key = "pair:" + std::to_string(staffID);
  if (auto left = staff::AuthLocked(d.store, key, d.store.now()); left.count() > 0)
    throw base::UserError(staff::ErrPINLocked, staff::lockedMessage(left, kPairLockedFormat));
  auto hash = d.displays.claim(std::string(base::TrimSpace(textField(in, "code"))), d.store.clock().Now());
  if (!hash) {
    staff::AuthFail(d.store, key, d.store.now(), staff::kStaffLockout);
    throw base::Error(ErrBadCode);
  }
  staff::AuthOK(d.store, key);
  PairDisplay(d.store, *hash, device, staffID);
  d.displays.notify(*hash);
  size_t count = 0;
  try {
    count = DisplaysOf(d.store, device).size();
  } catch (const std::exception& e) {
    base::Log("display pair: count of {}: {}", device, e.what());
  }
  return http::writeJSON(json{{"ok", true}, {"displays", count}});
}

http::Response status(const RouteDeps& d, http::Request& r) {
  std::string device = r.queryValue("device");
  if (!validDevice(device)) throw base::Error(base::ErrInvalid);
  size_t count = DisplaysOf(d.store, device).size();
  return http::writeJSON(json{{"paired", count > 0}, {"displays", count}});
}

http::Response unpair(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  std::string device;
  if (!readTill(w, r, in, device)) return w;
  auto removed = UnpairDevice(d.store, device);
  d.displays.setState(device, displayState{.at = d.store.clock().Now()});
  // Each removed display rereads its view, finds itself unpaired and asks for a new code.
  for (const auto& h : removed) d.displays.notify(h);
  return http::writeJSON(json{{"ok", true}, {"removed", removed.size()}});
}

}  // namespace

std::string displayHash(const http::Request& r) {
  std::string token = r.cookie(kCookie);
  return token.size() == 64 ? hashToken(token) : std::string();
}

http::Routes pairingRoutes(const RouteDeps& d) {
  return {
      {"POST /api/display/screen/hello", http::kDisplay, [d](http::Request& r) { return hello(d, r); }},
      {"POST /api/display/pair", http::kCashier, [d](http::Request& r) { return pair(d, r); }},
      {"GET /api/display/status", http::kCashier, [d](http::Request& r) { return status(d, r); }},
      {"POST /api/display/unpair", http::kCashier, [d](http::Request& r) { return unpair(d, r); }},
  };
}

http::Routes Routes(const RouteDeps& d) {
  http::Routes routes = pairingRoutes(d);
  for (auto& route : screenRoutes(d)) routes.push_back(std::move(route));
  return routes;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("display");
  auto& displays = f.own(std::make_shared<Displays>());
  f.routes = Routes({deps.store, displays, deps.hub, deps.streams});
  f.onBillEvent = [&store = deps.store, &displays](int64_t orderID) { displayOrderChanged(store, displays, orderID); };
  return f;
}

}  // namespace brimvex::display
