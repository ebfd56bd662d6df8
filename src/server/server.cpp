#include "server/server.h"

#include <cstdlib>
#include <stdexcept>

#include "backup/config.h"
#include "base/log.h"
#include "server/answers.h"
#include "server/audit_routes.h"
#include "server/frame.h"
#include "server/menu_routes.h"

namespace brimvex::server {
namespace {

// Live streams get a ping this often, which keeps idle connections and proxies open.
constexpr std::chrono::seconds kHeartbeat{15};

}  // namespace

Server::Server(store::Store& store, std::string version, int port)
    : Store(store), Version(std::move(version)), Port(port) {}

std::unique_ptr<Server> Server::New(store::Store& store, std::string version, int port) {
  auto started = std::chrono::system_clock::now();
  auto hub = std::make_unique<Hub>(kHeartbeat);
  std::unique_ptr<Server> s(new Server(store, std::move(version), port));
  s->started = started;
  s->hub_ = std::move(hub);
  s->backups = std::make_unique<backup::Manager>(store);
  s->authenticate = [srv = s.get()](const Request& r) { return srv->session(r); };
  try {
    s->router_.Handle("GET /", [srv = s.get()](Request& r) { return srv->staticFile(r); });
    s->router_.Handle("GET /api/health", [srv = s.get()](Request& r) { return srv->health(r); });
    s->router_.Handle("GET /api/login-info", [srv = s.get()](Request& r) { return srv->loginInfo(r); });
    s->menuRoutes();
    s->staffRoutes();
    s->setupRoutes();
    s->kioskRoutes();
    s->routes();
  } catch (const std::logic_error& e) {
    // An unlisted route is a build fault: the program must not start with it.
    base::Log("{}", e.what());
    std::exit(1);
  }
  return s;
}

void Server::routes() {
  authRoutes();
  router_.Handle("GET /api/events", [this](Request& r) { return events(r); });
  router_.Handle("GET /api/menu", [this](Request& r) { return menu(r); });
  router_.Handle("GET /api/tables", [this](Request& r) { return tables(r); });
  router_.Handle("POST /api/items/{id}/sold-out", [this](Request& r) { return soldOut(r); });
  router_.Handle("GET /api/audit", [this](Request& r) { return auditLog(Store, r, staffFrom(r)); });
  router_.Handle("GET /api/audit/verify", [this](Request& r) { return auditVerify(Store, r, staffFrom(r)); });
  orderRoutes();
  menuImportRoutes();
  router_.Handle("GET /api/", [](Request&) { return apiError(404, "not_found", "Không tìm thấy"); });
}

Server::~Server() {
  if (http_) http_->Shutdown(std::chrono::seconds(5));
  http_.reset();
  hub_->close();
}

Handler Server::handler() {
  return securityHeaders(protect([this](Request& r) { return mux_.Serve(r); }));
}

HttpOptions Server::httpOptions() const {
  HttpOptions o;
  o.header_timeout = std::chrono::seconds(10);
  o.idle_timeout = std::chrono::seconds(120);
  o.header_limit = 65536;
  o.max_connections = 512;
  o.stream_write_timeout = std::chrono::seconds(10);
  o.body_policy = [this](const Request& head) {
    BodyPolicy p{bodyLimit(head.path), bodyDeadline(head.path)};
    // With the disk nearly full a photo upload is answered without taking in its body.
    if (menuhttp::isPhotoUpload(head) && sys.diskCritical()) p.max_bytes = 0;
    return p;
  };
  // The server itself is never const; only this description of the listener is.
  o.body_too_large = [self = const_cast<Server*>(this)](const Request& head) {
    if (menuhttp::isPhotoUpload(head) && self->sys.diskCritical()) {
      // The route still runs its guard and owner check before the refusal; the body stays unread.
      Request bodiless = head;
      bodiless.body.clear();
      return self->handler()(bodiless);
    }
    return self->bodyTooLarge(head);
  };
  return o;
}

void Server::Listen(const std::string& address) {
  http_ = HttpServer::Listen(address, handler(), httpOptions());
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
