/*
 * Seeds bills and order lines with chosen states and times, then checks the report that sets what
 * was ordered against what was sent, made, billed, cancelled and taken from stock. DeptPeriod
 * turns a day range or a shift into bounds and a label, DeptReconcile gives rows with flags and
 * the staff they are charged to, and DeptDrill opens one item down to its lines and their bills'
 * audit rows. deptFraud collects such mismatches as samples per staff member and day. Counts are
 * in portions, not lines, and a bill must exist before its lines, which need its id.
 */
#include "features/reports/dept.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "report_shop.h"

using namespace brimvex;
using namespace brimvex::reporttest;
using reports::DeptReconcile;

namespace {

constexpr const char* kDay = "2026-03-05";
// Noon in shop time, well away from either end of kDay.
constexpr const char* kAt = "2026-03-05T05:00:00Z";

// Item 2 (Cơm gà) has a recipe.
void giveRecipe(ReportShop& shop) {
  // The recipe's mere presence is what matters here. The report counts stock in portions, so the
  // 150 g appears in no expected figure.
  shop.Sql("INSERT INTO ingredients(id, name, unit) VALUES(1, 'Gạo', 'g');"
           "INSERT INTO recipe_lines(item_id, ingredient_id, qty) VALUES(2, 1, 150);");
}

// Turns the flags into one string so that a single comparison covers their number and order; no
// flags give "".
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

}  // namespace

TEST(DeptClassify, EachRuleCountsItsLineAndChargesItsStaffMember) {
  struct Case {
    const char* what;
    BillSpec bill;
    LineSpec line;
    bool kitchenDisplay;  // another kitchen line of the day was marked done
    const char* flags;
    int64_t sent, made, billed, cancelBefore, cancelAfter, open, paidUnsent;
    const char* charged;  // staff entry name, "" = none expected
  };
  const LineSpec sentRice{.item = 2, .name = "Cơm gà", .station = "kitchen", .status = "sent", .sent = kAt};
  // The numbers run from sent to paidUnsent in the order of the fields. A line ends up in exactly
  // one of billed, cancelBefore, cancelAfter and open. A line cancelled after sending is charged
  // to whoever cancelled it, or to its creator if nobody is recorded; one made without a ticket is
  // charged to whoever made it. A line that was not sent before its bill was voided counts as
  // cancelled before and charges nobody.
  const Case cases[] = {
      {"sent, then cancelled by Minh", {.status = "open"},
       {.status = "cancelled", .sent = kAt, .cancelled = kAt, .cancelled_by = ReportShop::kMinh}, false,
       "sent_not_billed", 1, 0, 0, 0, 1, 0, 0, "Minh"},
      {"sent, cancelled, nobody recorded: the creator", {.status = "open"},
       {.status = "cancelled", .sent = kAt, .cancelled = kAt}, false, "sent_not_billed", 1, 0, 0, 0, 1, 0, 0, "Lan"},
      {"sent on a voided bill", {.status = "cancelled"}, {.status = "sent", .sent = kAt, .created_by = ReportShop::kMinh},
       false, "sent_not_billed", 1, 0, 0, 0, 1, 0, 0, "Minh"},
      {"never sent on a voided bill", {.status = "cancelled"}, {.status = "new"}, false, "", 0, 0, 0, 1, 0, 0, 0, ""},
      {"made without a ticket", {},
       {.status = "done", .done = kAt, .done_by = ReportShop::kMinh}, false, "made_not_sent", 0, 1, 1, 0, 0, 0, 1,
       "Minh"},
      {"paid, sent, not made at a display station", {}, sentRice, true, "paid_not_made", 1, 0, 1, 0, 0, 0, 0, ""},
      {"paid, sent, not made, no display in use", {}, sentRice, false, "", 1, 0, 1, 0, 0, 0, 0, ""},
      {"paid, sent, not made at station none", {},
       {.item = 3, .name = "Nước suối", .station = "none", .status = "sent", .sent = kAt}, true, "", 1, 0, 1, 0, 0, 0,
       0, ""},
      {"paid, never sent", {}, {.status = "new"}, false, "", 0, 0, 1, 0, 0, 0, 1, ""},
      {"open bill, sent", {.status = "open"}, {.status = "sent", .sent = kAt}, false, "", 1, 0, 0, 0, 0, 1, 0, ""},
  };
  for (const Case& c : cases) {
    // A new shop for each case, so the staff list and the mismatch total can only come from the
    // line under test.
    ReportShop shop;
    int64_t b = shop.Bill(c.bill);
    shop.Line(b, c.line);
    // A line marked done shows that a station uses its display; without one, an unmade line is not
    // flagged. The line at station "none" shows that this station stays exempt even then. Both
    // lines are sent and done, so they add no mismatch, and their names differ from the case's, so
    // they don't merge into its row.
    if (c.kitchenDisplay) {
      int64_t other = shop.Bill({});
      shop.Line(other, {.item = 2, .name = "Cơm gà đặc biệt", .station = "kitchen", .status = "done", .sent = kAt,
                        .done = kAt});
      shop.Line(other, {.item = 3, .name = "Nước ngọt", .station = "none", .status = "done", .sent = kAt, .done = kAt});
    }
    auto rep = DeptReconcile(*shop, kDay, kDay, 0);
    const reports::DeptRow* row = nullptr;
    for (const auto& r : rep.rows)
      if (r.name == c.line.name) row = &r;
    // Stops the test here, because the checks below dereference the row.
    ASSERT_NE(row, nullptr) << c.what;
    EXPECT_EQ(joined(row->flags), c.flags) << c.what;
    EXPECT_EQ(row->ordered, 1) << c.what;
    EXPECT_EQ(row->sent, c.sent) << c.what;
    EXPECT_EQ(row->made, c.made) << c.what;
    EXPECT_EQ(row->billed, c.billed) << c.what;
    EXPECT_EQ(row->cancel_before, c.cancelBefore) << c.what;
    EXPECT_EQ(row->cancel_after, c.cancelAfter) << c.what;
    EXPECT_EQ(row->open, c.open) << c.what;
    EXPECT_EQ(row->paid_unsent, c.paidUnsent) << c.what;
    // Tests the first character, so "" means nobody is expected.
    if (*c.charged) {
      ASSERT_EQ(rep.staff.size(), 1u) << c.what;
      EXPECT_EQ(rep.staff[0].name, c.charged) << c.what;
      EXPECT_EQ(rep.staff[0].total, 1) << c.what;
    } else {
      EXPECT_TRUE(rep.staff.empty()) << c.what;
    }
    // The total counts a flagged line even when no one is charged for it: paid_not_made gives 1
    // with an empty staff list.
    EXPECT_EQ(rep.mismatches, *c.flags ? 1 : 0) << c.what;
    EXPECT_TRUE(rep.reconciled) << c.what;
  }
}

