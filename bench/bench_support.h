#pragma once
// What the benchmarks share: fresh database files, a server served on loopback, and wrk runs.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
  void step(std::chrono::seconds d) { t_ += d; }

 private:
  base::TimePoint t_ = std::chrono::system_clock::now();
};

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
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() {
    if (!serving.joinable()) return;
    srv->Shutdown(std::chrono::seconds(5));
    serving.join();
  }

  // Starts serving; with `as`, every request counts as that signed-in member.
  void serve(std::optional<staff::Caller> as = std::nullopt) {
    srv = server::Server::New(*db, "bench", 0);
    if (as) srv->authenticate = [as](const http::Request&) { return as; };
    srv->Listen("127.0.0.1:0");
    port = srv->ListenPort();
    serving = std::thread([this] { srv->Serve(); });
  }
};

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

// Runs wrk for five seconds on two threads against GET `path`; `extra` goes before the other options.
inline WrkRun Wrk(int port, int connections, const std::string& path, const std::string& extra = "") {
  std::string cmd = "wrk -t2 -c" + std::to_string(connections) + " -d5s " + extra +
                    "-H 'Host: localhost' http://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
  WrkRun run;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) run.out += buf;
  if (p) pclose(p);
  if (auto at = run.out.find("Requests/sec:"); at != std::string::npos) run.rps = std::stod(run.out.substr(at + 13));
  return run;
}

}  // namespace brimvex::bench
