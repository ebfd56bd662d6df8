#pragma once
// Finding printers: the PC's private IPv4 networks, their host addresses, a parallel TCP probe of
// the raw print port, and the printers the system's print spooler knows.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace brimvex::platform {

class Spooler;

// An IPv4 network: an address (host byte order) and its prefix length.
struct Subnet {
  uint32_t address = 0;
  int prefix = 0;
  bool operator==(const Subnet&) const = default;
};
// "a.b.c.d/p".
std::string to_string(const Subnet& s);
// Dotted text of an IPv4 address in host byte order.
std::string FormatIPv4(uint32_t address);

// The /24 networks of the private IPv4 addresses (10/8, 172.16/12, 192.168/16) among the
// addresses (IPv4-mapped IPv6 counts as IPv4, other texts are skipped); each once, in the order
// first met, at most 4.
std::vector<Subnet> SubnetsFor(const std::vector<std::string>& addresses);
// SubnetsFor over every address of the PC's interfaces, in the system's order.
std::vector<Subnet> LocalSubnets();

// The host addresses to probe: a network wider than /24 is narrowed to the /24 holding its
// address; from the network address plus one, stopping before any address ending in .255.
std::vector<std::string> Hosts(const Subnet& subnet);

struct Options {
  int port = 0;                              // 0 or below: 9100
  std::chrono::milliseconds timeout{0};      // per connection attempt; 0 or below: 300 ms
  int concurrency = 0;                       // parallel attempts; 0 or below: 128
  std::chrono::milliseconds limit{0};        // the whole scan; 0 or below: no bound
};

// "ip:port" ("[ip]:port" for IPv6) of each address that accepted a TCP connection to the port,
// ascending by address. Connections are closed at once without sending a byte. A stop request or
// the scan's limit ends the scan early (open attempts are dropped) and returns what was found so far. Texts that
// are not IP addresses are skipped.
std::vector<std::string> Probe(const std::vector<std::string>& addresses, Options options = {},
                               std::stop_token stop = {});

// One printer of the system's spooler.
struct SpoolPrinter {
  std::string name;
  std::string details;  // status word, driver and device, e.g. "ready · Local Raw Printer · socket://…"
};
struct PrinterList {
  std::vector<SpoolPrinter> printers;
  std::string note;  // why the list is empty when it could not be read; empty otherwise
};

// The spooler's printers, read within the deadline. When the spooler cannot be reached the note is
// "CUPS is not running"; other failures give "CUPS: " and the spooler's text.
PrinterList ListPrinters(std::shared_ptr<Spooler> spooler, std::chrono::steady_clock::time_point deadline);
// The same for the system's CUPS within 10 seconds.
PrinterList ListPrinters();

}  // namespace brimvex::platform
