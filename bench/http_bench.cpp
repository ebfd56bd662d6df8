// Load on the HTTP frame: GET /api/health under wrk, and the live event fan-out (how many open
// streams one process holds, what each costs in memory, how fast an event reaches all of them).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "bench_support.h"
#include "streams.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

// Every request counts as the signed-in owner, so the event stream can be opened.
struct Running : bench::Served {
  Running() : Served("http") { serve(staff::Caller{1, "Chủ", staff::Role::kOwner, true}); }
};

using bench::AwaitAll;
using bench::OpenStream;
using bench::RssKiB;

void BM_HealthUnderWrk(benchmark::State& state) {
  Running r;
  for (auto _ : state) {
    bench::WrkRun run = bench::Wrk(r.port, int(state.range(0)), "/api/health");
    state.counters["requests_per_s"] = run.rps;
    if (std::string latency = run.line("Latency"); !latency.empty()) state.SetLabel(latency);
  }
}
BENCHMARK(BM_HealthUnderWrk)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EventFanOut(benchmark::State& state) {
  Running r;
  long before = RssKiB();
  std::vector<int> fds;
  int want = int(state.range(0));
  for (int i = 0; i < want; ++i) {
    int fd = OpenStream(r.port, i / http::StreamLimiter::kPerAddress);
    if (fd >= 0) fds.push_back(fd);
  }
  if (!AwaitAll(fds, "event: hello")) state.SkipWithError("streams did not all open");
  long perStream = fds.empty() ? 0 : (RssKiB() - before) * 1024 / long(fds.size());
  int n = 0;
  for (auto _ : state) {
    std::string type = "bench_" + std::to_string(++n);
    r.srv->publish(type, 0);
    if (!AwaitAll(fds, type)) state.SkipWithError("an event did not reach every stream");
  }
  state.counters["streams"] = double(r.srv->hub().count());
  state.counters["bytes_per_stream"] = double(perStream);
  for (int fd : fds) close(fd);
}
BENCHMARK(BM_EventFanOut)->Arg(12)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
