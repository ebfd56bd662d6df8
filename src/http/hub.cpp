/*
 * Sends live events to the open server-sent event streams and limits how many may be open.
 * eventStream takes a slot from the limiter, and the callback it puts in the answer subscribes the
 * sink to the hub once streaming begins. publish and ping walk a snapshot of the subscribers and
 * remove those whose sink has closed, while a thread owned by the hub sends the pings until close.
 * The answer refers to both hub and limiter, so they must outlive it and its stream.
 */
#include "http/hub.h"

#include <fmt/core.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::http {

using nlohmann::json;

void to_json(json& j, const Event& e) {
  j = json{{"type", e.type}, {"ts", e.ts}};
  if (e.order_id != 0) j["order_id"] = e.order_id;
  if (e.table_id != 0) j["table_id"] = e.table_id;
  if (!e.station.empty()) j["station"] = e.station;
}

std::string streamGreeting(int64_t nowMs) {
  // The retry field sets the browser's reconnect delay to 3000 ms, and a blank line ends each
  // message. Doubled braces are fmt escapes: nowMs 5 gives {"ts":5}.
  return fmt::format("retry: 3000\n\nevent: hello\ndata: {{\"ts\":{}}}\n\n", nowMs);
}

namespace {

// Events a stream may have waiting for a slow client before it is dropped.
constexpr size_t kStreamBuffer = 32;

int64_t unixMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// Chunks wait in `held` until the greeting is out, so a stream never sees an event before it.
class Hub::Subscriber {
 public:
  Subscriber(std::shared_ptr<StreamSink> sink, bool events) : sink(std::move(sink)), events(events) {}

  void send(std::string chunk) {
    std::lock_guard lock(mu);
    if (!greeted) {
      held.push_back(std::move(chunk));
      return;
    }
    sink->Send(std::move(chunk));
  }

  void greet(std::string greeting) {
    // The lock is held for the whole flush, so a concurrent send waits and its chunk lands behind
    // the held ones.
    std::lock_guard lock(mu);
    sink->Send(std::move(greeting));
    for (auto& c : held) sink->Send(std::move(c));
    held.clear();
    greeted = true;
  }

  std::shared_ptr<StreamSink> sink;
  const bool events;  // false: greeting, pings and close only

 private:
  std::mutex mu;
  bool greeted = false;
  std::vector<std::string> held;
};

Hub::Hub(std::chrono::milliseconds heartbeat, const base::Clock& clock) : heartbeat_(heartbeat), clock_(clock) {
  // The thread uses the other members, so it starts in the body, when they are all constructed.
  pinger_ = std::thread([this] {
    while (done_.WaitFor(heartbeat_)) ping();
  });
}

Hub::~Hub() {
  // close must come before join: it closes done_, which ends the wait in the ping loop.
  close();
  if (pinger_.joinable()) pinger_.join();
}

void Hub::subscribe(const std::shared_ptr<StreamSink>& sink, int64_t nowMs, bool events) {
  auto sub = std::make_shared<Subscriber>(sink, events);
  // nextID_ starts at 1, so 0 can mean that the hub was already closed.
  uint64_t id = 0;
  {
    std::lock_guard lock(mu_);
    if (!closed_) {
      id = nextID_++;
      subs_[id] = sub;
    }
  }
  if (id == 0) {
    sink->Close();
    return;
  }
  sink->OnClose([this, id] { unsubscribe(id); });
  sub->greet(streamGreeting(nowMs));
  // Covers a sink that closed while it was being set up. Removing the same id twice does no harm.
  if (sink->Closed()) unsubscribe(id);
}

void Hub::unsubscribe(uint64_t id) {
  std::lock_guard lock(mu_);
  subs_.erase(id);
}

std::vector<std::pair<uint64_t, std::shared_ptr<Hub::Subscriber>>> Hub::snapshot() const {
  // The copied pointers keep a subscriber alive while it is written to, even if it is unsubscribed
  // meanwhile.
  std::lock_guard lock(mu_);
  return {subs_.begin(), subs_.end()};
}

void Hub::publish(const std::string& type, int64_t orderID, int64_t tableID, const std::string& station,
                  int64_t ts) {
  if (ts == 0) ts = unixMs(clock_.Now());
  Event e{type, orderID, tableID, station, ts};
  // Invalid UTF-8 is replaced, where the default handler would throw. dump escapes line breaks, so
  // the event stays on one data line.
  std::string chunk = "data: " + json(e).dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  // The sinks are written outside the hub's lock: it stays the innermost lock of the server.
  for (const auto& [id, s] : snapshot()) {
    if (!s->events) continue;
    // A client that has stopped reading is dropped; its page reconnects and re-reads.
    if (s->sink->Pending() >= kStreamBuffer) s->sink->Close();
    if (s->sink->Closed()) {
      unsubscribe(id);
      continue;
    }
    s->send(chunk);
  }
}

void Hub::ping() {
  for (const auto& [id, s] : snapshot()) {
    if (s->sink->Closed()) {
      unsubscribe(id);
      continue;
    }
    s->send(": ping\n\n");
  }
}

size_t Hub::count() const {
  std::lock_guard lock(mu_);
  return subs_.size();
}

void Hub::close() {
  std::map<uint64_t, std::shared_ptr<Subscriber>> subs;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    // Emptying the map under the lock lets the sinks be closed outside it; a close callback that
    // calls unsubscribe can then take mu_ and finds nothing to erase.
    subs.swap(subs_);
  }
  done_.Close();
  for (auto& [k, s] : subs) s->sink->Close();
}

