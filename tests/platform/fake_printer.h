#pragma once
// A raw TCP printer on 127.0.0.1 for the transport tests: it serves one connection in one of the
// ways a real printer behaves (or misbehaves) and reports what it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

namespace brimvex::platform::test {

class FakePrinter {
 public:
  enum class Mode {
    ReadAll,    // reads until the sender closes
    NeverRead,  // accepts, then reads nothing until the test ends
    CloseAfter, // reads `limit` bytes, then closes with the rest unread
  };

  explicit FakePrinter(Mode mode, size_t limit = 0) : mode_(mode), limit_(limit) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mode == Mode::NeverRead) {
      int small = 4096;  // so the sender's bytes pile up quickly
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    received_ = done_.get_future();
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePrinter() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes a pending accept
    release_.set_value();
    thread_.join();
    ::close(fd_);
  }
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What arrived on the connection, once it is over.
  std::string received() { return received_.get(); }

 private:
  void serve() {
    int c = ::accept(fd_, nullptr, nullptr);
    std::string got;
    if (c >= 0) {
      char buf[65536];
      if (mode_ == Mode::NeverRead) {
        release_.get_future().wait();
      } else {
        while (mode_ != Mode::CloseAfter || got.size() < limit_) {
          size_t want = mode_ == Mode::CloseAfter ? std::min(sizeof buf, limit_ - got.size()) : sizeof buf;
          ssize_t n = ::recv(c, buf, want, 0);
          if (n <= 0) break;
          got.append(buf, size_t(n));
        }
      }
      ::close(c);  // with bytes unread the peer gets a reset
    }
    done_.set_value(std::move(got));
    if (mode_ != Mode::NeverRead) release_.get_future().wait();
  }

  Mode mode_;
  size_t limit_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::promise<std::string> done_;
  std::future<std::string> received_;
  std::promise<void> release_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace brimvex::platform::test
