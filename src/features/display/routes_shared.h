#pragma once
// Pieces shared by the display's route files.
#include <optional>
#include <string>

#include "features/display/registry.h"
#include "features/display/routes.h"
#include "http/http.h"

namespace brimvex::display {

inline constexpr const char* kCookie = "brimvex_display";

// The hash of the display cookie's token; empty without a token of exactly 64 characters.
std::string displayHash(const http::Request& r);

// The device a screen request's display follows, or the answer it gets instead: 401 "unpaired"
// for an unknown token, the pending code for one not yet paired.
struct ScreenOf {
  std::string device;
  std::string hash;
  std::optional<http::Response> answer;
};
ScreenOf displayDevice(const RouteDeps& d, const http::Request& r);

http::Routes pairingRoutes(const RouteDeps& d);
http::Routes screenRoutes(const RouteDeps& d);

}  // namespace brimvex::display
