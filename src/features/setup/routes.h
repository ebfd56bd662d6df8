#pragma once
// The first-run wizard and the owner tools it shares with the settings page.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "features/diag/hooks.h"
#include "features/staff/devices.h"
#include "features/staff/routes.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"
#include "platform/netscan.h"

namespace brimvex::db {
class Store;
}
namespace brimvex::backup {
class Manager;
}

namespace brimvex::setup {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  int port;                             // the shop-network port (for the connect QR code)
  const staff::RandomBytes& random;     // session tokens of the owner the wizard creates
  staff::DeviceTracker& devices;
  backup::Manager& backups;
  std::mutex& setupMu;                  // serialises the wizard's owner creation
  const int& scanPort;                  // port the printer scan probes; 0 means 9100
  const std::function<std::vector<platform::Subnet>()>& scanSubnets;  // empty: the machine's own
  const std::function<platform::PrinterList()>& listPrinters;        // empty: the system's
  const diag::sysState& sys;            // the logo upload stops while the disk is nearly full
  const std::vector<std::string>& allowedHosts;  // the configured host names, set before serving
  // The machine's interface addresses for the connect code; empty: the system's list.
  const std::function<std::vector<std::string>()>& interfaceAddresses;
};
http::Routes Routes(const RouteDeps& deps);

// Where the printer scan looks; tests keep it to a fake printer on this machine.
struct PrinterScan {
  int port = 0;                                              // the port probed; 0 means 9100
  std::function<std::vector<platform::Subnet>()> subnets;   // empty: the machine's own networks
  std::function<platform::PrinterList()> listPrinters;       // empty: the spooler's list
};

struct Deps {
  db::Store& store;
  http::Publish publish;
  int port;
  const staff::RandomBytes& random;
  staff::DeviceTracker& devices;
  backup::Manager& backups;
  const diag::sysState& sys;
  const std::vector<std::string>& allowedHosts;
  const std::function<std::vector<std::string>()>& interfaceAddresses;
};
// The feature as the server composes it; it owns the PrinterScan and the lock of the wizard's owner
// creation.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::setup
