#pragma once
// Sign-in tests over real loopback HTTP: a served server on a fresh store with one fake clock for
// both, staff made straight in the store, and a one-request-per-connection client.
#include "testkit/clock.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/server_fixture.h"
#include "features/staff/staff.h"

namespace brimvex::testkit {

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string error() const { return json().value("error", ""); }
  std::string message() const { return json().value("message", ""); }
  // The value of the Set-Cookie header, "" when absent.
  std::string setCookie() const {
    auto at = head.find("\r\nSet-Cookie: ");
    if (at == std::string::npos) return "";
    at += 14;
    return head.substr(at, head.find("\r\n", at) - at);
  }
  // The session token the answer set, "" when none.
  std::string token() const {
    std::string c = setCookie();
    if (c.rfind("brimvex_session=", 0) != 0) return "";
    return c.substr(16, c.find(';') - 16);
  }
};

// What a test may set beyond the usual JSON request.
struct RequestExtra {
  std::string type;              // Content-Type; "" means JSON whenever there is a body or the method is not GET
  std::string headers;           // more header lines, each ending in "\r\n"
  std::optional<size_t> length;  // the announced Content-Length when it must differ from the body's
};

// Sends one request on its own connection to 127.0.0.1 (from the loopback address `from` when given:
// "127.0.0.7" stands for another device) and reads the answer to its end.
inline Reply httpCall(uint16_t port, const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& token = "", const RequestExtra& extra = {}, const std::string& from = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply out;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  if (!from.empty() &&
      (inet_pton(AF_INET, from.c_str(), &src.sin_addr) != 1 ||
       bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0)) {
    ::close(fd);
    return out;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return out;
  }
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\nUser-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)\r\n";
  if (!token.empty()) req += "Cookie: brimvex_session=" + token + "\r\n";
  req += extra.headers;
  if (!extra.type.empty() || !body.empty() || method != "GET" || extra.length)
    req += "Content-Type: " + (extra.type.empty() ? std::string("application/json") : extra.type) +
           "\r\nContent-Length: " + std::to_string(extra.length.value_or(body.size())) + "\r\n";
  req += "\r\n" + body;
  // Large bodies take more than one send.
  for (size_t at = 0; at < req.size();) {
    ssize_t n = ::send(fd, req.data() + at, req.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += size_t(n);
  }
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, size_t(n));
  ::close(fd);
  auto split = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  out.head = raw.substr(0, split + 2);
  out.body = raw.substr(split + 4);
  return out;
}

// A multipart/form-data body of one file part under `field` (no filename parameter when
// filename is null), after a plain text value, and the Content-Type that goes with it.
inline constexpr const char* kFormBoundary = "----brimvexTestBoundary7MA4YWxk";
inline std::string formBody(const std::string& field, const std::string& bytes, const char* filename = "upload.bin") {
  std::string b = std::string("--") + kFormBoundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nxin chào\r\n";
  b += std::string("--") + kFormBoundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"";
  if (filename) b += std::string("; filename=\"") + filename + "\"";
  b += "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kFormBoundary + "--\r\n";
  return b;
}
inline RequestExtra formType() { return {std::string("multipart/form-data; boundary=") + kFormBoundary, "", {}}; }

// The clock comes first so that it outlives the store and the server that read it.
struct WithClock {
  FakeClock clock;
};

struct SigninServer : WithClock, TestServer {
  std::thread serving;
  SigninServer() {
    st->SetClock(clock);
    srv->Listen("127.0.0.1:0");
    serving = std::thread([this] { srv->Serve(); });
  }
  ~SigninServer() {
    events->Close();
    srv->Shutdown(std::chrono::seconds(5));
    serving.join();
  }
  uint16_t port() { return srv->ListenPort(); }
  Reply call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
             const std::string& token = "") {
    return httpCall(port(), method, path, body.is_null() ? "" : body.dump(), token);
  }
  // A request whose body is not JSON, or that needs more headers.
  Reply send(const std::string& method, const std::string& path, const std::string& body, const std::string& token,
             const RequestExtra& extra) {
    return httpCall(port(), method, path, body, token, extra);
  }
  // A multipart upload of one file under `field` (no filename parameter when filename is null).
  Reply upload(const std::string& path, const std::string& field, const std::string& bytes, const std::string& token,
               const char* filename = "upload.bin") {
    return send("POST", path, formBody(field, bytes, filename), token, formType());
  }

  // A live stream that records what the routes publish once record() has been called.
  std::shared_ptr<FakeSink> events = std::make_shared<FakeSink>();
  void record() { srv->hub().subscribe(events, 0); }
  // Events of the type published so far.
  int published(const std::string& type) {
    int n = 0;
    for (const auto& c : events->sent()) n += c.find("\"type\":\"" + type + "\"") != std::string::npos;
    return n;
  }
  // The event types published so far, in order, without the stream's greeting.
  std::vector<std::string> published() {
    std::vector<std::string> out;
    for (const auto& chunk : events->sent()) {
      auto at = chunk.find("data: ");
      if (at == std::string::npos) continue;
      auto j = nlohmann::json::parse(chunk.substr(at + 6, chunk.find('\n', at) - at - 6), nullptr, false);
      if (j.is_object() && j.contains("type") && j["type"] != "hello") out.push_back(j["type"]);
    }
    return out;
  }
  // Signs in from this machine, or from the loopback address `from` standing for another device.
  Reply login(int64_t id, const std::string& pin, const std::string& from = "") {
    return httpCall(port(), "POST", "/api/login", nlohmann::json{{"staff_id", id}, {"pin", pin}}.dump(), "", {}, from);
  }
  int64_t addStaff(const std::string& name, const std::string& role, const std::string& pin) {
    return staff::CreateStaff(*st, name, role, pin);
  }
  int64_t count(const std::string& sql) {
    return st->Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
  }
};

}  // namespace brimvex::testkit
