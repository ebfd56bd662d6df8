#pragma once
// The transport's tests: a raw client, a server serving on its own thread, and a flag raised from
// another thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/http.h"
#include "testkit/raw_http.h"

namespace brimvex::http {

using Client = testkit::RawClient;
using Answer = testkit::RawAnswer;

// A server serving on its own thread; the destructor shuts it down and joins.
struct Running {
  std::unique_ptr<HttpServer> server;
  std::thread thread;
  std::atomic<bool> served{false};

  Running(Handler h, HttpOptions o = {}, const std::string& address = "127.0.0.1:0")
      : server(HttpServer::Listen(address, std::move(h), std::move(o))) {
    thread = std::thread([this] {
      server->Serve();
      served = true;
    });
  }
  ~Running() { Stop(); }
  void Stop() {
    if (!thread.joinable()) return;
    server->Shutdown(std::chrono::seconds(2));
    thread.join();
  }
  uint16_t port() const { return server->Port(); }
};

// Waits for a flag set from another thread; long limit, it only guards against a hang.
struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  void Raise() {
    std::lock_guard l(mu);
    ++count;
    cv.notify_all();
  }
  bool Wait(int n = 1) {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return count >= n; });
  }
};

}  // namespace brimvex::http