TEST(DeptReconcile, StockAgainstWhatWasSentOrPaidForItemsWithARecipe) {
  ReportShop shop;
  giveRecipe(shop);
  int64_t paid = shop.Bill({});
  shop.Line(paid, {.item = 2, .name = "Cơm gà", .station = "kitchen", .qty = 2, .status = "sent", .sent = kAt});
  shop.Line(paid, {.item = 2, .name = "Cơm gà", .station = "kitchen", .qty = 1, .status = "sent", .sent = kAt,
                   .stock_done = true});
  shop.Line(paid, {.item = 1, .qty = 5, .status = "sent", .sent = kAt});  // no recipe: never a stock flag
  int64_t open = shop.Bill({.status = "open"});
  // Neither sent nor paid, yet already deducted. Stock is therefore 1 + 4 = 5 against 2 + 1 = 3
  // expected, a difference of 2.
  shop.Line(open, {.item = 2, .name = "Cơm gà", .station = "kitchen", .qty = 4, .stock_done = true});

  auto rep = DeptReconcile(*shop, kDay, kDay, 0);
  ASSERT_EQ(rep.rows.size(), 2u);
  const auto& rice = rep.rows[0];
  EXPECT_EQ(rice.name, "Cơm gà") << "flagged rows first";
  EXPECT_TRUE(rice.has_recipe);
  EXPECT_EQ(rice.stock, 5);
  EXPECT_EQ(rice.stock_expected, 3);
  EXPECT_EQ(rice.stock_diff, 2);
  EXPECT_EQ(joined(rice.flags), "stock_diff");
  // Adds up the size of the difference, 2, and not the number of flagged rows, which is 1.
  EXPECT_EQ(rep.mismatches, 2);
  EXPECT_EQ(rep.rows[1].stock_diff, 0);
  EXPECT_TRUE(rep.rows[1].flags.empty());
  EXPECT_EQ(rep.totals.name, "Tổng");
  // 2 + 1 + 5 + 4, whatever became of the lines.
  EXPECT_EQ(rep.totals.ordered, 12);
  EXPECT_FALSE(rep.totals.has_recipe);

  // Sent and never deducted: the difference is negative and counts as its absolute value.
  ReportShop other;
  giveRecipe(other);
  int64_t b = other.Bill({.status = "open"});
  other.Line(b, {.item = 2, .name = "Cơm gà", .station = "kitchen", .qty = 3, .status = "sent", .sent = kAt});
  auto neg = DeptReconcile(*other, kDay, kDay, 0);
  EXPECT_EQ(neg.rows[0].stock_diff, -3);
  EXPECT_EQ(neg.mismatches, 3);
}

