/*
 * Writes workbooks through newXLSX and reads the finished bytes back with Book, so the checks look
 * at the stored XML and not at the writer's own state. A sheet is laid out as title in row 1, an
 * empty row 2, headers in row 3 and data from row 4. The sheet call returns the next free row,
 * which totalRow then takes. The bytes finally go through sendXLSX to become a download answer.
 */
#include "formats/workbook/xlsx.h"
#include "http/answers.h"

#include <gtest/gtest.h>

#include "testkit/xlsx_book.h"

using namespace brimvex;
using workbook::XCell;
using workbook::XRow;

using testkit::Book;

TEST(Workbook, SheetWithTitleHeaderMoneyTotalAndFrozenPanes) {
  auto wb = workbook::newXLSX();
  std::vector<XRow> rows = {{"Cà phê sữa", 12, int64_t(300000)}, {"Trà đào", 3, int64_t(1234567)}};
  // The last list names the money columns, counted from 1, so {3} is column C. Two data rows fill
  // rows 4 and 5, which makes 6 the next free row.
  int next = wb.sheet("Doanh thu", true, "Báo cáo 01/03/2025", {"Món", "SL", "Tiền"}, {30, 8, 14}, rows, {3});
  EXPECT_EQ(next, 6);
  // The formula comes with the value a reader shows before recalculating: 300,000 + 1,234,567 =
  // 1,534,567. The writer does not work it out; the caller must pass a matching number.
  wb.totalRow("Doanh thu", next, {"Tổng", 15, XCell::Formula("=SUM(C4:C5)", 1534567)}, {3});
  Book b(wb.bytes());

  EXPECT_EQ(b.sheetNames(), (std::vector<std::string>{"Doanh thu"}));
  auto s = b.sheet(1);
  EXPECT_EQ(b.text(s, "A1"), "Báo cáo 01/03/2025");
  EXPECT_TRUE(b.font(s, "A1").child("b"));
  EXPECT_STREQ(b.font(s, "A1").child("sz").attribute("val").value(), "14");
  // Row 2 holds no cell at all, not an empty one.
  EXPECT_FALSE(Book::cell(s, "A2"));

  for (const char* ref : {"A3", "B3", "C3"}) {
    // Colours are stored as ARGB, so the leading FF is full opacity and E2E8F0 the colour itself.
    EXPECT_EQ(b.fill(s, ref), "FFE2E8F0") << ref;
    auto bottom = b.border(s, ref).child("bottom");
    EXPECT_STREQ(bottom.attribute("style").value(), "thin") << ref;
    EXPECT_STREQ(bottom.child("color").attribute("rgb").value(), "FF64748B") << ref;
    auto align = b.xf(s, ref).child("alignment");
    EXPECT_TRUE(align.attribute("wrapText").as_bool()) << ref;
    EXPECT_STREQ(align.attribute("vertical").value(), "center") << ref;
  }
  EXPECT_EQ(b.text(s, "C3"), "Tiền");
  // Header styling ends with the last header and does not run on across the row.
  EXPECT_FALSE(Book::cell(s, "D3"));

  // Data from row 4; numbers stay numbers; only the money column carries the money format.
  EXPECT_EQ(b.text(s, "A4"), "Cà phê sữa");
  EXPECT_EQ(b.text(s, "B4"), "12");
  // A cell without a t attribute is numeric in SpreadsheetML, and pugixml returns "" for an
  // attribute that is absent.
  EXPECT_STREQ(Book::cell(s, "B4").attribute("t").value(), "");
  EXPECT_EQ(b.text(s, "C5"), "1234567");
  EXPECT_EQ(b.numFormat(s, "C4"), "#,##0");
  EXPECT_EQ(b.numFormat(s, "C5"), "#,##0");
  EXPECT_EQ(b.numFormat(s, "B4"), "");

  // Total row: top border across, money format on the money column, the formula's cached value.
  for (const char* ref : {"A6", "B6", "C6"}) {
    auto top = b.border(s, ref).child("top");
    EXPECT_STREQ(top.attribute("style").value(), "thin") << ref;
    EXPECT_STREQ(top.child("color").attribute("rgb").value(), "FF64748B") << ref;
  }
  EXPECT_EQ(b.numFormat(s, "C6"), "#,##0");
  EXPECT_EQ(b.numFormat(s, "B6"), "");
  // The file format stores formulas without the leading "=", so the writer has to drop it.
  EXPECT_STREQ(Book::cell(s, "C6").child("f").text().get(), "SUM(C4:C5)");
  EXPECT_EQ(b.text(s, "C6"), "1534567");

  // Freezing three rows keeps title and headers in view; topLeftCell must then name the first row
  // below the split, A4.
  auto pane = s.child("worksheet").child("sheetViews").child("sheetView").child("pane");
  EXPECT_STREQ(pane.attribute("ySplit").value(), "3");
  EXPECT_FALSE(pane.attribute("xSplit"));
  EXPECT_STREQ(pane.attribute("topLeftCell").value(), "A4");
  EXPECT_STREQ(pane.attribute("activePane").value(), "bottomLeft");
  EXPECT_STREQ(pane.attribute("state").value(), "frozen");

  auto cols = s.child("worksheet").child("cols");
  EXPECT_STREQ(cols.child("col").attribute("min").value(), "1");
  // Excel's width rule with 7-pixel digits and 5 pixels of padding: (30 × 7 + 5) / 7 × 256 is
  // 7862.86, cut to 7862, and 7862 / 256 = 30.7109375.
  EXPECT_DOUBLE_EQ(cols.child("col").attribute("width").as_double(), 30.7109375);  // 30 characters plus padding
}

