#pragma once
// What the benchmarks share: fresh database files, a server served on loopback, a keep-alive
// client, wrk runs, and the cores server and clients are pinned to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "features/staff/caller.h"
#include "server/server.h"
#include "db/store.h"

namespace brimvex::bench {

// A clock that moves only when the benchmark steps it (single-threaded use).
class SteppedClock final : public base::Clock {
 public:
  base::TimePoint Now() const override { return t_; }
  base::Instant Monotonic() const override { return base::Instant(t_.time_since_epoch()); }
  void Sleep(std::chrono::milliseconds d) const override { t_ += d; }
  // Nothing else runs: a wait not ready at once lets its whole time pass.
  bool WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&, std::chrono::milliseconds d,
               const std::function<bool()>& ready) const override {
    if (!ready()) t_ += d;
    return ready();
  }
  void step(std::chrono::seconds d) { t_ += d; }

 private:
  mutable base::TimePoint t_ = std::chrono::system_clock::now();
};

// Server and clients on cores of their own, four each, when the machine has eight or more;
// otherwise nothing is pinned.
inline std::vector<int> ServerCores() {
  if (std::thread::hardware_concurrency() < 8) return {};
  return {0, 1, 2, 3};
}
inline std::vector<int> ClientCores() {
  if (std::thread::hardware_concurrency() < 8) return {};
  return {4, 5, 6, 7};
}

// Pins the calling thread (and the threads it starts from now on) to the cores; none leaves it free.
inline void PinThread(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cores.empty()) {
    for (unsigned c = 0; c < std::thread::hardware_concurrency(); ++c) CPU_SET(c, &set);
  } else {
    for (int c : cores) CPU_SET(c, &set);
  }
  if (int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set); rc != 0)
    std::fprintf(stderr, "bench: pinning to cores failed (error %d); running unpinned\n", rc);
}

// "taskset -c 4,5,6,7 " for a command run on the cores, "" when there are none or taskset is missing.
inline std::string TasksetPrefix(const std::vector<int>& cores) {
  static const bool have = std::system("command -v taskset >/dev/null 2>&1") == 0;
  if (cores.empty() || !have) return "";
  std::string list;
  for (int c : cores) list += (list.empty() ? "" : ",") + std::to_string(c);
  return "taskset -c " + list + " ";
}

