/*
 * Adds up the kept payment money over two windows, the last 365 shop days and the shop year so
 * far, and grades the larger sum against the warning and the limit. The Meter overload with an
 * error parameter does the work; the other calls it and rethrows what it reports. The JSON form
 * carries the message only when there is one.
 */
#include "features/reports/revenue_meter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"

namespace brimvex::reports {

namespace {

constexpr const char* kLegal =
    "Theo NĐ 254/2026 (Điều 6.1.d): hộ kinh doanh doanh thu trên 1 tỷ đồng/năm phải dùng hoá đơn điện tử (có mã "
    "của cơ quan thuế hoặc khởi tạo từ máy tính tiền kết nối cơ quan thuế), đăng ký trong 30 ngày sau kỳ tính thuế "
    "vượt ngưỡng. BrimVEX chưa xuất hoá đơn điện tử. Nội dung pháp lý cần kế toán xác nhận.";

// Only money the shop really holds counts: a transfer still pending or written off, and
// payments left on an open or voided bill, are not revenue. The database keeps it per payment day.
int64_t revenue(db::Store& s, const std::string& from, const std::string& to) {
  // Both end days are included, and a window without rows sums to 0.
  return s.Read([&](db::Reader& r) {
    return r.QueryInt("SELECT COALESCE(SUM(amount),0) FROM paid_money_days WHERE day>=? AND day<=?", from, to)
        .value_or(0);
  });
}

}  // namespace

RevenueMeter Meter(db::Store& s, base::Time at, std::exception_ptr& error) {
  using namespace std::chrono;
  error = nullptr;
  RevenueMeter m;
  m.legal = kLegal;
  // The shop offset is added before the time is cut to a day, so the year changes at the shop's
  // midnight.
  year_month_day today{floor<days>(at + base::kShopOffset)};
  m.year = int(today.year());
  std::string to = base::ShopDate(at);
  try {
    // 364 days back plus today makes 365 days.
    m.rolling_12m = revenue(s, base::ShopDate(at - days{364}), to);
  } catch (...) {
    // The year and legal note are set by now, but the level is still "ok", so a caller must look
    // at the error before using the grade.
    error = std::current_exception();
    return m;
  }
  try {
    m.year_to_date = revenue(s, to.substr(0, 4) + "-01-01", to);
  } catch (const std::exception& e) {
    // Graded on the rolling sum alone.
    base::Log("revenue meter: year to date: {}", e.what());
    m.year_to_date = 0;
  }
  // A rolling sum of 850000000 with 300000000 this year gives "warn"; exactly 1000000000 in either
  // already gives "over".
  int64_t most = std::max(m.rolling_12m, m.year_to_date);
  if (most >= kRevenueLimit) {
    m.level = "over";
    m.message = "Doanh thu đã vượt 1 tỷ đồng/năm: cần chuyển sang hoá đơn điện tử (hỏi kế toán ngay).";
  } else if (most >= kRevenueWarn) {
    m.level = "warn";
    m.message = "Doanh thu gần 1 tỷ đồng/năm (ngưỡng hoá đơn điện tử): chuẩn bị với kế toán.";
  }
  return m;
}

RevenueMeter Meter(db::Store& s, base::Time at) {
  std::exception_ptr error;
  RevenueMeter m = Meter(s, at, error);
  if (error) std::rethrow_exception(error);
  return m;
}

void to_json(nlohmann::json& j, const RevenueMeter& m) {
  j = nlohmann::json{{"rolling_12m", m.rolling_12m},
                     {"year_to_date", m.year_to_date},
                     {"year", m.year},
                     {"level", m.level},
                     {"warn_at", m.warn_at},
                     {"limit", m.limit},
                     {"legal", m.legal}};
  if (!m.message.empty()) j["message"] = m.message;
}

}  // namespace brimvex::reports
