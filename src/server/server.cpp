#include "server/server.h"

#include <cstdlib>
#include <stdexcept>

#include "base/log.h"
#include "base/net.h"
#include "db/store.h"
#include "features/bills/hooks.h"
#include "http/answers.h"
#include "http/gate.h"
#include "server/damaged_answer.h"

namespace brimvex::server {
namespace {

// Live streams get a ping this often, which keeps idle connections and proxies open.
constexpr std::chrono::seconds kHeartbeat{15};
// How long the health answer's network addresses stand before they are listed again.
constexpr std::chrono::seconds kLanAddressesAge{5};

}  // namespace

Server::Server(db::Store& store, std::string version, int port)
    : Store(store), Version(std::move(version)), Port(port) {}

std::unique_ptr<Server> Server::New(db::Store& store, std::string version, int port) {
  std::unique_ptr<Server> s(new Server(store, std::move(version), port));
  s->started = store.clock().Now();
  s->hub_ = std::make_unique<http::Hub>(kHeartbeat, s->clock_);
  s->authenticate = [&store](const http::Request& r) { return staff::SessionOf(store, r); };
  s->lanAddresses = std::make_unique<LanAddresses>(s->clock_, kLanAddressesAge, [self = s.get()] {
    return self->interfaceAddresses ? self->interfaceAddresses() : base::InterfaceAddresses();
  });
  s->compose();
  return s;
}

base::TimePoint Server::StoreClock::Now() const { return store_.clock().Now(); }
base::Instant Server::StoreClock::Monotonic() const { return store_.clock().Monotonic(); }
void Server::StoreClock::Sleep(std::chrono::milliseconds d) const { store_.clock().Sleep(d); }
bool Server::StoreClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                 std::chrono::milliseconds d, const std::function<bool()>& ready) const {
  return store_.clock().WaitFor(cv, lock, d, ready);
}

http::Handler Server::publicHandler() {
  return [this](http::Request& r) { return public_.Serve(r); };
}

http::HttpOptions Server::publicOptions() {
  http::HttpOptions o;
  o.body_policy = [](const http::Request&) {
    http::BodyPolicy p;
    p.max_bytes = 256 * 1024;
    p.deadline = std::chrono::seconds(30);
    return p;
  };
  return o;
}

http::Feature& Server::add(http::Feature feature) {
  for (auto& route : feature.routes) {
    if (route.idempotent) {
      if (!route.replay) throw std::logic_error("route " + route.pattern + " is idempotent without a replay");
      auto staffOf = [](const http::Request& r) { return staff::staffFrom(r).id; };
      route.handler = withIdempotency(idemKeys, Store, staffOf, std::move(route.handler), std::move(route.replay));
    }
    if (route.access >= http::kStaff) route.handler = limitWrites(std::move(route.handler));
    route.handler = guard(route.access, std::move(route.handler));
    mux_.Add(std::move(route));
  }
  feature.routes.clear();
  for (auto& route : feature.publicRoutes) public_.Add(std::move(route));
  feature.publicRoutes.clear();
  return features_.emplace_back(std::move(feature));
}

// An event about a bill to every open stream, then to the features that follow bills themselves.
void Server::publishAt(const std::string& type, int64_t orderID, int64_t tableID) {
  hub_->publish(type, orderID, tableID, "",
                std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count());
  for (const auto& f : features_)
    if (f.onBillEvent) f.onBillEvent(orderID);
}

void Server::publish(const std::string& type, int64_t orderID) {
  publishAt(type, orderID, orderID > 0 ? bills::TableOfOrder(Store, orderID) : 0);
}

int Server::queueNotice(const std::string& kind, const std::string& ref, const std::string& text) {
  return notices->queueNotice(kind, ref, text);
}

Server::~Server() {
  if (http_) http_->Shutdown(std::chrono::seconds(5));
  http_.reset();
  hub_->close();
  // Jobs use the server's state: none may outlive it, even one past the stop limit.
  bg.Wait();
}

http::Handler Server::handler() {
  return http::securityHeaders(protect([this](http::Request& r) { return serveShop(r); }));
}

