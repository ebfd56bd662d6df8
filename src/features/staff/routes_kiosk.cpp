// The request side of kiosk devices: their cookie, and the routes of the station screen that a
// member or a kiosk device may use.
#include <chrono>
#include <string>

#include "features/staff/kiosk.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::staff {
namespace {

// The tablet stays a station screen until an owner lets it go; the cookie outlives any restart.
constexpr std::chrono::seconds kCookieLife{10LL * 365 * 24 * 3600};
// Set by stationRoute on a kiosk device's request; no route names a parameter like it.
constexpr const char* kKioskScreen = "@kiosk.screen";
constexpr const char* kKioskOwner = "@kiosk.owner";

}  // namespace

std::optional<KioskDevice> KioskOf(db::Store& s, const http::Request& r) {
  return KioskByToken(s, r.cookie(kKioskCookie));
}

std::string kioskCookie(const std::string& token) {
  // The transport serves plain HTTP only, so the cookie never carries Secure.
  return std::string(kKioskCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(kCookieLife.count()) +
         "; HttpOnly; SameSite=Strict";
}

std::string clearedKioskCookie() {
  return std::string(kKioskCookie) +
         "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Strict";
}

http::Handler stationRoute(db::Store& s, http::Handler h) {
  return [&s, h = std::move(h)](http::Request& r) -> http::Response {
    if (staffFrom(r).id > 0) {
      // A member: the guard found and attached them.
    } else if (auto device = KioskOf(s, r)) {
      r.params.push_back({kKioskScreen, device->screen});
      r.params.push_back({kKioskOwner, std::to_string(device->created_by)});
    } else {
      return http::apiError(401, "unauthorized", "Vui lòng đăng nhập");
    }
    return h(r);
  };
}

bool mayWorkStation(const http::Request& r, std::string_view station) {
  std::string screen = r.param(kKioskScreen);
  if (screen.empty()) return true;
  for (const auto& st : ScreenStations(screen))
    if (st == station) return true;
  return false;
}

int64_t stationWorker(const http::Request& r) {
  if (int64_t id = staffFrom(r).id) return id;
  std::string owner = r.param(kKioskOwner);
  return owner.empty() ? 0 : std::stoll(owner);
}

}  // namespace brimvex::staff
