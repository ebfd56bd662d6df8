// What one sign-in costs (the bcrypt comparison dominates) and how the shared sign-in bucket caps
// sign-ins per second, on a simulated clock and under a real flood of parallel requests.
#include <benchmark/benchmark.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "base/limiter.h"
#include "server/server.h"
#include "features/staff/staff.h"
#include "db/store.h"

using namespace brimvex;
using nlohmann::json;

namespace {

using bench::FreshPath;

http::Request LoginRequest(int64_t id, const std::string& pin) {
  http::Request r;
  r.method = "POST";
  r.path = r.target = "/api/login";
  r.remote_ip = "127.0.0.1";
  r.headers.push_back({"Host", "127.0.0.1:8080"});
  r.body = json{{"staff_id", id}, {"pin", pin}}.dump();
  return r;
}

// One sign-in through the whole chain (gate, bucket, lockout, bcrypt, session row, cookie). The
// server's clock moves ten seconds per attempt, so neither the device's bucket nor the shared one
// ever refuses.
void BM_SignIn(benchmark::State& state) {
  bool right = state.range(0) == 1;
  auto st = db::Store::Open(FreshPath(right ? "signin-ok" : "signin-bad"));
  int64_t waiter = staff::CreateStaff(*st, "An", "waiter", "3857");
  auto srv = server::Server::New(*st, "bench", 8080);
  bench::SteppedClock clock;
  st->SetClock(clock);
  http::Handler h = srv->handler();
  int64_t n = 0;
  for (auto _ : state) {
    clock.step(std::chrono::seconds(10));
    // A wrong PIN goes to a fresh unknown id each time: same bcrypt cost, and no key ever locks.
    http::Request r = right ? LoginRequest(waiter, "3857") : LoginRequest(1000 + ++n, "0000");
    http::Response w = h(r);
    if (w.status != (right ? 200 : 401)) state.SkipWithError(("unexpected status " + std::to_string(w.status)).c_str());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(right ? "right PIN" : "wrong PIN");
}
BENCHMARK(BM_SignIn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The bucket alone on a simulated clock: `range(0)` attempts per second for 60 s.
void BM_BucketCapSimulated(benchmark::State& state) {
  int perSecond = int(state.range(0));
  int64_t admittedFirst = 0, admittedTotal = 0;
  for (auto _ : state) {
    base::rateLimiter bucket(30, 1, 30);
    auto t0 = std::chrono::system_clock::now();
    admittedFirst = admittedTotal = 0;
    for (int sec = 0; sec < 60; ++sec)
      for (int i = 0; i < perSecond; ++i) {
        auto at = t0 + std::chrono::seconds(sec) + std::chrono::microseconds(1'000'000LL * i / perSecond);
        if (bucket.allow(at)) {
          ++admittedTotal;
          if (sec == 0) ++admittedFirst;
        }
      }
  }
  state.counters["admitted_first_s"] = double(admittedFirst);
  state.counters["admitted_per_s_after"] = double(admittedTotal - admittedFirst) / 59.0;
  state.counters["admitted_60s"] = double(admittedTotal);
}
BENCHMARK(BM_BucketCapSimulated)->Arg(5)->Arg(100)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A real flood: 8 clients sign in with a right PIN as fast as they can for 5 s on the wall clock.
void BM_SignInFlood(benchmark::State& state) {
  constexpr auto kWindow = std::chrono::seconds(5);
  auto st = db::Store::Open(FreshPath("signin-flood"));
  int64_t waiter = staff::CreateStaff(*st, "An", "waiter", "3857");
  auto srv = server::Server::New(*st, "bench", 8080);
  http::Handler h = srv->handler();
  std::atomic<int64_t> admitted{0}, limited{0}, other{0};
  for (auto _ : state) {
    auto end = std::chrono::steady_clock::now() + kWindow;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
      clients.emplace_back([&] {
        while (std::chrono::steady_clock::now() < end) {
          http::Request r = LoginRequest(waiter, "3857");
          int status = h(r).status;
          if (status == 200) ++admitted;
          else if (status == 429) ++limited;
          else ++other;
        }
      });
    for (auto& c : clients) c.join();
  }
  double secs = std::chrono::duration<double>(kWindow).count();
  state.counters["admitted"] = double(admitted.load());
  state.counters["admitted_per_s"] = double(admitted.load()) / secs;
  state.counters["refused_per_s"] = double(limited.load()) / secs;
  state.counters["other"] = double(other.load());
}
BENCHMARK(BM_SignInFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
