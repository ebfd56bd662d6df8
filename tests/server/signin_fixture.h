/*
 * Runs a server on its own thread and talks to it over plain sockets, so tests see the status,
 * headers and body as sent. A login goes through call() to httpCall(), which returns a Reply; the
 * token taken from its cookie is then passed to later calls. Staff creation and count() skip HTTP
 * and use the store, so a test can set up and check data apart from the routes. Both clocks are
 * set before serving starts, because the server thread reads them from then on.
 */
#pragma once
// Sign-in tests over real loopback HTTP: a served server on a fresh store with one fake clock for
// both, staff made straight in the store, and a one-request-per-connection client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fixture.h"
#include "store/staff.h"

namespace brimvex::server::testing {

// A status of 0 means that no usable answer came: the connection failed or the bytes were not
// HTTP/1.1.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  // A body that is not JSON gives a discarded value instead of an exception here, but error() and
  // message() need an object, since value() throws on anything else.
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string error() const { return json().value("error", ""); }
  std::string message() const { return json().value("message", ""); }
  // The value of the Set-Cookie header, "" when absent.
  std::string setCookie() const {
    auto at = head.find("\r\nSet-Cookie: ");
    if (at == std::string::npos) return "";
    // 14 is the length of the searched text. Its leading line break keeps the name from matching
    // inside another header.
    at += 14;
    return head.substr(at, head.find("\r\n", at) - at);
  }
  // The session token the answer set, "" when none.
  std::string token() const {
    std::string c = setCookie();
    if (c.rfind("brimvex_session=", 0) != 0) return "";
    // 16 is the length of the name and "=". With no ";" the count becomes huge and substr stops at
    // the end of the text.
    return c.substr(16, c.find(';') - 16);
  }
};

// Sends one request on its own connection to 127.0.0.1 and reads the answer to its end.
inline Reply httpCall(uint16_t port, const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& token = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return out;
  }
  // Connection: close makes the server end the connection after its answer, which is what ends the
  // read loop below.
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\nUser-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)\r\n";
  if (!token.empty()) req += "Cookie: brimvex_session=" + token + "\r\n";
  // A POST without a body still states a length of 0; a plain GET states none.
  if (!body.empty() || method != "GET")
    req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, size_t(n));
  ::close(fd);
  auto split = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  // The last header keeps its line break, so setCookie() finds an end for it too.
  out.head = raw.substr(0, split + 2);
  out.body = raw.substr(split + 4);
  return out;
}

// A fake clock shared by the store and the server.
struct FakeClock {
  // The test moves the time while the server thread reads it, so both take the lock.
  std::mutex mu;
  base::Time t = base::ParseRFC3339("2026-03-02T02:00:00Z").value();
  base::Time get() {
    std::lock_guard g(mu);
    return t;
  }
  void advance(std::chrono::seconds d) {
    std::lock_guard g(mu);
    t += d;
  }
};

struct SigninServer : TestServer {
  FakeClock clock;
  std::thread serving;
  SigninServer() {
    st->Now = [this] { return clock.get(); };
    srv->Now = [this] { return TimePoint(clock.get()); };
    srv->Listen("127.0.0.1:0");
    serving = std::thread([this] { srv->Serve(); });
  }
  ~SigninServer() {
    srv->Shutdown(std::chrono::seconds(5));
    serving.join();
  }
  uint16_t port() { return srv->ListenPort(); }
  Reply call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
             const std::string& token = "") {
    // A null body is sent as no body at all; a literal JSON null has to go through httpCall().
    return httpCall(port(), method, path, body.is_null() ? "" : body.dump(), token);
  }
  Reply login(int64_t id, const std::string& pin) {
    return call("POST", "/api/login", {{"staff_id", id}, {"pin", pin}});
  }
  int64_t addStaff(const std::string& name, const std::string& role, const std::string& pin) {
    return store::CreateStaff(*st, name, role, pin);
  }
  int64_t count(const std::string& sql) {
    // -1 stands for a query without a value, which no count can be mistaken for.
    return st->Read([&](store::Reader& r) { return r.QueryInt(sql).value_or(-1); });
  }
};

}  // namespace brimvex::server::testing
