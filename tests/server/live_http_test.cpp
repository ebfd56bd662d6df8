// The frame over real loopback HTTP: health, the live stream, its limit, and shutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "testkit/server_fixture.h"

namespace brimvex::server {
namespace {

using namespace std::chrono_literals;

// A raw HTTP/1.1 client connection to 127.0.0.1; reads give up after 5 s so a fault cannot hang the run.
class Conn {
 public:
  // A failed connect is only noted in ok_. The receive timeout makes a stalled recv return -1,
  // which both read methods report as false.
  explicit Conn(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Conn() { ::close(fd_); }
  bool ok() const { return ok_; }
  void sendRaw(const std::string& bytes) {
    // One send may take only part of a large body, so the loop goes on from the first byte not yet
    // accepted.
    for (size_t off = 0; off < bytes.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
      // would end the whole test process.
      ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may answer and stop reading before the end
      off += size_t(n);
    }
  }
  void get(const std::string& path) {
    // The cookie is on each request made here, because LiveServer takes a caller with a non-empty
    // session cookie as signed in.
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: brimvex_session=t\r\n\r\n";
    ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
  }
  // Reads until the text has arrived (true), or the connection ends or stalls (false).
  bool readUntil(const std::string& text) {
    // The search covers all that has come so far, so text split over two reads is found, and text
    // that came with an earlier read returns at once.
    while (got_.find(text) == std::string::npos) {
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got_.append(buf, size_t(n));
    }
    return true;
  }
  // Reads until the peer closes the connection; false when it stays open.
  bool readToEnd() {
    for (;;) {
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close by the peer; a negative result is the 5 s timeout or an error, so
      // a stream left open counts as false.
      if (n == 0) return true;
      if (n < 0) return false;
      got_.append(buf, size_t(n));
    }
  }
  const std::string& got() const { return got_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string got_;
};

// A test server that accepts connections on its own thread for as long as the object lives. Any
// non-empty session cookie makes the caller a waiter; an empty or absent one is nobody.
struct LiveServer : testkit::TestServer {
  std::thread serving;
  LiveServer() {
    srv->authenticate = [](const http::Request& r) -> std::optional<staff::Caller> {
      if (r.cookie("brimvex_session").empty()) return std::nullopt;
      return staff::Caller{1, "Lan", staff::Role::kWaiter, true, {}};
    };
    // Port 0 lets the system choose a free port. Listening comes before the thread starts, so
    // port() is known and a client can connect as soon as the constructor returns.
    srv->Listen("127.0.0.1:0");
    serving = std::thread([this] { srv->Serve(); });
  }
  ~LiveServer() {
    // Shutdown has to come first: it makes Serve() return, and join() would wait forever on a
    // thread that still serves. A test may have called Shutdown itself already.
    srv->Shutdown(5s);
    serving.join();
  }
  uint16_t port() { return srv->ListenPort(); }
};

TEST(LiveHTTP, HealthAnswersJSON) {
  LiveServer s;
  Conn c(s.port());
  ASSERT_TRUE(c.ok());
  c.get("/api/health");
  // The request does not ask for the connection to be closed, so the end of the JSON body marks
  // the end of the answer.
  ASSERT_TRUE(c.readUntil("}\n"));
  const std::string& raw = c.got();
  ASSERT_EQ(raw.rfind("HTTP/1.1 200", 0), 0u) << raw;
  EXPECT_NE(raw.find("X-Frame-Options: DENY"), std::string::npos);
  auto j = nlohmann::json::parse(raw.substr(raw.find("\r\n\r\n") + 4));
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["version"], "1.2.3");
  EXPECT_GT(j["schema"].get<int>(), 30);
  EXPECT_EQ(j["service_mode"], "table");
  EXPECT_TRUE(j["lan_urls"].is_array());
  EXPECT_TRUE(j.contains("setup_needed"));
  EXPECT_TRUE(j.contains("shop_name"));
}

TEST(LiveHTTP, StreamGreetsDeliversEventsAndLimitsPerAddress) {
  LiveServer s;
  std::vector<std::unique_ptr<Conn>> streams;
  // Each stream is read up to its greeting before the next one opens, so all twelve are in place
  // when the thirteenth asks. They are held by pointer because a copied Conn would close the same
  // descriptor twice.
  for (int i = 0; i < 12; ++i) {
    streams.push_back(std::make_unique<Conn>(s.port()));
    streams.back()->get("/api/events");
    ASSERT_TRUE(streams.back()->readUntil("\n\nevent: hello\ndata: {\"ts\":")) << i << streams.back()->got();
    ASSERT_TRUE(streams.back()->readUntil("}\n\n"));
  }
  const std::string& first = streams[0]->got();
  EXPECT_NE(first.find("Content-Type: text/event-stream; charset=utf-8"), std::string::npos);
  EXPECT_NE(first.find("retry: 3000\n\nevent: hello\ndata: {\"ts\":"), std::string::npos);

  // The zeros and the empty string do not appear in the event: its data has just the time and the
  // type.
  s->hub().publish("menu", 0, 0, "", 1767139200777);
  for (auto& c : streams) EXPECT_TRUE(c->readUntil("data: {\"ts\":1767139200777,\"type\":\"menu\"}\n\n"));

  // The thirteenth stream from the same address is refused with 503 and told when to retry.
  Conn extra(s.port());
  extra.get("/api/events");
  ASSERT_TRUE(extra.readUntil("too_many_streams"));
  EXPECT_EQ(extra.got().rfind("HTTP/1.1 503", 0), 0u);
  EXPECT_NE(extra.got().find("Retry-After: 10\r\n"), std::string::npos);
}

TEST(LiveHTTP, BodyOverThePathLimitIs413AndOneWithoutASessionIsNotRead) {
  LiveServer s;
  // 2 MiB is twice the 1 MiB that /api/orders takes.
  std::string body(2 << 20, 'x');
  auto post = [&](const std::string& cookie) {
    auto c = std::make_unique<Conn>(s.port());
    c->sendRaw("POST /api/orders HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + cookie +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(c->readUntil("}\n")) << c->got();
    return c;
  };
  auto signedIn = post("Cookie: brimvex_session=t\r\n");
  EXPECT_EQ(signedIn->got().rfind("HTTP/1.1 413", 0), 0u) << signedIn->got().substr(0, 200);
  EXPECT_NE(signedIn->got().find("\"body_too_large\""), std::string::npos);
  // The same oversized body without a cookie gets 401 and not 413, so the session is checked
  // before the size.
  auto anonymous = post("");
  EXPECT_EQ(anonymous->got().rfind("HTTP/1.1 401", 0), 0u) << anonymous->got().substr(0, 200);
  EXPECT_NE(anonymous->got().find("X-Frame-Options: DENY"), std::string::npos);
}

TEST(LiveHTTP, ShutdownEndsOpenStreams) {
  LiveServer s;
  std::vector<std::unique_ptr<Conn>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<Conn>(s.port()));
    streams.back()->get("/api/events");
    ASSERT_TRUE(streams.back()->readUntil("event: hello"));
  }
  // Three open streams must not use up the 5 s that Shutdown may wait.
  auto t0 = std::chrono::steady_clock::now();
  s->Shutdown(5s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  for (auto& c : streams) EXPECT_TRUE(c->readToEnd()) << "the stream ends with the server";
  EXPECT_TRUE(s->hub().Done().Closed());
}

}  // namespace
}  // namespace brimvex::server
