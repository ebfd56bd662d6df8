// Whole bills over HTTP: open a takeaway bill, add 5 lines, pay in cash — 7 requests on one
// keep-alive connection per client, as a signed-in cashier. Compare with store_bench's
// BM_BareInsert: every step here is at least one full-sync write transaction.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bench_support.h"
#include "server/server.h"
#include "features/staff/staff.h"
#include "db/store.h"

using namespace brimvex;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// One keep-alive connection to the server on loopback.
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
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd_ = -1;
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // Sends one request and reads its answer; returns the status (0 on a transport failure).
  int call(const std::string& method, const std::string& path, const std::string& body, const std::string& token,
           std::string& answer) {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (!token.empty()) req += "Cookie: brimvex_session=" + token + "\r\n";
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
  const std::string& head() const { return lastHead_; }

 private:
  bool more() {
    char b[8192];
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

// A served shop with five dishes and a signed-in cashier (a real session, not a stand-in).
struct Running : bench::Served {
  std::string token;
  std::string addBody[5];

  Running() : Served("orders-http") {
    int64_t cashier = staff::CreateStaff(*db, "Thu ngân", "cashier", "2749");
    db->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 1, 'Trà đào', 35000),"
          " (3, 2, 'Cơm gà', 45000), (4, 2, 'Phở bò', 55000), (5, 2, 'Bánh mì', 20000);");
    });
    for (int i = 0; i < 5; ++i) addBody[i] = json{{"item_id", i + 1}, {"qty", 1 + i % 2}}.dump();
    serve();

    Client c(port);
    std::string body;
    c.call("POST", "/api/login", json{{"staff_id", cashier}, {"pin", "2749"}}.dump(), "", body);
    auto at = c.head().find("brimvex_session=");
    if (at != std::string::npos) token = c.head().substr(at + 16, c.head().find(';', at) - at - 16);
  }
};

Running& shop() {
  static Running r;
  return r;
}

// One iteration = one whole bill: 7 requests, 7 write transactions.
void BM_FullBillOverHTTP(benchmark::State& state) {
  Running& r = shop();
  if (r.token.empty()) {
    state.SkipWithError("sign-in failed");
    return;
  }
  Client c(r.port);
  std::string body;
  int64_t failures = 0;
  for (auto _ : state) {
    if (c.call("POST", "/api/orders", "{}", r.token, body) != 201) {
      ++failures;
      continue;
    }
    int64_t bill = json::parse(body)["id"];
    std::string items = "/api/orders/" + std::to_string(bill) + "/items";
    for (const auto& add : r.addBody)
      if (c.call("POST", items, add, r.token, body) != 200) ++failures;
    int64_t due = json::parse(body).value("due", int64_t(0));
    std::string pay = json{{"payments", {{{"method", "cash"}, {"amount", due}, {"received", due + 5000}}}}}.dump();
    if (c.call("POST", "/api/orders/" + std::to_string(bill) + "/pay", pay, r.token, body) != 200) ++failures;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["requests/s"] = benchmark::Counter(double(state.iterations()) * 7, benchmark::Counter::kIsRate);
  state.counters["failures"] = double(failures);
}
BENCHMARK(BM_FullBillOverHTTP)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
