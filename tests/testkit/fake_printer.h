#pragma once
// A raw TCP printer on 127.0.0.1 that keeps the bytes of every job (one connection each), and can
// be switched off (connections refused) and on again on the same port.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brimvex::testkit {

class FakePrinter {
 public:
  FakePrinter();
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // "127.0.0.1:<port>".
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Stops listening: every print to it fails at connect.
  void down();
  // Listens again on the same port.
  void up();
  // The jobs received so far, after every connection already made has been read to its end.
  std::vector<std::string> jobs();

 private:
  // A socket bound to 127.0.0.1:port (0: any), which becomes port_.
  int bindTo(uint16_t port);
  void listenOn(int fd);
  void serve();

  uint16_t port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  int listen_ = -1;
  int idle_ = -1;     // bound while switched off
  int polling_ = -1;  // the listener the serving thread is waiting on
  bool busy_ = false;
  bool stop_ = false;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

}  // namespace brimvex::testkit
