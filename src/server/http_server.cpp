// The listening HTTP/1.1 server on Beast: accept with a connection cap, keep-alive connections
// on their own strands, synchronous handlers on a small pool, and push streams that hold no thread.
#include <utility>  // before Asio: Boost 1.74 with C++20 needs std::exchange declared

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/log.h"
#include "server/http.h"

namespace brimvex::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// System and generic codes keep their number, so callers can compare them with std::errc. Codes of
// other categories, such as the resolver's, have no such number and become invalid_argument with
// the original message.
[[noreturn]] void throwSystem(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category())
    throw std::system_error(std::error_code(ec.value(), std::system_category()));
  throw std::system_error(std::make_error_code(std::errc::invalid_argument), ec.message());
}

[[noreturn]] void throwInvalid(const std::string& what) {
  throw std::system_error(std::make_error_code(std::errc::invalid_argument), what);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Path decoding: %XX only ('+' stays a plus in a path); nullopt on a broken escape.
std::optional<std::string> decodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // i + 2 is the last index read below, so an escape cut off at the end is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" becomes 2 * 16 + 15 = 47, a slash, so a decoded path can hold slashes that were
    // escaped in the target.
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Only s is folded; the prefix must be given in lower case.
bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Accepts the characters of an HTTP token. Going through unsigned char makes bytes from 0x80 up
// compare as large, so they are refused too.
bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7f) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos) return false;
  }
  return true;
}

