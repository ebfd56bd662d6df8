/*
 * Checks how the revenue meter adds up payments and turns the sums into a level. Each test starts
 * with an empty store, adds bills of one payment each through pay, and asks Meter about a fixed
 * moment, so the real clock plays no part. Two sums are followed, the year to date and a rolling
 * window of 365 shop days that ends on the day of that moment.
 */
#include "features/reports/revenue_meter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/testkit.h"

using namespace brimvex;
using nlohmann::json;

namespace {

// Compared word for word at each level and after a failed read, so a change to the program's text
// has to be repeated here.
const char* kLegal =
    "Theo NĐ 254/2026 (Điều 6.1.d): hộ kinh doanh doanh thu trên 1 tỷ đồng/năm phải dùng hoá đơn điện tử (có mã "
    "của cơ quan thuế hoặc khởi tạo từ máy tính tiền kết nối cơ quan thuế), đăng ký trong 30 ngày sau kỳ tính thuế "
    "vượt ngưỡng. BrimVEX chưa xuất hoá đơn điện tử. Nội dung pháp lý cần kế toán xác nhận.";

// The result is dereferenced unchecked, so the text must be a valid RFC 3339 time.
base::Time at(const std::string& text) { return *base::ParseRFC3339(text); }

struct MeterTest : ::testing::Test {
  testkit::TestStore s;
  int bills = 0;

  void SetUp() override {
    s->Write(
        [](db::Tx& tx) { tx.Exec("INSERT INTO staff(id, name, role, pin_hash) VALUES(1,'Lan','cashier','x')"); });
  }

  // One bill in the given state carrying one payment.
  void pay(int64_t amount, const std::string& when, const std::string& status = "ok",
           const std::string& bill = "paid") {
    // The number doubles as the order's id, so the payment can refer to it directly. The order
    // gets no closing time here; the payment's own time is what places the money in a window.
    int n = ++bills;
    s->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO orders(id, code, kind, opened_by, status) VALUES(?,?,'takeaway',1,?)", n,
              "20250101-" + std::to_string(1000 + n), bill);
      tx.Exec(
          "INSERT INTO payments(order_id, method, amount, created_by, created_at, status) "
          "VALUES(?,'transfer',?,1,?,?)",
          n, amount, when, status);
    });
  }
};

}  // namespace

TEST_F(MeterTest, LevelsAtTheirBoundaries) {
  struct Case {
    int64_t paid;
    std::string level, message;
  };
  const std::string warn = "Doanh thu gần 1 tỷ đồng/năm (ngưỡng hoá đơn điện tử): chuẩn bị với kế toán.";
  const std::string over = "Doanh thu đã vượt 1 tỷ đồng/năm: cần chuyển sang hoá đơn điện tử (hỏi kế toán ngay).";
  int64_t sofar = 0;
  // Each limit is tried one đồng below and exactly on it. The limits are inclusive: 800,000,000
  // already warns and 1,000,000,000 is already over.
  for (const Case& c : std::vector<Case>{
           {799999999, "ok", ""}, {800000000, "warn", warn}, {999999999, "warn", warn}, {1000000000, "over", over}}) {
    // Payments pile up in the same store, so each round adds only the difference: 1 đồng in the
    // second, 199,999,999 in the third.
    pay(c.paid - sofar, "2025-06-01T03:00:00Z");
    sofar = c.paid;
    auto m = reports::Meter(*s, at("2025-06-30T10:00:00Z"));
    EXPECT_EQ(m.rolling_12m, c.paid);
    EXPECT_EQ(m.year_to_date, c.paid);
    EXPECT_EQ(m.level, c.level) << c.paid;
    EXPECT_EQ(m.message, c.message) << c.paid;
    EXPECT_EQ(m.year, 2025);
    EXPECT_EQ(m.warn_at, 800000000);
    EXPECT_EQ(m.limit, 1000000000);
    EXPECT_EQ(m.legal, kLegal);
    json j = m;
    EXPECT_EQ(j.contains("message"), !c.message.empty());
    EXPECT_EQ(j["rolling_12m"], c.paid);
  }
}

