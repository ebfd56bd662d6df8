#include "server/server.h"

#include <cstdlib>
#include <stdexcept>

#include "base/log.h"
#include "base/net.h"
#include "db/store.h"
#include "features/audit/routes.h"
#include "features/backup/config.h"
#include "features/bar/routes.h"
#include "features/bar/tabs.h"
#include "features/bills/hooks.h"
#include "features/settings/settings.h"
#include "features/bills/routes.h"
#include "features/cashbook/routes.h"
#include "features/catalogue/routes.h"
#include "features/channels/routes.h"
#include "features/diag/routes.h"
#include "features/display/routes.h"
#include "features/einvoice/lines.h"
#include "features/einvoice/routes.h"
#include "features/kitchen/routes.h"
#include "features/live/routes.h"
#include "features/printing/routes.h"
#include "features/promotions/routes.h"
#include "features/reports/routes.h"
#include "features/setup/routes.h"
#include "features/shifts/routes.h"
#include "features/staff/routes.h"
#include "features/stock/routes.h"
#include "features/tax/etax.h"
#include "features/tax/routes.h"
#include "features/webapp/routes.h"
#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::server {
namespace {

// Live streams get a ping this often, which keeps idle connections and proxies open.
constexpr std::chrono::seconds kHeartbeat{15};
// How long the health answer's network addresses stand before they are listed again.
constexpr std::chrono::seconds kLanAddressesAge{5};

// An event about a bill to every open stream, and to the customer displays showing it.
void publishBill(http::Hub& hub, db::Store& store, display::Displays& displays, const std::string& type,
                 int64_t orderID, int64_t tableID) {
  hub.publish(type, orderID, tableID, "",
              std::chrono::duration_cast<std::chrono::milliseconds>(store.clock().Now().time_since_epoch()).count());
  display::displayOrderChanged(store, displays, orderID);
}

}  // namespace

Server::Server(db::Store& store, std::string version, int port)
    : Store(store), Version(std::move(version)), Port(port) {}

std::unique_ptr<Server> Server::New(db::Store& store, std::string version, int port) {
  std::unique_ptr<Server> s(new Server(store, std::move(version), port));
  s->started = store.clock().Now();
  s->hub_ = std::make_unique<http::Hub>(kHeartbeat, s->clock_);
  s->backups = std::make_unique<backup::Manager>(store);
  s->authenticate = [&store](const http::Request& r) { return staff::SessionOf(store, r); };
  s->lanAddresses = std::make_unique<LanAddresses>(s->clock_, kLanAddressesAge, [self = s.get()] {
    return self->interfaceAddresses ? self->interfaceAddresses() : base::InterfaceAddresses();
  });
  s->wireEInvoice();
  s->registerHooks();
  s->addRoutes();
  return s;
}

base::TimePoint Server::StoreClock::Now() const { return store_.clock().Now(); }
base::Instant Server::StoreClock::Monotonic() const { return store_.clock().Monotonic(); }

// The hooks features fill in for the features below them, before anything is served.
void Server::registerHooks() {
  bar::RegisterBillHooks(bills::HooksOf(Store));
  einvoice::RegisterBillHooks(bills::HooksOf(Store), *einvoice);
}