TEST(DeptReconcile, RowsPerItemNameAndStationAndReconciledForAnyData) {
  ReportShop shop;
  giveRecipe(shop);
  const char* statuses[] = {"new", "sent", "done", "cancelled"};
  const char* bills[] = {"open", "paid", "cancelled"};
  const char* stations[] = {"bar", "kitchen", "none"};
  // A fixed seed gives the same data on every run. The unsigned arithmetic wraps by definition,
  // and the shift drops the low bits, which repeat after short periods in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int i = 0; i < 120; i++) {
    int64_t b = shop.Bill({.status = bills[next() % 3]});
    for (int k = 0; k < 3; k++) {
      // Drawn once, because the status and the cancellation time must agree. The other fields are
      // free to contradict each other, such as a new line with a done time, and the totals must
      // still add up.
      unsigned st = next() % 4;
      shop.Line(b, {.item = int64_t(1 + next() % 3),
                    .name = next() % 2 ? "Cơm gà" : "Cà phê sữa",
                    .station = stations[next() % 3],
                    .qty = int64_t(1 + next() % 4),
                    .status = statuses[st],
                    .sent = next() % 2 ? kAt : "",
                    .done = next() % 3 == 0 ? kAt : "",
                    .cancelled = st == 3 ? kAt : "",
                    .done_by = int64_t(next() % 3),
                    .cancelled_by = int64_t(next() % 3),
                    .stock_done = next() % 2 == 1});
    }
  }
  auto rep = DeptReconcile(*shop, kDay, kDay, 0);
  EXPECT_TRUE(rep.reconciled);
  int64_t lines = shop.Int("SELECT SUM(qty) FROM order_items");
  EXPECT_EQ(rep.totals.ordered, lines);
  // The four outcomes cover each portion exactly once, so together they equal what was ordered.
  EXPECT_EQ(rep.totals.cancel_before + rep.totals.cancel_after + rep.totals.billed + rep.totals.open, lines);
  std::set<std::tuple<int64_t, std::string, std::string>> keys;
  // insert() reports false for a key it already holds, so a second row with the same item, name
  // and station fails.
  for (const auto& r : rep.rows) EXPECT_TRUE(keys.insert({r.item_id, r.name, r.station}).second) << r.name;
  // Three items with two names make six pairs, so more than six rows can't come from items and
  // names alone: stations must split them too.
  EXPECT_GT(rep.rows.size(), 6u) << "names and stations split the rows";
  for (size_t i = 1; i < rep.rows.size(); i++) {
    bool before = !rep.rows[i - 1].flags.empty(), now = !rep.rows[i].flags.empty();
    // Once an unflagged row has appeared, no flagged one may follow. Within each group the larger
    // ordered quantity comes first.
    EXPECT_TRUE(before || !now) << "flagged rows come first";
    if (before == now) EXPECT_GE(rep.rows[i - 1].ordered, rep.rows[i].ordered);
  }
  for (size_t i = 1; i < rep.staff.size(); i++) EXPECT_GE(rep.staff[i - 1].total, rep.staff[i].total);
}