// A header value never carries a line break onto the wire (no response splitting).
std::string safeHeaderValue(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A dual-stack listener sees IPv4 clients as mapped IPv6 addresses; they are turned back into
// plain IPv4 text so address checks see one form.
std::string plainIp(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

Response plainResponse(int status, std::string text) {
  Response r;
  r.status = status;
  r.set("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(text);
  return r;
}

// Frames one chunk: the size in hex, the data, then a line end. Five bytes "hello" start with "5",
// 26 bytes with "1a". Data must not be empty, since size 0 marks the end of the body; Sink::Send
// filters that case.
std::string chunkFrame(const std::string& data) {
  char size[24];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out;
  out.reserve(size_t(n) + data.size() + 2);
  out.append(size, size_t(n));
  out += data;
  out += "\r\n";
  return out;
}

class ServerImpl;
class Connection;

// The producer's side of a streamed answer. Chunks are handed to the connection's strand in the
// order Send was called; the connection reports the end back through End().
class Sink : public StreamSink {
 public:
  // Holds the connection weakly, so a producer that keeps its sink does not keep a dead connection
  // and its slot alive.
  explicit Sink(std::weak_ptr<Connection> conn) : conn_(std::move(conn)) {}
  bool Send(std::string chunk) override;
  void Close() override;
  bool Closed() const override {
    std::lock_guard lock(mu_);
    // True as soon as the producer has called Close, even while queued chunks are still being
    // written.
    return closing_ || ended_;
  }
  // Counts chunks, not bytes, from Send until their write ends or they are dropped. A producer can
  // use it to notice a slow client.
  size_t Pending() const override { return unwritten_.load(); }
  // Called by the connection when queued chunks were written or dropped.
  void Written(size_t n) { unwritten_ -= n; }
  void OnClose(std::function<void()> fn) override {
    {
      // After the end the callback runs at once on the caller's thread, outside the lock, so a
      // late registration is not lost.
      std::lock_guard lock(mu_);
      if (!ended_) {
        on_close_.push_back(std::move(fn));
        return;
      }
    }
    runQuietly(fn);
  }
  // Called by the connection (on its strand) when the stream is over; runs the callbacks once.
  void End() {
    // The callbacks are swapped out and run without the lock, because they may call methods of
    // this sink that take it.
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard lock(mu_);
      if (ended_) return;
      ended_ = true;
      fns.swap(on_close_);
    }
    for (auto& fn : fns) runQuietly(fn);
  }

 private:
  // Nothing may escape here: End also runs from the Connection destructor, where an exception
  // would terminate the process.
  static void runQuietly(const std::function<void()>& fn) {
    try {
      if (fn) fn();
    } catch (const std::exception& e) {
      base::Log("http: stream close callback failed: {}", e.what());
    } catch (...) {
      base::Log("http: stream close callback failed");
    }
  }

  mutable std::mutex mu_;
  // Set by the producer's Close; ended_ is set by the connection when it is over. Either one makes
  // Send refuse.
  bool closing_ = false;
  bool ended_ = false;
  std::atomic<size_t> unwritten_{0};
  std::vector<std::function<void()>> on_close_;
  std::weak_ptr<Connection> conn_;
};

// Owns the io_context and the listener. Open binds and queues the first accept, Serve lends
// threads to the context, and Shutdown winds it down. Acceptor and retry timer are used on
// accept_strand_ once serving; counters, registry and hooks are guarded by mu_.
class ServerImpl : public HttpServer {
 public:
  ServerImpl(Handler handler, HttpOptions options);
  ~ServerImpl() override;

  void Open(const std::string& address);
  uint16_t Port() const override { return port_; }
  void Serve() override;
  void Shutdown(std::chrono::milliseconds limit) override;
  // Hooks must be registered before Shutdown takes the list, as it takes it once.
  void OnShutdown(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    hooks_.push_back(std::move(fn));
  }

  const HttpOptions& options() const { return opts_; }
  const Handler& handler() const { return handler_; }
  bool stopping() const { return stopping_.load(); }
  void release(Connection* c);

 private:
  void openAcceptor(const tcp::endpoint& ep, boost::system::error_code& ec);
  void doAccept();
  void onAccept(boost::system::error_code ec, tcp::socket socket);
  std::vector<std::shared_ptr<Connection>> snapshot();
  void runLoop();

  HttpOptions opts_;
  Handler handler_;
  // Declared first so it is destroyed last; the destructor resets it early on purpose.
  std::optional<net::io_context> ioc_;
  std::optional<net::strand<net::io_context::executor_type>> accept_strand_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<net::steady_timer> retry_timer_;
  // Keeps run() from returning while no operation is pending; Shutdown drops it.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  uint16_t port_ = 0;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Raised in onAccept and lowered in release, so it counts Connection objects that still exist,
  // including those already closed but not yet destroyed.
  size_t conns_ = 0;
  // Set when doAccept stopped at the cap. It tells release to start accepting again.
  bool paused_ = false;
  bool shutdown_started_ = false;
  bool shutdown_done_ = false;
  int running_ = 0;  // threads inside Serve
  // Weak, so the registry does not prolong a connection's life. The raw pointer is the key because
  // a destructor can no longer obtain a shared one.
  std::unordered_map<Connection*, std::weak_ptr<Connection>> registry_;
  std::vector<std::function<void()>> hooks_;
  std::atomic<bool> stopping_{false};
};

// One client connection. Requests pass through waitRequest, readHeader, onHeader, readBody if
// there is a body, handle and writeResponse, then back to waitRequest; a streamed answer leaves
// this loop and ends with the connection. State is touched on the strand, so it has no lock.
// Pending operations hold a shared pointer to it, and when the last one is gone the destructor
// frees its slot.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ServerImpl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  ~Connection() {
    // Covers a connection dropped without close(), as when the io_context is destroyed. End does
    // nothing the second time.
    if (sink_) sink_->End();
    server_.release(this);
  }

  // Separate from the constructor because shared_from_this needs an owning shared_ptr. Socket
  // errors are ignored here: a peer already gone leaves the addresses empty, and the first read
  // reports it.
  void Start() {
    boost::system::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    stream_.socket().set_option(net::socket_base::keep_alive(true), ec);
    auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      remote_ip_ = plainIp(remote.address());
      remote_port_ = remote.port();
    }
    auto local = stream_.socket().local_endpoint(ec);
    if (!ec) local_ip_ = plainIp(local.address());
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->waitRequest(true); });
  }

  // Posted by the server.
  void post(void (Connection::*fn)()) {
    // Moves the call onto the strand, so the shutdown thread does not touch the connection's state
    // itself.
    net::post(stream_.get_executor(), [self = shared_from_this(), fn] { ((*self).*fn)(); });
  }
  void closeIfIdle() {
    // Other states are left alone: a running request finishes, and writeResponse then sees
    // stopping() and closes.
    if (state_ == State::Idle) close();
  }
  void forceClose() { close(); }

  // Called through the sink, always on the strand.
  void queueChunk(std::string chunk) {
    if (state_ != State::Streaming || finishing_) {
      // A dropped chunk is still counted off, or Pending() would stay too high.
      if (sink_) sink_->Written(1);
      return;
    }
    // Without chunked framing the bytes go out raw and the end of the connection marks the end of
    // the body.
    out_.push_back(chunked_ ? chunkFrame(chunk) : std::move(chunk));
    ++out_chunks_;
    pump();
  }
  void finishStream() {
    if (state_ != State::Streaming) return;
    // pump first writes what is queued and then ends the stream.
    finishing_ = true;
    pump();
  }
  net::any_io_executor executor() { return stream_.get_executor(); }

 private:
  // Idle waits for the first byte of a request, Reading covers the head and body, Busy the handler
  // and a plain answer, Closing the short drain after the last answer. Closed is final, and
  // callbacks that arrive late test for it.
  enum class State { Idle, Reading, Busy, Streaming, Closing, Closed };

  const HttpOptions& opts() const { return server_.options(); }

  void waitRequest(bool first) {
    if (state_ == State::Closed) return;
    if (server_.stopping()) return close();
    // A Beast parser serves one message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(std::min<size_t>(opts().header_limit, UINT32_MAX)));
    // The body limit comes from the policy once the head is known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    req_ = Request{};
    head_ = false;
    keep_alive_ = false;
    // The previous read may already have brought bytes of the next request. Waiting on the socket
    // then could hang, as the client may send nothing more.
    if (buffer_.size() > 0) return readHeader(!first);
    state_ = State::Idle;
    // On a new connection one header_timeout covers the wait and the whole head, because
    // readHeader(false) leaves the clock alone. Later requests may idle for idle_timeout, and
    // their first byte starts a fresh header_timeout.
    stream_.expires_after(first ? opts().header_timeout : opts().idle_timeout);
    // Waits for some bytes before parsing, which is what separates Idle from Reading for
    // closeIfIdle.
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this(), first](beast::error_code ec, size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader(!first);
                            });
  }

  void readHeader(bool restart_clock) {
    if (state_ == State::Closed) return;
    state_ = State::Reading;
    if (restart_clock) stream_.expires_after(opts().header_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  // Tells malformed input, which gets a 400, from a peer that stopped sending. The three excluded
  // codes share Beast's HTTP category but mean missing data; timeouts and socket errors belong to
  // other categories.
  static bool isSyntaxError(const beast::error_code& ec) {
    static const auto& http_category = http::make_error_code(http::error::bad_method).category();
    return ec.category() == http_category && ec != http::error::end_of_stream &&
           ec != http::error::partial_message && ec != http::error::need_more;
  }

  // Copies the head into req_, splits and decodes the target, asks the body policy, and then
  // refuses, handles at once or reads the body.
  void onHeader(beast::error_code ec) {
    if (state_ == State::Closed) return;
    if (ec == http::error::header_limit) return answerAndClose(plainResponse(431, "request header fields too large"));
    if (ec) {
      if (isSyntaxError(ec)) return answerAndClose(plainResponse(400, "bad request: " + ec.message()));
      return close();
    }
    const auto& msg = parser_->get();
    version_ = msg.version();
    req_.method = std::string(msg.method_string());
    req_.target = std::string(msg.target());
    head_ = msg.method() == http::verb::head;
    for (const auto& f : msg) req_.headers.push_back({std::string(f.name_string()), std::string(f.value())});
    req_.remote_ip = remote_ip_;
    req_.remote_port = remote_port_;
    req_.local_ip = local_ip_;
    keep_alive_ = msg.keep_alive();

    std::string_view target = req_.target;
    // The query is cut off before decoding, so an escaped '?' remains part of the path.
    size_t q = target.find('?');
    std::string_view raw_path = target.substr(0, q);
    if (q != std::string_view::npos) req_.query = std::string(target.substr(q + 1));
    // An absolute-form target (a proxy's) carries the scheme and host before the path.
    if (startsWithFold(raw_path, "http://") || startsWithFold(raw_path, "https://")) {
      size_t slash = raw_path.find('/', raw_path.find("//") + 2);
      raw_path = slash == std::string_view::npos ? std::string_view("/") : raw_path.substr(slash);
    }
    auto path = decodePath(raw_path);
    if (!path) return answerAndClose(plainResponse(400, "bad request: invalid escape in path"));
    req_.path = std::move(*path);

    BodyPolicy policy;
    try {
      // The policy sees the complete head but an empty body, so it can decide by path and headers.
      if (opts().body_policy) policy = opts().body_policy(req_);
    } catch (const std::exception& e) {
      base::Log("http: body policy failed: {}", e.what());
      return answerAndClose(plainResponse(500, "internal server error"));
    }
    // A declared length over the limit is refused before any of the body is read. A chunked body
    // declares none; the parser's limit set below stops it in readBody.
    if (auto len = parser_->content_length(); len && *len > policy.max_bytes) return tooLarge();
    if (parser_->is_done()) return handle();
    parser_->body_limit(policy.max_bytes);
    // Replaces the header deadline with one for the body.
    stream_.expires_after(policy.deadline);
    // Such a client holds its body back until told to go on. Asking after the length check means
    // an oversized upload is refused without being requested.
    if (version_ >= 11 && equalFold(req_.header("Expect"), "100-continue")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      // The text is static because the buffer must outlive the asynchronous write; the - 1 leaves
      // out the terminating zero.
      return net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                if (ec) return self->close();
                                self->readBody();
                              });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (self->state_ == State::Closed) return;
      if (ec == http::error::body_limit) return self->tooLarge();
      if (ec) {
        if (isSyntaxError(ec)) return self->answerAndClose(plainResponse(400, "bad request: " + ec.message()));
        return self->close();
      }
      self->req_.body = std::move(self->parser_->get().body());
      self->handle();
    });
  }

  // Also the way out when the handler for this answer throws: the plain 413 is sent instead.
  void tooLarge() {
    Response r;
    try {
      r = opts().body_too_large ? opts().body_too_large(req_) : plainResponse(413, "request body too large");
    } catch (const std::exception& e) {
      base::Log("http: body too large answer failed: {}", e.what());
      r = plainResponse(413, "request body too large");
    }
    // answerAndClose writes plain answers, so a stream producer has no place here.
    r.stream = nullptr;
    answerAndClose(std::move(r));
  }

  void answerAndClose(Response r) {
    // The unread rest of the request would be parsed as the next one, so the connection cannot be
    // reused.
    keep_alive_ = false;
    // No head was parsed yet, so the client's version is unknown.
    if (version_ == 0) version_ = 11;
    writeResponse(std::move(r));
  }

  // Runs the handler on the strand and holds one pool thread until it returns, while other
  // connections go on with the remaining threads. An exception becomes a logged 500.
  void handle() {
    state_ = State::Busy;
    stream_.expires_never();
    Response res;
    try {
      res = server_.handler()(req_);
    } catch (const std::exception& e) {
      base::Log("http: handler failed for {} {}: {}", req_.method, req_.path, e.what());
      res = plainResponse(500, "internal server error");
    } catch (...) {
      base::Log("http: handler failed for {} {}", req_.method, req_.path);
      res = plainResponse(500, "internal server error");
    }
    if (state_ == State::Closed) return;
    // A stream with an invalid status goes to writeResponse instead, where checkStatus turns it
    // into a 500.
    if (res.stream && res.status >= 100 && res.status <= 999) return startStream(std::move(res));
    writeResponse(std::move(res));
  }

  template <class Message>
  void copyHeaders(const Response& r, Message& m) {
    for (const auto& h : r.headers) {
      if (!validHeaderName(h.name)) continue;
      // Framing and connection reuse are decided by the server, so a handler's values for these
      // are left out.
      if (equalFold(h.name, "Transfer-Encoding") || equalFold(h.name, "Connection")) continue;
      // A stream's length is not known in advance.
      if (r.stream && equalFold(h.name, "Content-Length")) continue;
      // insert keeps repeated names, which several Set-Cookie headers need.
      m.insert(h.name, safeHeaderValue(h.value));
    }
  }

  // Beast refuses a status outside 100…999; such an answer is a handler fault.
  static void checkStatus(Response& r) {
    if (r.status >= 100 && r.status <= 999) return;
    base::Log("http: handler answered invalid status {}", r.status);
    r = plainResponse(500, "internal server error");
  }

  // Statuses whose answers carry no body; writeResponse also removes the length for them.
  static bool bodyless(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

  void writeResponse(Response r) {
    if (state_ == State::Closed) return;
    state_ = State::Busy;
    checkStatus(r);
    // This is how a busy connection leaves during shutdown: its answer is sent, then it closes.
    if (server_.stopping()) keep_alive_ = false;
    // A handler may ask for closing with this header. copyHeaders drops the header itself, and
    // keep_alive below writes the matching one.
    if (equalFold(r.header("Connection"), "close")) keep_alive_ = false;
    // Shared because the message must live until the write ends; the completion lambda holds it.
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(version_ == 10 ? 10 : 11);
    res->result(static_cast<unsigned>(r.status));
    if (http::int_to_status(static_cast<unsigned>(r.status)) == http::status::unknown) res->reason("");
    copyHeaders(r, *res);
    if (bodyless(r.status)) {
      res->erase(http::field::content_length);
    } else if (head_) {
      // HEAD answers tell the length of the body they do not carry.
      if (res->find(http::field::content_length) == res->end())
        res->set(http::field::content_length, std::to_string(r.body.size()));
    } else {
      res->body() = std::move(r.body);
      // Sets Content-Length from the body just moved in.
      res->prepare_payload();
    }
    res->keep_alive(keep_alive_);
    stream_.expires_never();
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (!self->keep_alive_) return self->lingerClose();
      self->waitRequest(false);
    });
  }

  // Stops sending, then reads what the client still sends for a moment, so that a refused upload
  // gets our answer instead of a reset.
  void lingerClose() {
    if (state_ == State::Closed) return;
    state_ = State::Closing;
    boost::system::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    // One deadline for the whole drain: drain() does not renew it, so a client that keeps sending
    // is cut off after two seconds.
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  void close() {
    if (state_ == State::Closed) return;
    // Set before anything is cancelled, so a callback that follows finds the connection closed and
    // close() does its work once.
    state_ = State::Closed;
    boost::system::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    // Cancels the pending operations; as their handlers finish they release the shared pointers
    // that keep this object alive.
    stream_.close();
    // Tells the producer through OnClose that nobody is listening any more.
    if (sink_) sink_->End();
  }

  // Sends the head, then hands the producer a sink and returns, so no thread waits for the stream.
  // The producer may keep the sink and send later from other threads.
  void startStream(Response r) {
    state_ = State::Streaming;
    // HTTP/1.0 has no chunked encoding, and a HEAD answer has no body to frame.
    chunked_ = version_ >= 11 && !head_;
    sink_ = std::make_shared<Sink>(weak_from_this());

    http::response_header<> h;
    h.version(version_ == 10 ? 10 : 11);
    h.result(static_cast<unsigned>(r.status));
    copyHeaders(r, h);
    if (chunked_)
      h.set(http::field::transfer_encoding, "chunked");
    else
      h.set(http::field::connection, "close");
    // Beast writes version 1.1 as 11, so 11 % 10 gives the minor digit 1.
    std::string head = "HTTP/1." + std::to_string(h.version() % 10) + " " + std::to_string(r.status) + " ";
    if (http::int_to_status(static_cast<unsigned>(r.status)) != http::status::unknown)
      head += std::string(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(r.status))));
    head += "\r\n";
    for (const auto& f : h) {
      head += std::string(f.name_string());
      head += ": ";
      head += std::string(f.value());
      head += "\r\n";
    }
    head += "\r\n";
    // The head is not counted in out_chunks_, since it did not come from the sink.
    out_.push_back(std::move(head));

    // The only read while streaming: it ends when the client goes away.
    watchClient();
    // Comes after watchClient, so the pending read has no deadline. Had pump set the write timeout
    // first, it would also apply to that read and cut off a quiet client.
    pump();
    // Closed before the producer sees it: Send then returns false, and the connection ends after
    // the head.
    if (head_) sink_->Close();
    auto sink = sink_;
    try {
      r.stream(sink);
    } catch (const std::exception& e) {
      base::Log("http: stream producer failed for {}: {}", req_.path, e.what());
      // The status line is already queued, so a failure can no longer become a 500; the stream is
      // ended instead.
      sink->Close();
    } catch (...) {
      base::Log("http: stream producer failed for {}", req_.path);
      sink->Close();
    }
  }

  void watchClient() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      // Whatever the client sends is discarded, so no further request is served on this
      // connection.
      self->watchClient();
    });
  }

  // Writes all queued data in one go, one write at a time; the completion calls it again for what
  // arrived meanwhile. With nothing left it waits for the next chunk or, once finishing_ is set,
  // ends the stream.
  void pump() {
    if (state_ != State::Streaming || writing_) return;
    if (out_.empty()) {
      if (!finishing_) return;
      // The end takes two passes with chunked framing: the first queues the zero-size frame and
      // writes it, the second finds last_queued_ set and closes. Without chunked framing it closes
      // right away.
      if (chunked_ && !last_queued_) {
        last_queued_ = true;
        out_.push_back("0\r\n\r\n");
      } else {
        return close();
      }
    }
    pending_.clear();
    while (!out_.empty()) {
      pending_ += out_.front();
      out_.pop_front();
    }
    // Remembers how many sink chunks this write holds: three joined chunks lower Pending() by
    // three when it completes.
    size_t chunks = out_chunks_;
    out_chunks_ = 0;
    writing_ = true;
    // Limits each write, so a client that stops reading is dropped.
    stream_.expires_after(opts().stream_write_timeout);
    net::async_write(stream_, net::buffer(pending_), [self = shared_from_this(), chunks](beast::error_code ec, size_t) {
      self->writing_ = false;
      // Before the error check, so chunks of a failed write are counted off as well.
      if (self->sink_) self->sink_->Written(chunks);
      if (ec) return self->close();
      self->stream_.expires_never();
      self->pump();
    });
  }

  ServerImpl& server_;
  beast::tcp_stream stream_;
  // Kept between requests, as it may already hold the start of the next one.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request req_;
  State state_ = State::Idle;
  unsigned version_ = 0;
  bool head_ = false;
  bool keep_alive_ = false;
  std::string remote_ip_, local_ip_;
  uint16_t remote_port_ = 0;
  char discard_[1024];

  std::shared_ptr<Sink> sink_;
  std::deque<std::string> out_;
  size_t out_chunks_ = 0;  // chunks from the sink in out_ (the closing frame is not one)
  // The bytes being written. It must not change while writing_ is set, so new data waits in out_.
  std::string pending_;
  bool chunked_ = false;
  bool writing_ = false;
  bool finishing_ = false;
  bool last_queued_ = false;
};

