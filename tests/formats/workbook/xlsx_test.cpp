#include "formats/workbook/xlsx.h"
#include "http/answers.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <pugixml.hpp>

using namespace brimvex;
using workbook::XCell;
using workbook::XRow;

namespace {

// The parts of an XLSX file, unpacked with libzip.
std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> parts;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  EXPECT_NE(src, nullptr);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr) << zip_error_strerror(&err);
  if (!z) {
    zip_source_free(src);
    return parts;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    zip_file_t* f = zip_fopen_index(z, i, 0);
    std::string data(st.size, '\0');
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    parts[st.name] = data;
  }
  zip_close(z);
  return parts;
}

pugi::xml_document xml(const std::string& text) {
  pugi::xml_document d;
  EXPECT_TRUE(d.load_string(text.c_str()));
  return d;
}

// Reads one sheet of a workbook with its styles: cell values and their resolved looks.
struct Book {
  std::map<std::string, std::string> parts;
  pugi::xml_document workbook, styles, strings;
  std::vector<std::string> shared;

  explicit Book(const std::string& bytes) : parts(unzip(bytes)) {
    workbook = xml(parts["xl/workbook.xml"]);
    styles = xml(parts["xl/styles.xml"]);
    if (parts.count("xl/sharedStrings.xml")) {
      strings = xml(parts["xl/sharedStrings.xml"]);
      for (auto si : strings.child("sst").children("si")) shared.push_back(si.child("t").text().get());
    }
  }

  std::vector<std::string> sheetNames() {
    std::vector<std::string> out;
    for (auto s : workbook.child("workbook").child("sheets").children("sheet"))
      out.push_back(s.attribute("name").value());
    return out;
  }

  pugi::xml_document sheet(int n) { return xml(parts["xl/worksheets/sheet" + std::to_string(n) + ".xml"]); }

  static pugi::xml_node cell(pugi::xml_document& sheet, const std::string& ref) {
    return sheet.child("worksheet").child("sheetData").find_node([&](pugi::xml_node n) {
      return std::string(n.name()) == "c" && ref == n.attribute("r").value();
    });
  }

  std::string text(pugi::xml_document& sheet, const std::string& ref) {
    auto c = cell(sheet, ref);
    if (!c) return "";
    if (std::string(c.attribute("t").value()) == "s") return shared.at(c.child("v").text().as_uint());
    return c.child("v").text().get();
  }

  pugi::xml_node xf(pugi::xml_document& sheet, const std::string& ref) {
    auto c = cell(sheet, ref);
    if (!c) return {};
    int i = c.attribute("s").as_int();
    auto x = styles.child("styleSheet").child("cellXfs").first_child();
    for (; i > 0 && x; --i) x = x.next_sibling();
    return x;
  }

  std::string numFormat(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    if (!x) return "";
    int id = x.attribute("numFmtId").as_int();
    if (id == 3) return "#,##0";  // built into every spreadsheet program
    for (auto f : styles.child("styleSheet").child("numFmts").children("numFmt"))
      if (f.attribute("numFmtId").as_int() == id) return f.attribute("formatCode").value();
    return "";
  }

  pugi::xml_node nth(const char* group, const char* item, int i) {
    auto n = styles.child("styleSheet").child(group).child(item);
    for (; i > 0 && n; --i) n = n.next_sibling(item);
    return n;
  }

  std::string fill(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    if (!x) return "";
    auto f = nth("fills", "fill", x.attribute("fillId").as_int()).child("patternFill");
    if (std::string(f.attribute("patternType").value()) != "solid") return "";
    return f.child("fgColor").attribute("rgb").value();
  }

  pugi::xml_node border(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    return x ? nth("borders", "border", x.attribute("borderId").as_int()) : pugi::xml_node{};
  }

  pugi::xml_node font(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    return x ? nth("fonts", "font", x.attribute("fontId").as_int()) : pugi::xml_node{};
  }
};

}  // namespace

