#pragma once
// The live event hub: every open screen keeps one server-sent event stream and re-reads what it
// shows when an event arrives. Publishing never waits for a client.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/background.h"
#include "server/http.h"

namespace brimvex::server {

struct Event {
  std::string type;
  int64_t order_id = 0;  // left out of the JSON when 0
  int64_t table_id = 0;  // left out of the JSON when 0
  std::string station;   // left out of the JSON when empty
  int64_t ts = 0;        // Unix milliseconds
};
void to_json(nlohmann::json& j, const Event& e);

class Hub {
 public:
  // One subscription: the stream it writes to, and events held until the greeting is out.
  class Subscriber;

  // Starts the shared ping timer; every `heartbeat` each open stream gets a ": ping" comment.
  explicit Hub(std::chrono::milliseconds heartbeat);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Adds the stream as a subscriber and writes the greeting (with ts = nowMs) before any event.
  // After close the stream is closed at once. The subscription ends when the stream closes.
  void subscribe(const std::shared_ptr<StreamSink>& sink, int64_t nowMs);
  // Sends the event to every open stream; ts 0 means now.
  void publish(const std::string& type, int64_t orderID, int64_t tableID, const std::string& station,
               int64_t ts = 0);
  // Sends ": ping" to every open stream (the timer's step).
  void ping();
  // Number of subscribers.
  size_t count() const;
  // Ends every stream and closes the done signal; later calls do nothing.
  void close();
  // Closed when the hub closes; background loops wait on it.
  DoneSignal& Done() { return done_; }

 private:
  void unsubscribe(uint64_t id);
  std::vector<std::pair<uint64_t, std::shared_ptr<Subscriber>>> snapshot() const;

  mutable std::mutex mu_;  // innermost lock of the server: nothing else is taken while held
  // Keyed by a number never reused, so a late close callback cannot remove a newer stream.
  std::map<uint64_t, std::shared_ptr<Subscriber>> subs_;
  uint64_t nextID_ = 1;
  bool closed_ = false;
  DoneSignal done_;
  std::chrono::milliseconds heartbeat_;
  std::thread pinger_;
};

// Open live streams per client address and in total.
class StreamLimiter {
 public:
  static constexpr int kTotal = 96;
  static constexpr int kPerAddress = 12;
  // Takes a slot; false when the address or the server is at its limit.
  bool acquire(const std::string& address);
  void release(const std::string& address);
  int open() const;

 private:
  mutable std::mutex mu_;
  int total_ = 0;
  std::map<std::string, int> perAddress_;
};

// The greeting of a stream: the reconnect delay and a "hello" message.
std::string streamGreeting(int64_t nowMs);

}  // namespace brimvex::server