// The connection pointers are dropped only after the lock is released: the last one may destroy
// the connection, whose destructor ends this sink and takes the lock again.
bool Sink::Send(std::string chunk) {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    if (closing_ || ended_) return false;
    if (chunk.empty()) return true;  // an empty chunk would end a chunked body
    conn = conn_.lock();
    if (!conn) return false;
    // Raised before posting, so the strand cannot count the chunk off first.
    ++unwritten_;
    // Posting under the lock keeps the strand's order equal to the order of Send calls.
    net::post(conn->executor(), [conn, chunk = std::move(chunk)]() mutable { conn->queueChunk(std::move(chunk)); });
  }
  return true;
}

void Sink::Close() {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    if (closing_ || ended_) return;
    closing_ = true;
    conn = conn_.lock();
    // Posted under the lock like the chunks, so finishStream runs after all chunks sent before it.
    if (conn) net::post(conn->executor(), [conn] { conn->finishStream(); });
  }
}

ServerImpl::ServerImpl(Handler handler, HttpOptions options) : opts_(std::move(options)), handler_(std::move(handler)) {
  // Both minimums matter: with a cap of 0 doAccept would pause at once, and no closing connection
  // would ever resume it.
  if (opts_.threads < 1) opts_.threads = 1;
  if (opts_.max_connections < 1) opts_.max_connections = 1;
  ioc_.emplace(opts_.threads);
  accept_strand_.emplace(net::make_strand(*ioc_));
  acceptor_.emplace(*accept_strand_);
  retry_timer_.emplace(*accept_strand_);
  work_.emplace(ioc_->get_executor());
}

