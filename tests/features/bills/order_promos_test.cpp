// Promotions on bills: live while open, frozen by a pre-bill, stored at payment; the pre-bill
// record itself, combos added from the till, the recompute with its guard, the live list and the
// promotion report.
#include <nlohmann/json.hpp>

#include "features/bills/order_prebill.h"
#include "features/bills/order_promos.h"
#include "features/promotions/live.h"
#include "features/reports/sales.h"
#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

// The shop of the bill tests with a few promotions; its clock reads 10:00 shop time.
struct PromoShop : BillShop {
  // A 20 % happy hour on every dish from 09:00 to 11:00 shop time.
  int64_t HappyHour(const std::string& from = "09:00", const std::string& to = "11:00") {
    // Returns the promotion's id. The times are shop-local text and the percentage sits in the
    // JSON config, so tests can later change either with plain SQL.
    return Insert("INSERT INTO promotions(name, kind, time_from, time_to, config) VALUES('Happy hour', 'discount', '" +
                  from + "', '" + to + "', '{\"value_type\":\"percent\",\"value\":20}')");
  }
  // Coffee and rice together for 60 000 (regular 70 000).
  int64_t Combo() {
    // Has no time window, so it is sold at any hour until a test sets one. The saving is 25 000 +
    // 45 000 - 60 000 = 10 000 per combo.
    return Insert(
        "INSERT INTO promotions(name, kind, config) VALUES('Combo trưa', 'combo', '{\"combo_items\":[{\"item_id\":" +
        std::to_string(coffee) + ",\"qty\":1},{\"item_id\":" + std::to_string(rice) +
        ",\"qty\":1}],\"combo_price\":60000}')");
  }
  // Reads the due at the moment of paying, so promotions in force at that time are already taken
  // off and no change is given.
  void Pay(int64_t bill) { bills::Pay(*store, bill, {Cash(GetOrder(*store, bill).due)}, cashier); }
  // Only the clock moves; open bills are repriced the next time they are read.
  void Hours(int h) { clock.advance(std::chrono::hours(h)); }
};

// With no pre-bill the promotions are worked out at each read: 20 % of 50 000 takes 10 000 off at
// 10:00, and an hour later the same bill costs 50 000 again with nothing written in between.
TEST(BillPromos, AHappyHourAppliesInsideItsWindowOnly) {
  PromoShop shop;
  int64_t hh = shop.HappyHour();
  int64_t bill = shop.Bill({{shop.coffee, 2}});  // 50 000
  Order o = GetOrder(*shop.store, bill);
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].promotion_id, hh);
  EXPECT_EQ(o.promos[0].label, "Happy hour -20%");
  EXPECT_EQ(o.promo_discount, 10000);
  EXPECT_EQ(o.total, 40000);

  // Exactly 11:00 is already outside: the end of the window does not belong to it.
  shop.Hours(1);  // 11:00: the window has closed
  o = GetOrder(*shop.store, bill);
  EXPECT_TRUE(o.promos.empty());
  EXPECT_EQ(o.total, 50000);
}

// The happy hour is running and the coffee would qualify, so the empty list comes from the bill
// being a channel bill. A combo is refused outright instead of being added at full price.
TEST(BillPromos, DeliveryAppBillsAndTimeChargesTakeNoPromotion) {
  PromoShop shop;
  shop.HappyHour();
  int64_t bill = OpenChannelOrder(*shop.store, shop.Insert("INSERT INTO channels(name) VALUES('GrabFood')"), "GF-1",
                                  "Hà", shop.cashier);
  AddItem(*shop.store, bill, shop.coffee, 2, {}, "", shop.cashier);
  EXPECT_TRUE(GetOrder(*shop.store, bill).promos.empty());
  int64_t combo = shop.Combo();
  EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, combo, shop.cashier); }),
            "Đơn app giao hàng không áp dụng combo của quán");
}

