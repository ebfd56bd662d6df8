#pragma once
// The machine's own network addresses.
#include <string>
#include <vector>

namespace brimvex::base {

// Every IPv4 and IPv6 address of the network interfaces, in the order the system lists them;
// empty when they cannot be listed.
std::vector<std::string> InterfaceAddresses();

}  // namespace brimvex::base