bool StreamLimiter::acquire(const std::string& address) {
  std::lock_guard lock(mu_);
  auto it = perAddress_.find(address);
  int mine = it == perAddress_.end() ? 0 : it->second;
  // Both limits are checked and counted under one lock. With the defaults, a 13th stream from one
  // address is refused even if the total is far below 96.
  if (total_ >= max_ || mine >= maxPerAddress_) return false;
  ++total_;
  ++perAddress_[address];
  return true;
}

void StreamLimiter::release(const std::string& address) {
  std::lock_guard lock(mu_);
  --total_;
  auto it = perAddress_.find(address);
  // An address leaves the map with its last stream, so the map does not grow with every client
  // ever seen.
  if (it != perAddress_.end() && --it->second < 1) perAddress_.erase(it);
}

int StreamLimiter::open() const {
  std::lock_guard lock(mu_);
  return total_;
}

namespace {

// Releases a stream slot exactly once: when the stream ends, or when the answer is dropped unsent.
class Slot {
 public:
  Slot(StreamLimiter& limiter, std::string address) : limiter_(limiter), address_(std::move(address)) {}
  ~Slot() { release(); }
  void release() {
    bool expected = false;
    // The close callback and the destructor may both get here; the exchange lets one of them
    // through, so the count drops once.
    if (released_.compare_exchange_strong(expected, true)) limiter_.release(address_);
  }

 private:
  StreamLimiter& limiter_;
  std::string address_;
  std::atomic<bool> released_{false};
};

}  // namespace

Response eventStream(Hub& hub, StreamLimiter& limiter, const std::string& address, int64_t nowMs,
                     OwnStream own) {
  if (!limiter.acquire(address)) {
    Response w = apiError(503, "too_many_streams", "Quá nhiều màn hình đang kết nối trực tiếp");
    w.set("Retry-After", "10");
    return w;
  }
  // The answer's callback and the sink's close callback share the slot. If the answer is dropped
  // before streaming, the last reference frees it.
  auto slot = std::make_shared<Slot>(limiter, address);
  Response w;
  w.set("Content-Type", "text/event-stream; charset=utf-8");
  w.set("Cache-Control", "no-store");
  w.set("X-Accel-Buffering", "no");
  w.stream = [&hub, slot, nowMs, own = std::move(own)](std::shared_ptr<StreamSink> sink) {
    // Registered before subscribing, because a closed hub closes the sink at once and the slot
    // must still be given back.
    sink->OnClose([slot] { slot->release(); });
    hub.subscribe(sink, nowMs, !own);
    if (own && !sink->Closed()) own(sink);
  };
  return w;
}

}  // namespace brimvex::http
