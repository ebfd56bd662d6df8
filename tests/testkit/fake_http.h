#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that stands in for an outside service: it records every
// request as it arrived and answers by path from the replies the test set (one-shot replies first,
// then the path's standing reply, else 404), or through the test's own handler when that answers.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brimvex::testkit {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  // The value of a header (name compared without case); "" when absent.
  std::string header(const std::string& name) const;
  // The path without the query, and the query alone.
  std::string path() const;
  std::string query() const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool drop = false;  // close the connection without answering
};

class FakeHTTP {
 public:
  using Handler = std::function<std::optional<FakeReply>(const FakeRequest&)>;
  explicit FakeHTTP(Handler handler = nullptr);
  ~FakeHTTP();
  FakeHTTP(const FakeHTTP&) = delete;
  FakeHTTP& operator=(const FakeHTTP&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The standing reply of a path.
  void on(const std::string& path, FakeReply reply);
  // A reply for the next request of a path only, before its standing reply (queued in order).
  void once(const std::string& path, FakeReply reply);

  // Every request answered or dropped so far.
  std::vector<FakeRequest> requests();
  // The requests whose path is this one.
  std::vector<FakeRequest> requests(const std::string& path);

 private:
  void serve();
  void answer(int fd);

  Handler handler_;
  uint16_t port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mu_;
  std::vector<FakeRequest> seen_;
  std::map<std::string, FakeReply> standing_;
  std::map<std::string, std::deque<FakeReply>> once_;
  std::vector<std::thread> conns_;
  std::thread thread_;
};

}  // namespace brimvex::testkit