ServerImpl::~ServerImpl() {
  // Set first, because dropping the connections below calls release, which would otherwise post to
  // the accept strand after it is gone.
  stopping_ = true;
  {
    std::lock_guard lock(mu_);
    hooks_.clear();
  }
  // What hangs on the context goes before it. The context itself is dropped in this body, not with
  // the members, because connection destructors still need the mutex, registry and condition
  // variable. Threads must have left Serve by then.
  work_.reset();
  retry_timer_.reset();
  acceptor_.reset();
  accept_strand_.reset();
  // Dropping the io_context drops every pending operation and with it every connection.
  ioc_.reset();
}

void ServerImpl::openAcceptor(const tcp::endpoint& ep, boost::system::error_code& ec) {
  acceptor_->open(ep.protocol(), ec);
  if (ec) return;
  if (ep.address().is_v6() && ep.address().is_unspecified()) {
    // Lets the one IPv6 socket take IPv4 clients as well.
    acceptor_->set_option(net::ip::v6_only(false), ec);
    if (ec) return;
  }
  acceptor_->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_->bind(ep, ec);
  if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    // Closed again so that Open can retry with IPv4 on the same acceptor.
    acceptor_->close(ignored);
  }
}

// Accepts "host:port", ":port" for all addresses and "[v6]:port". The socket listens on return, so
// an address in use is reported here by an exception and not later from Serve.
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
    // An IPv6 address without brackets is ambiguous, since its last group could be the port.
    if (host.find(':') != std::string::npos) throwInvalid("listen " + address + ": too many colons");
  }
  // At most five digits reach stoul, so it cannot overflow; 65536 then fails the range test. Port
  // 0 is accepted.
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
    if (ec) {
      // Not a literal address, so it is looked up as a name, blocking; the first result is used.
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
  // Read back from the socket, because for port 0 the system picks the number.
  port_ = acceptor_->local_endpoint(ec).port();
  if (ec) throwSystem(ec);
  // Runs once Serve provides a thread; until then clients wait in the listen queue.
  net::post(*accept_strand_, [this] { doAccept(); });
}

