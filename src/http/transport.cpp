// The listening HTTP/1.1 server on Beast: accept with a connection cap, keep-alive connections
// on their own strands (transport_connection.cpp, transport_stream.cpp), synchronous handlers on a
// small pool with lanes of their own for heavy ones and changes (transport_lane.cpp), and the
// shutdown that lets requests in flight finish.
#include "http/transport_impl.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <system_error>
#include <thread>

#include "base/log.h"

namespace brimvex::http {

namespace transport {

namespace {

// A system or generic error keeps its number; one of any other category keeps only its message,
// under invalid_argument.
[[noreturn]] void throwSystem(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category())
    throw std::system_error(std::error_code(ec.value(), std::system_category()));
  throw std::system_error(std::make_error_code(std::errc::invalid_argument), ec.message());
}

[[noreturn]] void throwInvalid(const std::string& what) {
  throw std::system_error(std::make_error_code(std::errc::invalid_argument), what);
}

}  // namespace

ServerImpl::ServerImpl(Handler handler, HttpOptions options) : opts_(std::move(options)), handler_(std::move(handler)) {
  if (opts_.threads < 1) opts_.threads = 1;
  if (opts_.heavy_threads < 1) opts_.heavy_threads = 1;
  // Without a choice of writes the lane has nothing to run.
  if (opts_.write_threads < 0 || !opts_.writes) opts_.write_threads = 0;
  if (opts_.max_connections < 1) opts_.max_connections = 1;
  ioc_.emplace(opts_.threads);
  accept_strand_.emplace(net::make_strand(*ioc_));
  acceptor_.emplace(*accept_strand_);
  retry_timer_.emplace(*accept_strand_);
  // Keeps run() from returning while no operation is pending; Shutdown drops it.
  work_.emplace(ioc_->get_executor());
  makeLanes();
}

ServerImpl::~ServerImpl() {
  // Set before any connection is dropped, so that release() does not start the waiting one during
  // teardown.
  stopping_ = true;
  std::shared_ptr<Connection> waiting;
  {
    std::lock_guard lock(mu_);
    hooks_.clear();
    // Moved out under the lock but destroyed after it: ~Connection calls release(), which takes
    // mu_ itself.
    waiting = std::move(waiting_);
  }
  // Its socket belongs to the io_context, so it goes first, as do the lanes' jobs still queued.
  waiting.reset();
  closeLanes();
  work_.reset();
  retry_timer_.reset();
  acceptor_.reset();
  accept_strand_.reset();
  // Dropping the io_context drops every pending operation and with it every connection.
  ioc_.reset();
}

void ServerImpl::OnShutdown(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  hooks_.push_back(std::move(fn));
}

// Closes the acceptor again on a failed option, bind or listen, so that Open can retry with IPv4
// on the same object.
void ServerImpl::openAcceptor(const tcp::endpoint& ep, boost::system::error_code& ec) {
  acceptor_->open(ep.protocol(), ec);
  if (ec) return;
  if (ep.address().is_v6() && ep.address().is_unspecified()) {
    // One socket then takes IPv4 clients too; the option has to be set before bind.
    acceptor_->set_option(net::ip::v6_only(false), ec);
    if (ec) return;
  }
  acceptor_->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_->bind(ep, ec);
  if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
  }
}

