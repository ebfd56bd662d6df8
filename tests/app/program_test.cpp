// Starts the real program on a free loopback port and talks to it over HTTP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>

#include "testkit/testkit.h"

using namespace std::chrono_literals;

namespace {

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// One GET over a fresh connection; empty when the server does not answer.
std::string Get(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return "";
  }
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  (void)!write(fd, req.data(), req.size());
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fd);
  return out;
}

struct Program {
  pid_t pid = -1;
  int err = -1;  // read end of the program's standard error
  std::string output;

  Program(const std::vector<std::string>& args) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 2);
      close(p[0]);
      std::vector<char*> argv{const_cast<char*>(BRIMVEX_BINARY)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(BRIMVEX_BINARY, argv.data());
      _exit(127);
    }
    close(p[1]);
    err = p[0];
    fcntl(err, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(err);
  }
  void Drain() {
    char buf[4096];
    for (ssize_t n; (n = read(err, buf, sizeof buf)) > 0;) output.append(buf, size_t(n));
  }
  bool WaitFor(const std::string& text, std::chrono::seconds limit = 30s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      Drain();
      if (output.find(text) != std::string::npos) return true;
      if (Exited()) {
        Drain();
        return output.find(text) != std::string::npos;
      }
      pollfd pfd{err, POLLIN, 0};
      poll(&pfd, 1, 100);
    }
    return false;
  }
  bool Exited() {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
    pid = -1;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  int code = -1;
  int Wait() {
    if (pid <= 0) return code;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    Drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

// A free port can be taken by another test between the probe and the start: try a few.
std::unique_ptr<Program> StartOnFreePort(const std::string& data, const std::string& ready, int& port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreePort();
    auto p = std::make_unique<Program>(
        std::vector<std::string>{"-port", std::to_string(port), "-data", data, "-update-url", "off"});
    if (p->WaitFor(ready)) return p;
    if (p->output.find("address already in use") == std::string::npos &&
        p->output.find("Address already in use") == std::string::npos) {
      ADD_FAILURE() << p->output;
      return nullptr;
    }
  }
  return nullptr;
}

TEST(Program, ServesAndStopsOnSigterm) {
  brimvex::testkit::TempDir dir;
  int port = 0;
  auto started = StartOnFreePort(dir.path(), "BrimVEX ", port);
  ASSERT_TRUE(started);
  Program& p = *started;
  EXPECT_NE(p.output.find("on port " + std::to_string(port) + ", data in " + dir.path()), std::string::npos)
      << p.output;
  std::string health = Get(port, "/api/health");
  EXPECT_NE(health.find("200 OK"), std::string::npos) << health;
  EXPECT_NE(health.find("\"schema\":36"), std::string::npos) << health;
  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_NE(ReadAll(dir.file("logs/brimvex.log")).find("BrimVEX stopped"), std::string::npos);
}

TEST(Program, SecondServerOnTheSameFolderRefusesToStart) {
  brimvex::testkit::TempDir dir;
  int port = 0;
  auto first = StartOnFreePort(dir.path(), "BrimVEX ", port);
  ASSERT_TRUE(first);
  Program second({"-port", std::to_string(FreePort()), "-data", dir.path(), "-update-url", "off"});
  EXPECT_EQ(second.Wait(), 1) << second.output;
  EXPECT_NE(second.output.find("data folder " + dir.path() + " is in use by another BrimVEX server (process " +
                               std::to_string(first->pid) + ")"),
            std::string::npos)
      << second.output;
  EXPECT_NE(Get(port, "/api/health").find("200 OK"), std::string::npos) << "the first server goes on";
  kill(first->pid, SIGTERM);
  EXPECT_EQ(first->Wait(), 0) << first->output;
  // Once the first has stopped the folder is free again.
  int again = 0;
  auto third = StartOnFreePort(dir.path(), "BrimVEX ", again);
  ASSERT_TRUE(third);
}

TEST(Program, DamagedDatabaseServesRecoveryAnswer) {
  brimvex::testkit::TempDir dir;
  {
    std::ofstream f(dir.file("brimvex.db"), std::ios::binary);
    f << "SQLite format 3" << '\0' << std::string(8192, 'Z');
  }
  int port = FreePort();
  Program p({"-port", std::to_string(port), "-data", dir.path(), "-update-url", "off"});
  ASSERT_TRUE(p.WaitFor("DATABASE DAMAGED")) << p.output;
  std::string answer;
  for (int i = 0; i < 100 && answer.empty(); ++i) {
    answer = Get(port, "/api/health");
    if (answer.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(answer.find("503"), std::string::npos) << answer;
  EXPECT_NE(answer.find("recovery"), std::string::npos) << answer;
  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

TEST(Program, FlagErrorsAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  } cases[] = {
      {{"-port", "0"}, 2, "bad port 0"},
      {{"stray"}, 2, "unexpected argument \"stray\""},
      {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-h"}, 0, "Usage of brimvex:"},
      {{"relay"}, 1, "error: the relay mode is not available in this build"},
  };
  for (const auto& c : cases) {
    Program p(c.args);
    EXPECT_EQ(p.Wait(), c.code) << c.text;
    EXPECT_NE(p.output.find(c.text), std::string::npos) << p.output;
  }
}
