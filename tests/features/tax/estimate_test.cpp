// The tax estimate's arithmetic: the spread of the bill-level difference, the threshold, the PIT
// base split, half-up rounding, the reduction years, the warnings, and exact 128-bit shares.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "features/tax/estimate.h"
#include "features/tax/muldiv.h"

namespace brimvex::tax {
namespace {

using Lines = std::map<std::string, int64_t>;

// Rates are in hundredths of a percent: 300 and 150 give fnb 3% VAT and 1.5% PIT, so 300,000,000đ
// of revenue makes 9,000,000đ of VAT. The expected sums below are worked out from these numbers,
// and changing a rate here breaks them.
std::vector<TaxGroup> seededGroups() {
  return {{"fnb", "Ăn uống", 300, 150, 0, ""},
          {"goods", "Hàng hoá", 100, 50, 1, ""},
          {"service", "Dịch vụ", 500, 200, 2, ""},
          {"other", "Khác", 200, 100, 3, ""}};
}

// With a name and a tax code filled in, the missing-taxpayer warning stays away, so tests can
// count the other warnings. Tests that want that warning pass an empty TaxProfile instead.
TaxProfile namedProfile() {
  TaxProfile p;
  p.taxpayer_name = "Nguyễn Văn A";
  p.tax_code = "0101234567";
  return p;
}

// Runs the estimate for the second quarter of `year`. `ytdBefore` is the year's revenue before
// this period: 400,000,000 before and 600,000,000 within give a ytd of 1,000,000,000.
TaxReport run(int year, int64_t ytdBefore, const Lines& revenue, const TaxProfile& profile = namedProfile(),
              std::vector<TaxGroup> groups = seededGroups()) {
  GroupRevenue in;
  in.revenue = revenue;
  // Paid is made equal to the sum of the lines, so no bill-level difference disturbs the figures;
  // the spread has its own test.
  for (const auto& [code, v] : revenue) in.paid += v;
  return estimate(NewTaxPeriod("quarter", year, 2), profile, groups, in, ytdBefore);
}

// Returns a reference into the report, so the report must outlive it. A missing code throws, which
// fails the test with the code named instead of reading past the rows.
const TaxGroupRow& row(const TaxReport& r, const std::string& code) {
  for (const TaxGroupRow& g : r.groups)
    if (g.group.code == code) return g;
  throw std::runtime_error("no row " + code);
}

TEST(TaxMulDiv, MatchesWideArithmeticWhereProductsOverflow) {
  struct Case {
    int64_t a, b, c;
  };
  // 4bn times 4bn is 1.6e19, beyond the int64 limit of about 9.22e18, though the quotient fits
  // again. The other rows cover truncation toward zero (-1/3 is 0), a negative divisor, and
  // INT64_MIN, whose magnitude has no positive int64 counterpart.
  const Case cases[] = {{4'000'000'000, 4'000'000'000, 4'000'000'000},
                        {-100'000, 600'000, 1'000'000},
                        {-1, 1, 3},
                        {INT64_MAX, INT64_MAX, INT64_MAX},
                        {INT64_MIN, 1, 1},
                        {9'000'000'000'000, 7'000'000'000'000, -3'000'000'000'000},
                        {123'456'789'012, 987'654'321, 55'555}};
  // The comparison needs a compiler with a 128-bit type. Elsewhere this loop body is empty and the
  // fixed assertions after it carry the test.
  for (const Case& c : cases) {
#ifdef __SIZEOF_INT128__
    __int128 want = __int128(c.a) * c.b / c.c;
    EXPECT_EQ(mulDiv(c.a, c.b, c.c), int64_t(want)) << c.a << "*" << c.b << "/" << c.c;
#endif
  }
  EXPECT_EQ(mulDiv(4'000'000'000, 4'000'000'000, 4'000'000'000), 4'000'000'000);
  // A quotient that doesn't fit in int64 must throw rather than wrap, and a zero divisor has an
  // error type of its own.
  EXPECT_THROW(mulDiv(INT64_MAX, 2, 1), std::overflow_error);
  EXPECT_THROW(mulDiv(1, 1, 0), std::domain_error);
}

TEST(TaxPeriods, BoundsLabelsAndRefusalsInOrder) {
  TaxPeriod q = NewTaxPeriod("quarter", 2026, 1);
  EXPECT_EQ(q.from, "2026-01-01");
  EXPECT_EQ(q.to, "2026-03-31");
  EXPECT_EQ(q.label, "Quý 1/2026");
  // 2028 is a leap year, so February ends on the 29th. The label pads the month to two digits.
  TaxPeriod m = NewTaxPeriod("month", 2028, 2);
  EXPECT_EQ(m.to, "2028-02-29");
  EXPECT_EQ(m.label, "Tháng 02/2028");
  EXPECT_EQ(NewTaxPeriod("quarter", 2026, 4).to, "2026-12-31");

  struct Bad {
    std::string kind;
    int year, n;
    std::string message;
  };
  // The first row is wrong twice, in its year and in its kind, and must answer with the year's
  // message: the year is checked before the kind.
  for (const Bad& b : {Bad{"year", 2019, 1, "Năm không hợp lệ"}, Bad{"quarter", 2101, 1, "Năm không hợp lệ"},
                       Bad{"quarter", 2026, 5, "Quý 1–4"}, Bad{"month", 2026, 0, "Tháng 1–12"},
                       Bad{"month", 2026, 13, "Tháng 1–12"}, Bad{"year", 2026, 1, "Chọn tháng hoặc quý"}}) {
    try {
      NewTaxPeriod(b.kind, b.year, b.n);
      ADD_FAILURE() << b.kind << " " << b.year << " " << b.n;
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.Msg()), b.message);
      EXPECT_TRUE(e.Is(base::ErrInvalid));
    }
  }
}

TEST(TaxSpread, ProRataSharesWithTheRemainderOnTheLargestFirstCode) {
  struct Case {
    const char* name;
    Lines lines;
    int64_t paid;
    Lines want;
  };
  // The difference between paid and the line total is shared by line value. In the first row
  // -100,000 over 600,000 and 400,000 takes off 60,000 and 40,000. In the second, -1 over three
  // equal lines truncates to 0 three times, and the leftover -1 falls on fnb, the first of the
  // equals. With no line value, a paid amount goes to fnb whatever code the lines had, and nothing
  // paid gives an empty map.
  const Case cases[] = {
      {"discount spread", {{"fnb", 600'000}, {"goods", 400'000}}, 900'000, {{"fnb", 540'000}, {"goods", 360'000}}},
      {"remainder to smallest equal code",
       {{"fnb", 1}, {"goods", 1}, {"service", 1}},
       2,
       {{"fnb", 0}, {"goods", 1}, {"service", 1}}},
      {"remainder to the largest value", {{"fnb", 1}, {"goods", 2}}, 2, {{"fnb", 1}, {"goods", 1}}},
      {"free lines, nothing paid", {{"fnb", 0}}, 0, {}},
      {"no line value puts the total on fnb", {{"goods", 0}}, 50'000, {{"fnb", 50'000}}},
      {"no lines at all", {}, 70'000, {{"fnb", 70'000}}},
  };
  for (const Case& c : cases) {
    Lines got = spreadDifference(c.lines, c.paid);
    EXPECT_EQ(got, c.want) << c.name;
    int64_t sum = 0;
    // Checked apart from the expected map: the spread may move đồng between codes but must neither
    // create nor lose one.
    for (const auto& [code, v] : got) sum += v;
    EXPECT_EQ(sum, c.paid) << c.name;
  }
}