void ServerImpl::doAccept() {
  if (stopping_ || !acceptor_->is_open()) return;
  {
    std::lock_guard lock(mu_);
    // At the cap the listener waits; the next connection to close starts accepting again.
    if (conns_ >= opts_.max_connections) {
      paused_ = true;
      return;
    }
  }
  // Each accepted socket gets its own strand, so connections run in parallel, while the completion
  // returns to the accept strand.
  acceptor_->async_accept(net::make_strand(*ioc_),
                          net::bind_executor(*accept_strand_, [this](boost::system::error_code ec, tcp::socket s) {
                            onAccept(ec, std::move(s));
                          }));
}

void ServerImpl::onAccept(boost::system::error_code ec, tcp::socket socket) {
  if (stopping_) return;
  if (ec) {
    // The acceptor was closed, so there is nothing to retry.
    if (ec == net::error::operation_aborted) return;
    // Out of descriptors and the like: wait a little instead of spinning.
    base::Log("http: accept failed: {}", ec.message());
    retry_timer_->expires_after(std::chrono::milliseconds(100));
    retry_timer_->async_wait([this](boost::system::error_code e) {
      if (!e) doAccept();
    });
    return;
  }
  auto conn = std::make_shared<Connection>(*this, std::move(socket));
  {
    std::lock_guard lock(mu_);
    // Counted before Start, so the release in the destructor has a matching entry.
    ++conns_;
    registry_[conn.get()] = conn;
  }
  // From here the pending operations own the connection; the local pointer ends with this
  // function.
  conn->Start();
  doAccept();
}

