// The channel rules that need no HTTP: the channel price at its rounding edges, the percentage
// text, the per-channel report, and the commission a bill keeps from its opening.
#include <gtest/gtest.h>

#include "features/bills/orders.h"
#include "features/channels/channels.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::channels {
namespace {

TEST(ChannelPrice, OwnPriceThenMarkupRoundedHalfUp) {
  struct Case {
    int64_t menu, markup, roundTo;
    std::optional<int64_t> own;
    int64_t want;
  };
  const Case cases[] = {
      {25000, 1000, 1000, {}, 28000},  // 27 500: the half rounds up
      {24990, 1000, 1000, {}, 27000},  // 27 489 rounds down
      {25000, 1000, 500, {}, 27500},     {35000, 1500, 1000, {}, 40000}, {35000, 1500, 100, {}, 40300},
      {35000, 1500, 1, {}, 40250},       {12345, 1000, 1, {}, 13580},    {12345, 1000, 0, {}, 13580},
      {12345, 1000, -5, {}, 13580},      {12345, 0, 1000, {}, 12345},  // no markup: no rounding
      {25000, 1000, 1000, 30000, 30000}, {25000, 1000, 1000, 0, 0},    // own price wins, 0 = free
  };
  for (const auto& c : cases) {
    Channel ch;
    ch.markup_bp = c.markup;
    ch.round_to = c.roundTo;
    if (c.own) ch.prices[7] = *c.own;
    EXPECT_EQ(ch.ChannelPrice(7, c.menu), c.want) << c.menu << " +" << c.markup << " r" << c.roundTo;
  }
}

TEST(PctText, WholePercentWithUpToTwoDecimals) {
  const std::pair<int64_t, const char*> cases[] = {
      {2500, "25%"}, {2250, "22,5%"}, {1205, "12,05%"}, {0, "0%"}, {10000, "100%"}, {1, "0,01%"}, {1010, "10,1%"}};
  for (auto [bp, want] : cases) EXPECT_EQ(pctText(bp), want) << bp;
}

TEST(ChannelReport, OwnSalesFirstUnderItsOwnNameThenRevenueWithTheNet) {
  std::vector<ChannelTotal> sums = {
      {1, "GrabFood", 3, 199999, 49998, 0},
      {0, "", 1, 50000, 0, 0},
      {2, "ShopeeFood", 1, 120000, 30000, 0},
      {3, "Xanh SM Ngon", 1, 80000, 16000, 0},
      {4, "Be", 1, 80000, 8000, 0},  // ties with Xanh SM Ngon: first come stays first
  };
  auto rows = channelReport(sums);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].channel_id, 0);
  EXPECT_EQ(rows[0].name, "Tại quán / mang về");
  EXPECT_EQ(rows[0].net, 50000);
  EXPECT_EQ(rows[1].name, "GrabFood");
  EXPECT_EQ(rows[1].net, 150001);
  EXPECT_EQ(rows[2].name, "ShopeeFood");
  EXPECT_EQ(rows[3].name, "Xanh SM Ngon");
  EXPECT_EQ(rows[4].name, "Be");
  EXPECT_TRUE(channelReport({}).empty());
}

TEST(ChannelBills, KeepTheCommissionTheyWereOpenedWith) {
  testkit::TestStore st;
  testkit::FakeClock clock;
  st->SetClock(clock);
  int64_t staff = st.Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Lan','cashier','-')");
  int64_t before = bills::OpenChannelOrder(*st, 1, "GF-1", "", staff);
  SaveChannel(*st, 1, ChannelInput{"GrabFood", 3000, 0, 1000, true}, staff);
  int64_t after = bills::OpenChannelOrder(*st, 1, "GF-2", "", staff);
  EXPECT_EQ(bills::GetOrder(*st, before).commission_bp, 2500);
  EXPECT_EQ(bills::GetOrder(*st, after).commission_bp, 3000);
}

}  // namespace
}  // namespace brimvex::channels