http::Response Server::serveShop(http::Request& r) const {
  // Once the file reads as damaged every request gets the recovery answer, as does one whose own
  // query met the damage first.
  if (Store.Damaged()) return damagedAnswer(r, shortProblem(Store.Damage()));
  if (r.path.rfind("/hook/", 0) == 0) return http::plainText(404, "404 page not found");
  http::Response w = mux_.Serve(r);
  if (w.status == 500 && Store.Damaged()) return damagedAnswer(r, shortProblem(Store.Damage()));
  return w;
}

http::HttpOptions Server::httpOptions() const {
  http::HttpOptions o;
  o.header_timeout = std::chrono::seconds(10);
  o.idle_timeout = std::chrono::seconds(120);
  o.header_limit = 65536;
  o.stream_write_timeout = std::chrono::seconds(10);
  // What a device may take from the till: connections and request bodies, with room kept for the
  // signed-in ones; a body is read only once gate, route and access passed on the head.
  o.max_connections = 512;
  o.max_connections_per_ip = 64;
  o.reserved_connections = 64;
  o.body_memory = 128 * http::kMiB;
  // One device's bodies hold at most a quarter of it, and a body slower than a weak phone's upload
  // (8 KiB/s after its first 10 s) is cut off: slow senders cannot keep the owner's upload out.
  o.body_memory_per_ip = 32 * http::kMiB;
  o.body_min_rate = 8 * 1024;
  o.body_grace = std::chrono::seconds(10);
  // Reports, exports, imports and picture decodes wait for the heavy lane, never for the till.
  o.heavy_threads = 2;
  o.heavy_queue = 16;
  o.heavy_per_ip = 4;  // a device's share: the rest of the lane stays for the others
  o.heavy = [this](const http::Request& head) {
    const http::Route* route = mux_.Find(head);
    return route && route->heavy;
  };
  // Every change waits for the writer's commit: on the write lane, never on an io thread.
  o.writes = [](const http::Request& head) { return head.changes(); };
  o.trusted = [self = const_cast<Server*>(this)](const http::Request& head) {
    return self->authenticate && self->authenticate(head).has_value();
  };
  o.body_policy = [self = const_cast<Server*>(this)](const http::Request& head) {
    const http::Route* route = self->mux_.Find(head);
    http::BodyPolicy p;
    if (route) {
      p.max_bytes = route->max_body;
      p.deadline = route->body_deadline;
    }
    p.answer = self->refusalBeforeBody(head, route, &p.params);
    // With the disk nearly full an upload is answered without taking in its body.
    if (route && route->disk_upload && self->sys.diskCritical()) p.max_bytes = 0;
    return p;
  };
  // The server itself is never const; only this description of the listener is.
  o.body_too_large = [self = const_cast<Server*>(this)](const http::Request& head) {
    const http::Route* route = self->mux_.Find(head);
    if (route && route->disk_upload) {
      // An upload answers in its own words (the disk is full, or which pictures it takes) after its
      // guard and owner check, never with a bare "too large"; the body stays unread.
      http::Request bodiless = head;
      bodiless.body.clear();
      return self->handler()(bodiless);
    }
    return self->bodyTooLarge(head);
  };
  return o;
}

void Server::Listen(const std::string& address) {
  http_ = http::HttpServer::Listen(address, handler(), httpOptions());
  http_->OnShutdown([this] { hub_->close(); });
}

uint16_t Server::ListenPort() const { return http_ ? http_->Port() : 0; }

void Server::Serve() {
  if (!http_) throw std::logic_error("server: Serve before Listen");
  http_->Serve();
}

void Server::Shutdown(std::chrono::milliseconds limit) {
  if (http_) http_->Shutdown(limit);
  hub_->close();
}

void Server::WaitBackground() { bg.Wait(); }

void Server::Close(std::chrono::milliseconds limit) {
  Shutdown(std::chrono::seconds(5));
  if (!bg.WaitFor(limit)) base::Log("server: {} background jobs still running at close", bg.Running());
}

}  // namespace brimvex::server
