#pragma once
// Inside the transport only (included by src/http/transport*.cpp, never by a header): the classes
// its files share. The heavy Beast operations (reading and writing messages) are included only by
// the .cpp that runs them, so each file builds on its own.
#include <utility>  // before Asio: Boost 1.74 with C++20 needs std::exchange declared

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/http.h"

namespace brimvex::http::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Small helpers of the wire format (transport_wire.cpp).

// A plain-text answer, for the errors the transport answers itself.
Response plainResponse(int status, std::string text);
// Copies the response's headers that may go on the wire: valid names only, line breaks in values
// blanked, and none of the framing headers the transport sets itself.
void copyHeaders(const Response& r, http::fields& m);
// Sets out to the status line and header block of an answer, as Beast's serializer writes them.
void headText(std::string& out, unsigned version, unsigned status, beast::string_view reason, const http::fields& f);
// One frame of a chunked body.
std::string chunkFrame(const std::string& data);
// A peer address as text; IPv4-mapped IPv6 as plain IPv4.
std::string plainIp(const net::ip::address& a);
// Checks the head the parser took in and fills path and query from the target; an absolute-form
// target's host replaces the Host header. Gives what is wrong, empty when nothing is.
std::string checkHead(Request& r);

// Threads of their own for handlers the io threads hand over (transport_lane.cpp). Jobs wait their
// turn in a bounded queue, a client address holds at most its share of it, and a job past either
// is refused at once with the lane's own answer.
class Lane {
 public:
  Lane(std::string name, size_t queue, size_t perIp, Response (*refusal)())
      : name_(std::move(name)), queue_(queue), per_ip_(perIp), refusal_(refusal) {}
  // Counts threads about to run() as idle from the start, so the first jobs never find it full.
  void expect(int threads);
  // Queues a job; false when as many wait already as the lane holds, or it is closed.
  bool push(const std::string& ip, std::function<void()> job);
  // A thread's loop: runs queued jobs until the lane closes.
  void run();
  // Drops the jobs that have not started (their connections close); the running ones finish.
  void close();
  Response refusal() const { return refusal_(); }

 private:
  struct Job {
    std::string ip;
    std::function<void()> run;
  };
  const std::string name_;
  const size_t queue_, per_ip_;
  Response (*const refusal_)();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::unordered_map<std::string, size_t> per_ip_jobs_;  // jobs waiting or running, by client address
  size_t idle_ = 0;  // threads not running a job
  bool closed_ = false;
};

class ServerImpl;
class Connection;

// The producer's side of a streamed answer. Chunks are handed to the connection's strand in the
// order Send was called; the connection reports the end back through End() (transport_stream.cpp).
class Sink : public StreamSink {
 public:
  explicit Sink(std::weak_ptr<Connection> conn) : conn_(std::move(conn)) {}
  bool Send(std::string chunk) override;
  void Close() override;
  bool Closed() const override;
  size_t Pending() const override { return unwritten_.load(); }
  void OnClose(std::function<void()> fn) override;
  // Called by the connection when queued chunks were written or dropped.
  void Written(size_t n) { unwritten_ -= n; }
  // Called by the connection (on its strand) when the stream is over; runs the callbacks once.
  void End();

 private:
  static void runQuietly(const std::function<void()>& fn);

  mutable std::mutex mu_;
  bool closing_ = false;
  bool ended_ = false;
  std::atomic<size_t> unwritten_{0};
  std::vector<std::function<void()>> on_close_;
  std::weak_ptr<Connection> conn_;
};

// The listener: accepts up to the connection cap, runs the pool and shuts down (transport.cpp).
class ServerImpl : public HttpServer {
 public:
  ServerImpl(Handler handler, HttpOptions options);
  ~ServerImpl() override;

  void Open(const std::string& address);
  uint16_t Port() const override { return port_; }
  void Serve() override;
  void Shutdown(std::chrono::milliseconds limit) override;
  void OnShutdown(std::function<void()> fn) override;

  const HttpOptions& options() const { return opts_; }
  const Handler& handler() const { return handler_; }
  bool stopping() const { return stopping_.load(); }
  void release(Connection* c);
  // The connection's client turned out to be trusted (transport_limits.cpp).
  void trust(Connection* c);
  // The listener waits for a connection to close.
  bool crowded();
  // Takes room for n more body bytes in memory, or refuses; giveBody hands it back.
  bool takeBody(uint64_t n, bool trusted, const std::string& ip);
  void giveBody(uint64_t n, bool trusted, const std::string& ip);
  // The lane a request's handler runs on, by what the options' predicates say of its head; null
  // for the io thread that read it.
  Lane* laneFor(const Request& head);

 private:
  // A registered connection as the limits see it.
  struct Slot {
    std::weak_ptr<Connection> conn;
    std::string ip;
    bool trusted = false;
  };

  void openAcceptor(const tcp::endpoint& ep, boost::system::error_code& ec);
  void doAccept();
  void onAccept(boost::system::error_code ec, tcp::socket socket);
  std::vector<std::shared_ptr<Connection>> snapshot();
  void runLoop();
  void makeLanes();
  void closeLanes();
  // Under mu_ (transport_limits.cpp): what becomes of a new connection from ip (registered and
  // started, closed at once, or held as waiting_ until one closes), and the one that must make room.
  enum class Admission { kStart, kRefuse, kWait };
  Admission admit(const std::shared_ptr<Connection>& c, const std::string& ip, std::shared_ptr<Connection>& evict);
  std::shared_ptr<Connection> victim(bool untrusted_only);
  void add(const std::shared_ptr<Connection>& c, const std::string& ip);

