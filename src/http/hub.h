#pragma once
// The live event hub: every open screen keeps one server-sent event stream and re-reads what it
// shows when an event arrives. Publishing never waits for a client.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/background.h"
#include "base/clock.h"
#include "http/http.h"

namespace brimvex::http {

struct Event {
  std::string type;
  int64_t order_id = 0;  // left out of the JSON when 0
  int64_t table_id = 0;  // left out of the JSON when 0
  std::string station;   // left out of the JSON when empty
  int64_t ts = 0;        // Unix milliseconds
};
void to_json(nlohmann::json& j, const Event& e);

// Publishes an event about a bill (0 for none) to every open screen; the server fills in the table.
using Publish = std::function<void(const std::string& type, int64_t orderID)>;

class Hub {
 public:
  // One subscription: the stream it writes to, and events held until the greeting is out.
  class Subscriber;

  // Starts the shared ping timer; every `heartbeat` each open stream gets a ": ping" comment.
  // Events published without a time get the clock's (which must outlive the hub).
  Hub(std::chrono::milliseconds heartbeat, const base::Clock& clock);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Adds the stream as a subscriber and writes the greeting (with ts = nowMs) before any event.
  // After close the stream is closed at once. The subscription ends when the stream closes.
  // Without events the stream gets only the greeting, the pings and the close.
  void subscribe(const std::shared_ptr<StreamSink>& sink, int64_t nowMs, bool events = true);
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
  base::DoneSignal& Done() { return done_; }

 private:
  void unsubscribe(uint64_t id);
  std::vector<std::pair<uint64_t, std::shared_ptr<Subscriber>>> snapshot() const;

  mutable std::mutex mu_;  // innermost lock of the server: nothing else is taken while held
  // Keyed by a number never reused, so a late close callback cannot remove a newer stream.
  std::map<uint64_t, std::shared_ptr<Subscriber>> subs_;
  uint64_t nextID_ = 1;
  bool closed_ = false;
  base::DoneSignal done_;
  std::chrono::milliseconds heartbeat_;
  const base::Clock& clock_;
  std::thread pinger_;
};

// Open live streams per client address and in total.
class StreamLimiter {
 public:
  static constexpr int kTotal = 96;
  static constexpr int kPerAddress = 12;
  explicit StreamLimiter(int total = kTotal, int perAddress = kPerAddress) : max_(total), maxPerAddress_(perAddress) {}
  // Takes a slot; false when the address or the server is at its limit.
  bool acquire(const std::string& address);
  void release(const std::string& address);
  int open() const;

 private:
  const int max_;
  const int maxPerAddress_;
  mutable std::mutex mu_;
  int total_ = 0;
  std::map<std::string, int> perAddress_;
};

// The greeting of a stream: the reconnect delay and a "hello" message.
std::string streamGreeting(int64_t nowMs);

// The answer that opens a live event stream on the hub for a client of this address, or 503
// "too_many_streams" when the address (or the server) has no stream left. With `own` the stream
// carries no hub events: own gets the sink after the greeting and writes the stream's messages.
using OwnStream = std::function<void(const std::shared_ptr<StreamSink>&)>;
Response eventStream(Hub& hub, StreamLimiter& limiter, const std::string& address, int64_t nowMs,
                     OwnStream own = {});

}  // namespace brimvex::http
