// Kiosk exit for the till's kiosk window, kitchen and bar tablets set up as kiosk devices, and the service worker whose cache name follows the
// version and the web files, so every new build starts with a fresh cache.
#include "features/webapp/routes.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/log.h"
#include "db/audit.h"
#include "db/store.h"
#include "features/staff/errors.h"
#include "features/staff/kiosk.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "features/webapp/errors.h"
#include "features/webapp/routes_static.h"
#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::webapp {

using nlohmann::json;

namespace {

http::Response kioskExit(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::string pin;
  if (auto it = in.find("pin"); it != in.end() && it->is_string()) pin = it->get<std::string>();
  bool empty = base::TrimSpace(pin).empty();
  std::optional<staff::Staff> owner;
  try {
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerDeviceKey(http::clientIP(r)), [&] {
          if (!empty) owner = staff::ApproveAsOwner(d.store, pin);
        }))
      return std::move(*refused);
  } catch (const base::Error& e) {
    if (!e.Is(staff::ErrOwnerPIN)) throw;
    throw base::UserError(ErrKioskPIN, "Sai mã PIN chủ quán");
  }
  if (!owner) throw base::Error(ErrKioskPIN);
  json out{{"token", d.kiosk.issue(d.store.clock().Now())}, {"expires_in", kioskTokens::kLife.count()}};
  // A kitchen or bar tablet stops being one: the device is forgotten and its cookie goes.
  if (auto device = staff::KioskOf(d.store, r)) {
    try {
      staff::EndKiosk(d.store, device->id, owner->id, http::clientIP(r));
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
    http::Response w = http::writeJSON(out);
    w.headers.push_back({"Set-Cookie", staff::clearedKioskCookie()});
    return w;
  }
  try {
    db::AuditEvent(d.store, owner->id, std::nullopt, "kiosk_exit", 0, json{{"ip", r.remote_ip}});
  } catch (const std::exception& e) {
    // The owner is already approved: a lost audit row must not keep the till locked in kiosk mode.
    base::Log("kiosk exit: audit: {}", e.what());
  }
  return http::writeJSON(out);
}

json screenJSON(const std::string& screen) {
  return json{{"screen", screen}, {"stations", staff::ScreenStations(screen)}};
}

// The owner turns this device into a kitchen or bar screen: it gets its kiosk cookie and her
// session on it ends, so leaving the screen finds no one signed in.
http::Response stationSetUp(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  auto it = in.find("screen");
  std::string screen = it != in.end() && it->is_string() ? it->get<std::string>() : "";
  if (staff::ScreenStations(screen).empty())
    return http::apiError(400, "invalid", "Chọn màn hình BAR, BẾP hoặc TẤT CẢ");
  std::string token;
  try {
    token = staff::SetUpKiosk(d.store, {}, screen, staff::staffFrom(r).id, r.cookie(staff::kSessionCookie),
                              http::clientIP(r));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  w = http::writeJSON(screenJSON(screen));
  w.headers.push_back({"Set-Cookie", staff::kioskCookie(token)});
  w.headers.push_back({"Set-Cookie", staff::clearedSessionCookie()});
  return w;
}

// What a kiosk device shows; 404 on any other device.
http::Response stationOfDevice(const RouteDeps& d, http::Request& r) {
  auto device = staff::KioskOf(d.store, r);
  if (!device) return http::apiError(404, "not_kiosk", "Máy này không phải màn hình bếp/bar");
  return http::writeJSON(screenJSON(device->screen));
}

http::Response kioskRedeem(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::string token;
  if (auto it = in.find("token"); it != in.end() && it->is_string()) token = it->get<std::string>();
  if (!d.kiosk.redeem(std::string(base::TrimSpace(token)), d.store.clock().Now()))
    throw base::Error(ErrBadExitToken);
  return http::writeJSON(json{{"ok", true}});
}

http::Response serviceWorker(const RouteDeps& d) {
  http::Response w;
  w.set("Content-Type", "text/javascript; charset=utf-8");
  w.set("Cache-Control", "no-cache");
  w.body = serviceWorkerScript(swCacheName(d.version));
  return w;
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  http::Routes routes = {
      {"POST /api/kiosk/exit", http::kPublic, [d](http::Request& r) { return kioskExit(d, r); }},
      {"POST /api/kiosk/redeem", http::kPublic, [d](http::Request& r) { return kioskRedeem(d, r); }},
      {"POST /api/kiosk/station", http::kOwner, [d](http::Request& r) { return stationSetUp(d, r); }},
      {"GET /api/kiosk/station", http::kPublic, [d](http::Request& r) { return stationOfDevice(d, r); }},
      {"GET /sw.js", http::kPublic, [d](http::Request&) { return serviceWorker(d); }},
  };
  for (auto& route : staticRoutes()) routes.push_back(std::move(route));
  return routes;
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("webapp");
  auto& kiosk = f.own(std::make_shared<kioskTokens>());
  f.routes = Routes({deps.store, deps.version, kiosk});
  return f;
}

}  // namespace brimvex::webapp
