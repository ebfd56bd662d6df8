/*
 * Compares the day digest with figures that can be worked out by hand from a few rows. Each test
 * fills a fresh ReportShop, asks for one shop day and checks the struct, in one case also its
 * JSON. Some figures belong to the day asked for, such as revenue, cancelled items and flagged
 * actions, while open bills and the audit head show the present state whatever the date. Shop time
 * is seven hours ahead of UTC, so a stamp from 17:00Z on falls on the next shop day.
 */
#include "features/reports/digest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_shop.h"

using namespace brimvex;
using namespace brimvex::reporttest;
using nlohmann::json;

namespace {

// DayDigest hands a failure back through its last argument and still returns a digest. Rethrowing
// it here fails the test with the real error instead of letting it compare half-filled figures.
reports::Digest digest(ReportShop& shop, const std::string& date) {
  std::exception_ptr error;
  reports::Digest d = reports::DayDigest(*shop, date, error);
  if (error) std::rethrow_exception(error);
  return d;
}

}  // namespace

TEST(DayDigest, QuietDayStillCarriesTheAuditHeadAndTheMeter) {
  ReportShop shop;
  shop.Sale(90000, "2026-03-01T05:00:00Z");  // before the day: only the meter sees it
  // This is 08:00 shop time on 5 March, a day after the digest's day: flagged stays empty, yet the
  // row still supplies the audit head.
  shop.Audit("2026-03-05T01:00:00Z", ReportShop::kLan, "drawer_open", 0);

  reports::Digest d = digest(shop, "2026-03-04");
  EXPECT_EQ(d.revenue, 0);
  EXPECT_EQ(d.bills, 0);
  EXPECT_FALSE(d.cancel_top.has_value());
  EXPECT_TRUE(d.shifts.empty());
  EXPECT_TRUE(d.flagged.empty());
  EXPECT_EQ(d.meter.rolling_12m, 90000) << "the meter looks back a year from the day's last second";
  EXPECT_GT(d.audit_head_id, 0);
  EXPECT_EQ(d.audit_head.size(), 12u);

  json j = json::parse(d.String());
  // With operator[] a missing key turns up as null and not as an array, so the check fails for a
  // key left out as well as for one written as null.
  for (const char* key : {"shifts", "flagged", "drawer_by_staff", "warnings"})
    EXPECT_TRUE(j[key].is_array() && j[key].empty()) << key;
  EXPECT_TRUE(j["low_stock"].is_null());
  EXPECT_FALSE(j.contains("cancel_top"));
  EXPECT_FALSE(j.contains("einvoice_line"));
  EXPECT_EQ(j["meter"]["level"], "ok");

  std::exception_ptr error;
  // Called without the helper, which would throw. The text is well formed but names no real day.
  reports::DayDigest(*shop, "2026-02-30", error);
  EXPECT_TRUE(error) << "an invalid date stops at once";
}

