#pragma once
// The wrappers every shop-network request passes before the router: security headers and the
// gate (shop network, host name, same origin), with the body limits by path.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.h"

namespace brimvex::http {

// Sets the fixed security headers on every answer the handler does not set itself.
Handler securityHeaders(Handler next);
// The security headers for a path (also used for answers made outside the chain).
void addSecurityHeaders(const std::string& path, Response& w);

// Loopback, private, link-local, unspecified, or IPv4 in 100.64.0.0/10.
bool lanIP(std::string_view address);
// Whether the Host header names this machine: a shop-network IP, a local name, or one of extra.
bool hostAllowedList(std::string_view host, const std::vector<std::string>& extra);
// Origin/Referer and Sec-Fetch-Site say the request comes from a page of this server.
bool sameOrigin(const Request& r);
// The client's address (the transport already gives the host part alone).
std::string clientIP(const Request& r);

}  // namespace brimvex::http