TEST(Workbook, EmptySheetAndTwoSheets) {
  auto wb = workbook::newXLSX();
  // With no data rows the next free row is the first one under the headers.
  EXPECT_EQ(wb.sheet("Tổng hợp", true, "Tiêu đề", {"A", "B"}, {}, {}, {2}), 4);
  EXPECT_EQ(wb.sheet("Chi tiết", false, "Chi tiết", {"X"}, {}, {{"một"}}, {}), 5);
  Book b(wb.bytes());
  // Exactly these two names in this order, so no default sheet is left in the workbook.
  EXPECT_EQ(b.sheetNames(), (std::vector<std::string>{"Tổng hợp", "Chi tiết"}));
  auto s = b.sheet(1);
  EXPECT_EQ(b.text(s, "A1"), "Tiêu đề");
  EXPECT_EQ(b.fill(s, "B3"), "FFE2E8F0");
  EXPECT_FALSE(Book::cell(s, "B4"));  // no money style without data rows
  EXPECT_STREQ(
      s.child("worksheet").child("sheetViews").child("sheetView").child("pane").attribute("topLeftCell").value(), "A4");
  auto s2 = b.sheet(2);
  EXPECT_EQ(b.text(s2, "A4"), "một");
}

TEST(Workbook, SendAnswersADownloadAndBadSheetNamesFail) {
  auto wb = workbook::newXLSX();
  wb.sheet("Báo cáo", true, "T", {"A"}, {}, {{int64_t(1)}}, {1});
  auto w = http::sendXLSX(wb.bytes(), "bao-cao-2025-03-01_2025-03-31.xlsx");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(w.header("Content-Disposition"), "attachment; filename=\"bao-cao-2025-03-01_2025-03-31.xlsx\"");
  // An xlsx file is a ZIP archive, and those start with "PK".
  EXPECT_EQ(w.body.substr(0, 2), "PK");
  EXPECT_EQ(wb.bytes(), w.body);  // the finished bytes stay available

  auto bad = workbook::newXLSX();
  bad.sheet("a/b", true, "T", {"A"}, {}, {}, {});  // not a valid sheet name
  // The sheet call above does not report the slash in the name; the failure surfaces only when the
  // bytes are asked for, so callers must expect bytes() to throw.
  EXPECT_THROW(bad.bytes(), std::exception);
  // A quote would end the quoted file name early and a line break would end the header, so these
  // characters are dropped from the name.
  EXPECT_EQ(http::sendXLSX("x", "a\"b\r\n.xlsx").header("Content-Disposition"), "attachment; filename=\"ab.xlsx\"");
}
