// Load on the HTTP frame: GET /api/health under wrk, and the live event fan-out (how many open
// streams one process holds, what each costs in memory, how fast an event reaches all of them).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/server.h"
#include "store/store.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

struct Running {
  std::unique_ptr<store::Store> db;
  std::unique_ptr<server::Server> srv;
  std::thread serving;
  int port = 0;

  Running() {
    auto dir = std::filesystem::temp_directory_path() / "brimvex-bench-http";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = store::Store::Open((dir / "brimvex.db").string());
    srv = server::Server::New(*db, "bench", 0);
    // Every request counts as the signed-in owner, so the event stream can be opened.
    srv->authenticate = [](const server::Request&) {
      return std::optional<server::Staff>(server::Staff{1, "Chủ", "owner", true});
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
    std::string cmd = "wrk -t2 -c" + std::to_string(state.range(0)) + " -d5s -H 'Host: localhost' http://127.0.0.1:" +
                      std::to_string(r.port) + "/api/health 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    double rps = 0;
    if (auto at = out.find("Requests/sec:"); at != std::string::npos) rps = std::stod(out.substr(at + 13));
    state.counters["requests_per_s"] = rps;
    if (auto at = out.find("Latency"); at != std::string::npos)
      state.SetLabel(out.substr(at, out.find('\n', at) - at));
  }
}
BENCHMARK(BM_HealthUnderWrk)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EventFanOut(benchmark::State& state) {
  Running r;
  long before = RssKiB();
  std::vector<int> fds;
  int want = int(state.range(0));
  for (int i = 0; i < want; ++i) {
    int fd = OpenStream(r.port, i / server::StreamLimiter::kPerAddress);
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
