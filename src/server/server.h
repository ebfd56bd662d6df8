#pragma once
// The HTTP application of the shop: one per process, built around the opened store. It composes the
// features (composition.cpp), gathers their routes into one router behind the shop-network gate and
// the access guards, runs their loops and keeps what they own; of its own it holds only what they
// share. It has no handlers and runs no SQL.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/background.h"
#include "base/clock.h"
#include "features/diag/hooks.h"
#include "features/notify/notices.h"
#include "features/notify/outbox.h"
#include "features/staff/caller.h"
#include "features/staff/devices.h"
#include "features/staff/routes.h"
#include "http/feature.h"
#include "http/http.h"
#include "http/hub.h"
#include "http/route.h"
#include "http/router.h"
#include "server/idempotency.h"
#include "server/lan_addresses.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::server {

class Server {
 public:
  // Builds the server around the store and composes every feature; the store's clock is the
  // server's clock.
  static std::unique_ptr<Server> New(db::Store& store, std::string version, int port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  db::Store& Store;
  std::string Version;
  int Port = 0;
  // Set by start: extra Host names, answering outside the shop network, build date, connectivity check.
  std::vector<std::string> AllowedHosts;
  bool AllowPublic = false;
  std::string BuildDate;
  std::string InternetCheckURL;
  // The signed-in member of a request; empty when the request has no valid session. New sets it
  // to the session lookup.
  std::function<std::optional<staff::Caller>(const http::Request&)> authenticate;
  // Session tokens come from here (n bytes; throws when it cannot); empty means the system source.
  std::function<std::string(size_t)> Random;
  // Each device's writes as a signed-in member (the server machine itself is never limited): far
  // above a busy waiter, far below a flood.
  base::Limiter writes{10, 60};
  // Unix nanoseconds of the last changing request that passed a guard of level 3 or more.
  std::atomic<int64_t> lastActivity{0};
  base::TimePoint started;
  staff::DeviceTracker devices;
  http::StreamLimiter streams;
  // Jobs waited for at stop (print jobs, sends after a payment, backups …); the server's
  // destructor waits for every one, so a job may use the server's state for its whole run.
  base::WaitGroup bg;
  // Per-key locks of the idempotent routes.
  IdemLocks idemKeys;
  // Where owner notices go: the durable outbox, for the channels the notification settings make
  // ready (none until those settings exist; tests give their own or a recording one).
  std::shared_ptr<notify::Notices> notices = std::make_shared<notify::OutboxNotices>(Store, nullptr);
  // The interface addresses the staff-phone connect code picks from; empty means the system's.
  std::function<std::vector<std::string>()> interfaceAddresses;
  // The same addresses for the health answer, listed again at most every few seconds.
  std::unique_ptr<LanAddresses> lanAddresses;
  // The watchdogs' view of the machine (disk level …); uploads stop while the disk is nearly full.
  diag::sysState sys;

  // The object of type T that a feature owns (its printers, displays, poller …); throws
  // std::logic_error when no feature owns one.
  template <typename T>
  T& state() const {
    for (const auto& f : features_)
      if (T* found = f.find<T>()) return *found;
    throw std::logic_error(std::string("server: no feature owns a ") + typeid(T).name());
  }
  // Every background loop of the features, in the order of the composition.
  std::vector<const http::Loop*> loops() const;

  // The public route table the relay tunnel serves (the bank webhooks), never the shop network's.
  http::Handler publicHandler();
  // The tunnel's limits for that table: a hook body of at most 256 KiB.
  static http::HttpOptions publicOptions();

  const base::Clock& clock() const { return clock_; }
  base::TimePoint now() const { return clock().Now(); }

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
  http::Handler handler();
  // The options the listener is built with (limits, time-outs, the body policy of each route).
  http::HttpOptions httpOptions() const;
  // Every route the server answers, as the features declared them.
  std::vector<const http::Route*> routes() const { return mux_.All(); }

  // Runs every feature's start step and then starts its loops, once (later calls do nothing); each
  // loop ends with the hub.
  void StartLoops();

  http::Hub& hub() { return *hub_; }
  // Publishes an event about a bill (0 for none); the bill's table is looked up first.
  void publish(const std::string& type, int64_t orderID);
  // The same for a bill whose table the caller already read.
  void publishAt(const std::string& type, int64_t orderID, int64_t tableID);
  // Queues an owner notice through notices; the number of messages queued.
  int queueNotice(const std::string& kind, const std::string& ref, const std::string& text);

  // The route guard of a level around a handler; it also answers what the handler throws.
  http::Handler guard(http::Access level, http::Handler handler);
  // The gate of the shop network: address, host name and same origin, then the device record.
  http::Handler protect(http::Handler next);
  // The gate's refusal of a request, if any.
  std::optional<http::Response> gate(const http::Request& r) const;
  // The answer to a body over the route's limit.
  http::Response bodyTooLarge(const http::Request& head) const;
  // What a request with a body gets from the gate, the router or the access guard of its route on
  // its head alone, before the body is read; none when the route takes it. Then forHandler, when
  // given, gets what the route's guard needs to pass the request on without looking it up again.
  std::optional<http::Response> refusalBeforeBody(const http::Request& head, const http::Route* route,
                                                  std::vector<http::Header>* forHandler = nullptr);

 private:
  Server(db::Store& store, std::string version, int port);
  // Composes the features in dependency order (composition.cpp).
  void compose();
  // Takes a feature in: its routes behind their guards (and the replay of idempotent ones), its
  // public routes, its loops and state; the feature as kept, for what later features need of it.
  http::Feature& add(http::Feature feature);
  void runLoop(const http::Loop& loop);
  // The shop router; the webhooks' paths are answered 404 here, being only the public table's.
  http::Response serveShop(http::Request& r) const;
  std::optional<http::Response> setupAllowed(const std::optional<staff::Caller>& staff);
  // The access guard's refusal of a request for a level, if any; staff is the member it found.
  std::optional<http::Response> admit(http::Access level, const http::Request& r, std::optional<staff::Caller>& staff);
  // A signed-in member's route that answers a write over its device's rate 429 before it runs.
  http::Handler limitWrites(http::Handler next);
  // Records for the guard that the head passed its level, with the member found there.
  static void admittedOnHead(std::vector<http::Header>& params, http::Access level,
                             const std::optional<staff::Caller>& staff);
  // True when the request passed the level on its head; the member found there is attached.
  static bool admittedOnHead(const http::Request& r, http::Access level);

  // The store's clock as it stands at each reading (a test may set the store's clock after New).
  class StoreClock final : public base::Clock {
   public:
    explicit StoreClock(const db::Store& store) : store_(store) {}
    base::TimePoint Now() const override;
    base::Instant Monotonic() const override;
    void Sleep(std::chrono::milliseconds d) const override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds d,
                 const std::function<bool()>& ready) const override;

   private:
    const db::Store& store_;
  };
  StoreClock clock_{Store};
  std::atomic<bool> loopsStarted_{false};
  std::unique_ptr<http::Hub> hub_;
  // Stable addresses: features keep references into each other's state.
  std::deque<http::Feature> features_;
  http::Mux mux_;
  http::Mux public_;
  std::unique_ptr<http::HttpServer> http_;  // last: stops before the state its handlers use
};

}  // namespace brimvex::server
