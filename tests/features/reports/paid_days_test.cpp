// The paid days the database keeps against a recount from the bills, after a randomized run of
// the till's own operations across shop midnights.
#include <nlohmann/json.hpp>
#include <map>
#include <random>

#include "features/reports/paid_days.h"
#include "features/reports/revenue_meter.h"
#include "features/reports/sales.h"
#include "features/bills/payment_checks.h"
#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

// Three shop days of bills: some voided, some with a sent line cancelled after sending, some with a
// corrected discount, each paid in one or two parts; some transfers wait for their money and are
// later settled as arrived or written off.
void sellAtRandom(BillShop& shop, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int64_t> pending;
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
      Payment transfer = Other("transfer", due - part);
      transfer.pending = chance(40);
      Pay(*shop.store, bill, {Cash(part, part), transfer}, shop.cashier);
      if (transfer.pending) pending.push_back(shop.Int("SELECT MAX(id) FROM payments"));
    } else {
      Pay(*shop.store, bill, {Cash(due, due)}, shop.cashier);
    }
  }
  for (int64_t payment : pending) {
    shop.Later(int(600 + rng() % 86400));
    if (chance(70)) ResolvePending(*shop.store, payment, shop.owner, "ok", "");
    else ResolvePending(*shop.store, payment, shop.owner, "written_off", "khách không chuyển");
  }
}

// The paid bills of the run as listed one by one, summed per day: what the kept days must equal.
struct Listed {
  int64_t bills = 0, revenue = 0, subtotal = 0, discount = 0, items = 0;
  std::map<int64_t, int64_t> byStaff;
};
std::map<std::string, Listed> listedDays(db::Store& s, const base::Period& run) {
  std::map<std::string, Listed> days;
  for (const reports::BillRow& b : reports::Bills(s, run, {0, "paid"})) {
    Listed& d = days[base::ShopDate(b.closed_at)];
    d.bills++;
    d.revenue += b.total;
    d.subtotal += b.subtotal;
    d.discount += b.discount;
    d.items += b.items;
    d.byStaff[b.staff_id] += b.total;
  }
  return days;
}

TEST(PaidDays, EqualARecountAfterARandomizedRunOfSales) {
  for (uint32_t seed : {1u, 7u, 2026u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BillShop shop;
    sellAtRandom(shop, seed);
    base::Period run{"2026-12-18", base::ShopDate(shop.clock.get())};
    reports::Report sales = reports::SalesReport(*shop.store, run);
    ASSERT_GT(sales.bills, 0);

    std::map<std::string, Listed> listed = listedDays(*shop.store, run);
    ASSERT_GT(listed.size(), 1u);
    Listed all;
    for (const reports::DayTotal& d : sales.by_day) {
      SCOPED_TRACE(d.date);
      reports::Report day = reports::SalesReport(*shop.store, {d.date, d.date});
      const Listed& want = listed[d.date];
      EXPECT_EQ(d.bills, want.bills);
      EXPECT_EQ(d.revenue, want.revenue);
      EXPECT_EQ(day.subtotal, want.subtotal);
      EXPECT_EQ(day.discounts, want.discount);
      EXPECT_EQ(day.items_sold, want.items);
      std::map<int64_t, int64_t> byStaff;
      for (const reports::StaffTotal& st : day.by_staff) byStaff[st.staff_id] = st.revenue;
      EXPECT_EQ(byStaff, want.byStaff);
      all.revenue += want.revenue;
      all.bills += want.bills;
    }
    reports::PaidDay total = reports::PaidTotal(*shop.store, run);
    EXPECT_EQ(total.revenue, all.revenue);
    EXPECT_EQ(total.bills, all.bills);
    EXPECT_EQ(total.commission, sales.commission);
    // Every payment row of the paid bills, and the money that arrived on the day it was paid.
    EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments p JOIN orders o ON o.id=p.order_id WHERE o.status='paid'"),
              [&] {
                int64_t n = 0;
                for (const auto& m : sales.by_method) n += m.count;
                return n;
              }());
    EXPECT_EQ(reports::Meter(*shop.store, shop.clock.get()).rolling_12m,
              shop.Int("SELECT SUM(p.amount) FROM payments p JOIN orders o ON o.id=p.order_id"
                       " WHERE o.status='paid' AND p.status='ok'"));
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

  // A day of any other kept figure that drifted alone is found and repaired too.
  int64_t audits = 1;
  for (const char* drift : {"UPDATE paid_item_days SET amount=amount-500 WHERE day=(SELECT MIN(day) FROM paid_item_days)",
                            "UPDATE paid_name_days SET qty=qty+1 WHERE day=(SELECT MAX(day) FROM paid_name_days)",
                            "DELETE FROM paid_method_days WHERE method='transfer'",
                            "UPDATE paid_money_days SET amount=amount+1"}) {
    SCOPED_TRACE(drift);
    shop.Sql(drift);
    EXPECT_FALSE(reports::RecountPaidDays(*shop.store));
    EXPECT_EQ(shop.Audits("paid_days_recounted"), ++audits);
    EXPECT_TRUE(reports::RecountPaidDays(*shop.store));
  }
  std::vector<reports::PaidDay> after = reports::PaidDays(*shop.store, {"2026-12-18", "2026-12-31"});
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].revenue, before[i].revenue) << after[i].date;
  EXPECT_TRUE(reports::RecountPaidDays(*shop.store));
}

}  // namespace
