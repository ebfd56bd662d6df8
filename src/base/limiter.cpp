#include "base/limiter.h"

#include <algorithm>

namespace brimvex::base {

namespace {

constexpr auto kSweepEvery = std::chrono::seconds(60);
constexpr auto kIdleLimit = std::chrono::seconds(600);
constexpr size_t kSweepSize = 100000;

// Seconds since `last`; a clock set back adds nothing rather than draining the bucket.
double Elapsed(std::chrono::system_clock::time_point last, std::chrono::system_clock::time_point now) {
  return std::max(0.0, std::chrono::duration<double>(now - last).count());
}

// Callers read the clock before taking the lock, so times can arrive slightly out of order: keep the
// refill mark from moving back (that would credit the same time twice), unless the clock itself was
// set back, which starts the count afresh.
std::chrono::system_clock::time_point NextMark(std::chrono::system_clock::time_point last,
                                               std::chrono::system_clock::time_point now) {
  if (now >= last || last - now > std::chrono::seconds(1)) return now;
  return last;
}

}  // namespace

Limiter::Limiter(double rate, double burst, size_t maxKeys)
    : rate_(rate), burst_(burst), maxKeys_(std::max<size_t>(maxKeys, 1)) {}

void Limiter::prune(TimePoint now) {
  if (swept_ && now - *swept_ <= kSweepEvery && buckets_.size() <= kSweepSize) return;
  std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.last > kIdleLimit; });
  swept_ = now;
}

bool Limiter::Allow(const std::string& key, TimePoint now) {
  std::lock_guard lock(mu_);
  prune(now);
  if (buckets_.size() >= maxKeys_ && !buckets_.contains(key)) {
    // The longest-unused bucket has refilled the most: forgetting it costs the least.
    auto oldest = std::min_element(buckets_.begin(), buckets_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    buckets_.erase(oldest);
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  b.tokens = std::min(burst_, b.tokens + Elapsed(b.last, now) * rate_);
  b.last = NextMark(b.last, now);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void Limiter::GiveBack(const std::string& key) {
  std::lock_guard lock(mu_);
  if (auto it = buckets_.find(key); it != buckets_.end()) it->second.tokens = std::min(burst_, it->second.tokens + 1);
}

size_t Limiter::Size() {
  std::lock_guard lock(mu_);
  return buckets_.size();
}

bool rateLimiter::allow(TimePoint now) {
  std::lock_guard lock(mu_);
  if (last_) tokens_ = std::min(burst_, tokens_ + Elapsed(*last_, now) * rate_);
  last_ = last_ ? NextMark(*last_, now) : now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

}  // namespace brimvex::base
