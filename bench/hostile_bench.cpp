// The till's add-line beside a hostile device on the shop network (each row one attack, the
// devices being 127.x source addresses): a flood of wrong owner PINs, 20 picture bombs in flight,
// 11 slow upload bodies, a waiter's phone adding lines as fast as it can. Each row also reports
// what the attack aimed at: the owner's sign-in from a clean device, the owner's dashboard, the
// owner's 3 MB photo upload, the lines the flood got in.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "db/store.h"
#include "features/staff/staff.h"
#include "formats/image/codecs.h"
#include "server/server.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

using bench::Client;
using Clock = std::chrono::steady_clock;

struct Shop : bench::Served {
  std::string cashier, owner, waiter;
  int64_t ownerID = 0;
  Shop() : Served("hostile") {
    int64_t c = staff::CreateStaff(*db, "Thu ngân", "cashier", "2749");
    int64_t w = staff::CreateStaff(*db, "Phục vụ", "waiter", "3857");
    ownerID = staff::CreateStaff(*db, "Chủ", "owner", "482613");
    db->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
    });
    serve();
    cashier = bench::SignIn(port, c, "2749");
    owner = bench::SignIn(port, ownerID, "482613");
    waiter = bench::SignIn(port, w, "3857");
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

// A connection from the loopback address `from`; -1 when it fails.
int connectFrom(int port, const std::string& from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One request on its own connection from `from`; the status, 0 when there was none.
int once(int port, const std::string& from, const std::string& request) {
  int fd = connectFrom(port, from);
  if (fd < 0) return 0;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char b[512];
  ssize_t n = recv(fd, b, sizeof b, 0);
  close(fd);
  return n > 12 ? std::atoi(b + 9) : 0;
}

std::string post(const std::string& path, const std::string& type, const std::string& body, const std::string& token) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
         (token.empty() ? "" : "Cookie: brimvex_session=" + token + "\r\n") + "Content-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string photo(const std::string& bytes) {
  return "--b\r\nContent-Disposition: form-data; name=\"image\"; filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
         bytes + "\r\n--b--\r\n";
}
const char* kForm = "multipart/form-data; boundary=b";

// The attack runs on its own threads while the till adds lines: p50 and max of the add-line.
void addLines(benchmark::State& state, Shop& s) {
  Client c(s.port);
  std::string body, bill;
  std::vector<double> ms;
  int lines = 0;
  for (auto _ : state) {
    if (lines++ % 20 == 0) {
      c.call("POST", "/api/orders", "{}", s.cashier, body);
      bill = "/api/orders/" + body.substr(body.find("\"id\":") + 5, body.find_first_of(",}", body.find("\"id\":")) - body.find("\"id\":") - 5) + "/items";
    }
    auto t0 = Clock::now();
    int status = c.call("POST", bill, "{\"item_id\":1,\"qty\":1}", s.cashier, body);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (status != 200) state.counters["add_failures"] += 1;
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["add_p50_ms"] = ms[ms.size() / 2];
    state.counters["add_max_ms"] = ms.back();
  }
}

struct Attack {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  ~Attack() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

void BM_AddLineAlone(benchmark::State& state) { addLines(state, shop()); }
BENCHMARK(BM_AddLineAlone)->UseRealTime()->MinTime(2.0);

void BM_AddLineBesideGuessingFlood(benchmark::State& state) {
  Shop& s = shop();
  std::string guess = post("/api/login", "application/json",
                           "{\"staff_id\":" + std::to_string(s.ownerID) + ",\"pin\":\"000000\"}", "");
  {
    Attack a;
    for (int d = 0; d < 8; ++d)
      a.threads.emplace_back([&, d] {
        while (!a.stop) once(s.port, "127.0.1." + std::to_string(d + 1), guess);
      });
    addLines(state, s);
    std::string right = post("/api/login", "application/json",
                             "{\"staff_id\":" + std::to_string(s.ownerID) + ",\"pin\":\"482613\"}", "");
    state.counters["owner_signin_clean_device"] = once(s.port, "127.0.2.1", right);
  }
}
BENCHMARK(BM_AddLineBesideGuessingFlood)->UseRealTime()->MinTime(2.0);

void BM_AddLineBesideBombPictures(benchmark::State& state) {
  Shop& s = shop();
  // A 35-byte GIF claiming a 6324 × 6324 canvas.
  std::string gif = "GIF89a" + std::string("\xb4\x18\xb4\x18\x80\x00\x00\xff\x00\x00\x00\x00\x00", 13) +
                    std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 16);
  std::string bomb = post("/api/admin/items/1/image", kForm, photo(gif), s.owner);
  Attack a;
  for (int i = 0; i < 20; ++i)
    a.threads.emplace_back([&] {
      while (!a.stop) once(s.port, "127.0.3.1", bomb);
    });
  addLines(state, s);
  Client owner(s.port);
  std::string body;
  auto t0 = Clock::now();
  int status = owner.call("GET", "/api/dashboard", "", s.owner, body);
  state.counters["owner_dashboard_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  state.counters["owner_dashboard_status"] = status;
}
BENCHMARK(BM_AddLineBesideBombPictures)->UseRealTime()->MinTime(2.0);

void BM_AddLineBesideSlowBodies(benchmark::State& state) {
  Shop& s = shop();
  std::vector<int> slow;
  for (int i = 0; i < 11; ++i) {
    int fd = connectFrom(s.port, "127.0.4.1");
    std::string head = "POST /api/admin/items/1/image HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: brimvex_session=" +
                       s.owner + "\r\nContent-Type: " + kForm + "\r\nContent-Length: 12000000\r\n\r\n" +
                       std::string(1024, 'x');
    if (fd >= 0) send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  addLines(state, s);
  std::vector<uint8_t> rgb(size_t(1600) * 1200 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 7919) >> 3);
  std::string jpeg = image::EncodeJPEG(rgb.data(), 1600, 1200, 98);
  while (jpeg.size() < 3'000'000) jpeg += jpeg.substr(0, std::min<size_t>(jpeg.size(), 3'000'000 - jpeg.size()));
  auto t0 = Clock::now();
  state.counters["owner_upload_status"] = once(s.port, "127.0.0.1", post("/api/admin/items/1/image", kForm, photo(jpeg), s.owner));
  state.counters["owner_upload_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  for (int fd : slow)
    if (fd >= 0) close(fd);
}
BENCHMARK(BM_AddLineBesideSlowBodies)->UseRealTime()->MinTime(2.0);

void BM_AddLineBesideWriteFlood(benchmark::State& state) {
  Shop& s = shop();
  std::string body;
  Client(s.port).call("POST", "/api/orders", "{}", s.waiter, body);
  std::string id = body.substr(body.find("\"id\":") + 5);
  std::string add = post("/api/orders/" + id.substr(0, id.find_first_of(",}")) + "/items", "application/json",
                         "{\"item_id\":1,\"qty\":1}", s.waiter);
  std::atomic<int> added = 0, refused = 0;
  {
    Attack a;
    for (int i = 0; i < 8; ++i)
      a.threads.emplace_back([&] {
        while (!a.stop) (once(s.port, "127.0.5.1", add) == 200 ? added : refused) += 1;
      });
    addLines(state, s);
  }
  state.counters["flood_added"] = added.load();
  state.counters["flood_refused"] = refused.load();
}
BENCHMARK(BM_AddLineBesideWriteFlood)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