TEST(DayDigest, DayFiguresFromTheSalesReportAndTheStore) {
  ReportShop shop;
  int64_t own = shop.Bill({.discount_type = "amount", .discount_value = 5000});
  shop.Line(own, {.price = 50000, .status = "sent"});
  shop.Line(own, {.price = 20000, .qty = 2, .status = "cancelled", .cancelled = "2026-03-05T04:00:00Z",
                  .cancelled_by = ReportShop::kMinh});
  shop.Line(own, {.price = 10000, .status = "cancelled", .cancelled = "2026-03-05T04:10:00Z"});
  shop.Pay(own, "cash", 45000);
  int64_t grab = shop.Bill({.channel = ReportShop::kGrab, .commission_bp = 2500});
  shop.Line(grab, {.price = 80000, .status = "sent"});
  shop.Pay(grab, "transfer", 80000);
  // Still open from the day before: counted whatever day the digest is for.
  int64_t open = shop.Bill({.status = "open", .closed = "2026-03-04T05:00:00Z"});
  shop.Line(open, {.qty = 3, .status = "new"});
  shop.Line(open, {.qty = 1, .status = "sent"});
  // In shop time shift 7 opens and closes on 5 March and shift 8 on 4 March, so the digest lists
  // only the first.
  shop.Sql(
      "INSERT INTO shifts(id, opened_by, opened_at, closed_by, closed_at, expected_cash, counted_cash, cash_difference)"
      " VALUES(7, 1, '2026-03-05T00:00:00Z', 1, '2026-03-05T09:00:00Z', 545000, 540000, -5000),"
      " (8, 1, '2026-03-04T00:00:00Z', 1, '2026-03-04T09:00:00Z', 1, 1, 0)");

  reports::Digest d = digest(shop, "2026-03-05");
  // 50,000 sent less the 5,000 discount is 45,000, plus 80,000 on the Grab bill. Cancelled lines
  // add nothing, and the 25 % commission is not taken off.
  EXPECT_EQ(d.revenue, 125000);
  EXPECT_EQ(d.bills, 2);
  EXPECT_EQ(d.discounts, 5000);
  EXPECT_EQ(d.discount_bills, 1);
  ASSERT_EQ(d.by_channel.size(), 1u) << "the shop's own sales are left out";
  EXPECT_EQ(d.by_channel[0].channel_id, ReportShop::kGrab);
  // Quantities are added, not rows: 2 + 1 from two cancelled lines.
  EXPECT_EQ(d.cancelled_items, 3);
  ASSERT_TRUE(d.cancel_top.has_value());
  EXPECT_EQ(d.cancel_top->name, "Minh");
  EXPECT_EQ(d.cancel_top->count, 2);
  EXPECT_EQ(d.cancel_top->amount, 40000);
  ASSERT_EQ(d.shifts.size(), 1u);
  EXPECT_EQ(d.shifts[0].id, 7);
  EXPECT_EQ(d.shifts[0].staff, "Lan");
  EXPECT_EQ(d.shifts[0].difference, -5000);
  EXPECT_EQ(d.open_bills, 1);
  // Again a sum of quantities: the one new line of 3 counts as 3, and the sent line is left out.
  EXPECT_EQ(d.unsent_lines, 3);
  EXPECT_EQ(d.meter.rolling_12m, 125000);

  EXPECT_EQ(digest(shop, "2026-03-01").open_bills, 1) << "open now, also for an earlier day";
}

TEST(DayDigest, UnrecordedCancellerCountsAsQuestionMark) {
  ReportShop shop;
  int64_t b = shop.Bill({});
  // Without cancelled_by the column is NULL. These 4 items outweigh Lan's 1, so the unnamed group
  // comes top.
  shop.Line(b, {.price = 10000, .qty = 4, .status = "cancelled", .cancelled = "2026-03-05T04:00:00Z"});
  shop.Line(b, {.price = 10000, .qty = 1, .status = "cancelled", .cancelled = "2026-03-05T04:00:00Z",
                .cancelled_by = ReportShop::kLan});
  reports::Digest d = digest(shop, "2026-03-05");
  ASSERT_TRUE(d.cancel_top.has_value());
  EXPECT_EQ(d.cancel_top->name, "?");
  EXPECT_EQ(d.cancel_top->count, 4);
}

TEST(DayDigest, SixtyDrawerOpeningsQuoteTheFiftyNewestOldestFirstAndCountAll) {
  ReportShop shop;
  for (int i = 1; i <= 60; i++) {
    char at[32];
    std::snprintf(at, sizeof at, "2026-03-05T01:%02d:00Z", i - 1);
    shop.Audit(at, i % 3 == 0 ? ReportShop::kMinh : ReportShop::kLan, "drawer_open", 0,
               json{{"reason_code", "change"}, {"note", "lần " + std::to_string(i)}}.dump());
  }
  shop.Audit("2026-03-05T03:00:00Z", ReportShop::kLan, "prebill_edit", 0);
  shop.Audit("2026-03-04T03:00:00Z", ReportShop::kLan, "drawer_open", 0);  // the day before

  reports::Digest d = digest(shop, "2026-03-05");
  // One prebill_edit plus 50 of the 60 drawer openings; openings 1 to 10 are the ones dropped.
  ASSERT_EQ(d.flagged.size(), 51u);
  EXPECT_EQ(d.flagged[0].action, "prebill_edit") << "actions in their fixed order";
  EXPECT_EQ(json::parse(d.flagged[1].detail)["note"], "lần 11") << "the 50 newest, oldest first";
  EXPECT_EQ(json::parse(d.flagged[50].detail)["note"], "lần 60");
  ASSERT_EQ(d.drawer_by_staff.size(), 2u);
  EXPECT_EQ(d.drawer_by_staff[0].name, "Lan");
  // The count covers all 60 openings, not just the 50 quoted: every third is Minh's, so 40 and 20.
  // The opening of the day before would have made it 41.
  EXPECT_EQ(d.drawer_by_staff[0].count, 40);
  EXPECT_EQ(d.drawer_by_staff[1].count, 20);
}
