#pragma once
// A blocking HTTP/1.1 client on one loopback socket, for tests that speak the wire format
// themselves; every read gives up after 5 s so a fault cannot hang a run.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace brimvex::testkit {

struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

class RawClient {
 public:
  // Connects to 127.0.0.1:port, from the loopback address `from` when given (127.0.0.x stands for
  // another device); throws std::system_error when the connection fails.
  explicit RawClient(uint16_t port, const std::string& from = "");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  void Close();

  // Sends everything; throws when the peer is gone.
  void Send(const std::string& data);
  // Sends what the peer still takes; false once it stopped taking (closed or reset).
  bool TrySend(const std::string& data);
  // True when bytes (or the end) arrive within the wait.
  bool Readable(std::chrono::milliseconds wait);
  // Reads one answer; with head_only the body is not read (answers to HEAD).
  RawAnswer Read(bool head_only = false);
  // One chunk of a chunked body; false on the last (empty) chunk.
  bool ReadChunk(std::string& out);
  // Whatever bytes are buffered or arrive next (empty at the end).
  std::string ReadSome();
  // True when the server closed the connection (reads the rest of the bytes first).
  bool AtEnd();

 private:
  void Fill();
  std::string ReadUntil(const std::string& mark);
  std::string ReadExactly(size_t n);

  int fd_ = -1;
  std::string buf_;
};

}  // namespace brimvex::testkit
