/*
 * Turns the machine's interface addresses into http URLs for devices on the same private network.
 * LANURLs walks the getifaddrs list, writes each IPv4 or IPv6 address as text and passes the texts
 * to LANURLsFrom. That keeps their order and drops whatever privateV4 rejects, so loopback, public
 * and plain IPv6 addresses give no URL.
 */
#include "server/lan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

namespace brimvex::server {
namespace {

// A private IPv4 address (also in IPv4-mapped form) as dotted text; empty otherwise.
std::string privateV4(const std::string& text) {
  std::string s = text;
  if (s.rfind("::ffff:", 0) == 0) s = s.substr(7);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(&a);
  // inet_pton stores network byte order, so b[0] is the first octet. The 0xf0 mask admits 172.16
  // to 172.31: 31 & 0xf0 is 16, but 32 & 0xf0 is 32.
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
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<std::string> addresses;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char buf[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, buf, sizeof buf);
    } else {
      continue;
    }
    addresses.emplace_back(buf);
  }
  freeifaddrs(list);
  return LANURLsFrom(addresses, port);
}

}  // namespace brimvex::server
