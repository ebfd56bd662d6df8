// The paid days the database keeps against a recount from the bills, after a randomized run of
// the till's own operations across shop midnights.
#include <nlohmann/json.hpp>
#include <random>

#include "features/reports/paid_days.h"
#include "features/reports/sales.h"
#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

// Three shop days of bills: some voided, some with a sent line cancelled after sending, some with a
// corrected discount, each paid in one or two parts.
void sellAtRandom(BillShop& shop, uint32_t seed) {
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return int(rng() % 100) < percent; };
  const int64_t items[] = {shop.coffee, shop.rice};
  for (int n = 0; n < 90; ++n) {
    shop.Later(int(40 + rng() % 3000));
    int64_t bill = shop.Bill({{items[rng() % 2], int64_t(1 + rng() % 3)}, {items[rng() % 2], int64_t(1 + rng() % 2)}});
    if (chance(30)) {
      int64_t line = shop.LastLine(bill);
      shop.Sql("UPDATE order_items SET status='sent', sent_at='" + base::ts(shop.clock.get()) +
               "' WHERE id=" + std::to_string(line));
      CancelItem(*shop.store, line, shop.cashier, kOwnerPIN, "khách đổi món");
    }
    if (chance(25)) SetDiscount(*shop.store, bill, "percent", int64_t(5 + rng() % 20), shop.cashier, kOwnerPIN);
    if (chance(15)) SetDiscount(*shop.store, bill, "amount", int64_t(rng() % 21) * 1000, shop.cashier, kOwnerPIN);
    if (chance(15)) {
      // A bill is voided once nothing is left on it.
      for (int64_t line : {shop.LastLine(bill) - 1, shop.LastLine(bill)})
        CancelItem(*shop.store, line, shop.cashier, kOwnerPIN, "khách về");
      VoidOrder(*shop.store, bill, shop.cashier);
      continue;
    }
    int64_t due = GetOrder(*shop.store, bill).due;
    if (due > 10000 && chance(40)) {
      int64_t part = due / 3;
      Pay(*shop.store, bill, {Cash(part, part), Other("transfer", due - part)}, shop.cashier);
    } else {
      Pay(*shop.store, bill, {Cash(due, due)}, shop.cashier);
    }
  }
}

TEST(PaidDays, EqualARecountAfterARandomizedRunOfSales) {
  for (uint32_t seed : {1u, 7u, 2026u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BillShop shop;
    sellAtRandom(shop, seed);
    base::Period run{"2026-12-18", base::ShopDate(shop.clock.get())};
    reports::Report sales = reports::SalesReport(*shop.store, run);
    ASSERT_GT(sales.bills, 0);

    std::vector<reports::PaidDay> kept = reports::PaidDays(*shop.store, run);
    std::vector<reports::PaidDay> listed;
    for (const reports::DayTotal& d : sales.by_day)
      if (d.bills > 0) listed.push_back({d.date, d.bills, d.revenue, 0});
    ASSERT_EQ(kept.size(), listed.size());
    ASSERT_GT(kept.size(), 1u);
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].date, listed[i].date);
      EXPECT_EQ(kept[i].bills, listed[i].bills) << kept[i].date;
      EXPECT_EQ(kept[i].revenue, listed[i].revenue) << kept[i].date;
    }
    reports::PaidDay total = reports::PaidTotal(*shop.store, run);
    EXPECT_EQ(total.revenue, sales.revenue);
    EXPECT_EQ(total.bills, sales.bills);
    EXPECT_EQ(total.commission, sales.commission);
    EXPECT_TRUE(reports::RecountPaidDays(*shop.store));
  }
}

TEST(PaidDays, ARecountRepairsDaysThatDrifted) {
  BillShop shop;
  sellAtRandom(shop, 3);
  base::Period run{"2026-12-18", base::ShopDate(shop.clock.get())};
  std::vector<reports::PaidDay> before = reports::PaidDays(*shop.store, run);
  shop.Sql("UPDATE paid_days SET revenue=revenue+1000 WHERE day='2026-12-18';"
           "INSERT INTO paid_days(day, bills, revenue, commission) VALUES('2026-12-25', 1, 5000, 0)");

  EXPECT_FALSE(reports::RecountPaidDays(*shop.store));
  EXPECT_EQ(shop.Audits("paid_days_recounted"), 1);
  EXPECT_TRUE(reports::RecountPaidDays(*shop.store));

  // A dish's day that drifted alone is found and repaired too.
  shop.Sql("UPDATE paid_item_days SET amount=amount-500 WHERE day=(SELECT MIN(day) FROM paid_item_days)");
  EXPECT_FALSE(reports::RecountPaidDays(*shop.store));
  EXPECT_EQ(shop.Audits("paid_days_recounted"), 2);
  std::vector<reports::PaidDay> after = reports::PaidDays(*shop.store, {"2026-12-18", "2026-12-31"});
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].revenue, before[i].revenue) << after[i].date;
  EXPECT_TRUE(reports::RecountPaidDays(*shop.store));
}

}  // namespace
