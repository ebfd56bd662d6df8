/*
 * Downloads the sales workbook over HTTP and reads its five sheets back cell by cell. In each
 * sheet the title is in row 1, the heads are in row 3 and data starts in row 4, so the position of
 * a total row depends on how many rows the seeded bills and the period produce. One test uses
 * three bills in a three-day period, the other a day without sales and the requests that must be
 * refused.
 */
#include <gtest/gtest.h>

#include "features/settings/settings.h"
#include "report_server.h"
#include "testkit/xlsx_book.h"

using namespace brimvex;
using reporttest::ReportServer;
using testkit::Book;

namespace {

// Gives the header's value up to its line end, or an empty string when there is none; 21 is the
// length of the searched prefix.
std::string disposition(const testkit::Reply& r) {
  auto at = r.head.find("Content-Disposition: ");
  return at == std::string::npos ? "" : r.head.substr(at + 21, r.head.find("\r\n", at) - at - 21);
}

// Works for one letter only, so c must stay between 0 and 25.
std::string col(int c) { return std::string(1, char('A' + c)); }

}  // namespace

TEST(SalesWorkbook, FiveSheetsWithTheRowsUnderTheData) {
  ReportServer s;
  settings::setSetting(*s.st, "shop_name", "Quán Mơ");
  int64_t a = s.bill("2026-03-04T05:00:00Z", 2, s.lan);                   // 12:00 on 4 March
  int64_t b = s.bill("2026-03-05T02:00:00Z", 1, s.ownerID, "paid", 2);  // 09:00 on 5 March
  int64_t voided = s.bill("2026-03-05T02:30:00Z", 3, s.lan, "cancelled");
  // The three numbers cover padding to three digits (7 becomes 007), a longer number left as it
  // is, and an empty cell for NULL. The discount on the cancelled bill must show in its row
  // without reaching any total.
  s.st.Sql("UPDATE orders SET daily_no=7 WHERE id=" + std::to_string(a) + "; UPDATE orders SET daily_no=1234 WHERE id=" +
           std::to_string(b) + "; UPDATE orders SET daily_no=NULL, discount_type='amount', discount_value=5000 WHERE id=" +
           std::to_string(voided));

  auto r = s.get("/api/reports/export.xlsx?from=2026-03-03&to=2026-03-05", s.owner);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(disposition(r), "attachment; filename=\"bao-cao-2026-03-03_2026-03-05.xlsx\"");
  Book wb(r.body);
  EXPECT_EQ(wb.sheetNames(), (std::vector<std::string>{"Doanh thu theo ngày", "Món bán chạy", "Hoá đơn", "Thanh toán", "Kênh bán"}));
  const std::string h = "Quán Mơ · từ 03/03/2026 đến 05/03/2026";

  auto days = wb.sheet(1);
  EXPECT_EQ(wb.text(days, "A1"), "Doanh thu theo ngày — " + h);
  EXPECT_EQ(wb.text(days, "A4"), "03/03/2026") << "days without sales have their row";
  EXPECT_EQ(wb.text(days, "C4"), "0");
  // Row 6 is the third day, 5 March, with one piece at 25000.
  EXPECT_EQ(wb.text(days, "C6"), "25000");
  EXPECT_EQ(wb.numFormat(days, "C6"), "#,##0");
  EXPECT_EQ(wb.text(days, "A7"), "Tổng cộng");
  EXPECT_EQ(wb.text(days, "B7"), "2") << "the cancelled bill is never summed";
  // 50000 + 25000; the total follows the three day rows, and row 8 stays blank before the notes.
  EXPECT_EQ(wb.text(days, "C7"), "75000");
  EXPECT_FALSE(Book::cell(days, "A8"));
  EXPECT_EQ(wb.text(days, "A9"), "Giảm giá đã trừ");
  EXPECT_EQ(wb.numFormat(days, "C9"), "#,##0");
  EXPECT_EQ(wb.text(days, "A10"), "Món bị huỷ");
  EXPECT_EQ(wb.text(days, "A11"), "Hoá đơn bị huỷ");
  EXPECT_EQ(wb.text(days, "B11"), "1");

  auto items = wb.sheet(2);
  EXPECT_EQ(wb.text(items, "A1"), "Món bán chạy (không tính món huỷ; doanh thu trước giảm giá) — " + h);
  EXPECT_EQ(wb.text(items, "A4"), "1");
  EXPECT_EQ(wb.text(items, "B4"), "Cà phê sữa");
  // Pieces from the two paid bills, 2 + 1, without the three on the cancelled bill.
  EXPECT_EQ(wb.text(items, "C4"), "3");
  EXPECT_FALSE(Book::cell(items, "A5"));

  auto bills = wb.sheet(3);
  const char* heads[] = {"Mã hoá đơn", "Số", "Bàn", "Nhân viên mở", "Giờ mở", "Giờ đóng", "Trạng thái", "Số món",
                         "Tạm tính", "Giảm giá", "Tổng (VND)", "Thanh toán"};
  for (int c = 0; c < 12; c++) EXPECT_EQ(wb.text(bills, col(c) + "3"), heads[c]);
  // Newest first: the cancelled bill, then 1234, then 007.
  EXPECT_EQ(wb.text(bills, "G4"), "Huỷ");
  EXPECT_EQ(wb.text(bills, "B4"), "");
  EXPECT_EQ(wb.text(bills, "J4"), "5000");
  // 3 × 25000 less the discount of 5000.
  EXPECT_EQ(wb.text(bills, "K4"), "70000");
  EXPECT_EQ(wb.text(bills, "B5"), "1234");
  EXPECT_EQ(wb.text(bills, "D5"), "Chủ quán");
  // Stored as 02:00Z and shown seven hours later.
  EXPECT_EQ(wb.text(bills, "F5"), "05/03/2026 09:00");
  EXPECT_EQ(wb.text(bills, "B6"), "007");
  EXPECT_EQ(wb.text(bills, "G6"), "Đã thanh toán");
  EXPECT_EQ(wb.numFormat(bills, "K6"), "#,##0");
  // The amount is part of a text here, grouped with a dot, while the money columns hold numbers
  // with a format.
  EXPECT_EQ(wb.text(bills, "L6"), "Tiền mặt 50.000");

  auto pays = wb.sheet(4);
  EXPECT_EQ(wb.text(pays, "A4"), "Tiền mặt");
  EXPECT_EQ(wb.text(pays, "A5"), "Tổng cộng");
  EXPECT_EQ(wb.text(pays, "B5"), "2");
  EXPECT_EQ(wb.text(pays, "C5"), "75000");

  auto chans = wb.sheet(5);
  EXPECT_EQ(wb.text(chans, "A1"), "Doanh thu theo kênh (app giao hàng: hoa hồng theo % lúc nhận đơn) — " + h);
  EXPECT_EQ(wb.text(chans, "A4"), "Tại quán / mang về");
  EXPECT_EQ(wb.text(chans, "A5"), "Tổng cộng");
  EXPECT_EQ(wb.text(chans, "E5"), "75000");
}