  HttpOptions opts_;
  Handler handler_;
  // Declared first so it is destroyed last; the destructor resets it early on purpose.
  std::optional<net::io_context> ioc_;
  std::optional<net::strand<net::io_context::executor_type>> accept_strand_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<net::steady_timer> retry_timer_;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  uint16_t port_ = 0;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  size_t conns_ = 0;
  // The newcomer accepted at the cap, started once a connection closes; accepting waits meanwhile.
  std::shared_ptr<Connection> waiting_;
  std::string waiting_ip_;
  bool shutdown_started_ = false;
  bool shutdown_done_ = false;
  int running_ = 0;  // threads inside Serve
  std::unordered_map<Connection*, Slot> registry_;
  std::unordered_map<std::string, size_t> per_ip_;
  size_t trusted_ = 0;          // trusted connections in registry_
  uint64_t body_all_ = 0;       // body bytes held by every connection
  uint64_t body_untrusted_ = 0;  // of them, by untrusted connections
  std::unordered_map<std::string, uint64_t> body_per_ip_;  // of them, by each client address
  std::vector<std::function<void()>> hooks_;
  std::atomic<bool> stopping_{false};

  std::optional<Lane> heavy_lane_, write_lane_;
};

// One keep-alive connection on its own strand: its life and plain answers in transport_connection.cpp,
// reading requests in transport_request.cpp, the streamed answer in transport_stream.cpp.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ServerImpl& server, tcp::socket socket, std::string remote_ip)
      : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()), remote_ip_(std::move(remote_ip)) {}
  ~Connection();

  void Start();

  // Posted by the server.
  void post(void (Connection::*fn)());
  void closeIfIdle();
  void forceClose();
  // Closes the connection to make room unless it started on a request meanwhile; the server marks
  // it first so that it is not chosen twice.
  void evict();
  void markForEviction() { evicting_ = true; }

  // Read by the server under its lock from any thread: how willingly this connection makes room
  // (-1 never, 0 first, 1 only at the cap) and since when it waits (steady clock ticks).
  int evictRank(bool trusted) const;
  int64_t waitingSince() const { return since_.load(); }

  // Called through the sink, always on the strand.
  void queueChunk(std::string chunk);
  void finishStream();
  net::any_io_executor executor() { return socket_.get_executor(); }

 private:
  enum class State { Idle, Reading, Busy, Streaming, Closing, Closed };

  const HttpOptions& opts() const { return server_.options(); }
  // Counts the body's bytes in memory (total so far) against the server's room; false when full.
  bool chargeBody(uint64_t total);
  void releaseBody();
  void busy();

  // The connection's deadline: closes it once passed; moving it later costs no timer operation.
  void expireAfter(Clock::duration d);
  void expireNever() { deadline_ = Clock::time_point::max(); }
  void armTimer();
  void onTimer();

  // Reading the request.
  void waitRequest(bool first);
  void waitNext() { waitRequest(false); }
  void readHeader(bool restart_clock);
  void parseHeader();
  void onHeader(beast::error_code ec);
  void readBody();
  void bodyRead();
  void tooLarge();

  // The plain answer.
  void answerAndClose(Response r);
  // Runs the handler here, or hands it to the heavy lane; answered() takes its answer on the strand.
  void handle();
  void answered(Response r);
  void writeResponse(Response r);
  void sendAnswer();
  void answerSent();
  void lingerClose();
  void drain();
  void close();

  // The streamed answer.
  void startStream(Response r);
  void watchClient();
  void pump();

  ServerImpl& server_;
  tcp::socket socket_;
  net::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timer_waiting_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request req_;
  // Written on the strand only; atomic because the server reads it when it looks for room.
  std::atomic<State> state_{State::Idle};
  std::atomic<int64_t> since_{0};
  std::atomic<bool> evicting_{false};
  bool trusted_ = false;
  Lane* lane_ = nullptr;  // the lane the request in hand goes to, if not run here
  bool in_lane_ = false;  // its handler is on the lane now and holds the body
  // The body's pace: when it started, its own deadline, and the bytes that came in since.
  void paceBody();
  Clock::time_point body_start_, body_end_;
  uint64_t body_got_ = 0;
  uint64_t body_charge_ = 0;    // body bytes counted against the server's room
  bool charge_trusted_ = false;  // which share they came from
  bool in_chunk_head_ = false;  // the parser waits for the rest of a chunk header or the trailer
  unsigned version_ = 0;
  bool head_ = false;
  bool keep_alive_ = false;
  std::string remote_ip_, local_ip_;
  uint16_t remote_port_ = 0;
  char discard_[1024];
  // The plain answer being written: its head, and its body as the handler gave it.
  std::string wire_head_, wire_body_;

  std::shared_ptr<Sink> sink_;
  std::deque<std::string> out_;
  size_t out_chunks_ = 0;  // chunks from the sink in out_ (the closing frame is not one)
  std::string pending_;
  bool chunked_ = false;
  bool writing_ = false;
  bool finishing_ = false;
  bool last_queued_ = false;
};

}  // namespace brimvex::http::transport