// Follows one bill through freeze, expiry and recompute. Until 11:00 the first promotion runs,
// from 11:00 the second, so the id on the bill tells which set is in use.
TEST(BillPromos, APrebillFreezesThePromotionsUntilARecompute) {
  PromoShop shop;
  int64_t hh = shop.HappyHour();
  int64_t later = shop.HappyHour("11:00", "13:00");
  // The two promotions differ only in name and hours, so the new name is what makes the audit
  // texts below distinguishable.
  shop.Sql("UPDATE promotions SET name='Trưa' WHERE id=" + std::to_string(later));
  int64_t bill = shop.Bill({{shop.coffee, 2}});
  Order pre = RecordPrebill(*shop.store, bill, shop.cashier, "printer");
  EXPECT_TRUE(pre.promos_frozen);
  EXPECT_EQ(pre.prebill_total, 40000);

  // The window ends, the owner even switches the promotion off: the frozen set stays, and lines
  // added afterwards take it too.
  shop.Hours(1);
  shop.Sql("UPDATE promotions SET active=0 WHERE id=" + std::to_string(hh));
  // A third coffee makes 75 000, and the frozen 20 % now takes 15 000 instead of 10 000: the
  // freeze fixes which promotions apply, not their amounts.
  AddItem(*shop.store, bill, shop.coffee, 1, {}, "", shop.cashier);
  Order o = GetOrder(*shop.store, bill);
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].promotion_id, hh);
  EXPECT_EQ(o.promo_discount, 15000);

  // The one that started since applies only after a recompute, which keeps the bill frozen.
  o = RecomputePromos(*shop.store, bill, shop.cashier, "");
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].promotion_id, later);
  EXPECT_TRUE(o.promos_frozen);
  // The stored set is replaced by the recompute, otherwise the next read would bring the old
  // promotion back.
  EXPECT_EQ(shop.Int("SELECT promotion_id FROM order_promos WHERE order_id=" + std::to_string(bill)), later);
  auto d = shop.Detail("promo_recompute");
  EXPECT_EQ(d["before"], 60000);
  EXPECT_EQ(d["after"], 60000);
  EXPECT_EQ(d["was"], "Happy hour -20% 15.000đ");
  EXPECT_EQ(d["promos"], "Trưa -20% 15.000đ");
  EXPECT_EQ(shop.Audits("prebill_edit"), 0);  // the total did not drop
}

// Here nothing was running when the pre-bill was printed, so the bill is frozen with an empty set.
// The happy hour created afterwards stays off it until a recompute, and that would take 10 000 off
// a total the guest has already seen.
TEST(BillPromos, RecomputeThatLowersAPrebilledTotalNeedsTheOwner) {
  PromoShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 2}});  // 50 000, nothing running
  RecordPrebill(*shop.store, bill, shop.cashier, "browser");
  int64_t hh = shop.HappyHour();

  // No PIN and a wrong PIN give different errors, so the till can tell when to ask for one and
  // when to say it was wrong.
  EXPECT_EQ(Thrown([&] { RecomputePromos(*shop.store, bill, shop.cashier, ""); }),
            "pre-bill printed: owner PIN required to lower the total");
  EXPECT_EQ(Thrown([&] { RecomputePromos(*shop.store, bill, shop.cashier, "000000"); }), "owner PIN required");
  EXPECT_EQ(shop.Audits("promo_recompute"), 0);
  // The refused recomputes must not have stored the new promotion: the total is still the printed
  // one.
  EXPECT_EQ(GetOrder(*shop.store, bill).total, 50000);

  Order o = RecomputePromos(*shop.store, bill, shop.cashier, kOwnerPIN);
  EXPECT_EQ(o.total, 40000);
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].promotion_id, hh);
  // A recompute that lowers the total writes two entries, "promo_recompute" and this
  // "prebill_edit" with the totals around the change.
  auto edit = shop.Detail("prebill_edit");
  EXPECT_EQ(edit["what"], "Tính lại khuyến mãi: Happy hour -20% 10.000đ");
  EXPECT_EQ(edit["before"], 50000);
  EXPECT_EQ(edit["after"], 40000);
  // The cashier performs the action, but the approval is recorded under the owner whose PIN was
  // given.
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='promo_recompute'"), shop.owner);

  // A bill without a pre-bill recomputes freely and stores nothing.
  int64_t plain = shop.Bill({{shop.rice, 1}});
  // This bill already takes the running happy hour at each read, so there is no set to keep; a
  // stored row would freeze it without a pre-bill.
  RecomputePromos(*shop.store, plain, shop.cashier, "");
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM order_promos WHERE order_id=" + std::to_string(plain)), 0);
  shop.Pay(plain);
  EXPECT_EQ(Thrown([&] { RecomputePromos(*shop.store, plain, shop.cashier, ""); }), "order is not open");
}

