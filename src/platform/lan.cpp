#include "platform/lan.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "base/net.h"

namespace brimvex::platform {
namespace {

// A private IPv4 address (also in IPv4-mapped form) as dotted text; empty otherwise.
std::string privateV4(const std::string& text) {
  std::string s = text;
  if (s.rfind("::ffff:", 0) == 0) s = s.substr(7);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(&a);
  bool priv = b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
  return priv ? s : std::string{};
}

}  // namespace

std::vector<std::string> LANURLsFrom(const std::vector<std::string>& addresses, int port) {
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    std::string v4 = privateV4(a);
    if (!v4.empty()) out.push_back("http://" + v4 + ":" + std::to_string(port));
  }
  return out;
}

std::vector<std::string> LANURLs(int port) {
  auto addresses = base::InterfaceAddresses();
  return LANURLsFrom(addresses, port);
}

}  // namespace brimvex::platform
