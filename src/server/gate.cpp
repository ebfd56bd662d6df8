// The gate in front of every route: shop network, host name and same origin, then the device record.
#include "db/store.h"
#include "http/answers.h"
#include "http/gate.h"
#include "server/server.h"

namespace brimvex::server {

std::optional<http::Response> Server::gate(const http::Request& r) const {
  std::string ip = http::clientIP(r);
  if (!AllowPublic && !http::lanIP(ip)) return http::plainText(403, "BrimVEX only answers devices on the shop network");
  if (!http::hostAllowedList(r.header("Host"), AllowedHosts))
    return http::plainText(421, "unknown host name (add it with -allow-host)");
  if (r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS" && !http::sameOrigin(r))
    return http::apiError(403, "csrf", "Yêu cầu bị chặn (không đến từ trang BrimVEX)");
  return std::nullopt;
}

http::Handler Server::protect(http::Handler next) {
  return [this, next = std::move(next)](http::Request& r) {
    if (auto refused = gate(r)) return std::move(*refused);
    devices.seen(http::clientIP(r), r.header("User-Agent"), now());
    return next(r);
  };
}

http::Response Server::bodyTooLarge(const http::Request& head) const {
  // The gate's own refusal comes first, so an outsider never learns the limits.
  http::Response w = gate(head).value_or(http::apiError(413, "body_too_large", "Dữ liệu gửi lên quá lớn"));
  http::addSecurityHeaders(head.path, w);
  return w;
}

std::optional<http::Response> Server::refusalBeforeBody(const http::Request& head, const http::Route* route,
                                                        std::vector<http::Header>* forHandler) {
  std::optional<http::Response> w = gate(head);
  if (!w) {
    devices.seen(http::clientIP(head), head.header("User-Agent"), now());
    if (!route || Store.Damaged()) {
      // The router's own 404 or 405, or the recovery answer: no handler runs and no body is read.
      http::Request bodiless = head;
      w = serveShop(bodiless);
    } else {
      std::optional<staff::Caller> staff;
      w = admit(route->access, head, staff);
      if (!w && forHandler) admittedOnHead(*forHandler, route->access, staff);
    }
  }
  if (w) http::addSecurityHeaders(head.path, *w);
  return w;
}

}  // namespace brimvex::server