TEST(DeptPeriod, DayRangeAndShiftLabelsAndBounds) {
  ReportShop shop;  // now: 2026-03-05T10:00:00Z
  shop.Sql("INSERT INTO shifts(id, opened_by, opened_at, closed_at) VALUES(7, 1, '2026-03-05T00:00:00Z',"
           " '2026-03-05T09:00:00Z'), (8, 1, '2026-03-05T09:00:00Z', NULL)");
  EXPECT_EQ(reports::DeptPeriod(*shop, kDay, kDay, 0).label, "Ngày 05/03/2026");
  EXPECT_EQ(reports::DeptPeriod(*shop, "2026-03-01", "2026-03-31", 0).label, "01/03/2026 – 31/03/2026");
  // Shift 0 means the day range is used. With a shift id, the bounds and the label come from the
  // shift's own opening and closing times, shown in shop time.
  auto closed = reports::DeptPeriod(*shop, kDay, kDay, 7);
  EXPECT_EQ(closed.label, "Ca #7 · 07:00 05/03 – 16:00 05/03");
  EXPECT_EQ(closed.lower, "2026-03-05T00:00:00Z");
  EXPECT_EQ(closed.upper, "2026-03-05T09:00:00Z");

  // Now is 10:00:00Z, so the open shift reads up to 10:01:00Z. The line at 10:00:50 is in and the
  // one at exactly 10:01:00 is out, so the upper bound is exclusive.
  int64_t b = shop.Bill({.status = "open"});
  shop.Line(b, {.name = "trong ca", .created = "2026-03-05T10:00:50Z"});
  shop.Line(b, {.name = "sau ca", .created = "2026-03-05T10:01:00Z"});
  auto open = DeptReconcile(*shop, kDay, kDay, 8);
  EXPECT_EQ(open.label, "Ca #8 · 16:00 05/03 – đang mở");
  EXPECT_EQ(open.shift_id, 8);
  ASSERT_EQ(open.rows.size(), 1u) << "an open shift reads to one minute past now";
  EXPECT_EQ(open.rows[0].name, "trong ca");

  // Returns the address of the error's kind, or null if nothing was thrown, so a call that wrongly
  // succeeds fails the comparison. The return type is spelled out because a pointer and nullptr
  // would not give one deduced type.
  auto kindOf = [&](const std::string& from, const std::string& to, int64_t shift) -> const base::ErrorKind* {
    try {
      DeptReconcile(*shop, from, to, shift);
    } catch (const base::Error& e) {
      return &e.kind();
    }
    return nullptr;
  };
  // An unknown shift is not found, while a range that ends before it starts is invalid.
  EXPECT_EQ(kindOf(kDay, kDay, 99), &base::ErrNotFound);
  EXPECT_EQ(kindOf("2026-03-05", "2026-03-01", 0), &base::ErrInvalid);
}

