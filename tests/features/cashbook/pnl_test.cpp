// Wages posted from the timesheet once per range, and the profit and loss by month.
#include <gtest/gtest.h>

#include "base/fold.h"
#include "cash_shop.h"
#include "features/cashbook/pnl.h"
#include "features/cashbook/suppliers.h"
#include "features/stock/cogs.h"

namespace brimvex::cashbook {
namespace {

using cashtest::CashShop;
using cashtest::refusal;

// Checks two things built on the cash book: wages posted from a timesheet, and the profit and loss
// split by month. Wage tests pass in a fake timesheet function that ignores the period it is
// given, so totals depend only on the listed staff. Posting the same range twice is blocked by a
// reference made from its dates, and voiding the entry releases it. The profit tests fill one shop
// with sales, stock-ins and entries, read the report, then add a recipe to the same data and read
// it again on the other cost basis.
TimesheetFor sheetOf(std::vector<TimesheetStaff> staff) {
  return [staff](const base::Period&) { return Timesheet{staff}; };
}

TEST(Wages, AreOneEntryPerRangeUntilThatEntryIsVoided) {
  CashShop s;
  auto sheet = sheetOf({{"An", 2400000}, {"Bình", 0}, {"Chủ", 1000000}});
  base::Period dec{"2026-12-01", "2026-12-31"};
  CashEntry e = PostWages(*s, sheet, dec, "transfer", false, s.kOwner);
  // 2,400,000 + 0 + 1,000,000. Bình has no wage and is left out of the note below.
  EXPECT_EQ(e.amount, 3400000);
  EXPECT_EQ(e.system, "wages");
  EXPECT_EQ(e.note, "Lương 01/12–31/12: An 2.400.000đ, Chủ 1.000.000đ");
  EXPECT_EQ(e.ref, "wages:2026-12-01:2026-12-31");
  // The query does not filter by entry, so it runs while only one posting has been made.
  EXPECT_EQ(s.Text("SELECT json_extract(detail, '$.summary') FROM audit_log WHERE action = 'cashbook'"),
            "Ghi lương 01/12–31/12: 3.400.000đ");

  EXPECT_EQ(refusal([&] { PostWages(*s, sheet, dec, "transfer", false, s.kOwner); }), "Khoản này đã được ghi vào sổ");
  // The key holds both dates: wages:2026-12-01:2026-12-15 differs from the December key, so days
  // shared by two ranges do not block the second one.
  EXPECT_NO_THROW(PostWages(*s, sheet, {"2026-12-01", "2026-12-15"}, "transfer", false, s.kOwner))
      << "an overlapping range has a key of its own";
  VoidCashEntry(*s, e.id, "tính lại", s.kOwner);
  // The void freed the key, so the same range posts again, this time in cash.
  EXPECT_EQ(PostWages(*s, sheet, dec, "cash", false, s.kOwner).method, "cash");

  const char* none = "Không có lương ước tính trong khoảng này (cần giờ công và lương giờ trong Bảng chấm công)";
  int64_t before = s.Int("SELECT COUNT(*) FROM cash_entries");
  EXPECT_EQ(refusal([&] { PostWages(*s, sheetOf({{"An", 0}}), {"2027-01-01", "2027-01-31"}, "cash", false, 3); }),
            none);
  // The braces make an empty std::function. It must be noticed before being called, since calling
  // it would throw std::bad_function_call instead of giving this refusal.
  EXPECT_EQ(refusal([&] { PostWages(*s, {}, {"2027-01-01", "2027-01-31"}, "cash", false, 3); }), none)
      << "no staff clock yet: nothing to post";
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM cash_entries"), before);
  EXPECT_THROW(PostWages(*s, sheet, {"2027-02-01", "2026-01-01"}, "cash", false, 3), base::Error);
}

TEST(Wages, ALongNoteIsCutTo300Letters) {
  CashShop s;
  std::vector<TimesheetStaff> many;
  // A name with its wage takes at least 25 letters, so thirty of them run past 750 and force the
  // cut.
  for (int i = 0; i < 30; ++i) many.push_back({"Nhân viên số " + std::to_string(i), 1000000 + i});
  CashEntry e = PostWages(*s, sheetOf(many), {"2026-03-01", "2026-03-31"}, "transfer", false, s.kOwner);
  // The limit counts code points, not bytes: 299 letters of text plus the ellipsis, which takes
  // three bytes in UTF-8, hence the substr below.
  EXPECT_EQ(base::RuneCount(e.note), 300u);
  EXPECT_EQ(e.note.substr(e.note.size() - 3), "…");
}

TEST(MonthsOfARange, ClipTheFirstAndLastMonth) {
  struct Case {
    base::Period in;
    std::vector<std::pair<std::string, std::string>> want;
  };
  // The first range crosses a year end and has a whole month between two clipped ones; the second
  // is a single day; the third ends February on the 29th, as 2028 is a leap year.
  const Case cases[] = {
      {{"2026-11-15", "2027-01-10"},
       {{"2026-11-15", "2026-11-30"}, {"2026-12-01", "2026-12-31"}, {"2027-01-01", "2027-01-10"}}},
      {{"2026-03-05", "2026-03-05"}, {{"2026-03-05", "2026-03-05"}}},
      {{"2028-02-01", "2028-03-01"}, {{"2028-02-01", "2028-02-29"}, {"2028-03-01", "2028-03-01"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& m : monthsOf(c.in)) got.emplace_back(m.from, m.to);
    EXPECT_EQ(got, c.want) << c.in.from;
  }
}

TEST(ProfitAndLoss, CostsByPurchasesUntilTheFirstRecipeAndLeavesSupplierPaymentsOut) {
  CashShop s;
  int64_t sup = s.Supplier("Cà phê Cầu Đất");
  s.Sale(400000, "2026-02-10T05:00:00Z");
  s.Sale(600000, "2026-03-05T05:00:00Z");
  s.StockIn(sup, 250000, "2026-03-02T03:00:00Z");
  s.Add("expense", s.kRent, 100000);  // on 5 March, the clock's day
  s.Add("income", s.kIncome, 50000);
  int64_t voided = s.Add("expense", s.kPower, 70000);
  VoidCashEntry(*s, voided, "nhầm", s.kOwner);
  // Pays off the whole stock-in. Its cost already counts as a purchase, so listing the payment as
  // an expense would charge it twice.
  PaySupplier(*s, sup, 250000, "transfer", false, "", s.kOwner);
  AddCashEntry(*s, s.kOwner, {.kind = "expense", .category_id = s.kIngredients, .amount = 1, .method = "cash",
                              .stock_in_id = 1});

  PnL p = PnLFor(*s, {"2026-02-01", "2026-03-31"});
  EXPECT_EQ(p.basis, "purchases");
  ASSERT_EQ(p.months.size(), 2u);
  EXPECT_EQ(p.months[0].label, "02/2026");
  EXPECT_EQ(p.months[0].revenue, 400000);
  EXPECT_TRUE(p.months[0].expenses.empty());
  const PnLCol& mar = p.months[1];
  EXPECT_EQ(mar.revenue, 600000);
  EXPECT_EQ(mar.bills, 1);
  EXPECT_EQ(mar.purchases, 250000);
  // Without recipes, cost of goods is simply what was bought in the month: 600,000 - 250,000
  // leaves a gross profit of 350,000.
  EXPECT_EQ(mar.cogs, 250000);
  EXPECT_EQ(mar.shrink, 0);
  EXPECT_EQ(mar.gross_profit, 350000);
  ASSERT_EQ(mar.expenses.size(), 1u) << "supplier and stock-in payments are not expenses";
  EXPECT_EQ(mar.expenses[0].category, "Mặt bằng");
  EXPECT_EQ(mar.other_income, 50000);
  EXPECT_EQ(mar.net_profit, 350000 + 50000 - 100000);
  EXPECT_EQ(p.total.label, "Tổng");
  EXPECT_EQ(p.total.revenue, 1000000);
  EXPECT_EQ(p.total.net_profit, 1000000 - 250000 + 50000 - 100000);
  // Power is absent because its one entry was voided.
  EXPECT_EQ(p.categories, std::vector<std::string>{"Mặt bằng"});

  // The first recipe line switches the basis: cost of goods from the sale moves, shrink counted.
  s.Sql("INSERT INTO ingredients(id, name, unit) VALUES(1, 'Cà phê', 'g');"
        "INSERT INTO recipe_lines(item_id, ingredient_id, qty) VALUES(1, 1, 20);"
        "INSERT INTO stock_moves(at, ingredient_id, type, qty, value, stock_after, order_id)"
        " VALUES('2026-03-05T05:00:00Z', 1, 'sale', -20, -80000, 0, 2),"
        " ('2026-03-06T05:00:00Z', 1, 'waste', -5, -15000, 0, NULL),"
        " ('2026-03-07T05:00:00Z', 1, 'stocktake', 2, 4000, 0, NULL);");
  // The stock-in of 250,000 is still in this range but no longer sets the cost.
  PnL r = PnLFor(*s, {"2026-03-01", "2026-03-31"});
  EXPECT_EQ(r.basis, "recipes");
  EXPECT_EQ(r.total.cogs, 80000);
  // Waste of 15,000 less the 4,000 surplus found at the stocktake, so a gain in the count lowers
  // shrink.
  EXPECT_EQ(r.total.shrink, 11000);
  EXPECT_EQ(r.total.gross_profit, 600000 - 80000 - 11000);
  // One day is enough to catch the sale move, and the waste and stocktake moves are not cost of
  // goods.
  EXPECT_EQ(stock::COGSFor(*s, {"2026-03-05", "2026-03-05"}), 80000);
  // 1 January 2026 to 1 March 2027 is 425 days, more than the period allows.
  EXPECT_THROW(PnLFor(*s, {"2026-01-01", "2027-03-01"}), base::Error);
}

}  // namespace
}  // namespace brimvex::cashbook
