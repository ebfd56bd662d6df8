// The in-memory display registry: pending codes (single use, ten minutes, at most 200) and the
// devices a bill is shown on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "features/display/pairing.h"
#include "features/display/registry.h"

namespace brimvex::display {
namespace {

using namespace std::chrono_literals;

const base::TimePoint t0 = base::TimePoint(std::chrono::seconds(1767139200));

TEST(DisplayCodes, AreSixDigitsSingleUseAndLiveTenMinutes) {
  Displays d;
  auto p = d.newPending(t0);
  ASSERT_EQ(p.token.size(), 64u);
  ASSERT_EQ(p.code.size(), 6u);
  EXPECT_TRUE(std::all_of(p.code.begin(), p.code.end(), ::isdigit)) << p.code;
  std::string hash = hashToken(p.token);
  EXPECT_EQ(d.pendingCode(hash, t0 + 10min), p.code);
  EXPECT_EQ(d.pendingCode(hash, t0 + 10min + 1s), std::nullopt);

  EXPECT_EQ(d.claim(p.code, t0 + 1min), hash);
  EXPECT_EQ(d.claim(p.code, t0 + 1min), std::nullopt) << "a code pairs once";
  EXPECT_EQ(d.pendingCode(hash, t0 + 1min), std::nullopt);

  // An expired code is refused and used up by the attempt.
  auto late = d.newPending(t0);
  EXPECT_EQ(d.claim(late.code, t0 + 11min), std::nullopt);
  EXPECT_EQ(d.pendingCount(), 0u);
}

TEST(DisplayCodes, AtTheCapTheCodeExpiringFirstMakesRoom) {
  Displays d;
  auto first = d.newPending(t0);
  std::set<std::string> codes{first.code};
  for (int i = 1; i < 200; ++i) codes.insert(d.newPending(t0 + std::chrono::seconds(i)).code);
  EXPECT_EQ(codes.size(), 200u) << "pending codes never repeat";
  auto extra = d.newPending(t0 + 300s);
  EXPECT_EQ(d.pendingCount(), 200u);
  EXPECT_EQ(d.pendingCode(hashToken(first.token), t0 + 300s), std::nullopt);
  EXPECT_EQ(d.pendingCode(hashToken(extra.token), t0 + 300s), extra.code);
  // Expired entries go first, so a later hello after ten minutes needs no eviction of live ones.
  d.newPending(t0 + 10min + 200s);
  EXPECT_EQ(d.pendingCount(), 2u);
}

TEST(DisplayCodes, DrawsAgainUntilTheCodeIsFree) {
  // A source that repeats itself: the second token gets the next distinct value.
  int calls = 0;
  Displays d([&calls](size_t n) {
    ++calls;
    if (n == 32) return std::string(32, char(calls));
    uint32_t v = calls < 6 ? 7 : 8;
    return std::string(reinterpret_cast<const char*>(&v), 4);
  });
  auto a = d.newPending(t0);
  auto b = d.newPending(t0);
  EXPECT_EQ(a.code, "000007");
  EXPECT_EQ(b.code, "000008");
}

TEST(DisplayStates, DevicesShowingFollowTheirLastState) {
  Displays d;
  d.setState("till-a0000000", {.order_id = 7, .phase = "order"});
  d.setState("till-b0000000", {.order_id = 7, .phase = "pay", .method = "cash"});
  d.setState("till-c0000000", {.order_id = 8, .phase = "order"});
  auto showing = d.devicesShowing(7);
  std::sort(showing.begin(), showing.end());
  EXPECT_EQ(showing, (std::vector<std::string>{"till-a0000000", "till-b0000000"}));
  d.setState("till-a0000000", {});
  EXPECT_EQ(d.devicesShowing(7), std::vector<std::string>{"till-b0000000"});
  EXPECT_EQ(d.state("till-unknown0").phase, "idle");
}

TEST(DisplayDevices, IdsHaveTheTillFormat) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"till-0123456789abcdef01234567", true}, {"abcdefgh", true},        {std::string(64, 'a'), true},
      {"abcdefg", false},                      {std::string(65, 'a'), false}, {"till.0000000", false},
      {"till-Đ0000000", false},                {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validDevice(c.id), c.ok) << c.id;
}

}  // namespace
}  // namespace brimvex::display