TEST(BillPromos, PrebillRecordCountsReprintsAndRefusesAClosedBill) {
  PromoShop shop;
  shop.HappyHour();
  int64_t bill = shop.Bill({{shop.coffee, 2}});
  // "email" is not a known way of printing and is recorded as "printer", as the entry below shows,
  // while "browser" is kept as given.
  RecordPrebill(*shop.store, bill, shop.cashier, "email");
  auto first = shop.Detail("prebill");
  EXPECT_EQ(first["via"], "printer");
  EXPECT_EQ(first["reprint"], false);
  EXPECT_EQ(first["count"], 1);
  EXPECT_EQ(first["promos"], "Happy hour -20% 10.000đ");

  shop.Later(60);
  AddItem(*shop.store, bill, shop.rice, 1, {}, "", shop.cashier);
  Order o = RecordPrebill(*shop.store, bill, shop.cashier, "browser");
  EXPECT_EQ(o.prebill_count, 2);
  // Coffee and rice make 95 000, and 20 % of that is 19 000. The second pre-bill replaces the
  // total and the time of the first, so later comparisons use what the guest saw last.
  EXPECT_EQ(o.prebill_total, 76000);  // 95 000 less the frozen 20 %
  EXPECT_EQ(base::ts(*o.prebill_at), base::ts(shop.clock.get()));
  auto second = shop.Detail("prebill");
  EXPECT_EQ(second["reprint"], true);
  EXPECT_EQ(second["count"], 2);
  EXPECT_EQ(second["via"], "browser");
  EXPECT_EQ(second["total"], 76000);
  // The reprint stores the frozen set again with its amount on the current lines.
  EXPECT_EQ(shop.Int("SELECT amount FROM order_promos WHERE order_id=" + std::to_string(bill)), 19000);

  shop.Pay(bill);
  EXPECT_EQ(Thrown([&] { RecordPrebill(*shop.store, bill, shop.cashier, "printer"); }), "order is not open");
  // Two prints were recorded; the attempt on the paid bill left no entry.
  EXPECT_EQ(shop.Audits("prebill"), 2);
}

// Payment stores the name, label and amount of each promotion with the bill. Later edits of the
// promotion must not reach it, or old bills and reports would change their totals.
TEST(BillPromos, StoredPromotionsOfAPaidBillNeverChange) {
  PromoShop shop;
  int64_t hh = shop.HappyHour();
  int64_t bill = shop.Bill({{shop.coffee, 2}});
  shop.Pay(bill);
  // Rename, a higher percentage and, with the next line, a closed window: recalculating the bill
  // would show any one of them.
  shop.Sql("UPDATE promotions SET name='Đổi tên', config='{\"value_type\":\"percent\",\"value\":50}' WHERE id=" +
           std::to_string(hh));
  shop.Hours(3);
  Order o = GetOrder(*shop.store, bill);
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].name, "Happy hour");
  EXPECT_EQ(o.promos[0].amount, 10000);
  EXPECT_EQ(o.total, 40000);
  // The bill row carries the sum as well, so a report can add it up without the promotion rows.
  EXPECT_EQ(shop.Int("SELECT promo_discount FROM orders WHERE id=" + std::to_string(bill)), 10000);
}

