/*
 * Holds pairing codes, till states and stream wake-ups in maps guarded by one mutex. A new display
 * gets a token and a code; claiming the code hands back the token's hash, which the caller then
 * stores as a pairing. Later changes reach a display by going from bill to devices, from device to
 * paired hashes, and from hash to its subscribed wake-ups.
 */
#include "features/display/registry.h"

#include <fmt/core.h>

#include <cstring>

#include "base/crypto.h"
#include "base/log.h"
#include "features/display/pairing.h"

namespace brimvex::display {

Displays::Displays(std::function<std::string(size_t)> random)
    : random_(random ? std::move(random) : [](size_t n) { return base::RandomBytes(n); }) {}

std::string Displays::randomCode() {
  // Draws below the largest multiple of a million under 2^32, so every code is equally likely.
  constexpr uint32_t kLimit = 4294000000u;
  // The limit is 4294 times a million, so 4294000007 is drawn again while 1234000042 gives
  // "000042".
  for (;;) {
    std::string b = random_(4);
    uint32_t v = 0;
    std::memcpy(&v, b.data(), sizeof v);
    if (v < kLimit) return fmt::format("{:06d}", v % 1000000);
  }
}

// The caller holds mu_. The code goes first because it is read from the entry that the second
// erase destroys.
void Displays::dropPending(std::map<std::string, pendingDisplay>::iterator it) {
  codes_.erase(it->second.code);
  pending_.erase(it);
}

Displays::Pending Displays::newPending(base::TimePoint now) {
  std::string bytes = random_(32);
  if (bytes.size() != 32) throw std::runtime_error("display token: short random read");
  Pending out{base::Hex(bytes), ""};
  std::string hash = hashToken(out.token);
  // The code's digits are drawn before the lock too; a clash with a held code draws again under it.
  std::string code = randomCode();
  std::lock_guard lock(mu_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Taken before the drop, which invalidates the current iterator.
    auto next = std::next(it);
    if (it->second.expires < now) dropPending(it);
    it = next;
  }
  // Expired entries are gone by now, so a live code is pushed out only when the list is full of
  // valid ones.
  if (pending_.size() >= kMaxPending) {
    auto oldest = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (it->second.expires < oldest->second.expires) oldest = it;
    dropPending(oldest);
  }
  while (codes_.count(code)) code = randomCode();
  pending_[hash] = {code, now + kCodeLife};
  codes_[code] = hash;
  out.code = code;
  return out;
}

std::optional<std::string> Displays::pendingCode(const std::string& tokenHash, base::TimePoint now) {
  std::lock_guard lock(mu_);
  auto it = pending_.find(tokenHash);
  if (it == pending_.end() || it->second.expires < now) return std::nullopt;
  return it->second.code;
}

std::optional<std::string> Displays::claim(const std::string& code, base::TimePoint now) {
  std::lock_guard lock(mu_);
  auto c = codes_.find(code);
  if (c == codes_.end()) return std::nullopt;
  std::string hash = c->second;
  auto it = pending_.find(hash);
  // An entry expiring exactly at now still counts, as in the sweep of newPending and in
  // pendingCode.
  bool valid = it != pending_.end() && it->second.expires >= now;
  if (it != pending_.end()) pending_.erase(it);
  codes_.erase(c);
  if (!valid) return std::nullopt;
  return hash;
}

size_t Displays::pendingCount() const {
  std::lock_guard lock(mu_);
  return pending_.size();
}

std::function<void()> Displays::subscribe(const std::string& tokenHash, std::function<void()> wake) {
  std::lock_guard lock(mu_);
  uint64_t id = nextSub_++;
  subs_[tokenHash][id] = std::move(wake);
  // The id lets one stream leave while others of the same token stay, and a second call finds
  // nothing to remove. It captures this, so the registry must outlive it.
  return [this, tokenHash, id] {
    std::lock_guard lock(mu_);
    auto it = subs_.find(tokenHash);
    if (it == subs_.end()) return;
    it->second.erase(id);
    if (it->second.empty()) subs_.erase(it);
  };
}

void Displays::notify(const std::string& tokenHash) {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(mu_);
    auto it = subs_.find(tokenHash);
    if (it == subs_.end()) return;
    // These are copies, so a wake may still run just after its stream has unsubscribed.
    for (const auto& [id, wake] : it->second) wakes.push_back(wake);
  }
  // Outside the lock: a wake may close its stream, whose close callback unsubscribes.
  for (const auto& wake : wakes) wake();
}

void Displays::setState(const std::string& device, displayState s) {
  std::lock_guard lock(mu_);
  states_[device] = std::move(s);
}

displayState Displays::state(const std::string& device) const {
  std::lock_guard lock(mu_);
  auto it = states_.find(device);
  return it == states_.end() ? displayState{} : it->second;
}

std::vector<std::string> Displays::devicesShowing(int64_t orderID) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [device, s] : states_)
    if (s.order_id == orderID) out.push_back(device);
  return out;
}

int notifyDevice(db::Store& s, Displays& d, const std::string& device) {
  std::vector<std::string> hashes;
  try {
    hashes = DisplaysOf(s, device);
  } catch (const std::exception& e) {
    // Only the wake-up is lost; the caller's own work goes on.
    base::Log("display: pairings of {}: {}", device, e.what());
    return 0;
  }
  for (const auto& h : hashes) d.notify(h);
  return int(hashes.size());
}

void displayOrderChanged(db::Store& s, Displays& d, int64_t orderID) {
  // An order id of 0 marks a till with no bill, so looking it up would wake the displays of idle
  // tills.
  if (orderID <= 0) return;
  for (const auto& device : d.devicesShowing(orderID)) notifyDevice(s, d, device);
}

}  // namespace brimvex::display
