// The estimate's revenue read from real bills: the shop day of payment, merged and cancelled
// lines, the discount spread, the year before the period and the yearly view.
#include "features/tax/estimate.h"

#include "tax_shop.h"

namespace brimvex::taxtest {
namespace {

using tax::groupRevenue;

TEST(TaxRevenue, CountsBillsOnTheShopDayAndPeriodOfPayment) {
  TaxShop s;
  // Opened in March, paid at 00:30 shop time on 1 April.
  int64_t late = s.Bill("2026-03-31T17:30:00Z", {{1, 50'000}});
  s.st.Sql("UPDATE orders SET opened_at='2026-03-31T10:00:00Z' WHERE id=" + std::to_string(late));
  s.Bill("2026-03-31T16:59:59Z", {{1, 20'000}});  // 23:59:59 on 31 March

  EXPECT_EQ(tax::paidTotal(*s.st, "2026-04-01", "2026-04-30"), (std::pair<int64_t, int64_t>{50'000, 1}));
  EXPECT_EQ(tax::paidTotal(*s.st, "2026-03-01", "2026-03-31"), (std::pair<int64_t, int64_t>{20'000, 1}));
  tax::TaxReport q2 = tax::TaxReportFor(*s.st, tax::NewTaxPeriod("quarter", 2026, 2));
  EXPECT_EQ(q2.revenue, 50'000);
  EXPECT_EQ(q2.bills, 1);
  EXPECT_EQ(q2.ytd_before, 20'000);
  EXPECT_EQ(tax::TaxReportFor(*s.st, tax::NewTaxPeriod("month", 2026, 3)).ytd_before, 0);
  EXPECT_EQ(tax::TaxReportFor(*s.st, tax::NewTaxPeriod("month", 2026, 4)).ytd_before, 20'000);
}

TEST(TaxRevenue, SpreadsBillDiscountsOverGroupsAndSkipsCancelledAndMergedLines) {
  TaxShop s;
  std::string at = "2026-03-02T05:00:00Z";
  s.Bill(at, {{1, 600'000}, {2, 400'000}, {1, 99'000, 1, "cancelled"}}, 100'000);
  int64_t host = s.Bill(at, {});
  s.Bill(at, {{1, 70'000}}, 0, "paid", host);  // merged into another bill: counted there, not here
  s.Bill(at, {{1, 30'000}}, 0, "cancelled");

  tax::GroupRevenue g = groupRevenue(*s.st, "2026-03-01", "2026-03-31");
  EXPECT_EQ(g.paid, 900'000);
  EXPECT_EQ(g.bills, 2);
  EXPECT_EQ(g.difference, -100'000);
  EXPECT_EQ(g.revenue, (std::map<std::string, int64_t>{{"fnb", 540'000}, {"goods", 360'000}}));
  EXPECT_EQ(g.names["fnb"], std::vector<std::string>{"Đồ uống"});
  EXPECT_EQ(g.names["goods"], std::vector<std::string>{"Nước đóng chai"});
}

TEST(TaxRevenue, YearViewHasEveryPeriodWithFutureOnesAtZero) {
  TaxShop s;
  s.Bill("2026-01-10T05:00:00Z", {{1, 10'000}});
  s.Bill("2026-02-10T05:00:00Z", {{1, 20'000}});
  s.Bill("2026-12-31T16:59:59Z", {{1, 1'000}});  // 23:59:59 on 31 December
  s.Bill("2026-12-31T17:00:00Z", {{1, 9'000}});  // already 2027
  tax::TaxYear months = tax::TaxYearFor(*s.st, 2026, "month");
  ASSERT_EQ(months.periods.size(), 12u);
  EXPECT_EQ(months.by_period, (std::vector<int64_t>{10'000, 20'000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1'000}));
  EXPECT_EQ(months.revenue, 31'000);
  tax::TaxYear quarters = tax::TaxYearFor(*s.st, 2026, "quarter");
  EXPECT_EQ(quarters.by_period, (std::vector<int64_t>{30'000, 0, 0, 1'000}));
  EXPECT_EQ(quarters.periods[3].label, "Quý 4/2026");
}

}  // namespace
}  // namespace brimvex::taxtest
