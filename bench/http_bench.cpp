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

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

// Every request counts as the signed-in owner, so the event stream can be opened.
struct Running : bench::Served {
  Running() : Served("http") { serve(staff::Caller{1, "Chủ", staff::Role::kOwner, true}); }
};

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmRSS:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

// One open event stream from its own loopback source address.
int OpenStream(int port, int sourceIndex) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + uint32_t(sourceIndex));
  bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(uint16_t(port));
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  std::string req = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n\r\n";
  (void)!write(fd, req.data(), req.size());
  return fd;
}

// Reads until every stream has shown the marker; returns false on a time-out.
bool AwaitAll(std::vector<int>& fds, const std::string& marker) {
  std::vector<std::string> seen(fds.size());
  std::vector<bool> done(fds.size(), false);
  size_t left = fds.size();
  auto until = std::chrono::steady_clock::now() + 10s;
  char buf[8192];
  while (left && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), 100);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (done[i] || !(p[i].revents & POLLIN)) continue;
      ssize_t n = read(fds[i], buf, sizeof buf);
      if (n <= 0) return false;
      seen[i].append(buf, size_t(n));
      if (seen[i].find(marker) != std::string::npos) {
        done[i] = true;
        seen[i].clear();
        --left;
      }
    }
  }
  return left == 0;
}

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
