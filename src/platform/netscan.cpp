#include "platform/netscan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/net.h"

namespace brimvex::platform {
namespace {

std::optional<uint32_t> parseV4(std::string text) {
  if (text.rfind("::ffff:", 0) == 0) text = text.substr(7);
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

bool isPrivate(uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168);
}

// A probe target: the raw address bytes decide the order of the answer.
struct Target {
  int family = AF_INET;
  std::array<unsigned char, 16> bytes{};
  std::string text;  // "ip" or "[ip]"

  bool operator<(const Target& o) const {
    if (family != o.family) return family == AF_INET;  // IPv4 first
    return bytes < o.bytes;
  }
};

std::optional<Target> parseTarget(const std::string& text) {
  Target t;
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, text.c_str(), &a4) == 1) {
    t.family = AF_INET;
    std::memcpy(t.bytes.data(), &a4, 4);
    t.text = text;
  } else if (inet_pton(AF_INET6, text.c_str(), &a6) == 1) {
    t.family = AF_INET6;
    std::memcpy(t.bytes.data(), &a6, 16);
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &a6, buf, sizeof buf);
    t.text = std::string("[") + buf + "]";
  } else {
    return std::nullopt;
  }
  return t;
}

// Starts a non-blocking connect; the socket, or -1 when it failed at once. connected is set when
// the connection was made immediately.
int startConnect(const Target& t, int port, bool& connected) {
  connected = false;
  int fd = ::socket(t.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (t.family == AF_INET) {
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&sa->sin_addr, t.bytes.data(), 4);
    len = sizeof *sa;
  } else {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&sa->sin6_addr, t.bytes.data(), 16);
    len = sizeof *sa;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) {
    connected = true;
    return fd;
  }
  if (errno == EINPROGRESS) return fd;
  ::close(fd);
  return -1;
}

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_NONBLOCK | O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
  }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

}  // namespace

std::string FormatIPv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string to_string(const Subnet& s) { return FormatIPv4(s.address) + "/" + std::to_string(s.prefix); }

std::vector<Subnet> SubnetsFor(const std::vector<std::string>& addresses) {
  std::vector<Subnet> out;
  for (const auto& text : addresses) {
    auto a = parseV4(text);
    if (!a || !isPrivate(*a)) continue;
    Subnet s{*a & 0xFFFFFF00u, 24};
    if (std::find(out.begin(), out.end(), s) != out.end()) continue;
    out.push_back(s);
    if (out.size() == 4) break;
  }
  return out;
}

std::vector<Subnet> LocalSubnets() {
  auto addresses = base::InterfaceAddresses();
  return SubnetsFor(addresses);
}

std::vector<std::string> Hosts(const Subnet& subnet) {
  if (subnet.prefix < 0 || subnet.prefix > 32) return {};
  int prefix = subnet.prefix < 24 ? 24 : subnet.prefix;
  uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  uint32_t network = subnet.address & mask;
  std::vector<std::string> out;
  for (uint64_t a = uint64_t{network} + 1; a <= (uint64_t{network} | ~mask); ++a) {
    if ((a & 255) == 255) break;
    out.push_back(FormatIPv4(static_cast<uint32_t>(a)));
  }
  return out;
}

std::vector<std::string> Probe(const std::vector<std::string>& addresses, Options options, std::stop_token stop) {
  if (options.port <= 0) options.port = 9100;
  if (options.timeout.count() <= 0) options.timeout = std::chrono::milliseconds(300);
  if (options.concurrency <= 0) options.concurrency = 128;

  std::vector<Target> targets;
  for (const auto& a : addresses)
    if (auto t = parseTarget(a)) targets.push_back(std::move(*t));
  std::vector<Target> found;
  if (targets.empty()) return {};

  // One thread drives up to `concurrency` connection attempts at once with poll; a stop request
  // wakes the poll through the pipe.
  Pipe wake;
  std::stop_callback onStop(stop, [&wake] {
    if (wake.fd[1] >= 0) {
      char b = 1;
      [[maybe_unused]] auto n = ::write(wake.fd[1], &b, 1);
    }
  });

  using Clock = std::chrono::steady_clock;
  struct Attempt {
    int fd;
    size_t target;
    Clock::time_point deadline;
  };
  std::vector<Attempt> open;
  size_t next = 0;
  auto scanEnd = options.limit.count() > 0 ? Clock::now() + options.limit : Clock::time_point::max();
  auto stopped = [&] { return stop.stop_requested() || Clock::now() >= scanEnd; };

  while (true) {
    while (!stopped() && next < targets.size() && open.size() < static_cast<size_t>(options.concurrency)) {
      size_t i = next++;
      bool connected = false;
      int fd = startConnect(targets[i], options.port, connected);
      if (fd < 0) continue;
      if (connected) {
        ::close(fd);
        found.push_back(targets[i]);
        continue;
      }
      open.push_back({fd, i, Clock::now() + options.timeout});
    }
    if (open.empty() || stopped()) break;

    std::vector<pollfd> fds;
    fds.reserve(open.size() + 1);
    for (const auto& a : open) fds.push_back({a.fd, POLLOUT, 0});
    if (wake.fd[0] >= 0) fds.push_back({wake.fd[0], POLLIN, 0});
    auto soonest = std::min_element(open.begin(), open.end(), [](const Attempt& x, const Attempt& y) {
                     return x.deadline < y.deadline;
                   })->deadline;
    soonest = std::min(soonest, scanEnd);
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count();
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
    if (n < 0 && errno != EINTR) break;

    auto now = Clock::now();
    std::vector<Attempt> still;
    for (size_t k = 0; k < open.size(); ++k) {
      const Attempt& a = open[k];
      if (fds[k].revents != 0) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) found.push_back(targets[a.target]);
        ::close(a.fd);
      } else if (now >= a.deadline) {
        ::close(a.fd);
      } else {
        still.push_back(a);
      }
    }
    open.swap(still);
  }
  for (const auto& a : open) ::close(a.fd);

  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const auto& t : found) out.push_back(t.text + ":" + std::to_string(options.port));
  return out;
}

}  // namespace brimvex::platform