// The database path in a folder of its own under the temp folder, emptied first.
inline std::string FreshPath(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("brimvex-bench-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "brimvex.db").string();
}

// A store on a fresh file; serve() then puts a server for it on 127.0.0.1 with a port of its own.
struct Served {
  std::unique_ptr<db::Store> db;
  std::unique_ptr<server::Server> srv;
  std::thread serving;
  int port = 0;

  explicit Served(const std::string& name) : db(db::Store::Open(FreshPath(name))) {}
  // A server for a store that already holds its data.
  explicit Served(std::unique_ptr<db::Store> store) : db(std::move(store)) {}
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() {
    if (!serving.joinable()) return;
    srv->Shutdown(std::chrono::seconds(5));
    serving.join();
  }

  // Starts serving on the server cores; with `as`, every request counts as that signed-in member.
  // The calling thread moves to the client cores afterwards.
  void serve(std::optional<staff::Caller> as = std::nullopt) {
    PinThread(ServerCores());
    srv = server::Server::New(*db, "bench", 0);
    if (as) srv->authenticate = [as](const http::Request&) { return as; };
    srv->Listen("127.0.0.1:0");
    port = srv->ListenPort();
    serving = std::thread([this] { srv->Serve(); });
    PinThread(ClientCores());
  }
};

// One keep-alive connection to a server on loopback.
class Client {
 public:
  explicit Client(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Sends one request (with the session cookie when `token` is set, and the Idempotency-Key when
  // `key` is) and reads its answer, which must carry a Content-Length; returns the status (0 on a
  // transport failure).
  int call(const std::string& method, const std::string& path, const std::string& body, const std::string& token,
           std::string& answer, const std::string& key = "") {
    if (fd_ < 0) return 0;
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (!token.empty()) req += "Cookie: brimvex_session=" + token + "\r\n";
    if (!key.empty()) req += "Idempotency-Key: " + key + "\r\n";
    req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return 0;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return 0;
    std::string head = buf_.substr(0, end);
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "})
      if (auto at = head.find(name); at != std::string::npos) length = std::stoul(head.substr(at + 16));
    while (buf_.size() < end + 4 + length)
      if (!more()) return 0;
    answer = buf_.substr(end + 4, length);
    buf_.erase(0, end + 4 + length);
    lastHead_ = head;
    return std::stoi(head.substr(9, 3));
  }
  // The head of the last answer.
  const std::string& head() const { return lastHead_; }

 private:
  bool more() {
    char b[16384];
    ssize_t n = recv(fd_, b, sizeof b, 0);
    if (n <= 0) return false;
    buf_.append(b, size_t(n));
    return true;
  }
  int fd_ = -1;
  int port_;
  std::string buf_;
  std::string lastHead_;
};

// A GET from this machine through the whole handler chain (gate, router, guard, handler), no socket.
inline http::Response LocalGet(const http::Handler& h, const char* path) {
  http::Request req;
  req.method = "GET";
  req.path = req.target = path;
  req.remote_ip = "127.0.0.1";
  req.headers.push_back({"Host", "localhost"});
  return h(req);
}

// Signs the member in over HTTP; the session token, "" when the sign-in failed.
inline std::string SignIn(int port, int64_t staffId, const std::string& pin) {
  Client c(port);
  std::string body;
  std::string login = "{\"staff_id\":" + std::to_string(staffId) + ",\"pin\":\"" + pin + "\"}";
  if (c.call("POST", "/api/login", login, "", body) != 200) return "";
  auto at = c.head().find("brimvex_session=");
  if (at == std::string::npos) return "";
  return c.head().substr(at + 16, c.head().find_first_of(";\r", at) - at - 16);
}

// The bodies that add each dish once or twice (alternating) to a bill.
inline std::vector<std::string> AddBodies(const std::vector<int64_t>& items) {
  std::vector<std::string> out;
  for (size_t i = 0; i < items.size(); ++i)
    out.push_back(nlohmann::json{{"item_id", items[i]}, {"qty", 1 + int(i % 2)}}.dump());
  return out;
}

// One whole takeaway bill over HTTP: open it, add each line, pay the due in cash. With `keys`, the
// open and each add carry a fresh Idempotency-Key, as the till sends them. Returns the requests
// sent; those that did not answer as they should are added to `failures`.
inline int SellBill(Client& c, const std::string& token, const std::vector<std::string>& adds, int64_t& failures,
                    const std::function<std::string()>& keys = {}) {
  using nlohmann::json;
  auto key = [&] { return keys ? keys() : std::string(); };
  std::string body;
  if (c.call("POST", "/api/orders", "{}", token, body, key()) != 201) {
    ++failures;
    return 1;
  }
  std::string bill = "/api/orders/" + std::to_string(json::parse(body)["id"].get<int64_t>());
  for (const auto& add : adds)
    if (c.call("POST", bill + "/items", add, token, body, key()) != 200) ++failures;
  json last = json::parse(body, nullptr, false);
  int64_t due = last.is_object() ? last.value("due", int64_t(0)) : 0;
  std::string pay = json{{"payments", {{{"method", "cash"}, {"amount", due}, {"received", due + 5000}}}}}.dump();
  if (c.call("POST", bill + "/pay", pay, token, body) != 200) ++failures;
  return int(adds.size()) + 2;
}

// What one wrk run printed.
struct WrkRun {
  std::string out;
  double rps = 0;
  // The printed line that starts with `key`, "" when wrk printed none.
  std::string line(const std::string& key) const {
    auto at = out.find(key);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }
};

// Runs wrk for five seconds on the client cores (up to four threads) against GET `path`; `extra`
// goes before the other options.
inline WrkRun Wrk(int port, int connections, const std::string& path, const std::string& extra = "") {
  int threads = std::clamp(connections, 1, 4);
  std::string cmd = TasksetPrefix(ClientCores()) + "wrk -t" + std::to_string(threads) + " -c" +
                    std::to_string(connections) + " -d5s " + extra + "-H 'Host: localhost' http://127.0.0.1:" +
                    std::to_string(port) + path + " 2>&1";
  WrkRun run;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) run.out += buf;
  if (p) pclose(p);
  if (auto at = run.out.find("Requests/sec:"); at != std::string::npos) run.rps = std::stod(run.out.substr(at + 13));
  return run;
}

}  // namespace brimvex::bench
