#pragma once
// The server's customer displays in memory: codes waiting to be typed in at a till, what each till
// shows, and the wake-ups of open display streams. Nothing here survives a restart.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/limiter.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::display {

// What a till shows its displays.
struct displayState {
  int64_t order_id = 0;        // 0 = no bill
  std::string phase = "idle";  // "idle", "order", "pay" or "thanks"
  std::string method;          // in "pay"; "bank" in a thank-you after a confirmed transfer
  int64_t received = 0;        // cash handed over, in "pay"
  base::TimePoint at{};
};

class Displays {
 public:
  static constexpr size_t kMaxPending = 200;
  static constexpr std::chrono::minutes kCodeLife{10};
  // New codes one address may ask for: 10 at once, then one every 6 s (a display asks once a minute).
  static constexpr double kHelloRate = 1.0 / 6;
  static constexpr double kHelloBurst = 10;
  static constexpr size_t kHelloAddresses = 1024;

  // random(n) gives n secure random bytes and throws when it cannot; empty means the system source.
  explicit Displays(std::function<std::string(size_t)> random = {});

  struct Pending {
    std::string token;  // 64 hex characters, for the display's cookie
    std::string code;   // six digits
  };
  // A fresh token with a fresh code for ten minutes; at kMaxPending the one expiring first goes.
  Pending newPending(base::TimePoint now);
  // The code of a token hash still pending at now.
  std::optional<std::string> pendingCode(const std::string& tokenHash, base::TimePoint now);
  // Uses the code up (also an expired one); the token hash when the code was still valid.
  std::optional<std::string> claim(const std::string& code, base::TimePoint now);
  size_t pendingCount() const;

  // Registers a wake-up of one stream of the token; the function given back removes it.
  std::function<void()> subscribe(const std::string& tokenHash, std::function<void()> wake);
  // Wakes every stream of the token. Wakes never block: they only queue a message, run outside the
  // lock.
  void notify(const std::string& tokenHash);

  void setState(const std::string& device, displayState s);
  // The device's state; idle with no bill when it has none.
  displayState state(const std::string& device) const;
  // The devices whose state shows the bill.
  std::vector<std::string> devicesShowing(int64_t orderID) const;

  // New codes per address (see kHelloRate).
  base::Limiter& hellos() { return hellos_; }

 private:
  struct pendingDisplay {
    std::string code;
    base::TimePoint expires;
  };
  std::string randomCode();
  void dropPending(std::map<std::string, pendingDisplay>::iterator it);

  std::function<std::string(size_t)> random_;
  mutable std::mutex mu_;
  std::map<std::string, pendingDisplay> pending_;  // token hash -> code
  std::map<std::string, std::string> codes_;       // code -> token hash
  std::map<std::string, displayState> states_;     // till device -> state
  std::map<std::string, std::map<uint64_t, std::function<void()>>> subs_;  // token hash -> wakes
  uint64_t nextSub_ = 1;
  base::Limiter hellos_{kHelloRate, kHelloBurst, kHelloAddresses};
};

// Wakes every display paired to the device; how many (0 when the pairings cannot be read).
int notifyDevice(db::Store& s, Displays& d, const std::string& device);
// Wakes the displays of every till showing the bill; ids of 0 or below are ignored. Called after
// every published live event.
void displayOrderChanged(db::Store& s, Displays& d, int64_t orderID);

}  // namespace brimvex::display