TEST(TaxEstimate, ThresholdCrossingPeriodTaxesAllRevenueForVatAndTheExcessForPit) {
  struct Case {
    int year;
    int64_t pitCut, total;
  };
  // 900M before plus 300M now makes 1.2bn. VAT is 3% of the whole 300M, while PIT is 1.5% of the
  // 200M above 1bn, which is 3,000,000. In 2026 and 2027 30% of that comes off, so 9,000,000 +
  // 2,100,000 = 11,100,000; the years on either side get no cut.
  for (const Case& c : {Case{2026, 900'000, 11'100'000}, Case{2027, 900'000, 11'100'000}, Case{2028, 0, 12'000'000},
                        Case{2025, 0, 12'000'000}}) {
    TaxReport r = run(c.year, 900'000'000, {{"fnb", 300'000'000}});
    EXPECT_TRUE(r.above);
    EXPECT_EQ(r.vat, 9'000'000) << c.year;
    EXPECT_EQ(row(r, "fnb").pit_base, 200'000'000);
    EXPECT_EQ(r.pit, 3'000'000);
    EXPECT_EQ(r.pit_cut, c.pitCut) << c.year;
    EXPECT_EQ(r.pit_due, 3'000'000 - c.pitCut);
    EXPECT_EQ(r.total, c.total) << c.year;
    EXPECT_EQ(r.reduction_pct, c.pitCut ? 30 : 0);
    ASSERT_EQ(r.warnings.size(), 1u);
    // rfind with position 0 is a starts-with test, leaving the rest of the sentence free to
    // change.
    EXPECT_EQ(r.warnings[0].rfind("Kỳ này doanh thu luỹ kế vượt 1 tỷ đồng", 0), 0u);
  }
}

TEST(TaxEstimate, AtTheThresholdNothingIsDue) {
  // 400M plus 600M lands exactly on 1bn. The comparison is strict, so this still counts as below,
  // and the rows must be zero as well as the total.
  TaxReport r = run(2026, 400'000'000, {{"fnb", 600'000'000}}, TaxProfile{});
  EXPECT_FALSE(r.above);
  EXPECT_EQ(r.ytd, 1'000'000'000);
  for (const TaxGroupRow& g : r.groups) EXPECT_EQ(g.vat + g.pit + g.pit_base, 0) << g.group.code;
  EXPECT_EQ(r.total, 0);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0],
            "Doanh thu luỹ kế năm 2026 (1.000.000.000đ) chưa vượt 1 tỷ đồng: chưa phải nộp thuế GTGT, TNCN; vẫn phải "
            "thông báo doanh thu thực tế theo hạn.");
  EXPECT_EQ(r.warnings[1], "Chưa nhập tên người nộp thuế / mã số thuế (Cài đặt thuế).");
}