TEST(Workbook, SheetWithTitleHeaderMoneyTotalAndFrozenPanes) {
  auto wb = workbook::newXLSX();
  std::vector<XRow> rows = {{"Cà phê sữa", 12, int64_t(300000)}, {"Trà đào", 3, int64_t(1234567)}};
  int next = wb.sheet("Doanh thu", true, "Báo cáo 01/03/2025", {"Món", "SL", "Tiền"}, {30, 8, 14}, rows, {3});
  EXPECT_EQ(next, 6);
  wb.totalRow("Doanh thu", next, {"Tổng", 15, XCell::Formula("=SUM(C4:C5)", 1534567)}, {3});
  Book b(wb.bytes());

  EXPECT_EQ(b.sheetNames(), (std::vector<std::string>{"Doanh thu"}));
  auto s = b.sheet(1);
  EXPECT_EQ(b.text(s, "A1"), "Báo cáo 01/03/2025");
  EXPECT_TRUE(b.font(s, "A1").child("b"));
  EXPECT_STREQ(b.font(s, "A1").child("sz").attribute("val").value(), "14");
  EXPECT_FALSE(Book::cell(s, "A2"));

  for (const char* ref : {"A3", "B3", "C3"}) {
    EXPECT_EQ(b.fill(s, ref), "FFE2E8F0") << ref;
    auto bottom = b.border(s, ref).child("bottom");
    EXPECT_STREQ(bottom.attribute("style").value(), "thin") << ref;
    EXPECT_STREQ(bottom.child("color").attribute("rgb").value(), "FF64748B") << ref;
    auto align = b.xf(s, ref).child("alignment");
    EXPECT_TRUE(align.attribute("wrapText").as_bool()) << ref;
    EXPECT_STREQ(align.attribute("vertical").value(), "center") << ref;
  }
  EXPECT_EQ(b.text(s, "C3"), "Tiền");
  EXPECT_FALSE(Book::cell(s, "D3"));

  // Data from row 4; numbers stay numbers; only the money column carries the money format.
  EXPECT_EQ(b.text(s, "A4"), "Cà phê sữa");
  EXPECT_EQ(b.text(s, "B4"), "12");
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
  EXPECT_STREQ(Book::cell(s, "C6").child("f").text().get(), "SUM(C4:C5)");
  EXPECT_EQ(b.text(s, "C6"), "1534567");

  auto pane = s.child("worksheet").child("sheetViews").child("sheetView").child("pane");
  EXPECT_STREQ(pane.attribute("ySplit").value(), "3");
  EXPECT_FALSE(pane.attribute("xSplit"));
  EXPECT_STREQ(pane.attribute("topLeftCell").value(), "A4");
  EXPECT_STREQ(pane.attribute("activePane").value(), "bottomLeft");
  EXPECT_STREQ(pane.attribute("state").value(), "frozen");

  auto cols = s.child("worksheet").child("cols");
  EXPECT_STREQ(cols.child("col").attribute("min").value(), "1");
  EXPECT_DOUBLE_EQ(cols.child("col").attribute("width").as_double(), 30.7109375);  // 30 characters plus padding
}

TEST(Workbook, EmptySheetAndTwoSheets) {
  auto wb = workbook::newXLSX();
  EXPECT_EQ(wb.sheet("Tổng hợp", true, "Tiêu đề", {"A", "B"}, {}, {}, {2}), 4);
  EXPECT_EQ(wb.sheet("Chi tiết", false, "Chi tiết", {"X"}, {}, {{"một"}}, {}), 5);
  Book b(wb.bytes());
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
  EXPECT_EQ(w.body.substr(0, 2), "PK");
  EXPECT_EQ(wb.bytes(), w.body);  // the finished bytes stay available

  auto bad = workbook::newXLSX();
  bad.sheet("a/b", true, "T", {"A"}, {}, {}, {});  // not a valid sheet name
  EXPECT_THROW(bad.bytes(), std::exception);
  EXPECT_EQ(http::sendXLSX("x", "a\"b\r\n.xlsx").header("Content-Disposition"), "attachment; filename=\"ab.xlsx\"");
}
