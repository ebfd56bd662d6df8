#pragma once
// Token buckets: a keyed limiter (one bucket per key) and a single shared bucket.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brimvex::base {

// A keyed token bucket: every key gets `burst` tokens, refilled at `rate` per second up to `burst`;
// each admitted event takes one. Buckets idle for more than 10 minutes are forgotten, and at most
// maxKeys are held: a new key past that takes the place of the longest-unused bucket, so a flood of
// keys cannot grow memory without end. Thread-safe.
class Limiter {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // maxKeys is at least 1.
  Limiter(double rate, double burst, size_t maxKeys = 10000);

  // True when a token was taken for the key at `now` (the caller's clock, base::Clock::Now()).
  bool Allow(const std::string& key, TimePoint now);
  // Returns the token an admitted event took, when its key still has a bucket (up to burst): for
  // callers that charge only events that turn out badly.
  void GiveBack(const std::string& key);
  // Number of buckets held (for tests and diagnostics).
  size_t Size();

 private:
  struct Bucket {
    double tokens;
    TimePoint last;
  };
  void prune(TimePoint now);

  std::mutex mu_;
  double rate_;
  double burst_;
  size_t maxKeys_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::optional<TimePoint> swept_;
};

// A single token bucket shared by every caller (the sign-in limiter). Thread-safe.
class rateLimiter {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Starts with `tokens` tokens.
  rateLimiter(double tokens, double rate, double burst) : tokens_(tokens), rate_(rate), burst_(burst) {}

  // True with one token taken, false when fewer than one is left.
  bool allow(TimePoint now);

 private:
  std::mutex mu_;
  double tokens_;
  std::optional<TimePoint> last_;
  double rate_;
  double burst_;
};

}  // namespace brimvex::base