// A combo becomes ordinary lines at their menu prices, and the cheaper price comes from a
// promotion that takes the difference off. Each added combo gets its own sequence number, which
// keeps its components together.
TEST(Combos, AComboAddsItsLinesAndThePriceComesFromTheEngine) {
  PromoShop shop;
  int64_t combo = shop.Combo();
  int64_t bill = shop.Bill({{shop.coffee, 1}});
  AddCombo(*shop.store, bill, combo, shop.cashier);
  AddCombo(*shop.store, bill, combo, shop.cashier);
  Order o = GetOrder(*shop.store, bill);
  ASSERT_EQ(o.items.size(), 5u);
  EXPECT_EQ(o.items[1].combo_seq, 1);
  EXPECT_EQ(o.items[3].combo_seq, 2);
  EXPECT_EQ(o.items[2].station, "kitchen");
  EXPECT_EQ(o.items[2].unit_price, 45000);
  EXPECT_EQ(o.items[2].status, "new");
  EXPECT_EQ(o.items[2].combo_name, "Combo trưa");
  ASSERT_EQ(o.promos.size(), 1u);  // both instances in one applied entry
  EXPECT_EQ(o.promos[0].amount, 20000);
  // The lines add up to 165 000, and two savings of 10 000 bring them to 145 000. The loose coffee
  // is not drawn into a combo.
  EXPECT_EQ(o.total, 25000 + 2 * 60000);

  // Cancelling a component spoils that instance only.
  CancelItem(*shop.store, o.items[4].id, shop.cashier, "", "");
  // The cancelled line is the rice of the second combo. Its coffee goes back to the full price,
  // while the first combo keeps its 10 000.
  EXPECT_EQ(GetOrder(*shop.store, bill).promos[0].amount, 10000);
}

TEST(Combos, RefusalsWriteNoLine) {
  PromoShop shop;
  int64_t combo = shop.Combo();
  int64_t bill = shop.Bill({});
  struct Case {
    // Each statement ends in "id=" so that the loop can append the item. Spoiling one component
    // has to stop the whole combo before its other line is written.
    const char* setup;
    std::string error;
  };
  std::string coffee = std::to_string(shop.coffee), id = std::to_string(combo);
  for (const Case& c : std::vector<Case>{
           {"UPDATE items SET sold_out=1 WHERE id=", "item is sold out"},
           {"UPDATE items SET active=0 WHERE id=", "Món trong combo không còn bán"},
       }) {
    shop.Sql(std::string(c.setup) + coffee);
    EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, combo, shop.cashier); }), c.error) << c.setup;
    // Puts both flags back, so the next case fails for its own reason and not for the one before.
    shop.Sql("UPDATE items SET sold_out=0, active=1");
  }
  // The clock reads 10:00, outside the new window; the error names the combo.
  shop.Sql("UPDATE promotions SET time_from='14:00', time_to='17:00' WHERE id=" + id);
  EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, combo, shop.cashier); }), "Combo Combo trưa không bán vào giờ này");
  shop.Sql("UPDATE promotions SET time_from='', time_to='', deleted=1 WHERE id=" + id);
  EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, combo, shop.cashier); }), "not found");
  // A discount has a valid promotion id but is not a combo, so it is answered like an unknown one.
  EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, shop.HappyHour(), shop.cashier); }), "not found");
  // Makes the combo sellable again, which leaves the voided bill as the only reason for the last
  // refusal.
  shop.Sql("UPDATE promotions SET deleted=0 WHERE id=" + id);
  VoidOrder(*shop.store, bill, shop.cashier);
  EXPECT_EQ(Thrown([&] { AddCombo(*shop.store, bill, combo, shop.cashier); }), "order is not open");
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM order_items"), 0);
}

