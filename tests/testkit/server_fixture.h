#pragma once
// Shared pieces of the frame's tests: a server on a fresh store, request builders, a fake stream.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/server.h"
#include "testkit/testkit.h"

namespace brimvex::testkit {

// A request from a device of the shop network to this machine.
inline http::Request makeRequest(std::string method, std::string path, std::string body = "") {
  http::Request r;
  r.method = std::move(method);
  r.path = path;
  r.target = path;
  r.body = std::move(body);
  r.remote_ip = "192.168.1.20";
  r.headers.push_back({"Host", "192.168.1.10:8080"});
  return r;
}

struct TestServer {
  testkit::TestStore st;
  std::unique_ptr<server::Server> srv = server::Server::New(*st, "1.2.3", 8080);
  server::Server* operator->() { return srv.get(); }
  server::Server& operator*() { return *srv; }
};

// Collects what a stream sends; Close runs the close callbacks once.
class FakeSink : public http::StreamSink {
 public:
  bool Send(std::string chunk) override {
    std::lock_guard lock(mu);
    if (closed) return false;
    chunks.push_back(std::move(chunk));
    return true;
  }
  void Close() override {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard lock(mu);
      if (closed) return;
      closed = true;
      fns.swap(onClose);
    }
    for (auto& f : fns) f();
  }
  bool Closed() const override {
    std::lock_guard lock(mu);
    return closed;
  }
  void OnClose(std::function<void()> fn) override {
    std::unique_lock lock(mu);
    if (closed) {
      lock.unlock();
      fn();
      return;
    }
    onClose.push_back(std::move(fn));
  }
  std::vector<std::string> sent() const {
    std::lock_guard lock(mu);
    return chunks;
  }

 private:
  mutable std::mutex mu;
  bool closed = false;
  std::vector<std::string> chunks;
  std::vector<std::function<void()>> onClose;
};

}  // namespace brimvex::testkit
