#include "base/limiter.h"

#include <gtest/gtest.h>

namespace brimvex::base {
namespace {

using namespace std::chrono_literals;
using TP = std::chrono::system_clock::time_point;

const TP t0 = TP{} + std::chrono::hours(24 * 365 * 56);

int Admitted(Limiter& l, const std::string& key, TP at, int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) n += l.Allow(key, at);
  return n;
}

TEST(LimiterTest, NewKeyGetsItsBurstAtOneInstant) {
  Limiter l(0.5, 15);
  EXPECT_EQ(Admitted(l, "order|10.0.0.9", t0, 20), 15);
  EXPECT_FALSE(l.Allow("order|10.0.0.9", t0));
}

TEST(LimiterTest, RefillIsPacedAndRefusalsDoNotLengthenTheWait) {
  Limiter l(1.0 / 3, 10);
  EXPECT_EQ(Admitted(l, "a", t0, 10), 10);
  EXPECT_FALSE(l.Allow("a", t0 + 1s));
  EXPECT_FALSE(l.Allow("a", t0 + 2s));
  EXPECT_TRUE(l.Allow("a", t0 + 3s));
  EXPECT_FALSE(l.Allow("a", t0 + 3s));
  EXPECT_FALSE(l.Allow("a", t0 + 5s));
  EXPECT_TRUE(l.Allow("a", t0 + 6s));
}

TEST(LimiterTest, RefillNeverPassesTheBurst) {
  Limiter l(4, 5);
  EXPECT_EQ(Admitted(l, "a", t0, 5), 5);
  EXPECT_EQ(Admitted(l, "a", t0 + 500s, 10), 5);
}

TEST(LimiterTest, KeysNeverShareTokens) {
  Limiter l(0.1, 3);
  EXPECT_EQ(Admitted(l, "a", t0, 5), 3);
  EXPECT_EQ(Admitted(l, "b", t0, 5), 3);
  EXPECT_EQ(Admitted(l, "A", t0, 5), 3);
}

TEST(LimiterTest, IdleBucketsArePruned) {
  Limiter l(0, 2);  // no refill: only a fresh bucket admits again
  EXPECT_TRUE(l.Allow("idle", t0));  // the first call prunes an empty map
  EXPECT_TRUE(l.Allow("idle", t0));
  EXPECT_FALSE(l.Allow("idle", t0));
  // Idle for exactly 600 s: kept, still empty.
  EXPECT_FALSE(l.Allow("idle", t0 + 600s));
  EXPECT_EQ(l.Size(), 1u);
  // Idle for longer (and more than a minute since the last sweep): forgotten, full again.
  EXPECT_TRUE(l.Allow("other", t0 + 1201s));
  EXPECT_EQ(l.Size(), 1u);
  EXPECT_EQ(Admitted(l, "idle", t0 + 1201s, 3), 2);
}

TEST(LimiterTest, AFloodOfKeysKeepsTheCountBoundedAndForgetsTheLongestUnused) {
  Limiter l(0, 1, 3);  // no refill: a forgotten bucket shows as a fresh one
  EXPECT_TRUE(l.Allow("a", t0));
  EXPECT_TRUE(l.Allow("b", t0 + 1s));
  EXPECT_FALSE(l.Allow("a", t0 + 2s));  // a is used again, b is now the longest unused
  EXPECT_TRUE(l.Allow("c", t0 + 3s));
  EXPECT_TRUE(l.Allow("d", t0 + 4s));
  EXPECT_EQ(l.Size(), 3u);
  EXPECT_FALSE(l.Allow("a", t0 + 5s)) << "a was kept";
  EXPECT_TRUE(l.Allow("b", t0 + 6s)) << "b was forgotten";
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(l.Allow("flood-" + std::to_string(i), t0 + 7s));
  EXPECT_EQ(l.Size(), 3u);
}

TEST(LimiterTest, AGivenBackTokenAdmitsAgainButNeverPastTheBurst) {
  Limiter l(0, 2);
  EXPECT_EQ(Admitted(l, "a", t0, 2), 2);
  l.GiveBack("a");
  EXPECT_EQ(Admitted(l, "a", t0, 3), 1);
  for (int i = 0; i < 5; ++i) l.GiveBack("a");
  EXPECT_EQ(Admitted(l, "a", t0, 5), 2);
  l.GiveBack("unknown");
  EXPECT_EQ(l.Size(), 1u);
}

TEST(LimiterTest, ClockSetBackDoesNotDrainTheBucket) {
  Limiter l(1, 2);
  EXPECT_TRUE(l.Allow("a", t0));
  EXPECT_TRUE(l.Allow("a", t0 - 3600s));
  EXPECT_FALSE(l.Allow("a", t0 - 3600s));
  EXPECT_TRUE(l.Allow("a", t0 - 3599s));
}

TEST(RateLimiterTest, TimesArrivingOutOfOrderAreNotCreditedTwice) {
  rateLimiter l(1, 1, 1);
  EXPECT_TRUE(l.allow(t0));
  EXPECT_TRUE(l.allow(t0 + 1000ms));
  // A caller that read the clock a moment earlier arrives late; then the clock goes on.
  EXPECT_FALSE(l.allow(t0 + 500ms));
  EXPECT_FALSE(l.allow(t0 + 1500ms));
  EXPECT_TRUE(l.allow(t0 + 2000ms));
}

TEST(RateLimiterTest, SharedBucket) {
  rateLimiter l(30, 1, 30);
  int n = 0;
  for (int i = 0; i < 40; ++i) n += l.allow(t0);
  EXPECT_EQ(n, 30);
  EXPECT_FALSE(l.allow(t0 + 500ms));
  EXPECT_TRUE(l.allow(t0 + 1s));
  n = 0;
  for (int i = 0; i < 40; ++i) n += l.allow(t0 + 3600s);
  EXPECT_EQ(n, 30);
}

}  // namespace
}  // namespace brimvex::base
