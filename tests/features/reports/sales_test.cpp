/*
 * Tests the sales figures directly on a store, without HTTP: reports::Bills for the bill list and
 * reports::SalesReport for the totals and breakdowns. Each test fills a fresh ReportShop with
 * bills, lines and payments, then compares the results with sums worked out from those rows. The
 * cases cover how discounts share a subtotal, which bills and lines count, how days and months are
 * cut in shop time, and what remains when a secondary query fails.
 */
#include "features/reports/sales.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_shop.h"

using namespace brimvex;
using namespace brimvex::reporttest;
using reports::BillFilter;

namespace {

// Both ends of a period are included, so this is one whole day in shop time.
const base::Period kDay{"2026-03-05", "2026-03-05"};

// Returns the exception's message, or "(ok)" when nothing was thrown, so that one comparison
// covers both outcomes. Only types derived from std::exception are caught.
std::string thrown(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(ok)";
}

}  // namespace

// Discounts apply in a fixed order: promotion, then the manual percent or amount, then loyalty.
// Each takes at most what is left, so the total cannot fall below zero.
TEST(SalesDiscounts, EachPartIsCappedByWhatThePartsBeforeItLeft) {
  struct Case {
    const char* what;
    int64_t subtotal, promo;
    std::string type;
    int64_t value, redeem;
    int64_t discount, redeemApplied, promoPart;
  };
  // For "percent of what the promotion left", 50000 - 10000 leaves 40000, half of that is 20000,
  // and the whole discount is 30000. For the capped loyalty case, 50000 - 10000 - 30000 leaves
  // 10000, so only 10000 of the 25000 is redeemed. Ten percent of 12345 is 1234.5 and becomes
  // 1234.
  const Case cases[] = {
      {"no discount", 50000, 0, "", 0, 0, 0, 0, 0},
      {"promotion above the subtotal", 30000, 45000, "", 0, 0, 30000, 0, 30000},
      {"ten percent truncates", 12345, 0, "percent", 10, 0, 1234, 0, 0},
      {"percent of what the promotion left", 50000, 10000, "percent", 50, 0, 30000, 0, 10000},
      {"amount above what is left", 50000, 20000, "amount", 40000, 0, 50000, 0, 20000},
      {"loyalty capped to the rest", 50000, 10000, "amount", 30000, 25000, 50000, 10000, 10000},
      {"all three fit", 100000, 10000, "amount", 5000, 7000, 22000, 7000, 10000},
  };
  for (const Case& c : cases) {
    // A new shop for each case keeps the list at one bill and the report's sums equal to that
    // bill's.
    ReportShop shop;
    int64_t b = shop.Bill(
        {.discount_type = c.type, .discount_value = c.value, .promo = c.promo, .redeem = c.redeem});
    shop.Line(b, {.price = c.subtotal, .status = "sent"});
    auto rows = reports::Bills(*shop, kDay, {});
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].discount, c.discount) << c.what;
    EXPECT_EQ(rows[0].total, c.subtotal - c.discount) << c.what;
    EXPECT_EQ(rows[0].redeem, c.redeemApplied) << c.what;
    EXPECT_EQ(rows[0].promo_discount, c.promo) << c.what << ": the stored promotion stays as stored";

    auto rep = reports::SalesReport(*shop, kDay);
    EXPECT_EQ(rep.discounts, c.discount) << c.what;
    // The report sums the part that took effect, whereas the bill row keeps the stored value: a
    // 45000 promotion on a 30000 bill shows 45000 there and 30000 here.
    EXPECT_EQ(rep.promo_discounts, c.promoPart) << c.what;
    EXPECT_EQ(rep.redeem_discounts, c.redeemApplied) << c.what;
    // The manual part is what remains after the other two; with all three, 22000 - 10000 - 7000 =
    // 5000.
    EXPECT_EQ(rep.manual_discounts, c.discount - c.promoPart - c.redeemApplied) << c.what;
    EXPECT_EQ(rep.revenue, c.subtotal - c.discount) << c.what;
  }
}