TEST(DeptDrill, FiltersLinesAndReadsTheirBillsAuditRows) {
  ReportShop shop;
  int64_t a = shop.Bill({.table = 1});
  int64_t cancelled = shop.Line(a, {.status = "cancelled", .sent = kAt, .cancelled = kAt,
                                    .cancelled_by = ReportShop::kMinh, .reason = "khách đổi ý"});
  shop.Line(a, {.status = "sent", .sent = kAt});
  shop.Line(a, {.name = "Cà phê đá", .status = "sent", .sent = kAt});
  int64_t other = shop.Bill({});
  shop.Line(other, {.item = 2, .name = "Cơm gà", .station = "kitchen", .status = "sent", .sent = kAt});
  // The details come in three forms: with a summary, with just an item name, and not JSON at all.
  // The summary shown is the first, else the second, else empty. Staff id 0 gives an empty name.
  shop.Audit("2026-03-05T05:01:00Z", ReportShop::kMinh, "cancel_item", a, R"({"summary":"Huỷ 1 × Cà phê sữa"})");
  shop.Audit("2026-03-05T05:02:00Z", 0, "discount", a, R"({"item":"Cà phê sữa"})");
  shop.Audit("2026-03-05T05:03:00Z", ReportShop::kLan, "pay", a, "not json");
  shop.Audit("2026-03-05T05:04:00Z", ReportShop::kLan, "pay", other, "{}");
  shop.Sql("INSERT INTO bar_tabs(order_id, name, opened_at) VALUES(" + std::to_string(other) + ", 'Anh Tú', '" + kAt + "')");

  // Empty strings for the name and the flag mean no filter, so the item's three lines come back
  // under both of their names.
  auto all = reports::DeptDrill(*shop, kDay, kDay, 0, 1, "", "");
  EXPECT_EQ(all.lines.size(), 3u) << "every line name of the item";
  auto named = reports::DeptDrill(*shop, kDay, kDay, 0, 1, "Cà phê sữa", "");
  ASSERT_EQ(named.lines.size(), 2u);
  // The sent line on the open-ended comparison has the same name but no flag, so the filter leaves
  // the cancelled one.
  auto flagged = reports::DeptDrill(*shop, kDay, kDay, 0, 1, "Cà phê sữa", "sent_not_billed");
  ASSERT_EQ(flagged.lines.size(), 1u);
  const auto& l = flagged.lines[0];
  EXPECT_EQ(l.id, cancelled);
  EXPECT_EQ(l.table, "Bàn 1");
  EXPECT_EQ(l.cancelled_by, "Minh");
  EXPECT_EQ(l.reason, "khách đổi ý");
  EXPECT_EQ(joined(l.flags), "sent_not_billed");
  // The rows belong to the bill, not to the item: the payment and the discount on this bill are
  // included, the payment on the other bill is not.
  ASSERT_EQ(flagged.audit.size(), 3u) << "only the audit rows of the kept lines' bills";
  EXPECT_EQ(flagged.audit[0].summary, "Huỷ 1 × Cà phê sữa");
  EXPECT_EQ(flagged.audit[0].staff, "Minh");
  EXPECT_EQ(flagged.audit[0].code, l.code);
  EXPECT_EQ(flagged.audit[1].summary, "Cà phê sữa");
  EXPECT_EQ(flagged.audit[1].staff, "");
  EXPECT_EQ(flagged.audit[2].summary, "") << "a detail that is not JSON";

  nlohmann::json j = l;
  // A time that was not set is left out of the JSON, while the flags are an array.
  EXPECT_FALSE(j.contains("done_at"));
  EXPECT_TRUE(j["flags"].is_array());

  // The bill has a bar tab, so the tab's name stands in the table field.
  auto tab = reports::DeptDrill(*shop, kDay, kDay, 0, 2, "", "");
  ASSERT_EQ(tab.lines.size(), 1u);
  EXPECT_EQ(tab.lines[0].table, "Tab Anh Tú");
  EXPECT_EQ(tab.lines[0].order_status, "paid");

  // An item without lines gives an empty answer, not an error.
  auto none = reports::DeptDrill(*shop, kDay, kDay, 0, 42, "", "");
  EXPECT_TRUE(none.lines.empty());
  EXPECT_TRUE(none.audit.empty());
}

