/*
 * Runs one thread that accepts connections and one more for each connection, which reads a single
 * request, picks a reply, sends it and closes. Tests set replies and read the recorded requests
 * from their own thread, so the reply tables and the record are shared under one mutex. A pipe
 * exists only to wake the accepting thread at shutdown, since it otherwise waits without a time
 * limit.
 */
#include "testkit/fake_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <strings.h>

namespace brimvex::testkit {

std::string FakeRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    // The first match wins when a header is repeated.
    if (::strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return "";
}

// Without a question mark find gives npos, and substr then returns the whole target.
std::string FakeRequest::path() const { return target.substr(0, target.find('?')); }

std::string FakeRequest::query() const {
  size_t q = target.find('?');
  return q == std::string::npos ? "" : target.substr(q + 1);
}

FakeHTTP::FakeHTTP(Handler handler) : handler_(std::move(handler)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0) {
    throw std::runtime_error("fake http: cannot listen");
  }
  // The port was left at 0, so the kernel chose a free one; it is read back here for url().
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  if (::pipe(wake_) != 0) throw std::runtime_error("fake http: no pipe");
  // Started last, because serve() uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

FakeHTTP::~FakeHTTP() {
  // The order matters: the byte ends serve(), and joining it first means conns_ can no longer grow
  // while its threads are joined. The descriptors are closed once no thread uses them.
  char c = 'x';
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
  for (auto& t : conns_) t.join();
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void FakeHTTP::on(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mu_);
  standing_[path] = std::move(reply);
}

void FakeHTTP::once(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mu_);
  once_[path].push_back(std::move(reply));
}

std::vector<FakeRequest> FakeHTTP::requests() {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<FakeRequest> FakeHTTP::requests(const std::string& path) {
  std::vector<FakeRequest> out;
  // requests() takes the mutex itself, so this overload must not hold it: std::mutex cannot be
  // locked twice by one thread.
  for (auto& r : requests()) {
    if (r.path() == path) out.push_back(r);
  }
  return out;
}

void FakeHTTP::serve() {
  while (true) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) continue;
    // No lock is needed: only this thread touches conns_ until the destructor has joined it.
    conns_.emplace_back([this, fd] { answer(fd); });
  }
}

namespace {

// Reads until the head and its Content-Length body are in; false when the peer gave up first.
bool readRequest(int fd, FakeRequest& req) {
  std::string buf;
  char chunk[8192];
  size_t head_end;
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, size_t(n));
  }
  std::string head = buf.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  // The target lies between the first and last space. In "GET /a?b=1 HTTP/1.1" these are at 3 and
  // 10, which gives the 6 characters "/a?b=1".
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  req.method = first.substr(0, sp1);
  req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t length = 0;
  // Here at points to the line break before a header, hence the steps of 2. A head with no headers
  // skips the loop.
  for (size_t at = line_end; at != std::string::npos && at < head.size();) {
    size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (::strcasecmp(name.c_str(), "content-length") == 0) length = std::stoul(value);
      req.headers.emplace_back(name, value);
    }
    at = next;
  }
  // The last recv may have brought part of the body along with the head; only the rest is still to
  // be read.
  req.body = buf.substr(head_end + 4);
  while (req.body.size() < length) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    req.body.append(chunk, size_t(n));
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

void FakeHTTP::answer(int fd) {
  FakeRequest req;
  if (readRequest(fd, req)) {
    // Called before the lock is taken, so a handler may itself call on() or requests().
    // Connections can run it at the same time, so it must guard its own state.
    std::optional<FakeReply> mine = handler_ ? handler_(req) : std::nullopt;
    FakeReply reply{404, "{}"};
    {
      std::lock_guard lock(mu_);
      // Recorded before the reply goes out, so a client that has its answer will find its request
      // in requests().
      seen_.push_back(req);
      if (mine) {
        reply = std::move(*mine);
      } else if (auto& q = once_[req.path()]; !q.empty()) {
        reply = std::move(q.front());
        q.pop_front();
      } else if (auto it = standing_.find(req.path()); it != standing_.end()) {
        reply = it->second;
      }
    }
    if (!reply.drop) {
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                        "\r\nContent-Type: " + reply.content_type +
                        "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                        reply.body;
      for (size_t sent = 0; sent < out.size();) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL keeps a client that
        // has already hung up from ending the test process with SIGPIPE.
        ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
    }
  }
  ::close(fd);
}

}  // namespace brimvex::testkit