// Takes "host:port", ":port" for every address, or "[v6]:port": in "[::1]:8080" the "]:" is at 4,
// so host is "::1" and the port text "8080". Failures throw std::system_error.
void ServerImpl::Open(const std::string& address) {
  std::string host, port_text;
  if (!address.empty() && address.front() == '[') {
    size_t end = address.find("]:");
    if (end == std::string::npos) throwInvalid("listen " + address + ": missing port");
    host = address.substr(1, end - 1);
    port_text = address.substr(end + 2);
  } else {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) throwInvalid("listen " + address + ": missing port");
    host = address.substr(0, colon);
    port_text = address.substr(colon + 1);
    // An IPv6 address without brackets ends up here: "::1:80" leaves "::1" as host, and where the
    // port begins would be a guess.
    if (host.find(':') != std::string::npos) throwInvalid("listen " + address + ": too many colons");
  }
  // The length and digit checks run first, so stoul can neither throw nor overflow; "70000" passes
  // both and fails the range check.
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port_text) > 65535)
    throwInvalid("listen " + address + ": invalid port");
  auto port = static_cast<uint16_t>(std::stoul(port_text));

  boost::system::error_code ec;
  if (host.empty()) {
    openAcceptor(tcp::endpoint(net::ip::address_v6::any(), port), ec);
    // A machine without IPv6 still listens on every IPv4 address.
    if (ec == net::error::address_family_not_supported || ec == boost::system::errc::address_not_available ||
        ec == net::error::operation_not_supported || ec == boost::system::errc::protocol_not_supported) {
      ec.clear();
      openAcceptor(tcp::endpoint(net::ip::address_v4::any(), port), ec);
    }
  } else {
    auto ip = net::ip::make_address(host, ec);
    // Not a literal address, so it is resolved as a name, and only the first result is listened
    // on.
    if (ec) {
      tcp::resolver resolver(*ioc_);
      auto results = resolver.resolve(host, port_text, tcp::resolver::passive | tcp::resolver::numeric_service, ec);
      if (ec) throwSystem(ec);
      if (results.empty()) throwInvalid("listen " + address + ": no address");
      openAcceptor(results.begin()->endpoint(), ec);
    } else {
      openAcceptor(tcp::endpoint(ip, port), ec);
    }
  }
  if (ec) throwSystem(ec);
  // Port 0 lets the system choose, so the real port is read back from the socket.
  port_ = acceptor_->local_endpoint(ec).port();
  if (ec) throwSystem(ec);
  // Only queued here: accepting begins once Serve runs the io_context.
  net::post(*accept_strand_, [this] { doAccept(); });
}

// Runs on the accept strand and starts one accept, whose completion leads back here.
void ServerImpl::doAccept() {
  if (stopping_ || !acceptor_->is_open()) return;
  {
    std::lock_guard lock(mu_);
    if (waiting_) return;  // a newcomer already waits for room; the next close lets it in
  }
  // The new socket gets a strand of its own, while the completion runs on the accept strand.
  acceptor_->async_accept(net::make_strand(*ioc_),
                          net::bind_executor(*accept_strand_, [this](boost::system::error_code ec, tcp::socket s) {
                            onAccept(ec, std::move(s));
                          }));
}

void ServerImpl::onAccept(boost::system::error_code ec, tcp::socket socket) {
  if (stopping_) return;
  if (ec) {
    if (ec == net::error::operation_aborted) return;
    // Out of descriptors and the like: wait a little instead of spinning.
    base::Log("http: accept failed: {}", ec.message());
    retry_timer_->expires_after(std::chrono::milliseconds(100));
    retry_timer_->async_wait([this](boost::system::error_code e) {
      if (!e) doAccept();
    });
    return;
  }
  boost::system::error_code peer_ec;
  auto peer = socket.remote_endpoint(peer_ec);
  std::string ip = peer_ec ? std::string() : plainIp(peer.address());
  auto conn = std::make_shared<Connection>(*this, std::move(socket), ip);
  // Declared outside the lock's scope, like conn: a last reference dropped under mu_ would reach
  // release() and lock it again.
  std::shared_ptr<Connection> evict;
  Admission what;
  {
    std::lock_guard lock(mu_);
    what = admit(conn, ip, evict);
  }
  // Posted, because a connection's state is touched on its own strand.
  if (evict) evict->post(&Connection::evict);
  switch (what) {
    case Admission::kStart:
      conn->Start();
      break;
    case Admission::kRefuse:
      // Closed at once, before it costs more than the accept.
      conn->forceClose();
      break;
    // No accept is pending after this; release() starts the next one when it lets the waiting
    // connection in.
    case Admission::kWait:
      return;
  }
  doAccept();
}

// Called by ~Connection. The freed place goes to the waiting connection under the same lock, so no
// other newcomer can take it in between.
void ServerImpl::release(Connection* c) {
  std::shared_ptr<Connection> start;
  {
    std::lock_guard lock(mu_);
    auto it = registry_.find(c);
    if (it == registry_.end()) return;  // refused at the door, never counted
    if (it->second.trusted) --trusted_;
    // Entries at zero are erased, or the map would grow with every address ever seen.
    if (auto ip = per_ip_.find(it->second.ip); ip != per_ip_.end() && --ip->second == 0) per_ip_.erase(ip);
    registry_.erase(it);
    --conns_;
    if (waiting_ && !stopping_) {
      start = std::move(waiting_);
      add(start, waiting_ip_);
    }
  }
  cv_.notify_all();
  // Started outside the lock; accepting had paused while this connection waited, so it resumes
  // here.
  if (start) {
    start->Start();
    net::post(*accept_strand_, [this] { doAccept(); });
  }
}

