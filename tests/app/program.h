#pragma once
// The real program as the program tests run it: started on a free loopback port with a data folder,
// its standard error collected, plain HTTP to it, and the fault library preloaded when asked.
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
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace brimvex::programtest {

using namespace std::chrono_literals;

// In the start lines of the till and of the recovery page, logged once the port is bound ("BrimVEX "
// alone also matches warnings logged before the bind).
inline constexpr const char* kServing = " on port ";

// A port that binds now, drawn below the kernel's ephemeral range: ports from bind(0) are also
// handed to the tests' outgoing connections, which could take one before the program binds it.
inline int FreePort() {
  static std::mt19937 pick{std::random_device{}()};
  for (;;) {
    int port = std::uniform_int_distribution<int>(20000, 32000)(pick);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
}

// One GET over a fresh connection; empty when the server does not answer.
inline std::string Get(int port, const std::string& path) {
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

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The environment that preloads the fault library (tests/app/faults.c) for files under dir, with
// the given fault settings ("BRIMVEX_FAULT_KILL_SYNC=3" …).
inline std::vector<std::string> FaultEnv(const std::string& dir, std::vector<std::string> faults) {
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // The fault library comes before the sanitizer's runtime in the preload order; both work so.
  faults.push_back("LD_PRELOAD=" BRIMVEX_FAULTS);
  faults.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");
  faults.push_back("BRIMVEX_FAULT_DIR=" + dir);
  return faults;
}

struct Program {
  pid_t pid = -1;
  int err = -1;  // read end of the program's standard error
  std::string output;
  int code = -1;        // exit code once it exited normally
  bool killed = false;  // it ended by SIGKILL

  explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 2);
      close(p[0]);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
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
    if (pid <= 0) return true;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    record(status);
    return true;
  }
  int Wait() {
    if (pid <= 0) return code;
    int status = 0;
    waitpid(pid, &status, 0);
    record(status);
    return code;
  }
  // Waits up to the limit for the program to end by itself; false when it still runs.
  bool WaitExit(std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!Exited()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Drain();
      pollfd pfd{err, POLLIN, 0};
      poll(&pfd, 1, 20);
    }
    return true;
  }
  // How many times the text appears in what the program wrote so far.
  int Count(const std::string& text) {
    Drain();
    int n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
  }

 private:
  void record(int status) {
    pid = -1;
    Drain();
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

// A free port can be taken by another test between the probe and the start: try a few. Null when
// the program did not get ready: a failure, unless a fault killed it on the way.
inline std::unique_ptr<Program> StartOnFreePort(const std::string& data, const std::string& ready, int& port,
                                                const std::vector<std::string>& extra = {},
                                                const std::vector<std::string>& env = {}) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreePort();
    std::vector<std::string> args{"-port", std::to_string(port), "-data", data, "-update-url", "off"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<Program>(args, env);
    // A ready text logged before the bind may still see the bind fail.
    if (p->WaitFor(ready) && p->WaitFor(kServing)) return p;
    if (p->output.find("address already in use") == std::string::npos &&
        p->output.find("Address already in use") == std::string::npos) {
      if (!p->killed) ADD_FAILURE() << p->output;
      return nullptr;
    }
  }
  return nullptr;
}

// Starts the program on the data folder once and stops it the usual way (a clean stop).
inline void StartAndStop(const std::string& data) {
  int port = 0;
  auto p = StartOnFreePort(data, kServing, port);
  ASSERT_TRUE(p);
  kill(p->pid, SIGTERM);
  ASSERT_EQ(p->Wait(), 0) << p->output;
}

}  // namespace brimvex::programtest
