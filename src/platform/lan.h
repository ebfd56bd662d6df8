#pragma once
// The addresses staff devices can use to reach this machine.
#include <string>
#include <vector>

namespace brimvex::platform {

// "http://<address>:<port>" for each private IPv4 address of the machine, in the system's order.
std::vector<std::string> LANURLs(int port);
// The same choice over a given list of addresses (for tests and other callers).
std::vector<std::string> LANURLsFrom(const std::vector<std::string>& addresses, int port);

}  // namespace brimvex::platform
