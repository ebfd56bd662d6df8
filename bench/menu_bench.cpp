// The till's menu under load: GET /api/menu on a menu of 500 items with option groups, over real
// HTTP under wrk, and the same request through the handler chain without a socket.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "features/catalogue/menu.h"

using namespace brimvex;

namespace {

// 20 categories of 25 items; 10 option groups of 4 options; every item carries 3 groups.
void FillMenu(db::Store& db) {
  std::vector<int64_t> groups;
  for (int g = 0; g < 10; ++g) {
    std::vector<catalogue::Option> opts;
    for (int o = 0; o < 4; ++o) opts.push_back({0, "Lựa chọn " + std::to_string(o), o * 2000});
    groups.push_back(catalogue::CreateOptionGroup(db, "Nhóm tuỳ chọn " + std::to_string(g), 0, 2, g, opts));
  }
  int n = 0;
  for (int c = 0; c < 20; ++c) {
    int64_t cat = catalogue::CreateCategory(db, "Danh mục " + std::to_string(c), c % 2 ? "kitchen" : "bar", c);
    for (int i = 0; i < 25; ++i, ++n) {
      int64_t item = catalogue::CreateItem(db, cat, "Món số " + std::to_string(n) + " đặc biệt", 25000 + n * 100, i);
      for (int k = 0; k < 3; ++k) catalogue::AttachOptionGroup(db, item, groups[size_t((n + k) % 10)], k);
    }
  }
}

// Every request counts as a signed-in waiter: the menu is a staff route.
struct Running : bench::Served {
  Running() : Served("menu") {
    FillMenu(*db);
    serve(staff::Caller{1, "An", staff::Role::kWaiter, true});
  }
};

void BM_MenuUnderWrk(benchmark::State& state) {
  Running r;
  for (auto _ : state) {
    bench::WrkRun run = bench::Wrk(r.port, int(state.range(0)), "/api/menu", "--latency ");
    state.counters["requests_per_s"] = run.rps;
    std::string label = run.line("Latency");
    if (std::string p99 = run.line("99%"); !p99.empty()) label += " | p" + p99;
    if (run.out.find("Non-2xx") != std::string::npos) state.SkipWithError("some answers were not 200");
    state.SetLabel(label);
  }
}
BENCHMARK(BM_MenuUnderWrk)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

// One request through the whole handler chain (gate, router, guard, handler) without a socket.
void BM_MenuHandler(benchmark::State& state) {
  Running r;
  http::Handler h = r.srv->handler();
  size_t bytes = 0;
  for (auto _ : state) {
    http::Response w = bench::LocalGet(h, "/api/menu");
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
  for (auto _ : state) benchmark::DoNotOptimize(catalogue::Menu(*r.db));
}
BENCHMARK(BM_MenuRead)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
