// The till's menu under load: GET /api/menu on a menu of 500 items with option groups, over real
// HTTP under wrk, and the same request through the handler chain without a socket.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/server.h"
#include "store/menu.h"
#include "store/store.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

// 20 categories of 25 items; 10 option groups of 4 options; every item carries 3 groups.
void FillMenu(store::Store& db) {
  std::vector<int64_t> groups;
  for (int g = 0; g < 10; ++g) {
    std::vector<store::Option> opts;
    for (int o = 0; o < 4; ++o) opts.push_back({0, "Lựa chọn " + std::to_string(o), o * 2000});
    groups.push_back(store::CreateOptionGroup(db, "Nhóm tuỳ chọn " + std::to_string(g), 0, 2, g, opts));
  }
  int n = 0;
  for (int c = 0; c < 20; ++c) {
    int64_t cat = store::CreateCategory(db, "Danh mục " + std::to_string(c), c % 2 ? "kitchen" : "bar", c);
    for (int i = 0; i < 25; ++i, ++n) {
      int64_t item = store::CreateItem(db, cat, "Món số " + std::to_string(n) + " đặc biệt", 25000 + n * 100, i);
      for (int k = 0; k < 3; ++k) store::AttachOptionGroup(db, item, groups[size_t((n + k) % 10)], k);
    }
  }
}

struct Running {
  std::unique_ptr<store::Store> db;
  std::unique_ptr<server::Server> srv;
  std::thread serving;
  int port = 0;

  Running() {
    auto dir = std::filesystem::temp_directory_path() / "brimvex-bench-menu";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = store::Store::Open((dir / "brimvex.db").string());
    FillMenu(*db);
    srv = server::Server::New(*db, "bench", 0);
    // Every request counts as a signed-in waiter: the menu is a staff route.
    srv->authenticate = [](const server::Request&) {
      return std::optional<server::Staff>(server::Staff{1, "An", "waiter", true});
    };
    srv->Listen("127.0.0.1:0");
    port = srv->ListenPort();
    serving = std::thread([this] { srv->Serve(); });
  }
  ~Running() {
    srv->Shutdown(5s);
    serving.join();
  }
};

void BM_MenuUnderWrk(benchmark::State& state) {
  Running r;
  for (auto _ : state) {
    std::string cmd = "wrk -t2 -c" + std::to_string(state.range(0)) + " -d5s --latency -H 'Host: localhost' http://127.0.0.1:" +
                      std::to_string(r.port) + "/api/menu 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    double rps = 0;
    if (auto at = out.find("Requests/sec:"); at != std::string::npos) rps = std::stod(out.substr(at + 13));
    state.counters["requests_per_s"] = rps;
    std::string label;
    if (auto at = out.find("Latency"); at != std::string::npos) label = out.substr(at, out.find('\n', at) - at);
    if (auto at = out.find("99%"); at != std::string::npos) label += " | p" + out.substr(at, out.find('\n', at) - at);
    if (out.find("Non-2xx") != std::string::npos) state.SkipWithError("some answers were not 200");
    state.SetLabel(label);
  }
}
BENCHMARK(BM_MenuUnderWrk)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

// One request through the whole handler chain (gate, router, guard, handler) without a socket.
void BM_MenuHandler(benchmark::State& state) {
  Running r;
  server::Handler h = r.srv->handler();
  size_t bytes = 0;
  for (auto _ : state) {
    server::Request req;
    req.method = "GET";
    req.path = req.target = "/api/menu";
    req.remote_ip = "127.0.0.1";
    req.headers.push_back({"Host", "localhost"});
    server::Response w = h(req);
    if (w.status != 200) state.SkipWithError("menu did not answer 200");
    bytes = w.body.size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_MenuHandler)->Unit(benchmark::kMicrosecond);

// The store's part alone: the three queries and the records, no JSON.
void BM_MenuRead(benchmark::State& state) {
  Running r;
  for (auto _ : state) benchmark::DoNotOptimize(store::Menu(*r.db));
}
BENCHMARK(BM_MenuRead)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
