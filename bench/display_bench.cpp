// Customer displays at scale: 50 tills, each followed by one paired display holding its stream,
// the memory each open display stream costs, and how fast a change to every shown bill reaches
// all 50 displays.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "features/bills/orders.h"
#include "features/display/pairing.h"
#include "features/display/registry.h"
#include "features/staff/staff.h"
#include "streams.h"

using namespace brimvex;

namespace {

struct Running : bench::Served {
  Running() : Served("display") { serve(); }
};

void BM_FiftyDisplaysFollowFiftyTills(benchmark::State& state) {
  constexpr int kTills = 50;
  Running r;
  auto now = r.srv->now();
  std::vector<std::string> cookies;
  std::vector<int64_t> bills;
  int64_t cashier = staff::CreateStaff(*r.db, "Lan", "cashier", "5384");
  for (int i = 0; i < kTills; ++i) bills.push_back(bills::OpenOrder(*r.db, 0, cashier));
  for (int i = 0; i < kTills; ++i) {
    std::string device = "till-" + std::string(20, 'a') + std::to_string(1000 + i);
    auto p = r.srv->state<display::Displays>().newPending(now);
    auto hash = r.srv->state<display::Displays>().claim(p.code, now);
    display::PairDisplay(*r.db, *hash, device, 0);
    r.srv->state<display::Displays>().setState(device, {.order_id = bills[size_t(i)], .phase = "order", .at = now});
    cookies.push_back("Cookie: brimvex_display=" + p.token + "\r\n");
  }
  long before = bench::RssKiB();
  std::vector<int> fds;
  for (int i = 0; i < kTills; ++i) {
    // Displays are devices of their own: a few per source address, under the per-address limit.
    int fd = bench::OpenStream(r.port, i / 10, "/api/display/screen/events", cookies[size_t(i)]);
    if (fd >= 0) fds.push_back(fd);
  }
  if (fds.size() != size_t(kTills) || !bench::AwaitAll(fds, "event: hello"))
    state.SkipWithError("the display streams did not all open");
  long perStream = fds.empty() ? 0 : (bench::RssKiB() - before) * 1024 / long(fds.size());
  for (auto _ : state) {
    for (int64_t bill : bills) r.srv->publish("order_changed", bill);
    if (!bench::AwaitAll(fds, "\"type\":\"display\"")) state.SkipWithError("a wake did not reach every display");
  }
  state.counters["streams"] = double(r.srv->streams.open());
  state.counters["bytes_per_stream"] = double(perStream);
  for (int fd : fds) close(fd);
}
BENCHMARK(BM_FiftyDisplaysFollowFiftyTills)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