// The list has no bill to work on, so a running discount is offered with its label and an amount
// of 0. The afternoon promotion is left out, while a combo with a sold-out dish stays listed and
// is marked.
TEST(LivePromotions, OffersWhatRunsNowUntilTheDailyLimitIsReached) {
  PromoShop shop;
  int64_t hh = shop.HappyHour();
  shop.Sql("UPDATE promotions SET max_per_day=1 WHERE id=" + std::to_string(hh));
  shop.HappyHour("14:00", "17:00");
  int64_t combo = shop.Combo();
  shop.Sql("UPDATE items SET sold_out=1 WHERE id=" + std::to_string(shop.rice));

  auto live = promotions::LivePromotions(*shop.store);
  ASSERT_EQ(live.running.size(), 1u);
  EXPECT_EQ(live.running[0].promotion_id, hh);
  EXPECT_EQ(live.running[0].label, "Happy hour -20%");
  EXPECT_EQ(live.running[0].amount, 0);
  ASSERT_EQ(live.combos.size(), 1u);
  EXPECT_EQ(live.combos[0].id, combo);
  EXPECT_EQ(live.combos[0].regular, 70000);
  EXPECT_EQ(live.combos[0].price, 60000);
  EXPECT_TRUE(live.combos[0].sold_out);
  EXPECT_EQ(live.combos[0].items[1].name, "Cơm gà");

  // Two open bills show it; the first one paid uses today's one, the second loses it at payment.
  int64_t a = shop.Bill({{shop.coffee, 1}}), b = shop.Bill({{shop.coffee, 1}});
  // Open bills do not use up the daily limit, so both may show the promotion at the same time.
  EXPECT_EQ(GetOrder(*shop.store, b).promos.size(), 1u);
  shop.Pay(a);
  // One paid bill reaches the limit of 1, and both the list and the other open bill drop the
  // promotion.
  EXPECT_TRUE(promotions::LivePromotions(*shop.store).running.empty());
  EXPECT_TRUE(GetOrder(*shop.store, b).promos.empty());
  shop.Pay(b);
  // Only the first bill stored a promotion; the second was paid at the full 25 000.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM order_promos"), 1);
}

// The report adds up what was stored at payment, grouped by promotion. Two paid bills count, while
// an open one and a merged one are there to be left out.
TEST(PromoReport, SumsTheStoredAmountsOfPaidBillsInThePeriod) {
  PromoShop shop;
  int64_t hh = shop.HappyHour();
  int64_t combo = shop.Combo();
  int64_t a = shop.Bill({{shop.coffee, 2}, {shop.rice, 1}});  // two lines reduced, one bill
  shop.Pay(a);
  // The happy hour runs at the same time, yet the whole discount of this bill is the combo's, so
  // combo lines are not reduced twice.
  int64_t b = shop.Bill({});
  AddCombo(*shop.store, b, combo, shop.cashier);
  shop.Pay(b);
  shop.Bill({{shop.coffee, 4}});  // open: not in the report
  int64_t merged = shop.Bill({{shop.coffee, 1}});
  shop.Pay(merged);
  // Marks the paid bill as merged into the first one. Its 5 000 would otherwise lift the happy
  // hour to 24 000 and two bills.
  shop.Sql("UPDATE orders SET merged_into=" + std::to_string(a) + " WHERE id=" + std::to_string(merged));

  // A period of one shop day: the first and last date are both included, and the day after must
  // come back empty.
  auto rows = reports::SalesReport(*shop.store, {"2026-12-18", "2026-12-18"}).by_promotion;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].promotion_id, hh);
  EXPECT_EQ(rows[0].bills, 1);
  EXPECT_EQ(rows[0].amount, 19000);  // 20 % of 95 000
  EXPECT_EQ(rows[1].promotion_id, combo);
  EXPECT_EQ(rows[1].amount, GetOrder(*shop.store, b).promo_discount);
  // The sums are what the paid bills took off.
  EXPECT_EQ(rows[0].amount + rows[1].amount,
            shop.Int("SELECT SUM(promo_discount) FROM orders WHERE status='paid' AND merged_into IS NULL"));
  EXPECT_TRUE(reports::SalesReport(*shop.store, {"2026-12-19", "2026-12-19"}).by_promotion.empty());
}

}  // namespace