// Called from the Connection destructor. With a cap of 2, the third client is accepted once this
// brings conns_ down to 1.
void ServerImpl::release(Connection* c) {
  bool resume = false;
  {
    std::lock_guard lock(mu_);
    registry_.erase(c);
    --conns_;
    if (paused_ && !stopping_) {
      paused_ = false;
      resume = true;
    }
  }
  // Wakes Shutdown, which waits for conns_ to reach 0.
  cv_.notify_all();
  // Posted, because this runs on whatever thread dropped the connection, while doAccept belongs to
  // the accept strand.
  if (resume) net::post(*accept_strand_, [this] { doAccept(); });
}

// Collects strong pointers for use after the lock is released. Callers must drop them without
// holding mu_, since the last one runs a destructor that locks it. A connection already being
// destroyed is skipped.
std::vector<std::shared_ptr<Connection>> ServerImpl::snapshot() {
  std::vector<std::shared_ptr<Connection>> out;
  std::lock_guard lock(mu_);
  for (auto& [ptr, weak] : registry_)
    if (auto c = weak.lock()) out.push_back(std::move(c));
  return out;
}

// An exception from a completion handler leaves run(), so the loop enters it again and the thread
// is not lost. A normal return means the context was stopped or ran out of work.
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

// Blocks until the context stops. The calling thread is part of the pool: with threads = 4, three
// more are started.
void ServerImpl::Serve() {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::vector<std::thread> threads;
  for (int i = 1; i < opts_.threads; ++i) threads.emplace_back([this] { runLoop(); });
  runLoop();
  for (auto& t : threads) t.join();
  std::lock_guard lock(mu_);
  --running_;
}

