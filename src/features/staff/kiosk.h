#pragma once
// Kitchen and bar tablets left as kiosk devices: no staff member is signed in there. The device
// holds a random token in its own cookie (only the token's hash is kept) naming the screen it
// shows, and reaches the routes of that screen and nothing else; leaving needs an owner's PIN.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/store.h"
#include "features/staff/routes.h"
#include "http/http.h"

namespace brimvex::staff {

inline constexpr const char* kKioskCookie = "brimvex_kiosk";

// The stations a screen shows: "bar" and "kitchen" themselves, both for "all"; none for any other
// text.
std::vector<std::string> ScreenStations(std::string_view screen);

struct KioskDevice {
  int64_t id = 0;
  std::string screen;
  int64_t created_by = 0;  // the owner who set it up
};

// Makes the device for a valid screen and ends the owner's session of that device (its token), with
// the audit row, in one transaction; returns the device's token. Throws ErrInvalid for another
// screen and when the random source fails.
std::string SetUpKiosk(db::Store& s, const RandomBytes& random, const std::string& screen, int64_t owner,
                       const std::string& sessionToken, const std::string& ip);
// The kiosk device of the request's kiosk cookie; empty when there is none or on any failure.
std::optional<KioskDevice> KioskOf(db::Store& s, const http::Request& r);
// Forgets the device, with the owner's audit row of the exit, in one transaction.
void EndKiosk(db::Store& s, int64_t device, int64_t owner, const std::string& ip);
// The Set-Cookie values that give the device its kiosk cookie, and take it away.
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