TEST(SalesBills, MethodsTableAndFilters) {
  ReportShop shop;
  // This bill totals 4 × 50000 = 200000, matched by three payments of which two are cash. The
  // cancelled 99000 line must stay out of the total yet appear among the cancelled items.
  int64_t mixed = shop.Bill({.table = 1, .staff = ReportShop::kMinh});
  shop.Line(mixed, {.price = 50000, .qty = 4, .status = "done"});
  shop.Line(mixed, {.price = 99000, .status = "cancelled", .cancelled = "2026-03-05T04:00:00Z"});
  shop.Pay(mixed, "cash", 100000);
  shop.Pay(mixed, "card", 60000);
  shop.Pay(mixed, "cash", 40000);
  // The blanks around the app code are part of the test: the leading one survives inside the
  // joined name and gives two blanks in a row. The commission is in basis points, so 2500 of 80000
  // is 20000.
  int64_t grab = shop.Bill({.closed = "2026-03-05T06:00:00Z", .channel = ReportShop::kGrab, .app_code = " GF-77 ", .commission_bp = 2500});
  shop.Line(grab, {.price = 80000, .status = "sent"});
  shop.Pay(grab, "transfer", 80000);
  int64_t voided = shop.Bill({.status = "cancelled", .closed = "2026-03-05T07:00:00Z"});
  shop.Line(voided, {.price = 25000, .status = "cancelled", .cancelled = "2026-03-05T07:00:00Z"});
  // A merged bill also has the status cancelled and is told apart only by merged_into. It must
  // count neither as a listed bill nor as a void.
  int64_t merged = shop.Bill({.status = "cancelled", .merged_into = mixed});
  shop.Bill({.status = "open"});

  auto all = reports::Bills(*shop, kDay, {});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, voided) << "newest closing first";
  EXPECT_EQ(all[1].id, grab);
  EXPECT_EQ(all[2].id, mixed);
  for (const auto& r : all) EXPECT_NE(r.id, merged) << "a merged bill is never listed";

  EXPECT_EQ(all[2].table, "Bàn 1");
  EXPECT_EQ(all[2].staff, "Minh");
  EXPECT_EQ(all[2].items, 4) << "the cancelled line is left out";
  EXPECT_EQ(all[2].subtotal, 200000);
  // The two cash payments are added up under one label, 100000 + 40000.
  EXPECT_EQ(all[2].methods, "Tiền mặt 140.000, Thẻ 60.000");
  EXPECT_EQ(all[1].table, "Grab test  GF-77") << "channel name, a blank and the app code, trimmed at the ends";
  EXPECT_EQ(all[1].channel, "Grab test");
  EXPECT_EQ(all[0].table, "Mang về");
  EXPECT_EQ(all[0].methods, "");

  nlohmann::json j = all[1];
  EXPECT_EQ(j["closed_at"], "2026-03-05T06:00:00Z");
  EXPECT_EQ(j["commission_bp"], 2500);
  // A bill without a channel leaves the key out of its JSON.
  EXPECT_FALSE(nlohmann::json(all[0]).contains("channel_id"));

  // The filter holds a staff id and a status; 0 and an empty string leave that side open. The
  // single cancelled bill shows that merged ones are hidden here too.
  EXPECT_EQ(reports::Bills(*shop, kDay, {0, "cancelled"}).size(), 1u);
  EXPECT_EQ(reports::Bills(*shop, kDay, {0, "paid"}).size(), 2u);
  auto minh = reports::Bills(*shop, kDay, {ReportShop::kMinh, ""});
  ASSERT_EQ(minh.size(), 1u);
  EXPECT_EQ(minh[0].id, mixed);
  EXPECT_TRUE(reports::Bills(*shop, {"2026-03-06", "2026-03-06"}, {}).empty());

  EXPECT_EQ(thrown([&] { reports::Bills(*shop, kDay, {0, "open"}); }), "invalid input: status");
  EXPECT_EQ(thrown([&] { reports::Bills(*shop, {"2026-03-05", "2026-03-04"}, {}); }), "invalid input: period");
  // This is 367 days from start to end, one more than allowed.
  EXPECT_EQ(thrown([&] { reports::Bills(*shop, {"2025-01-01", "2026-01-03"}, {}); }), "invalid input: period");

  auto rep = reports::SalesReport(*shop, kDay);
  EXPECT_EQ(rep.bills, 2);
  EXPECT_EQ(rep.revenue, 280000) << "voided, merged and open bills stay out";
  // 280000 over the two paid bills.
  EXPECT_EQ(rep.avg_bill, 140000);
  EXPECT_EQ(rep.items_sold, 5);
  EXPECT_EQ(rep.voided_bills, 1) << "the merged bill is no void";
  EXPECT_EQ(rep.cancelled_items, 2);
  // 99000 from the paid bill plus 25000 from the voided one, so cancelled lines count whatever
  // became of their bill.
  EXPECT_EQ(rep.cancelled_amount, 124000);
  ASSERT_EQ(rep.by_method.size(), 3u);
  EXPECT_EQ(rep.by_method[0].method, "cash");
  EXPECT_EQ(rep.by_method[0].label, "Tiền mặt");
  // The count is of payments, not bills: both cash payments belong to one bill.
  EXPECT_EQ(rep.by_method[0].count, 2);
  EXPECT_EQ(rep.by_method[0].amount, 140000);
  EXPECT_EQ(rep.by_method[1].method, "transfer");
  ASSERT_EQ(rep.by_channel.size(), 2u);
  EXPECT_EQ(rep.by_channel[1].commission, 20000);
  EXPECT_EQ(rep.commission, 20000);
  ASSERT_EQ(rep.by_staff.size(), 2u);
  EXPECT_EQ(rep.by_staff[0].name, "Minh");
  EXPECT_EQ(rep.by_staff[0].revenue, 200000);
}

