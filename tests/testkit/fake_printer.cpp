#include "testkit/fake_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace brimvex::testkit {

FakePrinter::FakePrinter() {
  listenOn(bindTo(0));
  thread_ = std::thread([this] { serve(); });
}

FakePrinter::~FakePrinter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  thread_.join();
  if (listen_ >= 0) ::close(listen_);
  if (idle_ >= 0) ::close(idle_);
}

int FakePrinter::bindTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("fake printer: cannot bind port " + std::to_string(port));
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  return fd;
}

void FakePrinter::listenOn(int fd) {
  if (::listen(fd, 16) != 0) throw std::runtime_error("fake printer: cannot listen on port " + std::to_string(port_));
  listen_ = fd;
}

void FakePrinter::down() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !busy_; });
  int old = std::exchange(listen_, -1);
  // A poll in progress keeps the socket alive: wait until it is over, so the port is free.
  cv_.wait(lock, [&] { return polling_ != old; });
  ::close(old);
  // Kept bound without listening: connections are refused, and no outgoing connection can take the
  // port as its own (which on loopback would connect the client to itself).
  idle_ = bindTo(port_);
}

void FakePrinter::up() {
  std::lock_guard lock(mu_);
  listenOn(std::exchange(idle_, -1));
}

std::vector<std::string> FakePrinter::jobs() {
  std::unique_lock lock(mu_);
  // A connection waiting to be accepted shows as a readable listener; the serving thread marks
  // itself busy before it accepts, so one of the two always shows.
  while (true) {
    pollfd p{listen_, POLLIN, 0};
    bool pending = listen_ >= 0 && ::poll(&p, 1, 0) > 0;
    if (!busy_ && !pending) return jobs_;
    cv_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

void FakePrinter::serve() {
  while (true) {
    int fd;
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
      fd = polling_ = listen_;
    }
    pollfd p{fd, POLLIN, 0};
    bool ready = fd >= 0 ? ::poll(&p, 1, 20) > 0 : ::poll(nullptr, 0, 5) > 0;
    int conn = -1;
    {
      std::lock_guard lock(mu_);
      polling_ = -1;
      cv_.notify_all();
      if (!ready || listen_ != fd) continue;
      busy_ = true;
      conn = ::accept(fd, nullptr, nullptr);
    }
    std::string job;
    char buf[65536];
    for (ssize_t n; conn >= 0 && (n = ::recv(conn, buf, sizeof buf, 0)) > 0;) job.append(buf, size_t(n));
    if (conn >= 0) ::close(conn);
    std::lock_guard lock(mu_);
    if (conn >= 0) jobs_.push_back(std::move(job));
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace brimvex::testkit
