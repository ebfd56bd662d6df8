#pragma once
// The HTTP application of the shop: one per process, built around the opened store. It owns every
// piece of in-memory state of the server; every handler is a member.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/limiter.h"
#include "server/access.h"
#include "server/background.h"
#include "server/devices.h"
#include "server/http.h"
#include "server/hub.h"
#include "server/idempotency.h"
#include "server/kiosk.h"
#include "server/lan.h"
#include "server/print_status.h"
#include "server/menu_import_routes.h"
#include "server/router.h"
#include "server/staff.h"
#include "server/sys_state.h"
#include "netscan/netscan.h"
#include "store/store.h"

namespace brimvex::backup {
class Manager;
}

namespace brimvex::server {

using TimePoint = std::chrono::system_clock::time_point;

class Server {
 public:
  // Builds the server and registers every route. A route missing from routeAccess logs
  // "route %q has no access level in routeAccess" and ends the program.
  static std::unique_ptr<Server> New(store::Store& store, std::string version, int port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  store::Store& Store;
  std::string Version;
  int Port = 0;
  // Replaceable clock; empty means the system clock.
  std::function<TimePoint()> Now;
  // Set by start: extra Host names, answering outside the shop network, build date, connectivity check.
  std::vector<std::string> AllowedHosts;
  bool AllowPublic = false;
  std::string BuildDate;
  std::string InternetCheckURL;
  // The signed-in member of a request; empty when the request has no valid session. New sets it
  // to the session lookup (session).
  std::function<std::optional<Staff>(const Request&)> authenticate;
  // Session tokens come from here (n bytes; throws when it cannot); empty means the system source.
  std::function<std::string(size_t)> Random;
  // The one sign-in bucket of the process, shared by every client: 30 tokens, 1 per second.
  base::rateLimiter loginLimit{30, 1, 30};
  // Unix nanoseconds of the last changing request that passed a guard of level 3 or more.
  std::atomic<int64_t> lastActivity{0};
  TimePoint started;
  DeviceTracker devices;
  StreamLimiter streams;
  // Jobs waited for at stop (print jobs, sends after a payment, backups …).
  WaitGroup bg;
  // Per-key locks of the idempotent order routes.
  IdemLocks idemKeys;
  // The printing after each payment, per bill.
  PrintJobs printJobs;
  // Serialises the wizard's owner creation.
  std::mutex setupMu;
  // Port the printer scan probes; 0 means 9100.
  int scanPort = 0;
  // The networks the printer scan walks; empty means the machine's own (tests keep it to none).
  std::function<std::vector<netscan::Subnet>()> scanSubnets;
  // The spooler's printer list for the scan; empty means the system's.
  std::function<netscan::PrinterList()> listPrinters;
  // The backup configuration and state kept in backup.json.
  std::unique_ptr<backup::Manager> backups;
  // Kiosk exit tokens.
  kioskTokens kiosk;
  // The watchdogs' view of the machine (disk level …).
  sysState sys;
  // Previewed menu uploads waiting for their confirmation.
  PendingImports pendingImports;

  TimePoint now() const { return Now ? Now() : std::chrono::system_clock::now(); }

  // Opens the listener (":port", "ip:port" or "[v6]:port"); throws std::system_error.
  void Listen(const std::string& address);
  // The bound port after Listen.
  uint16_t ListenPort() const;
  // Serves until Shutdown.
  void Serve();
  // Stops the listener within the limit; closes the hub, which ends every stream and loop.
  void Shutdown(std::chrono::milliseconds limit);
  // Waits for the background jobs.
  void WaitBackground();
  // Ends everything on the way out of a failed or finished run: the listener, the hub (so every
  // loop stops) and then up to limit for the background jobs. Safe more than once.
  void Close(std::chrono::milliseconds limit);
  // The whole shop-network chain (security headers, gate, router, guards) as one handler.
  Handler handler();
  // The options the listener is built with (limits, time-outs, body policy by path).
  HttpOptions httpOptions() const;

  // Background loops, started in this order by the run sequence; each returns at once.
  void StartBackupScheduler();
  void StartNotifier();
  void StartUpdater();
  void StartWatchdogs();
  void onlineApply();
  void StartBankPoller();
  void StartEInvoice();

  Hub& hub() { return *hub_; }
  // Publishes an event about a bill (0 for none); the bill's table is looked up first.
  void publish(const std::string& type, int64_t orderID);

  // The route guard of a level around a handler; it also answers what the handler throws.
  Handler guard(Access level, Handler handler);
  // The gate of the shop network: address, host name and same origin, then the device record.
  Handler protect(Handler next);
  // The gate's refusal of a request, if any.
  std::optional<Response> gate(const Request& r) const;
  // The answer to a body over the path's limit.
  Response bodyTooLarge(const Request& head) const;

  // The live session of the request's brimvex_session cookie; empty on any failure.
  std::optional<Staff> session(const Request& r);

  Response health(Request& r);
  Response loginInfo(Request& r);
  Response events(Request& r);
  Response staticFile(Request& r);
  // The service worker's cache name: version and web-client hash.
  std::string swCacheName() const;
  // The till's menu (header X-Menu-Version), its floor, and the sold-out mark.
  Response menu(Request& r);
  Response tables(Request& r);
  Response soldOut(Request& r);

 private:
  Server(store::Store& store, std::string version, int port);
  void routes();
  // The core sign-in routes (staff list, login, logout, me), first of the core routes.
  void authRoutes();
  // Staff management, sessions and the PIN confirmation.
  void staffRoutes();
  // Bills: menu and floor for the till, opening, lines, discounts, payment, void, print status.
  void orderRoutes();
  // The owner's menu and floor editing and the item photos.
  void menuRoutes();
  // Menu workbooks: export, template, import preview and confirm.
  void menuImportRoutes();
  std::optional<Response> setupAllowed(const std::optional<Staff>& staff);
  // The first-run wizard and the owner tools it shares with the settings page.
  void setupRoutes();
  // Kiosk exit and the service worker.
  void kioskRoutes();

  std::unique_ptr<Hub> hub_;
  Mux mux_;
  Router router_{*this, mux_};
  std::unique_ptr<HttpServer> http_;  // last: stops before the state its handlers use
};

// The signed-in member that the guard attached to the request; id 0 when there is none.
Staff staffFrom(const Request& r);

}  // namespace brimvex::server