TEST(SalesReport, LongestPeriodHasEveryDateAndMonthsAscending) {
  ReportShop shop;
  // December is added before February on purpose, so ascending months cannot come from insertion
  // order.
  shop.Sale(30000, "2025-12-20T03:00:00Z");
  shop.Sale(10000, "2025-02-10T03:00:00Z");
  // Opened on 31 January, paid after midnight shop time: it counts on 1 February.
  int64_t late = shop.Bill({.closed = "2025-01-31T17:30:00Z", .opened = "2025-01-31T15:00:00Z"});
  shop.Line(late, {.price = 5000, .status = "sent"});
  shop.Sale(7000, "2026-01-02T16:59:59Z");  // the period's last second

  auto rep = reports::SalesReport(*shop, {"2025-01-01", "2026-01-02"});
  // The end is 366 days after the start, and counting both ends gives 367 dates.
  ASSERT_EQ(rep.by_day.size(), 367u);
  EXPECT_EQ(rep.by_day.front().date, "2025-01-01");
  EXPECT_EQ(rep.by_day.back().date, "2026-01-02");
  EXPECT_EQ(rep.by_day.back().revenue, 7000);
  // Index 0 is 1 January, so index 30 is the 31st. The late bill closed at 17:30Z, which is 00:30
  // on 1 February in shop time.
  EXPECT_EQ(rep.by_day[30].revenue, 0) << "31 January";
  EXPECT_EQ(rep.by_day[31].revenue, 5000) << "1 February";
  ASSERT_EQ(rep.by_month.size(), 3u) << "months without a sale are left out";
  EXPECT_EQ(rep.by_month[0].month, "2025-02");
  EXPECT_EQ(rep.by_month[0].bills, 2);
  // 10000 from 10 February plus the late bill's 5000.
  EXPECT_EQ(rep.by_month[0].revenue, 15000);
  EXPECT_EQ(rep.by_month[1].month, "2025-12");
  EXPECT_EQ(rep.by_month[2].month, "2026-01");
  EXPECT_EQ(rep.bills, 4);

  auto empty = reports::SalesReport(*shop, {"2024-06-01", "2024-06-03"});
  EXPECT_EQ(empty.by_day.size(), 3u);
  EXPECT_EQ(empty.revenue, 0);
  // With no bills the average is 0 and nothing is divided by zero.
  EXPECT_EQ(empty.avg_bill, 0);
  EXPECT_TRUE(empty.by_month.empty());
  EXPECT_FALSE(empty.hourly.has_value());
  nlohmann::json j = empty;
  EXPECT_EQ(j["from"], "2024-06-01");
  // Lists without rows become empty arrays in the JSON, while `hourly` is left out altogether.
  for (const char* key : {"buffet", "by_promotion", "by_channel", "by_method", "top_items", "by_staff"})
    EXPECT_TRUE(j[key].is_array() && j[key].empty()) << key;
  EXPECT_FALSE(j.contains("hourly"));
}

