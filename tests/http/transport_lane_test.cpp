// The lanes over real loopback: heavy handlers run on threads of their own, wait their turn in a
// bounded queue, and never hold the io threads that answer the till; nor do changes waiting for
// their commit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/http.h"
#include "transport_kit.h"

namespace brimvex::http {
namespace {

using namespace std::chrono_literals;

// One io thread, two heavy threads and room for one waiting heavy request; "/heavy…" paths are
// heavy and hold their thread until released. With one io thread, an answer to a cheap request
// sent after the lane was asked about a bodiless heavy one means that one was queued or refused.
struct Lanes {
  Signal asked, entered;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> heavyRuns{0};
  std::unique_ptr<Running> server;

  explicit Lanes(size_t perDevice = 4) {
    HttpOptions o;
    o.threads = 1;
    o.heavy_threads = 2;
    o.heavy_queue = 1;
    o.heavy_per_ip = perDevice;
    o.heavy = [this](const Request& head) {
      bool heavy = head.path.starts_with("/heavy");
      if (heavy) asked.Raise();
      return heavy;
    };
    server = std::make_unique<Running>(
        [this](Request& r) {
          Response res;
          if (!r.path.starts_with("/heavy")) {
            res.body = "cheap";
            return res;
          }
          ++heavyRuns;
          entered.Raise();
          std::unique_lock l(mu);
          cv.wait(l, [&] { return released; });
          res.body = "heavy " + r.body;
          return res;
        },
        o);
  }
  ~Lanes() {
    release();
    server.reset();
  }
  void release() {
    std::lock_guard l(mu);
    released = true;
    cv.notify_all();
  }
  uint16_t port() const { return server->port(); }
  // Sends a bodiless heavy request and waits until the lane has taken or refused it.
  void sendHeavy(Client& c, const std::string& path) {
    int before;
    {
      std::lock_guard l(asked.mu);
      before = asked.count;
    }
    c.Send("GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(asked.Wait(before + 1));
    Client till(port());
    till.Send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_EQ(till.Read().body, "cheap");
  }
};

std::string heavyPost(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HeavyLane, CheapAnswersNeverWaitBehindHeavyOnesAndAFullLaneAnswersBusy) {
  Lanes s;
  Client a(s.port()), b(s.port());
  a.Send(heavyPost("/heavy/report", "a"));
  b.Send("GET /heavy/export HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(s.entered.Wait(2)) << "both heavy threads are busy";

  // The single io thread is free: a cheap request answers at once, more than once, on one connection.
  Client till(s.port());
  for (int i = 0; i < 3; ++i) {
    till.Send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
    Answer ok = till.Read();
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "cheap");
  }

  // One more heavy request waits its turn; the next finds the queue full and is told to come back.
  Client waiting(s.port()), refused(s.port());
  s.sendHeavy(waiting, "/heavy/c");
  s.sendHeavy(refused, "/heavy/d");
  Answer busy = refused.Read();
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.headers["retry-after"], "10");
  auto j = nlohmann::json::parse(busy.body);
  EXPECT_EQ(j["error"], "busy");
  EXPECT_EQ(j["message"], "Máy chủ đang bận xử lý việc nặng khác, vui lòng thử lại sau ít phút");
  EXPECT_EQ(s.heavyRuns, 2);

  s.release();
  EXPECT_EQ(a.Read().body, "heavy a");
  EXPECT_EQ(b.Read().body, "heavy ");
  EXPECT_EQ(waiting.Read().body, "heavy ");
  // A connection answered from the lane keeps serving.
  a.Send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(a.Read().body, "cheap");
  EXPECT_EQ(s.heavyRuns, 3);
}

TEST(HeavyLane, OneDeviceGetsOnlyItsShareAndAnotherStillGetsIn) {
  Lanes s(2);
  Client a(s.port(), "127.0.0.2"), b(s.port(), "127.0.0.2");
  s.sendHeavy(a, "/heavy/bomb1");
  s.sendHeavy(b, "/heavy/bomb2");
  ASSERT_TRUE(s.entered.Wait(2));
  // The lane has room for one more, but not for this device.
  Client third(s.port(), "127.0.0.2");
  s.sendHeavy(third, "/heavy/bomb3");
  EXPECT_EQ(third.Read().status, 503);
  Client owner(s.port(), "127.0.0.3");
  s.sendHeavy(owner, "/heavy/dashboard");
  EXPECT_FALSE(owner.Readable(std::chrono::milliseconds(200))) << "waits its turn, not refused";
  s.release();
  EXPECT_EQ(owner.Read().status, 200);
  // A device's share comes back as its requests end.
  for (Client* c : {&a, &b}) EXPECT_EQ(c->Read().status, 200);
  Client again(s.port(), "127.0.0.2");
  again.Send("GET /heavy/after HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(again.Read().status, 200);
}

TEST(HeavyLane, ShutdownIsBoundedWhileHeavyHandlersRunAndWaitsForThemToReturn) {
  Lanes s;
  Client a(s.port()), b(s.port()), queued(s.port());
  a.Send("GET /heavy/1 HTTP/1.1\r\nHost: t\r\n\r\n");
  b.Send("GET /heavy/2 HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(s.entered.Wait(2));
  s.sendHeavy(queued, "/heavy/3");

  auto started = std::chrono::steady_clock::now();
  s.server->server->Shutdown(500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_FALSE(s.server->served) << "Serve waits for the heavy handlers still running";
  s.release();
  s.server->thread.join();
  EXPECT_TRUE(s.server->served);
  EXPECT_EQ(s.heavyRuns, 2) << "the waiting request was dropped at the stop, not run";
  for (Client* cl : {&a, &b, &queued}) EXPECT_TRUE(cl->AtEnd());
}

// One io thread and a write lane; a POST waits, as a change waits for its commit, until released.
TEST(WriteLane, ChangesWaitingForTheirCommitHoldNoIoThreadAndWaitTogether) {
  Signal entered;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  HttpOptions o;
  o.threads = 1;
  o.write_threads = 4;
  o.writes = [](const Request& head) { return head.method == "POST"; };
  Running server(
      [&](Request& r) {
        Response res;
        if (r.method == "POST") {
          entered.Raise();
          std::unique_lock l(mu);
          cv.wait(l, [&] { return released; });
        }
        res.body = r.method + " " + r.body;
        return res;
      },
      o);
  auto release = [&] {
    std::lock_guard l(mu);
    released = true;
    cv.notify_all();
  };
  // Released before the server stops, whatever the test found: Serve waits for the lane's handlers.
  std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { release(); });
  Client a(server.port()), b(server.port()), c(server.port());
  for (auto [cl, body] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}}) cl->Send(heavyPost("/api/orders", body));
  ASSERT_TRUE(entered.Wait(3)) << "the three changes wait at once, not one after the other";
  Client till(server.port());
  till.Send("GET /api/orders/open HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(till.Read().body, "GET ");
  release();
  EXPECT_EQ(a.Read().body, "POST a");
  EXPECT_EQ(b.Read().body, "POST b");
  EXPECT_EQ(c.Read().body, "POST c");
  a.Send(heavyPost("/api/orders", "again"));
  EXPECT_EQ(a.Read().body, "POST again");
}

}  // namespace
}  // namespace brimvex::http