std::vector<std::shared_ptr<Connection>> ServerImpl::snapshot() {
  std::vector<std::shared_ptr<Connection>> out;
  std::lock_guard lock(mu_);
  // A connection already being destroyed no longer locks and is skipped; the others stay alive as
  // long as the caller holds the list.
  for (auto& [ptr, slot] : registry_)
    if (auto c = slot.conn.lock()) out.push_back(std::move(c));
  return out;
}

// An exception from a completion handler leaves run(); calling it again keeps the thread serving.
// A normal return means stopped or out of work.
void ServerImpl::runLoop() {
  for (;;) {
    try {
      ioc_->run();
      return;
    } catch (const std::exception& e) {
      base::Log("http: serving error: {}", e.what());
    }
  }
}

// Blocks until the io_context stops. The calling thread is one of the io threads, so with threads
// = 4 the loop below starts three.
void ServerImpl::Serve() {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  heavy_lane_->expect(opts_.heavy_threads);
  write_lane_->expect(opts_.write_threads);
  std::vector<std::thread> threads, lanes;
  for (int i = 0; i < opts_.heavy_threads; ++i) lanes.emplace_back([this] { heavy_lane_->run(); });
  for (int i = 0; i < opts_.write_threads; ++i) lanes.emplace_back([this] { write_lane_->run(); });
  for (int i = 1; i < opts_.threads; ++i) threads.emplace_back([this] { runLoop(); });
  runLoop();
  for (auto& t : threads) t.join();
  // A handler still running on a lane is waited for as the io threads' handlers are.
  closeLanes();
  for (auto& t : lanes) t.join();
  std::lock_guard lock(mu_);
  --running_;
}

// Winds down in stages: hooks, no new connections, idle ones closed, a wait for busy ones, forced
// closes, then loops and lanes stopped. The waits share one deadline, and a second caller only
// waits for the first.
void ServerImpl::Shutdown(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::vector<std::function<void()>> hooks;
  {
    std::unique_lock lock(mu_);
    if (shutdown_started_) {
      cv_.wait_until(lock, deadline, [&] { return shutdown_done_; });
      return;
    }
    shutdown_started_ = true;
    // Taken out so that the hooks run without mu_ held; the server still accepts while they run.
    hooks.swap(hooks_);
  }
  for (auto& hook : hooks) {
    try {
      if (hook) hook();
    } catch (const std::exception& e) {
      base::Log("http: shutdown hook failed: {}", e.what());
    }
  }
  stopping_ = true;
  std::shared_ptr<Connection> waiting;
  {
    std::lock_guard lock(mu_);
    waiting = std::move(waiting_);
  }
  if (waiting) waiting->forceClose();
  // The acceptor and timer are used on the accept strand, so they are closed there too.
  net::post(*accept_strand_, [this] {
    boost::system::error_code ec;
    acceptor_->close(ec);
    retry_timer_->cancel();
  });
  for (auto& c : snapshot()) c->post(&Connection::closeIfIdle);

  {
    std::unique_lock lock(mu_);
    // Without a running Serve no thread would carry out the posted closes, and the wait would only
    // use up the limit.
    if (running_ > 0) {
      // Requests in flight may finish; keep a little time back for closing the rest.
      auto grace = std::min<Clock::duration>(limit / 4, std::chrono::milliseconds(250));
      // A limit of 10 s keeps back 250 ms, one of 400 ms keeps back 100 ms and waits here for up
      // to 300 ms.
      cv_.wait_until(lock, deadline - grace, [&] { return conns_ == 0; });
    }
  }
  if (auto rest = snapshot(); !rest.empty()) {
    for (auto& c : rest) c->post(&Connection::forceClose);
    // conns_ falls only when a connection is destroyed, so holding these references would keep the
    // wait below from seeing 0.
    rest.clear();
    std::unique_lock lock(mu_);
    if (running_ > 0) cv_.wait_until(lock, deadline, [&] { return conns_ == 0; });
  }
  work_.reset();
  // Makes runLoop return on every io thread, which lets Serve go on to join them.
  ioc_->stop();
  closeLanes();
  {
    std::lock_guard lock(mu_);
    shutdown_done_ = true;
  }
  cv_.notify_all();
}

}  // namespace transport

// The port is bound on return, but nothing is answered until Serve runs; a bad address or failed
// bind throws.
std::unique_ptr<HttpServer> HttpServer::Listen(const std::string& address, Handler handler, HttpOptions options) {
  auto server = std::make_unique<transport::ServerImpl>(std::move(handler), std::move(options));
  server->Open(address);
  return server;
}

}  // namespace brimvex::http