void Server::addRoutes() {
  http::Publish publish = [this](const std::string& type, int64_t orderID) { this->publish(type, orderID); };
  add(webapp::Routes({Store, Version, kiosk}));
  add(diag::Routes({Store, Version, Port, [this] { return lanAddresses->get(); }}));
  add(staff::Routes({Store, publish, devices, loginLimit, Random}));
  add(live::Routes({Store, *hub_, streams}));
  add(catalogue::Routes({Store, publish, sys, pendingImports}));
  bills::PublishAt publishAt = [this](const std::string& type, int64_t orderID, int64_t tableID) {
    publishBill(*hub_, Store, displays, type, orderID, tableID);
  };
  bills::RouteDeps billDeps{Store, publish, publishAt, printJobs, stations, printers, printerWatch, logos, bg, einvoiceHooks};
  add(bills::Routes(billDeps));
  bills::ResumeAfterPayments(billDeps);
  add(einvoice::Routes({Store, publish, *einvoice}));
  add(kitchen::Routes({Store, *hub_}));
  add(printing::Routes({Store, publish, printers,
                        [this](const std::string& kind, const std::string& ref, const std::string& text) {
                          return queueNotice(kind, ref, text);
                        }}));
  add(channels::Routes({Store, publish}));
  add(shifts::Routes({Store, publish, printers, bg}));
  add(bar::Routes({Store, publish, sys}));
  add(cashbook::Routes({Store, publish, sys, [this](const base::Period& p) {
                          return timesheet ? timesheet(p) : cashbook::Timesheet{};
                        }}));
  add(stock::Routes({Store}));
  add(promotions::Routes({Store, publish}));
  add(audit::Routes({Store}));
  reports::RouteDeps reportDeps{Store, [](int year) {
                                   auto due = tax::EtaxDeadline("year", year, 0);
                                   return reports::YearlyDue{due, tax::NextWorkingDay(due)};
                                 }};
  add(reports::Routes(reportDeps));
  add(reports::SalesRoutes(reportDeps));
  add(reports::DashboardRoutes({Store, &printerWatch, einvoice.get(), backups.get(), [this] { return notices->Config(); },
                                [this](base::Time now) -> std::optional<reports::DashAttention> {
                                  auto e = tax::etaxAttention(etax, now);
                                  if (!e) return std::nullopt;
                                  return reports::DashAttention{e->kind,  e->level, e->title,  e->sub,
                                                                e->count, e->amount, e->action, e->page};
                                }}));
  add(tax::Routes({Store, publish, etax}));
  add(tax::EtaxRoutes({Store, publish, etax}));
  add(display::Routes({Store, displays, *hub_, streams}));
  add(setup::Routes({Store, publish, Port, Random, devices, *backups, setupMu, scanPort, scanSubnets, listPrinters, sys,
                     AllowedHosts, interfaceAddresses}));
  bank::ApplyDeps bankApply{Store, publish,
                            [this](const std::string& kind, const std::string& ref, const std::string& text) {
                              return queueNotice(kind, ref, text);
                            },
                            displays, printJobs,
                            bills::PrintKit{Store, printers, printerWatch, stations, logos, einvoiceHooks}, bg};
  bankPoller = std::make_shared<bank::Poller>(bankApply);
  bank::RouteDeps bankDeps{
      bankApply,
      [this] {
        bank::OnlineInfo on;
        if (online) return online();
        on.enabled = settings::setting(Store, "online_enabled") == "1";
        on.public_base = settings::setting(Store, "online_relay_url");
        return on;
      },
      bankPoller};
  add(bank::Routes(bankDeps));
  for (auto& route : bank::HookRoutes(bankDeps)) public_.Add(std::move(route));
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

void Server::wireEInvoice() {
  const char* api = std::getenv("BRIMVEX_EINVOICE_API");
  einvoice = std::make_unique<einvoice::Worker>(
      Store, [this](const std::string& type, int64_t bill) { publish(type, bill); },
      [this](const std::string& kind, const std::string& ref, const std::string& text) {
        return queueNotice(kind, ref, text);
      },
      nullptr, api ? api : "");
  einvoiceHooks.queued = [this](int64_t bill) { return einvoice->Queued(bill); };
  einvoiceHooks.tryNow = [this](int64_t bill) { einvoice->TryNow(bill); };
  einvoiceHooks.receiptLines = [this](int64_t bill) { return einvoice::ReceiptLines(*einvoice, Store, bill); };
}

void Server::add(http::Routes routes) {
  for (auto& route : routes) {
    if (route.idempotent) {
      if (!route.replay) throw std::logic_error("route " + route.pattern + " is idempotent without a replay");
      auto staffOf = [](const http::Request& r) { return staff::staffFrom(r).id; };
      route.handler = withIdempotency(idemKeys, Store, staffOf, std::move(route.handler), std::move(route.replay));
    }
    route.handler = guard(route.access, std::move(route.handler));
    mux_.Add(std::move(route));
  }
}

void Server::publish(const std::string& type, int64_t orderID) {
  publishBill(*hub_, Store, displays, type, orderID, orderID > 0 ? bills::TableOfOrder(Store, orderID) : 0);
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
  if (r.path.rfind("/hook/", 0) == 0) return http::plainText(404, "404 page not found");
  return mux_.Serve(r);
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
  // Reports, exports, imports and picture decodes wait for the heavy lane, never for the till.
  o.heavy_threads = 2;
  o.heavy_queue = 16;
  o.heavy = [this](const http::Request& head) {
    const http::Route* route = mux_.Find(head);
    return route && route->heavy;
  };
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
