// The staff-phone connect code: a QR of the address phones open to reach this machine. Only
// addresses the server knows itself go in it, never the Host a request names, so no device can
// make the wizard show a code that leads elsewhere.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/net.h"
#include "features/setup/errors.h"
#include "features/setup/routes.h"
#include "formats/vietqr/vietqr.h"
#include "http/answers.h"
#include "platform/lan.h"

namespace brimvex::setup {
namespace {

constexpr int kConnectSide = 384;

// A configured name that can stand in an address: letters, digits, dots and dashes, or an IPv6
// literal.
bool addressLike(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
  return true;
}

// The first private IPv4 address of the machine, else the first configured host name; "" when
// the machine knows no address a phone could open.
std::string connectURL(const RouteDeps& d) {
  std::vector<std::string> addresses = d.interfaceAddresses ? d.interfaceAddresses() : base::InterfaceAddresses();
  std::vector<std::string> urls = platform::LANURLsFrom(addresses, d.port);
  if (!urls.empty()) return urls.front();
  for (const std::string& host : d.allowedHosts) {
    if (!addressLike(host)) continue;
    std::string name = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return "http://" + name + ":" + std::to_string(d.port);
  }
  return "";
}

http::Response connectQR(const RouteDeps& d) {
  std::string url = connectURL(d);
  if (url.empty())
    throw base::Error(ErrNoAddress);
  return http::sendPNG(vietqr::QRPNG(url, kConnectSide));
}

}  // namespace

http::Routes connectRoutes(const RouteDeps& d) {
  return {{"GET /api/connect-qr.png", http::kPublic, [d](http::Request&) { return connectQR(d); }}};
}

}  // namespace brimvex::setup
