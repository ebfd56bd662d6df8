#pragma once
// The HTTP transport seen by the rest of the server: plain request and response records,
// a push sink for streamed answers (server-sent events), and the listening server.
// Beast and Asio stay inside the transport's .cpp files.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;  // "GET", "POST", …
  std::string target;  // as sent: "/api/orders?x=1"
  std::string path;    // percent-decoded path without the query
  std::string query;   // raw query text without '?'
  std::vector<Header> headers;
  std::string body;
  std::string remote_ip;  // peer address; IPv4-mapped IPv6 is given as plain IPv4
  uint16_t remote_port = 0;
  std::string local_ip;   // the address the connection arrived on
  // Values filled in by the frame for handlers (route parameters, the signed-in member …).
  std::vector<Header> params;

  // First header of that name (case-insensitive), empty when absent.
  std::string header(std::string_view name) const;
  // Decoded value of a query parameter, empty when absent.
  std::string queryValue(std::string_view key) const;
  // A cookie's value, empty when absent.
  std::string cookie(std::string_view name) const;
  // A path parameter set by the router, empty when absent.
  std::string param(std::string_view name) const;
  // Any method but GET and HEAD: the request may change what the shop keeps.
  bool changes() const { return method != "GET" && method != "HEAD"; }
};

// Receives the chunks of a streamed answer. Thread-safe; chunks are queued and written in order.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // Queues a chunk; false once the stream is closed (client gone or a write took too long).
  virtual bool Send(std::string chunk) = 0;
  // Ends the answer and closes the connection.
  virtual void Close() = 0;
  virtual bool Closed() const = 0;
  // Called once when the stream ends for any reason (from a transport thread).
  virtual void OnClose(std::function<void()> fn) = 0;
  // Chunks queued by Send that have not reached the socket yet (a client that stopped reading).
  virtual size_t Pending() const { return 0; }
};

struct Response {
  int status = 200;
  std::vector<Header> headers;
  std::string body;
  // When set, headers go out without a length and the producer pushes chunks into the sink.
  std::function<void(std::shared_ptr<StreamSink>)> stream;

  void set(std::string name, std::string value);  // replaces a header of that name
  std::string header(std::string_view name) const;
};

// How much body a request may send and how long reading it may take.
struct BodyPolicy {
  uint64_t max_bytes = 1 << 20;
  std::chrono::milliseconds deadline{30000};
  // When set, the request gets this answer without its body being read; the connection then closes.
  std::optional<Response> answer;
  // Handed to the handler with the request once its body is read (what the checks on the head found).
  std::vector<Header> params;
};

struct HttpOptions {
  std::chrono::milliseconds header_timeout{10000};
  std::chrono::milliseconds idle_timeout{120000};
  size_t header_limit = 65536;
  // Connections open at once; at the cap the longest idle one is closed for a newcomer, and with
  // none idle the newcomer waits in accept.
  size_t max_connections = 512;
  // Connections one client address may hold; a further one is closed at once.
  size_t max_connections_per_ip = 64;
  // Connections kept for trusted clients: the others share the rest, and when that share is full a
  // newcomer takes the place of the untrusted one waiting longest (idle, or still sending its request).
  size_t reserved_connections = 64;
  // Request bodies held in memory by all connections together; untrusted ones may fill half. A body
  // that does not fit is answered 503.
  uint64_t body_memory = uint64_t(128) << 20;
  // Of that room, what the bodies of one client address may hold at once: a device sending many
  // bodies fills its own share only.
  uint64_t body_memory_per_ip = uint64_t(32) << 20;
  // After body_grace, a body that has come in slower than body_min_rate bytes a second on average
  // is cut off, so a slow body holds its room no longer than it must; 0 keeps only the deadline.
  uint64_t body_min_rate = 0;
  std::chrono::milliseconds body_grace{10000};
  // Longest time one chunk of a stream may take to write before the stream is closed.
  std::chrono::milliseconds stream_write_timeout{10000};
  int threads = 4;
  // Threads of the heavy lane, and how many heavy requests may wait for one of them; a request
  // past that is answered 503. The io threads never run a heavy handler.
  int heavy_threads = 2;
  size_t heavy_queue = 16;
  // Heavy requests of one client address waiting or running at once; past it they are answered 503,
  // so one device cannot fill the lane.
  size_t heavy_per_ip = 4;
  // Asked after each head: true sends the request's handler to the heavy lane.
  std::function<bool(const Request& head)> heavy;
  // Threads of the write lane, and asked after each head that is not heavy: true sends the handler
  // there. A change waits for its commit; on the lane it holds no io thread meanwhile, so the other
  // connections of that thread go on and the changes of many devices wait for one commit together.
  int write_threads = 16;
  std::function<bool(const Request& head)> writes;
  // Asked after each head until it answers true for the connection: the client is signed in.
  std::function<bool(const Request& head)> trusted;
  // Asked after the head of a request that has a body; the default allows 1 MiB in 30 s.
  std::function<BodyPolicy(const Request& head)> body_policy;
  // The answer to a body over its limit (the default is a plain 413).
  std::function<Response(const Request& head)> body_too_large;
};

using Handler = std::function<Response(Request&)>;

class HttpServer {
 public:
  // Opens the listener on ":port" (all addresses), "ip:port" or "[ipv6]:port"; port 0 picks one.
  // Throws std::system_error with the system's message.
  static std::unique_ptr<HttpServer> Listen(const std::string& address, Handler handler, HttpOptions options = {});
  virtual ~HttpServer() = default;
  virtual uint16_t Port() const = 0;
  // Serves until Shutdown; returns normally after a shutdown, throws on a serving failure.
  virtual void Serve() = 0;
  // Stops accepting, lets requests in flight finish within the limit, then closes everything
  // (streams included). Runs the shutdown hooks first. Safe from any thread, more than once.
  virtual void Shutdown(std::chrono::milliseconds limit) = 0;
  // Called at the start of Shutdown (the server closes its live event hub here).
  virtual void OnShutdown(std::function<void()> fn) = 0;
};

}  // namespace brimvex::http