TEST(SalesWorkbook, AQuietPeriodAndTheRefusals) {
  ReportServer s;
  // Only `from` is given, so the period is that single day.
  Book wb(s.get("/api/reports/export.xlsx?from=2026-03-01", s.owner).body);
  auto days = wb.sheet(1), items = wb.sheet(2), bills = wb.sheet(3), pays = wb.sheet(4), chans = wb.sheet(5);
  EXPECT_EQ(wb.text(days, "A4"), "01/03/2026");
  // The day keeps its zero row, which moves the total to row 5. Payments and channels have no
  // rows, so their totals move up to row 4, and the item and bill sheets have no total at all.
  EXPECT_EQ(wb.text(days, "A5"), "Tổng cộng");
  EXPECT_EQ(wb.text(days, "C5"), "0");
  EXPECT_FALSE(Book::cell(items, "A4"));
  EXPECT_FALSE(Book::cell(bills, "A4"));
  EXPECT_EQ(wb.text(pays, "A4"), "Tổng cộng");
  EXPECT_EQ(wb.text(pays, "C4"), "0");
  EXPECT_EQ(wb.text(chans, "A4"), "Tổng cộng");

  EXPECT_EQ(s.get("/api/reports/export.xlsx", s.cashier).status, 403);
  // Nothing but a date reaches the file name.
  for (const char* bad : {"?from=2026-03-01%22", "?from=2026-03-01%0D%0AX:%20y", "?to=2026-03-01;x"}) {
    // Decoded, the first query carries a quote that would end the quoted file name, and the second
    // a line break that would start a new header. All three are refused as bad dates before a name
    // is built.
    auto r = s.get(std::string("/api/reports/export.xlsx") + bad, s.owner);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.error(), "bad_period") << bad;
  }
}
