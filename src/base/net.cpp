/*
 * Walks the system's interface list once and turns its IPv4 and IPv6 entries into text, passing
 * over other address families.
 */
#include "base/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace brimvex::base {

std::vector<std::string> InterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<std::string> addresses;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface can be listed without an address; reading the family through the null pointer
    // would crash.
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
  // The strings are copies, so the list can be freed before they are returned.
  freeifaddrs(list);
  return addresses;
}

}  // namespace brimvex::base
