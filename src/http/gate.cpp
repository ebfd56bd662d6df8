/*
 * Judges whether an address, a Host header or a request's origin belongs to the shop network or
 * this server, and puts fixed security headers on answers. Address text becomes one 16-byte form
 * in parseIP, which isLAN then checks, both for lanIP and for hostAllowedList. sameOrigin compares
 * the host that urlHost cuts out of Origin or Referer with the Host header. The functions share no
 * state, and securityHeaders adds its headers after the wrapped handler has returned.
 */
#include "http/gate.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/text.h"
#include "http/answers.h"

namespace brimvex::http {
namespace {

constexpr const char* kCSP =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'self'; object-src 'none'";

// substr clamps the length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Parsed address: 16 bytes, IPv4 in mapped form.
struct IP {
  unsigned char b[16]{};
  bool v4 = false;
};

bool parseIP(std::string_view text, IP& ip) {
  std::string s(text);
  // inet_pton refuses a zone, so "fe80::1%eth0" is parsed as "fe80::1".
  if (auto pct = s.find('%'); pct != std::string::npos) s.resize(pct);  // zone of a link-local address
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    ip.v4 = true;
    ip.b[10] = ip.b[11] = 0xff;
    std::memcpy(ip.b + 12, &a4, 4);
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(ip.b, &a6, 16);
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    ip.v4 = std::memcmp(ip.b, mapped, 12) == 0;
    return true;
  }
  return false;
}

bool isLAN(const IP& ip) {
  const unsigned char* b = ip.b;
  if (ip.v4) {
    const unsigned char* a = b + 12;
    // The mask 0xf0 keeps 172.16 to 172.31: 31 & 0xf0 is 16, while 32 & 0xf0 is 32 and falls
    // outside.
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 169 && a[1] == 254) || (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) ||
           (a[0] == 100 && a[1] >= 64 && a[1] <= 127);
  }
  static const unsigned char zero[16] = {};
  static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(b, zero, 16) == 0 || std::memcmp(b, loop, 16) == 0) return true;
  if ((b[0] & 0xfe) == 0xfc) return true;                // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;  // fe80::/10
  return false;
}

// The host of a Host header: "host:port", "[v6]:port", or the whole text when it has no port.
std::string_view hostPart(std::string_view h) {
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    // "[::1]:8080" gives "::1". A bracketed address without a port comes back with its brackets,
    // which hostAllowedList strips.
    if (close != std::string_view::npos && close + 1 < h.size() && h[close + 1] == ':' &&
        h.find(':', close + 2) == std::string_view::npos)
      return h.substr(1, close - 1);
    return h;
  }
  auto colon = h.find(':');
  // Exactly one colon marks a port. Two or more mean a bare IPv6 address, which is returned whole.
  if (colon != std::string_view::npos && h.find(':', colon + 1) == std::string_view::npos)
    return h.substr(0, colon);
  return h;
}

// The host (with port) of an absolute URL; false when the text is not a URL.
bool urlHost(std::string_view url, std::string& host) {
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') return false;
  size_t start;
  if (auto p = url.find("://"); p != std::string_view::npos) {
    std::string_view scheme = url.substr(0, p);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (char c : scheme)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    start = p + 3;
  } else if (startsWith(url, "//")) {
    start = 2;
  } else {
    // A text with no scheme and no leading "//" is accepted but names no host, so it cannot equal
    // a non-empty Host header.
    host.clear();
    return true;
  }
  std::string_view rest = url.substr(start);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  host = std::string(rest);
  return true;
}

}  // namespace

void addSecurityHeaders(const std::string& path, Response& w) {
  auto put = [&](const char* name, std::string value) {
    // A non-empty value set by the handler wins, so a route can choose its own Cache-Control or
    // policy.
    if (w.header(name).empty()) w.headers.push_back({name, std::move(value)});
  };
  w.headers.reserve(w.headers.size() + 8);
  put("X-Content-Type-Options", "nosniff");
  put("X-Frame-Options", "DENY");
  put("Referrer-Policy", "no-referrer");
  if (startsWith(path, "/api/")) put("Cache-Control", "no-store");
  // Only a font that was found may be kept for a year: a cached error would outlive the fix.
  else if (startsWith(path, "/fonts/") && w.status == 200) put("Cache-Control", "public, max-age=31536000, immutable");
  else put("Cache-Control", "no-cache");
  put("Content-Security-Policy", kCSP);
  put("Cross-Origin-Opener-Policy", "same-origin");
  put("Permissions-Policy", "camera=(), microphone=(), geolocation=()");
}

Handler securityHeaders(Handler next) {
  return [next = std::move(next)](Request& r) {
    Response w = next(r);
    addSecurityHeaders(r.path, w);
    return w;
  };
}

bool lanIP(std::string_view address) {
  IP ip;
  if (address.empty() || !parseIP(address, ip)) return false;
  return isLAN(ip);
}

bool hostAllowedList(std::string_view header, const std::vector<std::string>& extra) {
  std::string_view h = hostPart(header);
  while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.remove_prefix(1);
  while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.remove_suffix(1);
  // A fully qualified name may end in a dot; without this step "shop.local." would miss the
  // ".local" test.
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  if (h.empty()) return false;
  IP ip;
  // A literal address is decided here alone: an address outside the LAN ranges is refused even
  // when extra lists it.
  if (parseIP(h, ip)) return isLAN(ip);
  std::string name = base::LowerASCII(h);
  if (name == "localhost" || name.find('.') == std::string::npos || endsWith(name, ".local") ||
      endsWith(name, ".localhost"))
    return true;
  return std::any_of(extra.begin(), extra.end(),
                     [&](const std::string& e) { return base::EqualsIgnoreCase(base::TrimASCII(e), name); });
}

bool sameOrigin(const Request& r) {
  // Presence is tested apart from the value because header() gives an empty text for both an
  // absent and an empty header; one that is present but empty is refused below.
  bool hasSite = std::any_of(r.headers.begin(), r.headers.end(),
                             [](const Header& h) { return base::EqualsIgnoreCase(h.name, "Sec-Fetch-Site"); });
  if (hasSite) {
    // Browsers send "none" when the user opens the address directly, for example from a bookmark.
    std::string site = r.header("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return false;
  }
  std::string origin = r.header("Origin");
  if (origin.empty()) origin = r.header("Referer");
  if (origin.empty()) return true;
  // Browsers send the text "null" for an opaque origin, such as a sandboxed frame.
  if (origin == "null") return false;
  std::string host;
  if (!urlHost(origin, host)) return false;
  return base::EqualsIgnoreCase(host, r.header("Host"));
}

std::string clientIP(const Request& r) { return r.remote_ip; }

}  // namespace brimvex::http