TEST_F(MeterTest, WindowsFollowShopDays) {
  // 12:00 on 1 January 2025 in shop time; the rolling window starts on 3 January 2024 (leap year).
  pay(1000, "2024-01-02T16:59:59Z");   // 2 January 2024, 23:59:59 shop time: outside
  // One second after the payment above, and the first moment inside the window.
  pay(2000, "2024-01-02T17:00:00Z");   // 3 January 2024, 00:00 shop time: rolling only
  pay(4000, "2024-12-31T16:00:00Z");   // 31 December 2024, 23:00: rolling only
  pay(8000, "2024-12-31T23:30:00Z");   // 1 January 2025, 06:30: both
  pay(16000, "2025-01-01T17:00:00Z");  // 2 January 2025: after the day
  auto m = reports::Meter(*s, at("2025-01-01T05:00:00Z"));
  EXPECT_EQ(m.year, 2025);
  // 2,000 + 4,000 + 8,000. Each amount is double the one before, so a wrong sum tells exactly
  // which payments were counted.
  EXPECT_EQ(m.rolling_12m, 14000);
  EXPECT_EQ(m.year_to_date, 8000);
}

TEST_F(MeterTest, YearToDateOfALeapYearCanDecide) {
  // 2024 has 366 days and the window 365, so on 31 December it reaches back only to 2 January. The
  // year to date still holds this payment and sets the level alone.
  pay(900000000, "2024-01-01T03:00:00Z");                 // 1 January 2024, before the rolling window
  auto m = reports::Meter(*s, at("2024-12-31T16:59:59Z"));  // last second of 31 December 2024
  EXPECT_EQ(m.rolling_12m, 0);
  EXPECT_EQ(m.year_to_date, 900000000);
  EXPECT_EQ(m.level, "warn");
}

TEST_F(MeterTest, CountsOnlyConfirmedPaymentsOfPaidBills) {
  const std::string when = "2025-06-01T03:00:00Z";
  // Each amount below would on its own lift this one to 800,000,000 or more, so even a single
  // wrongly counted payment changes the level.
  pay(500000000, when);                     // confirmed, paid bill: counts
  pay(400000000, when, "pending");          // transfer still awaited
  pay(400000000, when, "written_off");      // money that never came
  pay(300000000, when, "ok", "open");       // bill not paid yet
  pay(300000000, when, "ok", "cancelled");  // voided bill
  auto m = reports::Meter(*s, at("2025-06-30T10:00:00Z"));
  EXPECT_EQ(m.rolling_12m, 500000000);
  EXPECT_EQ(m.year_to_date, 500000000);
  EXPECT_EQ(m.level, "ok");
  EXPECT_EQ(m.message, "");

  // Once the pending transfer is confirmed it counts.
  s->Write([](db::Tx& tx) { tx.Exec("UPDATE payments SET status='ok' WHERE status='pending'"); });
  // 500,000,000 + 400,000,000 is past the warning limit; with the written-off transfer it would be
  // 1,300,000,000 and the level "over".
  EXPECT_EQ(reports::Meter(*s, at("2025-06-30T10:00:00Z")).level, "warn");
}

TEST_F(MeterTest, ReadFailureReturnsThePartialMeter) {
  // Renaming the table makes the meter's read fail while the store itself stays open.
  s->Write([](db::Tx& tx) { tx.Exec("ALTER TABLE paid_money_days RENAME TO paid_money_days_gone"); });
  std::exception_ptr error;
  auto m = reports::Meter(*s, at("2025-06-30T10:00:00Z"), error);
  EXPECT_TRUE(error);
  // The year, the level and the legal text are there even though the sums could not be read.
  EXPECT_EQ(m.year, 2025);
  EXPECT_EQ(m.level, "ok");
  EXPECT_EQ(m.legal, kLegal);
  // Without the error argument the same failure is thrown.
  EXPECT_ANY_THROW(reports::Meter(*s, at("2025-06-30T10:00:00Z")));
}
