/*
 * Pins down the pure money arithmetic of a bill, with whole integer amounts and no store behind
 * it. The larger tests are tables of cases: each row holds the inputs and the expected result, and
 * one loop runs them and names the failing row. The cases cover line totals, the capped manual
 * discount, the order in which deductions come off a bill, prices by weight, the accepted input
 * ranges and commissions.
 */
#include "features/bills/bill_math.h"

#include <gtest/gtest.h>

#include "features/settings/settings.h"

using namespace brimvex;

TEST(BillMath, LineTotalsAndPercents) {
  EXPECT_EQ(bills::lineTotal(25000, 3, false), 75000);
  // The flag zeroes the whole line whatever its price and quantity.
  EXPECT_EQ(bills::lineTotal(25000, 3, true), 0);
  EXPECT_EQ(bills::percentOf(12345, 10), 1234);  // remainder dropped
  // 999 × 33 / 100 is 329.67; the fraction is cut, not rounded to 330.
  EXPECT_EQ(bills::percentOf(999, 33), 329);
}

TEST(BillMath, ManualDiscountIsCappedAndNeverNegative) {
  struct Case {
    int64_t base;
    const char* type;
    int64_t value, want;
  };
  // Both kinds stop at the base: 150 % of 30 000 gives 30 000, not 45 000. An empty type, a
  // negative value or a negative base gives 0, so a discount can't raise a bill.
  const Case cases[] = {
      {12345, "percent", 10, 1234},   {30000, "amount", 50000, 30000}, {30000, "amount", 5000, 5000},
      {30000, "percent", 100, 30000}, {30000, "percent", 150, 30000},  {30000, "", 5000, 0},
      {30000, "amount", -5000, 0},    {0, "amount", 5000, 0},          {-100, "percent", 10, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bills::manualDiscount(c.base, c.type, c.value), c.want) << c.base << " " << c.type << " " << c.value;
}

// Each deduction is capped by what the one before it left: 50 000 less 10 000 promotions, 5 000
// discount and 8 000 points is 27 000. Taken before promotions, 10 % of 20 000 would be 2 000
// instead of 1 500.
TEST(BillMath, TotalsRunPromotionsThenDiscountThenPoints) {
  struct Case {
    const char* name;
    int64_t subtotal, promos;
    const char* type;
    int64_t value, redeemAmount, paid;
    bills::BillTotals want;  // subtotal, promo, discount, redeem, total, paid, due
  };
  const Case cases[] = {
      {"empty bill", 0, 0, "", 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"10% truncated", 12345, 0, "percent", 10, 0, 0, {12345, 0, 1234, 0, 11111, 0, 11111}},
      {"percent after promotions", 20000, 5000, "percent", 10, 0, 0, {20000, 5000, 1500, 0, 13500, 0, 13500}},
      {"promotions capped at subtotal", 30000, 40000, "", 0, 0, 0, {30000, 30000, 0, 0, 0, 0, 0}},
      {"amount capped, points take 0", 30000, 0, "amount", 50000, 10000, 0, {30000, 0, 30000, 0, 0, 0, 0}},
      {"points worth more than total", 20000, 0, "", 0, 25000, 0, {20000, 0, 0, 20000, 0, 0, 0}},
      {"points after discount", 50000, 10000, "amount", 5000, 8000, 0, {50000, 10000, 5000, 8000, 27000, 0, 27000}},
      {"overpaid never negative due", 20000, 0, "", 0, 0, 25000, {20000, 0, 0, 0, 20000, 25000, 0}},
      {"pending transfer of the whole", 45000, 0, "", 0, 0, 45000, {45000, 0, 0, 0, 45000, 45000, 0}},
      {"deposit counted", 120000, 0, "", 0, 0, 100000, {120000, 0, 0, 0, 120000, 100000, 20000}},
  };
  for (const auto& c : cases) {
    bills::BillTotals t = bills::billTotals(c.subtotal, c.promos, c.type, c.value, c.redeemAmount, c.paid);
    // The trace puts the case name on a failure of any field below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.subtotal, c.want.subtotal);
    EXPECT_EQ(t.promo_discount, c.want.promo_discount);
    EXPECT_EQ(t.discount, c.want.discount);
    EXPECT_EQ(t.redeem, c.want.redeem);
    EXPECT_EQ(t.total, c.want.total);
    EXPECT_EQ(t.paid, c.want.paid);
    EXPECT_EQ(t.due, c.want.due);
  }
}

// The price is grams × base / 1000 for "kg" and / 100 for "100g", then rounded to the step: 1 g at
// 450 000/kg is 450, which a step of 1000 turns into 0.
TEST(BillMath, WeightPricesRoundHalfUpToTheSetting) {
  struct Case {
    int64_t grams, base;
    const char* unit;
    const char* setting;
    int64_t want;
  };
  const Case cases[] = {
      {1250, 450000, "kg", "1000", 563000},                                        // 562 500 rounds up
      {1250, 450000, "kg", "1", 562500},    {1250, 450000, "kg", "", 563000},      // missing = 1000
      {1250, 450000, "kg", "250", 562500},                                         // not a step: no rounding
      {1250, 450000, "kg", "0", 562500},    {350, 45000, "100g", "1000", 158000},  // 157 500 rounds up
      {350, 45000, "100g", "500", 157500},  {350, 45000, "100g", "100", 157500},
      {1, 450000, "kg", "1000", 0},         {1, 450000, "kg", "1", 450},
      {1249, 1000, "kg", "1", 1249},        {100000, 100000000, "kg", "1000", 10000000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bills::weightPrice(c.grams, c.base, c.unit, settings::parseRounding(c.setting)), c.want)
        << c.grams << " g @" << c.base << "/" << c.unit << " step '" << c.setting << "'";
}

// Both ends of each range are inclusive.
TEST(BillMath, InputRanges) {
  EXPECT_FALSE(bills::weightInRange(0));
  EXPECT_TRUE(bills::weightInRange(1));
  EXPECT_TRUE(bills::weightInRange(100000));
  EXPECT_FALSE(bills::weightInRange(100001));
  EXPECT_FALSE(bills::openPriceInRange(0));
  EXPECT_TRUE(bills::openPriceInRange(1));
  EXPECT_TRUE(bills::openPriceInRange(100000000));
  EXPECT_FALSE(bills::openPriceInRange(100000001));
  // A minimum of 0 means there is none; an amount equal to the minimum is not below it.
  EXPECT_FALSE(bills::belowMinimum(5000, 0));
  EXPECT_TRUE(bills::belowMinimum(49999, 50000));
  EXPECT_FALSE(bills::belowMinimum(50000, 50000));
}

TEST(BillMath, CommissionCutTowardZero) {
  EXPECT_EQ(bills::commissionOf(100000, 2500), 25000);
  // The rate is in hundredths of a percent: 99 999 × 2250 / 10 000 is 22 499.775, cut to 22 499.
  EXPECT_EQ(bills::commissionOf(99999, 2250), 22499);
  EXPECT_EQ(bills::commissionOf(0, 2500), 0);
}
