/*
 * Checks how a shift summary is turned into the labelled and formatted rows of a shift report,
 * using hand-filled structs and no database. openShift supplies an uncounted shift, and the second
 * test adds a count, a close and the optional figures to it, so the two tests together show which
 * rows depend on which fields. Amounts, times and row order are compared as the finished text.
 */
#include <gtest/gtest.h>

#include "features/shifts/report.h"

namespace brimvex::receipt {
// It sits in the namespace of ShiftLine so that argument-dependent lookup finds it when gtest and
// std::vector compare rows.
bool operator==(const ShiftLine& a, const ShiftLine& b) {
  return a.label == b.label && a.value == b.value && a.bold == b.bold;
}
}  // namespace brimvex::receipt

namespace brimvex::shifts {
namespace {

using receipt::ShiftLine;

std::vector<std::string> labels(const std::vector<ShiftLine>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// The figures agree with each other: 200000 opening + 320000 cash = 520000 expected, and 320000 +
// 80000 = 400000 revenue over 2 + 1 = 3 bills.
ShiftSummary openShift() {
  ShiftSummary s;
  s.id = 7;
  s.opened_at = "2026-12-18T01:05:00Z";
  s.opened_by = "Lan";
  s.opening_cash = 200000;
  s.cash_in = 320000;
  s.expected_cash = 520000;
  s.bills = 3;
  s.revenue = 400000;
  s.by_method = {{"cash", "Tiền mặt", 2, 320000}, {"transfer", "Chuyển khoản", 1, 80000}};
  return s;
}

TEST(ShiftReport, AnOpenUncountedShiftIsAnInterimReport) {
  auto r = BuildShiftReport("Quán Mây", openShift(), base::Time{});
  EXPECT_EQ(r.title, "BÁO CÁO CA (CHƯA CHỐT)");
  EXPECT_EQ(r.subtitle, "Ca #7");
  // Times are stored in UTC and shown seven hours ahead, so 01:05 becomes 08:05.
  EXPECT_EQ(r.opened, "18/12/2026 08:05 · Lan");
  EXPECT_EQ(r.closed, "");
  EXPECT_EQ(labels(r.revenue),
            (std::vector<std::string>{"Số hoá đơn", "Tiền mặt (2)", "Chuyển khoản (1)", "Tổng doanh thu"}));
  EXPECT_EQ(labels(r.cash), (std::vector<std::string>{"Tiền đầu ca", "Tiền mặt thu", "Tiền mặt dự kiến"}));
  // Without a count and without drawer activity both sections stay empty, with no total row
  // either.
  EXPECT_TRUE(r.count.empty());
  EXPECT_TRUE(r.drawer.empty());
}

TEST(ShiftReport, AClosedShiftWithEveryRow) {
  ShiftSummary s = openShift();
  s.closed = true;
  s.closed_at = "2026-12-18T15:00:00Z";
  s.closed_by = "Hoa";
  s.counted = true;
  s.counted_cash = 1003000;
  s.expected_cash = 1023000;
  // The difference is counted minus expected: 1003000 - 1023000 = -20000. Its sign picks the
  // "(thiếu)" label.
  s.difference = -20000;
  s.discounts = 5555;
  s.cancelled_qty = 2;
  s.cancelled_amt = 90000;
  s.voided_bills = 1;
  s.deposit_cash = 100000;
  s.drawer_out = 50000;
  s.drawer_in = 20000;
  // 2 * 500000 + 3 * 1000 = 1003000, the same as counted_cash and the "Tổng đếm" row.
  s.denominations = {{500000, 2}, {1000, 3}};
  s.drawer_reasons = {{"Đổi tiền lẻ", 2}};
  s.drawer_opens = 2;
  s.prebill_edits = 1;
  auto r = BuildShiftReport("", s, base::Time{});
  EXPECT_EQ(r.title, "");
  EXPECT_EQ(r.closed, "18/12/2026 22:00 · Hoa");
  // Row 0 is the bill count, so the optional rows start at index 1. Discounts are stored positive
  // and printed with a minus.
  EXPECT_EQ(r.revenue[1], (ShiftLine{"Giảm giá", "-5.555", false}));
  EXPECT_EQ(r.revenue[2], (ShiftLine{"Huỷ món (2)", "90.000", false}));
  EXPECT_EQ(r.revenue[3], (ShiftLine{"Huỷ hoá đơn", "1", false}));
  EXPECT_EQ(labels(r.cash), (std::vector<std::string>{"Tiền đầu ca", "Tiền mặt thu", "Tiền cọc đặt bàn", "Chi từ két",
                                                      "Thu vào két", "Tiền mặt dự kiến", "Tiền đếm được",
                                                      "Chênh lệch (thiếu)"}));
  EXPECT_EQ(r.cash[3].value, "-50.000");
  EXPECT_EQ(r.cash.back(), (ShiftLine{"Chênh lệch (thiếu)", "-20.000", true}));
  EXPECT_EQ(r.count, (std::vector<ShiftLine>{{"500.000 × 2", "1.000.000", false},
                                             {"1.000 × 3", "3.000", false},
                                             {"Tổng đếm", "1.003.000", true}}));
  EXPECT_EQ(r.drawer, (std::vector<ShiftLine>{{"Mở két: Đổi tiền lẻ", "2", false},
                                              {"Mở két thủ công", "2", true},
                                              {"Sửa sau tạm tính", "1", true}}));
  // Only the difference changes from here, which shows that the label follows this field and is
  // not worked out again from the cash figures.
  s.difference = 0;
  EXPECT_EQ(BuildShiftReport("", s, base::Time{}).cash.back().label, "Chênh lệch");
  s.difference = 5000;
  EXPECT_EQ(BuildShiftReport("", s, base::Time{}).cash.back().label, "Chênh lệch (dư)");
}

}  // namespace
}  // namespace brimvex::shifts
