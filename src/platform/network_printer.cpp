// Raw TCP printing: one connection per job, the whole job in one timed write.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/printer.h"

namespace brimvex::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDefaultTimeout{3000};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left until the deadline for poll (0 once it has passed).
int msLeft(Deadline by) {
  auto left = std::chrono::duration_cast<milliseconds>(by - steady_clock::now()).count();
  if (left <= 0) return 0;
  return int(std::min<long long>(left + 1, 1 << 30));
}

// Waits until fd is ready for writing; false (errno ETIMEDOUT) when the deadline comes first.
bool waitWritable(int fd, Deadline by) {
  while (true) {
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, msLeft(by));
    if (n > 0) return true;
    if (n == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

// host and port of "host:port" or "[v6]:port".
bool splitAddress(const std::string& addr, std::string& host, std::string& port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos || colon + 1 == addr.size()) return false;
  host = addr.substr(0, colon);
  port = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty();
}

// A connected socket, or an empty Fd with the reason in cause.
Fd dial(const std::string& addr, Deadline by, std::string& cause) {
  std::string host, port;
  if (!splitAddress(addr, host, port)) {
    cause = "address " + addr + ": missing host or port";
    return Fd();
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
    cause = "lookup " + host + ": " + gai_strerror(e);
    return Fd();
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
  cause = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.get() < 0) {
      cause = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
      cause = "connect: " + std::string(std::strerror(errno));
      continue;
    }
    if (!waitWritable(fd.get(), by)) {
      cause = "connect: " + std::string(std::strerror(errno));
      if (steady_clock::now() >= by) break;
      continue;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) return fd;
    cause = "connect: " + std::string(std::strerror(err));
  }
  return Fd();
}

// Writes every byte by the deadline; false with the reason in cause.
bool writeAll(int fd, std::string_view data, Deadline by, std::string& cause) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, by)) continue;
    cause = "write: " + std::string(std::strerror(n < 0 ? errno : EIO));
    return false;
  }
  return true;
}

}  // namespace

Deadline writeDeadline(Deadline from, milliseconds timeout, size_t bytes, Deadline deadline) {
  if (timeout <= milliseconds::zero()) timeout = kDefaultTimeout;
  Deadline by = from + timeout + std::chrono::seconds(bytes / 20000);
  return std::min(by, deadline);
}

void NetworkPrinter::Send(std::string_view data, Deadline deadline) {
  milliseconds timeout = timeout_ > milliseconds::zero() ? timeout_ : kDefaultTimeout;
  std::string cause;
  Fd fd = dial(addr_, std::min(steady_clock::now() + timeout, deadline), cause);
  if (fd.get() < 0)
    throw PrintError(
        fmt::format("không kết nối được máy in {} (kiểm tra máy in đã bật và cùng mạng Wi-Fi/LAN)", addr_), cause);
  if (!writeAll(fd.get(), data, writeDeadline(steady_clock::now(), timeout, data.size(), deadline), cause))
    throw PrintError(fmt::format("máy in {} ngắt kết nối khi đang in", addr_), cause);
}

}  // namespace brimvex::platform