TEST(SalesReport, TopItemsByQuantityThenRevenueThenNameWithTimeChargesAsOne) {
  ReportShop shop;
  int64_t b = shop.Bill({});
  shop.Line(b, {.name = "Trà đá", .price = 5000, .qty = 3, .status = "sent"});
  shop.Line(b, {.name = "Bia", .price = 20000, .qty = 3, .status = "sent"});
  shop.Line(b, {.name = "Ăn vặt", .price = 20000, .qty = 3, .status = "sent"});
  shop.Line(b, {.name = "Phòng VIP 1", .price = 100000, .qty = 1, .timed = true});
  shop.Line(b, {.name = "Phòng 2", .price = 80000, .qty = 1, .timed = true});
  shop.Line(b, {.name = "Cá chẽm", .price = 450, .qty = 1, .status = "sent", .weight_g = 800});
  // Neither this cancelled line nor the voided bill below may count; with them Bia would reach 17
  // instead of 3.
  shop.Line(b, {.name = "Bia", .price = 20000, .qty = 5, .status = "cancelled"});
  int64_t voided = shop.Bill({.status = "cancelled"});
  shop.Line(voided, {.name = "Bia", .price = 20000, .qty = 9, .status = "sent"});

  auto rep = reports::SalesReport(*shop, kDay);
  ASSERT_EQ(rep.top_items.size(), 5u);
  EXPECT_EQ(rep.top_items[0].name, "Bia");
  EXPECT_EQ(rep.top_items[0].qty, 3);
  // "B" is byte 0x42 and "Ă" starts with 0xC4, so Bia comes first. Trà đá has the same quantity
  // but less revenue, 15000 against 60000.
  EXPECT_EQ(rep.top_items[1].name, "Ăn vặt") << "equal quantity and revenue: byte order of the name";
  EXPECT_EQ(rep.top_items[2].name, "Trà đá");
  EXPECT_EQ(rep.top_items[3].name, "Tiền giờ");
  EXPECT_EQ(rep.top_items[3].qty, 2);
  // Both timed lines, 100000 and 80000, merge into one entry whatever their room names.
  EXPECT_EQ(rep.top_items[3].revenue, 180000);
  EXPECT_EQ(rep.top_items[4].weight_g, 800);
  ASSERT_TRUE(rep.hourly.has_value()) << "the shop has time sessions";
}

TEST(SalesReport, SecondaryCountsFallBackWhenTheirQueryFails) {
  ReportShop shop;
  int64_t b = shop.Sale(25000, "2026-03-05T05:00:00Z");
  shop.Line(b, {.price = 9000, .status = "cancelled", .cancelled = "2026-03-05T04:00:00Z"});
  shop.Sql("UPDATE tables SET timed=1");
  // Both figures are confirmed present first, so that their absence later can only come from the
  // schema change.
  ASSERT_TRUE(reports::SalesReport(*shop, kDay).hourly.has_value()) << "an active timed table";
  ASSERT_EQ(reports::SalesReport(*shop, kDay).cancelled_items, 1);

  // Renaming the column breaks the query for cancelled items and dropping the table breaks the one
  // for hourly figures. The report must then return zeros and no hourly part instead of throwing,
  // with revenue unchanged.
  shop.Sql("ALTER TABLE order_items RENAME COLUMN cancelled_at TO cancelled_when; DROP TABLE time_sessions;");
  auto rep = reports::SalesReport(*shop, kDay);
  EXPECT_EQ(rep.revenue, 25000);
  EXPECT_EQ(rep.cancelled_items, 0);
  EXPECT_EQ(rep.cancelled_amount, 0);
  EXPECT_FALSE(rep.hourly.has_value());
}