TEST(TaxEstimate, PitBaseSplitLosesNoDongToTruncation) {
  struct Case {
    const char* name;
    int64_t before;
    Lines revenue;
    Lines want;  // the groups' PIT bases
  };
  // The base to split is the part of the year's revenue above 1bn: 999,999,900 + 201 leaves 101.
  // In the third row 61 × 101 / 201 truncates to 30 and both 70s to 35, so the missing đồng goes
  // to goods, the first of the two largest. Once the threshold was passed earlier, the base is the
  // full revenue.
  const Case cases[] = {
      // Base 2 over three equal groups: each share truncates to 0 and both đồng go to fnb.
      {"equal groups", 999'999'999, {{"fnb", 1}, {"goods", 1}, {"service", 1}}, {{"fnb", 2}, {"goods", 0}, {"service", 0}}},
      // Base 101 of 201: 35, 35 and 30 by truncation, the lost đồng to fnb (largest, first in order).
      {"one lost dong", 999'999'900, {{"fnb", 70}, {"goods", 70}, {"service", 61}}, {{"fnb", 36}, {"goods", 35}, {"service", 30}}},
      {"larger group takes it", 999'999'900, {{"fnb", 61}, {"goods", 70}, {"service", 70}}, {{"fnb", 30}, {"goods", 36}, {"service", 35}}},
      {"threshold passed before", 1'500'000'000, {{"fnb", 200}, {"goods", 100}}, {{"fnb", 200}, {"goods", 100}}},
  };
  for (const Case& c : cases) {
    TaxReport r = run(2028, c.before, c.revenue);
    ASSERT_TRUE(r.above) << c.name;
    for (const auto& [code, base] : c.want) EXPECT_EQ(row(r, code).pit_base, base) << c.name << " " << code;
  }
}

TEST(TaxEstimate, EveryRowIsRoundedHalfUpByItself) {
  // Above the threshold already: VAT of 150đ at 3% is 4.5 → 5, of 50đ at 1% is 0.5 → 1 each;
  // a sum rounded once would give 5 instead of 6.
  TaxReport r = run(2028, 2'000'000'000, {{"fnb", 150}, {"goods", 50}});
  EXPECT_EQ(row(r, "fnb").vat, 5);
  EXPECT_EQ(row(r, "goods").vat, 1);
  EXPECT_EQ(r.vat, 6);
  // PIT 1.5% of 100 = 1.5 → 2; the cut 30% of 2 = 0.6 → 1 in 2026.
  TaxReport p = run(2026, 2'000'000'000, {{"fnb", 100}});
  EXPECT_EQ(p.pit, 2);
  // The cut is taken from the PIT already rounded to 2. Taken from the raw 1.5 it would be 0.45
  // and round to 0.
  EXPECT_EQ(p.pit_cut, 1);
  EXPECT_EQ(p.pit_due, 1);
}

TEST(TaxEstimate, NoReductionAboveTenBillionAndWarningsInOrder) {
  TaxReport r = run(2027, 11'000'000'000, {{"fnb", 1'000'000'000}}, TaxProfile{});
  // The percentage reports what the year grants, so it stays 30 even though 11bn + 1bn is over the
  // ten-billion limit and the amounts cut are 0.
  EXPECT_EQ(r.reduction_pct, 30);
  EXPECT_EQ(r.pit_cut, 0);
  for (const TaxGroupRow& g : r.groups) EXPECT_EQ(g.pit_cut, 0);
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_EQ(r.warnings[0], "Doanh thu năm vượt 10 tỷ đồng: không được giảm 30% thuế TNCN.");
  EXPECT_EQ(r.warnings[1].rfind("Doanh thu năm trên 3 tỷ đồng", 0), 0u);
  EXPECT_EQ(r.warnings[2], "Chưa nhập tên người nộp thuế / mã số thuế (Cài đặt thuế).");
  // Exactly ten billion still gets the cut.
  EXPECT_GT(run(2027, 9'000'000'000, {{"fnb", 1'000'000'000}}).pit_cut, 0);
}

TEST(TaxEstimate, FourBillionQuarterAfterTheThresholdNeedsNoWideCompilerType) {
  // Sharing a 4bn base over 4bn of revenue has a product of 1.6e19, too large for int64. 2028 has
  // no reduction, so the total is plainly 3% plus 1.5% of 4bn.
  TaxReport r = run(2028, 1'200'000'000, {{"fnb", 4'000'000'000}});
  EXPECT_EQ(row(r, "fnb").pit_base, 4'000'000'000);
  EXPECT_EQ(r.vat, 120'000'000);
  EXPECT_EQ(r.pit, 60'000'000);
  EXPECT_EQ(r.total, 180'000'000);
}

}  // namespace
}  // namespace brimvex::tax
