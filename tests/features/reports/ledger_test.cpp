/*
 * Downloads the revenue ledger as an xlsx file and checks its cells, styles and layout against the
 * S1a-HKD form. Bills go into a ReportServer, the request runs over HTTP with the owner's or the
 * cashier's token, and Book opens the reply for lookups by cell reference. Day rows start at row
 * 11 and the total, signature block and notes follow them, so the expected row numbers below
 * depend on how many days had sales.
 */
#include <gtest/gtest.h>

#include "features/settings/settings.h"
#include "report_server.h"
#include "testkit/xlsx_book.h"

using namespace brimvex;
using reporttest::ReportServer;
using testkit::Book;

namespace {

// Refs come back in the sheet's own order, so comparing the vector checks that order too. Without
// a mergeCells element the loop runs over nothing and the list is empty.
std::vector<std::string> merges(pugi::xml_document& sheet) {
  std::vector<std::string> out;
  for (auto m : sheet.child("worksheet").child("mergeCells").children("mergeCell")) out.push_back(m.attribute("ref").value());
  return out;
}

// Rows are matched by their r attribute and not by position, because a sheet may leave empty rows
// out. The result is 0 when the row is absent or has no height of its own.
double rowHeight(pugi::xml_document& sheet, int row) {
  for (auto r : sheet.child("worksheet").child("sheetData").children("row"))
    if (r.attribute("r").as_int() == row) return r.attribute("ht").as_double();
  return 0;
}

}  // namespace

