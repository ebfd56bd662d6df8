#pragma once
// Open server-sent event streams for the benchmarks: one per loopback source address group, the
// wait for a marker on every one, and the process's resident memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace brimvex::bench {

inline long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmRSS:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

// One open stream of path from the loopback source address 127.0.0.(2 + sourceIndex), with more
// header lines (each ending in "\r\n").
inline int OpenStream(int port, int sourceIndex, const std::string& path = "/api/events",
                      const std::string& headers = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + uint32_t(sourceIndex));
  bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(uint16_t(port));
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n";
  (void)!write(fd, req.data(), req.size());
  return fd;
}

// Reads until every stream has shown the marker; false on a time-out or a closed stream.
inline bool AwaitAll(std::vector<int>& fds, const std::string& marker) {
  using namespace std::chrono_literals;
  std::vector<std::string> seen(fds.size());
  std::vector<bool> done(fds.size(), false);
  size_t left = fds.size();
  auto until = std::chrono::steady_clock::now() + 10s;
  char buf[8192];
  while (left && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), 100);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (done[i] || !(p[i].revents & POLLIN)) continue;
      ssize_t n = read(fds[i], buf, sizeof buf);
      if (n <= 0) return false;
      seen[i].append(buf, size_t(n));
      if (seen[i].find(marker) != std::string::npos) {
        done[i] = true;
        seen[i].clear();
        --left;
      }
    }
  }
  return left == 0;
}

}  // namespace brimvex::bench
