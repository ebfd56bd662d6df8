/*
 * Checks the search for network printers in its three stages: SubnetsFor turns a machine's own
 * addresses into subnets, Hosts turns a subnet into the addresses to try, and Probe reports which
 * of them accept a TCP connection. The first two are compared with literal results. Probe runs
 * against real Listener sockets on loopback, whose ports the kernel picks so that runs do not
 * collide.
 */
#include "platform/netscan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

namespace brimvex::platform {
namespace {

uint32_t ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

TEST(Netscan, Hosts) {
  struct Case {
    const char* net;
    int prefix;
    size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {"192.168.1.0", 24, 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.77", 24, 254, "192.168.1.1", "192.168.1.254"},    // masked first
      {"10.0.0.0", 16, 254, "10.0.0.1", "10.0.0.254"},
      {"10.0.5.7", 16, 254, "10.0.5.1", "10.0.5.254"},              // the /24 around the address
      {"172.16.3.9", 8, 254, "172.16.3.1", "172.16.3.254"},
      {"192.168.1.128", 25, 126, "192.168.1.129", "192.168.1.254"},
      {"192.168.1.0", 25, 127, "192.168.1.1", "192.168.1.127"},
      {"192.168.1.4", 30, 3, "192.168.1.5", "192.168.1.7"},
      {"192.168.1.4", 31, 1, "192.168.1.5", "192.168.1.5"},
  };
  for (const auto& c : cases) {
    auto h = Hosts({ip(c.net), c.prefix});
    // Has to be an ASSERT, because front() and back() on an empty vector are undefined.
    ASSERT_EQ(h.size(), c.count) << c.net << "/" << c.prefix;
    EXPECT_EQ(h.front(), c.first) << c.net << "/" << c.prefix;
    EXPECT_EQ(h.back(), c.last) << c.net << "/" << c.prefix;
  }
  // A /32 holds nothing but its own network address, which is dropped. A prefix of 33 is out of
  // range and also gives an empty list.
  EXPECT_TRUE(Hosts({ip("192.168.1.9"), 32}).empty());
  EXPECT_TRUE(Hosts({ip("192.168.1.9"), 33}).empty());
}

TEST(Netscan, SubnetsFor) {
  auto one = SubnetsFor({"192.168.1.20", "192.168.1.35"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(to_string(one[0]), "192.168.1.0/24");

  auto many = SubnetsFor({"8.8.8.8", "fe80::1", "127.0.0.1", "172.32.0.1", "::ffff:10.1.2.3", "172.31.9.9",
                          "192.168.5.5", "10.9.9.9", "10.8.8.8", "10.7.7.7", "junk"});
  std::vector<std::string> got;
  for (auto& s : many) got.push_back(to_string(s));
  EXPECT_EQ(got, (std::vector<std::string>{"10.1.2.0/24", "172.31.9.0/24", "192.168.5.0/24", "10.9.9.0/24"}));
}

// A TCP listener on a loopback address; port 0 picks a free port.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener(int family, const char* address, int want = 0) {
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET) {
      auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
      sa->sin_family = AF_INET;
      sa->sin_port = htons(want);
      inet_pton(AF_INET, address, &sa->sin_addr);
      len = sizeof *sa;
    } else {
      auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
      sa->sin6_family = AF_INET6;
      sa->sin6_port = htons(want);
      inet_pton(AF_INET6, address, &sa->sin6_addr);
      len = sizeof *sa;
    }
    // On failure fd goes back to -1 and port stays 0, and callers must check fd before they use
    // the port.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 16) != 0) {
      close();
      return;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  }
  // Can be called twice: a test may close the listener early and the destructor then finds fd at
  // -1. The qualified ::close is the system call, not this method.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Listener() { close(); }
};

TEST(Netscan, ProbeFindsListenersSorted) {
  Listener a(AF_INET, "127.0.0.1");
  ASSERT_GE(a.fd, 0);
  Listener b(AF_INET, "127.0.0.2", a.port);
  std::string p = std::to_string(a.port);
  std::vector<std::string> want{"127.0.0.1:" + p};
  if (b.fd >= 0) want.push_back("127.0.0.2:" + p);

  // 127.0.0.3 has no listener; junk text is skipped.
  auto got = Probe({"127.0.0.3", "127.0.0.2", "not-an-ip", "127.0.0.1"}, {a.port, std::chrono::milliseconds(2000), 2});
  // The addresses went in with .3 first and .1 last, so this also checks that the result is
  // sorted.
  EXPECT_EQ(got, want);
}

TEST(Netscan, ProbeSkipsClosedPort) {
  Listener gone(AF_INET, "127.0.0.1");
  ASSERT_GE(gone.fd, 0);
  // The kernel has just handed out this port and nothing listens on it after the close, so
  // connecting is refused.
  int port = gone.port;
  gone.close();
  EXPECT_TRUE(Probe({"127.0.0.1"}, {port, std::chrono::milliseconds(2000), 0}).empty());
}

TEST(Netscan, ProbeIPv6InBrackets) {
  Listener l(AF_INET6, "::1");
  if (l.fd < 0) GTEST_SKIP() << "no IPv6 loopback";
  EXPECT_EQ(Probe({"::1"}, {l.port, std::chrono::milliseconds(2000), 0}),
            (std::vector<std::string>{"[::1]:" + std::to_string(l.port)}));
}

TEST(Netscan, ProbeEmptyAndStopped) {
  EXPECT_TRUE(Probe({}).empty());
  Listener l(AF_INET, "127.0.0.1");
  ASSERT_GE(l.fd, 0);
  std::stop_source stop;
  // The stop comes before Probe starts, so even a live listener must not be reported.
  stop.request_stop();
  EXPECT_TRUE(Probe({"127.0.0.1"}, {l.port, {}, 0}, stop.get_token()).empty());
}

}  // namespace
}  // namespace brimvex::platform