TEST(Ledger, LaidOutLikeTheFormWithOneRowPerDayWithSales) {
  ReportServer s;
  settings::setSetting(*s.st, "shop_name", "Quán Mơ");
  settings::setSetting(*s.st, "shop_address", "12 Lê Lợi, Huế");
  s.bill("2026-02-03T05:00:00Z", 2, s.lan);
  // Same day as the bill above, so both share one row: 2 + 1 coffees at 25,000 make 75,000 from 2
  // bills.
  s.bill("2026-02-03T06:00:00Z", 1, s.lan, "paid", 2);
  s.bill("2026-02-10T05:00:00Z", 1, s.lan);
  s.bill("2026-02-27T18:00:00Z", 4, s.lan);  // 01:00 on 28 February, shop time
  // If this voided bill counted, 12 February would get a row of its own and push everything from
  // row 13 down by one.
  s.bill("2026-02-12T05:00:00Z", 9, s.lan, "cancelled");

  auto r = s.get("/api/reports/so-doanh-thu.xlsx?from=2026-02-01&to=2026-02-28", s.owner);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.head.find("filename=\"so-doanh-thu-2026-02-01_2026-02-28.xlsx\""), std::string::npos) << r.head;
  Book wb(r.body);
  EXPECT_EQ(wb.sheetNames(), std::vector<std::string>{"S1a-HKD"});
  auto sh = wb.sheet(1);
  // Three days with sales fill rows 11 to 13, which puts the total in row 14: 75,000 + 25,000 +
  // 100,000 = 200,000. Amounts are compared as stored, without the separators that the number
  // format adds.
  const std::pair<const char*, std::string> fixed[] = {
      {"A1", "HỘ, CÁ NHÂN KINH DOANH: Quán Mơ"},
      {"C1", "Mẫu số S1a-HKD"},
      {"A2", "Địa chỉ: 12 Lê Lợi, Huế"},
      {"C2", "(Kèm theo Thông tư số 152/2025/TT-BTC ngày 31 tháng 12 năm 2025 của Bộ trưởng Bộ Tài chính)"},
      {"A3", "Mã số thuế: ............................"},
      {"A5", "SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ"},
      {"A6", "Địa điểm kinh doanh: 12 Lê Lợi, Huế"},
      {"A7", "Kỳ kê khai: từ ngày 01/02/2026 đến ngày 28/02/2026"},
      {"C8", "Đơn vị tính: đồng"},
      {"A9", "Ngày tháng"}, {"B9", "Diễn giải"}, {"C9", "Số tiền"}, {"A10", "A"}, {"B10", "B"}, {"C10", "1"},
      {"A11", "03/02/2026"},
      {"B11", "Doanh thu bán hàng ăn uống trong ngày (2 hoá đơn)"},
      {"C11", "75000"},
      {"A12", "10/02/2026"},
      {"A13", "28/02/2026"},
      {"C13", "100000"},
      {"B14", "Tổng cộng"},
      {"C14", "200000"},
      {"C16", "Ngày ..... tháng ..... năm ........"},
      {"C17", "NGƯỜI ĐẠI DIỆN HỘ KINH DOANH/"},
      {"C18", "CÁ NHÂN KINH DOANH"},
      {"C19", "(Ký, ghi rõ họ tên, đóng dấu (nếu có))"},
  };
  for (const auto& [ref, text] : fixed) EXPECT_EQ(wb.text(sh, ref), text) << ref;
  EXPECT_FALSE(Book::cell(sh, "A15")) << "the signature date sits two rows under the total";
  // rfind from position 0 can match only at the very start, so this tests the prefix and leaves
  // the rest of the note open.
  EXPECT_EQ(wb.text(sh, "A21").rfind("Ghi chú: Mẫu S1a-HKD", 0), 0u);
  EXPECT_EQ(wb.text(sh, "A22").rfind("BrimVEX tự điền số liệu", 0), 0u);
  EXPECT_EQ(merges(sh), (std::vector<std::string>{"A5:C5", "A6:C6", "A7:C7", "A21:C21", "A22:C22"}));

  EXPECT_TRUE(wb.font(sh, "A1").child("b"));
  EXPECT_TRUE(wb.font(sh, "A5").child("b"));
  EXPECT_STREQ(wb.font(sh, "A5").child("sz").attribute("val").value(), "14");
  EXPECT_STREQ(wb.xf(sh, "A5").child("alignment").attribute("horizontal").value(), "center");
  EXPECT_TRUE(wb.font(sh, "C2").child("i"));
  EXPECT_STREQ(wb.font(sh, "C2").child("sz").attribute("val").value(), "9");
  EXPECT_STREQ(wb.font(sh, "A22").child("color").attribute("rgb").value(), "FFB91C1C");
  EXPECT_EQ(wb.numFormat(sh, "C11"), "#,##0");
  EXPECT_EQ(wb.numFormat(sh, "C14"), "#,##0");
  EXPECT_STRNE(wb.border(sh, "C14").child("top").attribute("style").value(), "");
  EXPECT_EQ(wb.fill(sh, "A9"), wb.fill(sh, "A10")) << "both head rows share the column-head style";
  EXPECT_EQ(rowHeight(sh, 21), 30);
  EXPECT_EQ(rowHeight(sh, 22), 30);
  // With A11 as the first cell of the lower pane, rows 1 to 10 stay in view while the days scroll.
  auto pane = sh.child("worksheet").child("sheetViews").child("sheetView").child("pane");
  EXPECT_STREQ(pane.attribute("topLeftCell").value(), "A11");
  EXPECT_STREQ(pane.attribute("state").value(), "frozen");
  EXPECT_STREQ(pane.attribute("activePane").value(), "bottomLeft");
}

TEST(Ledger, APeriodWithoutSales) {
  ReportServer s;
  Book wb(s.get("/api/reports/so-doanh-thu.xlsx?from=2026-01-01&to=2026-01-31", s.owner).body);
  auto sh = wb.sheet(1);
  // A single row without a date stands in for the days, so the total moves up to row 12.
  EXPECT_EQ(wb.text(sh, "A11"), "");
  EXPECT_EQ(wb.text(sh, "B11"), "Không có doanh thu trong kỳ");
  EXPECT_EQ(wb.text(sh, "C11"), "0");
  EXPECT_NE(wb.numFormat(sh, "C11"), "#,##0");
  EXPECT_EQ(wb.text(sh, "B12"), "Tổng cộng");
  EXPECT_EQ(wb.text(sh, "C12"), "0");
  // The cashier is signed in, so the 403 is about the role; it comes even though the request names
  // no period.
  EXPECT_EQ(s.get("/api/reports/so-doanh-thu.xlsx", s.cashier).status, 403);
  // Both dates are valid and only their order is wrong.
  EXPECT_EQ(s.get("/api/reports/so-doanh-thu.xlsx?from=2026-01-31&to=2026-01-01", s.owner).error(), "bad_period");
}