// Bill i opens i minutes into 1 March UTC, so the last one, 33 000 minutes or just under 23 days
// later, is still inside the month asked for.
TEST(DeptDrill, RangeWithMoreBillsThanSqliteTakesParametersAndAuditCappedAt300) {
  ReportShop shop;
  // 33 000 bills over March, each with one line of the item: beyond the 32 766 parameters one
  // statement may bind.
  shop.Sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<33000)"
      " INSERT INTO orders(id, code, kind, status, opened_by, opened_at, closed_at)"
      " SELECT 1000+i, 'M-'||i, 'takeaway', 'paid', 1, strftime('%Y-%m-%dT%H:%M:%SZ', '2026-03-01', '+'||(i*60)||' seconds'),"
      " strftime('%Y-%m-%dT%H:%M:%SZ', '2026-03-01', '+'||(i*60+30)||' seconds') FROM n;"
      "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at, sent_at)"
      " SELECT id, 1, 'Cà phê sữa', 'bar', 25000, 1, 'sent', 1, opened_at, opened_at FROM orders WHERE id>1000;");
  // Each pass adds 110 rows, 330 in all, which is more than the cap. Three passes keep audit ids
  // out of step with bill ids: bills 1200 and 1201 are neighbours, but their audit rows lie 110
  // apart. Reading the bills in batches and stopping at 300 rows would therefore pick the wrong
  // ones.
  for (int i = 0; i < 3; i++) {
    shop.Sql("INSERT INTO audit_log(at, staff_id, action, order_id, detail) SELECT opened_at, 1, 'pay', id, '{}'"
             " FROM orders WHERE id>1000 AND id%300=" + std::to_string(i) + " ORDER BY id;");
  }
  db::chainAudit(*shop);
  auto d = reports::DeptDrill(*shop, "2026-03-01", "2026-03-31", 0, 1, "", "");
  // The cap applies to the audit rows; the lines come back in full.
  EXPECT_EQ(d.lines.size(), 33000u);
  ASSERT_EQ(d.audit.size(), 300u) << "the first 300 audit rows by id";
  int64_t first = shop.Int("SELECT MIN(id) FROM audit_log WHERE action='pay'");
  EXPECT_EQ(d.audit.front().id, first);
  for (size_t i = 1; i < d.audit.size(); i++) EXPECT_LT(d.audit[i - 1].id, d.audit[i].id);
  EXPECT_FALSE(d.audit.back().code.empty());
}

TEST(DeptFraud, SamplesPerStaffAndDayWithAtMostFortyReferences) {
  ReportShop shop;
  int64_t b = shop.Bill({.status = "open"});
  for (int i = 0; i < 45; i++)
    shop.Line(b, {.qty = 2, .status = "cancelled", .sent = kAt, .cancelled = kAt, .cancelled_by = ReportShop::kMinh});
  shop.Line(b, {.name = "Trà", .status = "done", .done = kAt, .done_by = ReportShop::kLan});
  shop.Line(b, {.name = "Trà", .status = "done", .done = kAt});  // maker not recorded: skipped
  // 23:30 on the 4th in shop time, cancelled by nobody recorded: the creator's sample of that day.
  shop.Line(b, {.status = "cancelled", .created = "2026-03-04T16:30:00Z", .sent = kAt, .cancelled = kAt});

  bar::FraudSamples samples;
  // The callback turns a UTC time into the shop's day, which becomes part of the sample's key:
  // 16:30Z on the 4th is 23:30 there and stays on the 4th.
  reports::deptFraud(*shop, samples, "2026-03-04T00:00:00Z", "2026-03-05T17:00:00Z",
                     [](const std::string& at) { return base::ShopDate(*base::ParseRFC3339(at)); });
  // Minh on the 5th, Lan on the 5th for the line made without a ticket, and Lan on the 4th as the
  // creator of the late line.
  ASSERT_EQ(samples.size(), 3u);
  const auto& minh = samples.at({ReportShop::kMinh, "2026-03-05", "dept_mismatch", 0});
  // 45 lines of 2 portions, each line worth 50,000. Count and amount cover all 45 lines, although
  // the references stop at 40.
  EXPECT_EQ(minh.count, 90);
  EXPECT_EQ(minh.amount, 45 * 50000);
  ASSERT_EQ(minh.refs.size(), 40u);
  EXPECT_EQ(minh.refs[0].kind, "bill");
  EXPECT_EQ(minh.refs[0].id, b);
  EXPECT_EQ(minh.refs[0].amount, 50000);
  // The note says which mismatch it was, then gives the quantity and name of the line; Lan's note
  // below has the wording for a line made without a ticket.
  EXPECT_EQ(minh.refs[0].note, "Gửi bếp/bar rồi huỷ: 2 × Cà phê sữa");
  const auto& lan = samples.at({ReportShop::kLan, "2026-03-05", "dept_mismatch", 0});
  EXPECT_EQ(lan.count, 1);
  EXPECT_EQ(lan.refs[0].note, "Làm xong khi chưa gửi phiếu: 1 × Trà");
  EXPECT_EQ(samples.at({ReportShop::kLan, "2026-03-04", "dept_mismatch", 0}).count, 1);
}