// Winds down in steps: run the hooks, stop accepting, close idle connections, wait for busy ones,
// force the rest, stop the context. Everything shares the one deadline.
void ServerImpl::Shutdown(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::vector<std::function<void()>> hooks;
  {
    std::unique_lock lock(mu_);
    // A second caller does no work of its own; it waits for the first to finish or for its own
    // limit.
    if (shutdown_started_) {
      cv_.wait_until(lock, deadline, [&] { return shutdown_done_; });
      return;
    }
    shutdown_started_ = true;
    hooks.swap(hooks_);
  }
  // Run without the lock and before stopping_ is set, so a hook can still end its streams in the
  // normal way.
  for (auto& hook : hooks) {
    try {
      if (hook) hook();
    } catch (const std::exception& e) {
      base::Log("http: shutdown hook failed: {}", e.what());
    }
  }
  stopping_ = true;
  // The acceptor and timer are not thread-safe, so they are closed on their strand.
  net::post(*accept_strand_, [this] {
    boost::system::error_code ec;
    acceptor_->close(ec);
    retry_timer_->cancel();
  });
  for (auto& c : snapshot()) c->post(&Connection::closeIfIdle);

  {
    std::unique_lock lock(mu_);
    // Without a thread in Serve no connection can finish, so waiting would just use up the limit.
    if (running_ > 0) {
      // Requests in flight may finish; keep a little time back for closing the rest.
      auto grace = std::min<Clock::duration>(limit / 4, std::chrono::milliseconds(250));
      // With a limit of 4000 ms the grace is min(1000, 250) = 250 ms, so this waits up to 3750 ms;
      // with 400 ms it is 100 and the wait 300.
      cv_.wait_until(lock, deadline - grace, [&] { return conns_ == 0; });
    }
  }
  if (auto rest = snapshot(); !rest.empty()) {
    for (auto& c : rest) c->post(&Connection::forceClose);
    // These pointers would keep the connections alive and conns_ above 0. They are dropped before
    // locking, because a destructor run here takes mu_ itself.
    rest.clear();
    std::unique_lock lock(mu_);
    if (running_ > 0) cv_.wait_until(lock, deadline, [&] { return conns_ == 0; });
  }
  work_.reset();
  // Makes run() return in all serving threads, even with operations still pending; those are
  // dropped with the context.
  ioc_->stop();
  {
    std::lock_guard lock(mu_);
    shutdown_done_ = true;
  }
  cv_.notify_all();
}

}  // namespace

// Returns a server that is bound but not yet serving; the caller still has to call Serve. A bad or
// busy address throws, and the half-built server is freed.
std::unique_ptr<HttpServer> HttpServer::Listen(const std::string& address, Handler handler, HttpOptions options) {
  auto server = std::make_unique<ServerImpl>(std::move(handler), std::move(options));
  server->Open(address);
  return server;
}

}  // namespace brimvex::server
