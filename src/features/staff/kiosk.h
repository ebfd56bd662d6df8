#pragma once
// Kitchen and bar tablets left as kiosk devices: no staff member is signed in there. The device
// holds a random token in its own cookie (only the token's hash is kept) naming the screen it
// shows, and reaches the routes of that screen and nothing else; leaving needs an owner's PIN.
// The request side (cookie, station routes) is in routes.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/store.h"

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

// Makes the device for a valid screen (its token from random, the system's source when empty) and ends the owner's session of that device (its token), with
// the audit row, in one transaction; returns the device's token. Throws ErrInvalid for another
// screen and when the random source fails.
std::string SetUpKiosk(db::Store& s, const std::function<std::string(size_t)>& random, const std::string& screen,
                       int64_t owner, const std::string& sessionToken, const std::string& ip);
// The kiosk device of the token; empty when there is none or on any failure.
std::optional<KioskDevice> KioskByToken(db::Store& s, const std::string& token);
// Forgets the device, with the owner's audit row of the exit, in one transaction.
void EndKiosk(db::Store& s, int64_t device, int64_t owner, const std::string& ip);

}  // namespace brimvex::staff
