/*
 * Tests the two directions of the workbook format against each other and apart. Menus written by
 * ExportWith and Template are read back, once through Parse for their meaning and once through
 * Workbook::Rows for the displayed cell texts, with the raw XML checked for layout that the reader
 * does not report. Hand-built workbooks then cover what other programs write: other sheet names,
 * shared strings, namespace prefixes, styles and number formats.
 */
#include <gtest/gtest.h>

#include "kit.h"
#include "formats/menuio/reader.h"
#include "formats/menuio/rows.h"
#include "formats/menuio/writer.h"

namespace brimvex::menuio {
namespace {

using Cells = std::vector<std::string>;

// Every row of one sheet as the reader sees it.
std::vector<std::pair<int, Cells>> sheetRows(const std::string& bytes, size_t sheet) {
  // The sheet index counts from zero in workbook order. Cells arrive by reference to the reader's
  // vector, so each row is copied into the result.
  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  std::vector<std::pair<int, Cells>> out;
  wb->Rows(sheet, [&](int n, std::vector<std::string>& cells) { out.emplace_back(n, cells); });
  return out;
}

// Sets only the three basic fields; a test fills in the others it needs, and the rest keep their
// defaults.
ExportItem item(std::string cat, std::string name, int64_t price) {
  ExportItem it;
  it.category = std::move(cat);
  it.name = std::move(name);
  it.price = price;
  return it;
}

// A menu with every kind of dish the export can hold.
struct Menu {
  // The tests below depend on the order and values here: they address dishes and options by index
  // and compare exact cell texts.
  std::vector<ExportItem> items;
  std::vector<ExportGroup> groups;
  std::vector<std::string> channels = {"GrabFood", "ShopeeFood"};

  Menu() {
    ExportItem a = item("Cà phê", "Cà phê sữa", 25000);
    a.station = "bar";
    a.groups = {"Size", "Đường"};
    a.price_mode = "fixed";
    // ShopeeFood has no entry here and must read back as -1, while the crab dish below has it at
    // 0, a real price. The two must not be confused.
    a.channel_prices = {{"GrabFood", 31000}};
    ExportItem b = item("Cà phê", "Nước suối", 10000);
    b.station = "none";  // prints no ticket in a bar category
    b.hidden = true;
    ExportItem c = item("Hải sản", "Cua", 650000);
    c.station = "kitchen";
    c.price_mode = "weight";
    c.weight_unit = "100g";
    c.channel_prices = {{"GrabFood", 700000}, {"ShopeeFood", 0}};
    ExportItem d = item("Hải sản", "Tôm hùm", 0);
    d.price_mode = "open";
    // This unit is not written, since the dish is not sold by weight; it reads back as kg because
    // that is the default.
    d.weight_unit = "kg";
    d.min_price = 500000;
    ExportItem e = item("Hải sản", "Mực", 1234567);
    e.price_mode = "weight";
    e.weight_unit = "kg";
    items = {a, b, c, d, e};
    // The two flags are "several choices" and "required". Size therefore writes kind "1" with a
    // required mark, and Đường writes "nhiều" without one. The last group has no options, to show
    // that it leaves no trace in the file.
    groups = {{"Size", false, true, {{"M", 0}, {"L", 5000}}},
              {"Đường", true, false, {{"Ít", 0}, {"Không", -2000}}},
              {"Trống", false, false, {}}};
  }
};

TEST(MenuRoundTrip, AnUnchangedMenuReadsBackUnchanged) {
  Menu m;
  File f = Parse("menu.xlsx", ExportWith(m.items, m.groups, m.channels));
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(f.ErrorRows(), 0);
  EXPECT_TRUE(f.has_station && f.has_groups && f.has_hidden && f.has_pricing);
  EXPECT_EQ(f.channels, m.channels);
  ASSERT_EQ(f.items.size(), m.items.size());
  for (size_t i = 0; i < m.items.size(); ++i) {
    const ExportItem& w = m.items[i];
    const ItemRow& r = f.items[i];
    SCOPED_TRACE(w.name);
    // The header takes row 1, so the dish at index 0 is in row 2.
    EXPECT_EQ(r.row, int(i) + 2);
    EXPECT_EQ(r.category, w.category);
    EXPECT_EQ(r.name, w.name);
    EXPECT_EQ(r.price, w.price);
    // "none" must come back as "none": an empty cell would mean "follow the category".
    EXPECT_EQ(r.station, w.station);
    EXPECT_EQ(r.groups, w.groups);
    EXPECT_EQ(r.hidden, w.hidden);
    // An unset mode and "fixed" are the same to the reader, so the unset one comes back as
    // "fixed".
    EXPECT_EQ(r.price_mode, w.price_mode.empty() ? "fixed" : w.price_mode);
    // The unit survives only for dishes sold by weight; for the others the reader supplies kg.
    EXPECT_EQ(r.weight_unit, w.price_mode == "weight" ? w.weight_unit : "kg");
    EXPECT_EQ(r.min_price, w.min_price);
    for (const auto& ch : m.channels) {
      auto p = w.channel_prices.find(ch);
      // at() throws if the channel is absent, so each dish must carry an entry for each channel
      // column, with -1 standing for a blank cell.
      EXPECT_EQ(r.channel_prices.at(ch), p == w.channel_prices.end() ? -1 : p->second) << ch;
    }
  }
  // Groups without options write no rows.
  ASSERT_EQ(f.options.size(), 4u);
  const OptionRow& s = f.options[0];
  EXPECT_EQ(std::tie(s.group, s.kind, s.required, s.option, s.delta), std::make_tuple("Size", "1", true, "M", 0));
  const OptionRow& l = f.options[1];
  // Kind and required are written only on a group's first row. The blank kind and false here mean
  // "not stated on this row", not that the group Size is optional.
  EXPECT_EQ(std::tie(l.group, l.kind, l.required, l.option, l.delta), std::make_tuple("Size", "", false, "L", 5000));
  EXPECT_EQ(f.options[2].kind, "nhiều");
  EXPECT_EQ(f.options[3].delta, -2000);
}

TEST(MenuWriter, CellsAsTheOwnerSeesThem) {
  Menu m;
  std::string bytes = ExportWith(m.items, m.groups, m.channels);
  auto rows = sheetRows(bytes, 0);
  // One header row and five dishes.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].second, (Cells{"Danh mục", "Tên món", "Giá", "Khu chế biến (bar/bếp)", "Nhóm tuỳ chọn", "Ẩn (x)",
                                   "Cách tính giá (cố định/cân/nhập giá)", "Đơn vị cân (kg/100g)", "Giá tối thiểu",
                                   "Giá GrabFood", "Giá ShopeeFood"}));
  // Prices carry the money format; the other number columns do not.
  EXPECT_EQ(rows[1].second, (Cells{"Cà phê", "Cà phê sữa", "25,000", "bar", "Size, Đường", "", "", "", "", "31000"}));
  // A row ends at its last filled cell, so this one has six cells and not eleven, while the blank
  // group cell in the middle keeps its place.
  EXPECT_EQ(rows[2].second, (Cells{"Cà phê", "Nước suối", "10,000", "không in", "", "x"}));
  // The channel price 0 is written as "0"; a blank cell would read back as no price.
  EXPECT_EQ(rows[3].second, (Cells{"Hải sản", "Cua", "650,000", "bếp", "", "", "cân", "100g", "", "700000", "0"}));
  // A price of 0 is written out as well, and the unit cell stays blank although the dish has a
  // unit set.
  EXPECT_EQ(rows[4].second, (Cells{"Hải sản", "Tôm hùm", "0", "", "", "", "nhập giá", "", "500000"}));
  EXPECT_EQ(rows[5].second, (Cells{"Hải sản", "Mực", "1,234,567", "", "", "", "cân", "kg"}));
  auto opts = sheetRows(bytes, 1);
  ASSERT_EQ(opts.size(), 5u);
  EXPECT_EQ(opts[0].second, (Cells{"Nhóm", "Kiểu (1/nhiều)", "Bắt buộc (x)", "Tuỳ chọn", "Giá thêm"}));
  // Index 3 is the first option of the second group, after the header and the two sizes, so it
  // carries the group's kind.
  EXPECT_EQ(opts[3].second, (Cells{"Đường", "nhiều", "", "Ít", "0"}));

  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  EXPECT_EQ(wb->SheetNames(), (std::vector<std::string>{"Món", "Tuỳ chọn"}));
  // Frozen panes, column widths and styles are not part of what the reader returns, so they are
  // looked up as text in the XML. These checks depend on the exact order of attributes the writer
  // produces.
  std::string sheet1 = kit::Unzip(bytes, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet1.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(sheet1.find("<col min=\"7\" max=\"7\" width=\"30.7109375\""), std::string::npos);  // G 30
  std::string sheet2 = kit::Unzip(bytes, "xl/worksheets/sheet2.xml");
  // Only the dish sheet freezes its header row.
  EXPECT_EQ(sheet2.find("<pane"), std::string::npos);
  std::string styles = kit::Unzip(bytes, "xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"#,##0\""), std::string::npos);
  EXPECT_NE(styles.find("<fgColor rgb=\"FFE2E8F0\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
}

TEST(MenuWriter, EmptyMenuHasTheTwoHeaderRowsOnly) {
  std::string bytes = ExportWith({}, {}, {});
  // The headers are written even without dishes or options, which is what lets the empty export
  // parse without errors below.
  EXPECT_EQ(sheetRows(bytes, 0).size(), 1u);
  EXPECT_EQ(sheetRows(bytes, 1).size(), 1u);
  File f = Parse("m.xlsx", bytes);
  EXPECT_TRUE(f.errors.empty());
  EXPECT_TRUE(f.items.empty());
  // With no price cell to format, the money format is not declared in the styles at all.
  EXPECT_EQ(kit::Unzip(bytes, "xl/styles.xml").find("#,##0"), std::string::npos);
}

TEST(MenuWriter, TemplateReadsAsAValidImport) {
  // The template goes through the same Parse as an upload, so its sample dishes and options must
  // obey the import rules, and its third sheet must not be taken for data.
  std::string bytes = Template();
  File f = Parse("mau.xlsx", bytes);
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(f.ErrorRows(), 0);
  ASSERT_EQ(f.items.size(), 3u);
  EXPECT_EQ(f.items[2].name, "Bánh mì ốp la");
  EXPECT_EQ(f.items[2].station, "kitchen");
  EXPECT_EQ(f.items[1].groups, (std::vector<std::string>{"Size", "Đường", "Đá"}));
  EXPECT_EQ(f.options.size(), 8u);
  EXPECT_EQ(f.options[6].kind, "nhiều");
  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  EXPECT_EQ(wb->SheetNames(), (std::vector<std::string>{"Món", "Tuỳ chọn", "Hướng dẫn"}));
  auto guide = sheetRows(bytes, 2);
  // A title and ten numbered rules, so index 10 is rule 10.
  ASSERT_EQ(guide.size(), 11u);
  EXPECT_EQ(guide[0].second, Cells{"CÁCH NHẬP THỰC ĐƠN"});
  EXPECT_EQ(guide[10].second, Cells{"10. Giá tối thiểu (món nhập giá): bán dưới giá này cần PIN chủ quán."});
}

TEST(MenuSheets, ChoosingTheDishAndOptionSheets) {
  std::string dish = kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}, {2, {"A", "B", "1"}}});
  std::string other = kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}, {2, {"X", "Y", "2"}}});
  std::string opt1 = kit::SheetXML({{1, {"Nhóm", "Tuỳ chọn"}}, {2, {"G", "first"}}});
  std::string opt2 = kit::SheetXML({{1, {"Nhóm", "Tuỳ chọn"}}, {2, {"G", "second"}}});
  // The dish sheet is found by name before position: "MENU" is chosen although the sheet ahead of
  // it has a valid header too. "Options" and "Tùy chọn" both count as option sheets, the latter
  // with its tone mark placed differently from the exported name.
  File f = Parse("m.xlsx", kit::Workbook({{"Ghi chú", other}, {"MENU", dish}, {"Options", opt1}, {"Tùy chọn", opt2}}));
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].name, "B");
  ASSERT_EQ(f.options.size(), 1u);
  EXPECT_EQ(f.options[0].option, "second");  // the last option sheet wins
  // With no known name the first sheet is read as dishes, and no sheet is taken for options.
  File g = Parse("m.xlsx", kit::Workbook({{"Sheet1", other}, {"Sheet2", dish}}));
  ASSERT_EQ(g.items.size(), 1u);
  EXPECT_EQ(g.items[0].name, "Y");
  EXPECT_TRUE(g.options.empty());
}

TEST(MenuSheets, SharedStringsStylesAndCellKinds) {
  // Five strings, numbered from 0. Number 3 joins two formatted runs into "Trà & bánh", keeping
  // the space at the end of the first and leaving out the phonetic text; number 4 is CDATA, whose
  // angle brackets are plain text.
  std::string shared =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>Danh mục</t></si><si><t>Tên món</t></si><si><t>Giá</t></si>"
      "<si><r><rPr><b/></rPr><t>Trà </t></r><r><t xml:space=\"preserve\">&amp; bánh</t></r>"
      "<rPh><t>ignored</t></rPh></si><si><t><![CDATA[Đào <cam>]]></t></si></sst>";
  // A cell's style number counts only the entries in cellXfs. If the entry in cellStyleXfs were
  // counted too, style 1 would land on format 0 and 35000 would lose its separator and currency
  // sign. Style 1 uses the custom format 164, style 2 the built-in format 4.
  std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0&quot; ₫&quot;\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"3\"/></cellStyleXfs>"
      "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"4\">"
      "<alignment horizontal=\"left\"/></xf></cellXfs></styleSheet>";
  // The element names carry a prefix, and some cells and the second row have no reference, so they
  // take the place after the one before. D2 is left out and must still appear as a blank cell. F2
  // has a formula, of which only the stored value is read. AZ2 is column 52 and is dropped.
  std::string sheet =
      "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c>"
      "<x:c t=\"s\"><x:v>2</x:v></x:c></x:row>"
      "<x:row><x:c r=\"A2\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"B2\" t=\"s\"><x:v>4</x:v></x:c>"
      "<x:c r=\"C2\" s=\"1\"><x:v>35000</x:v></x:c><x:c r=\"E2\" t=\"b\"><x:v>1</x:v></x:c>"
      "<x:c r=\"F2\" t=\"str\"><x:f>A1</x:f><x:v>x&lt;y</x:v></x:c><x:c r=\"G2\" s=\"2\"><x:v>35000</x:v></x:c>"
      "<x:c r=\"AZ2\" t=\"inlineStr\"><x:is><x:t>past the 50th</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
  // One target starts with a slash and is taken from the root of the package; the other is
  // relative to the workbook's folder, xl.
  std::string rels =
      "<Relationship Id=\"rId90\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "sharedStrings\" Target=\"/xl/strings.xml\"/><Relationship Id=\"rId91\" Type=\"http://schemas."
      "openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
  std::string bytes =
      kit::Workbook({{"Món", sheet}}, {{"xl/strings.xml", shared}, {"xl/styles.xml", styles}}, rels);
  auto rows = sheetRows(bytes, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].first, 2);
  EXPECT_EQ(rows[1].second, (Cells{"Trà & bánh", "Đào <cam>", "35,000 ₫", "", "TRUE", "x<y", "35,000.00"}));
  File f = Parse("m.xlsx", bytes);
  ASSERT_EQ(f.items.size(), 1u);
  // The price is parsed from the displayed text "35,000 ₫", so the separator and currency sign
  // added by the format must be understood by the price parser.
  EXPECT_EQ(f.items[0].price, 35000);
}

TEST(MenuSheets, DisplayedNumberTexts) {
  // A comma after the last digit place divides by a thousand, so 12500000 shows as 12,500k. A
  // second section formats negatives and gets no minus sign of its own, hence (5,000), and a third
  // formats zero. Date formats are not applied: the number stays as it is, as does text that is
  // not a number.
  struct Case {
    const char* raw;
    const char* format;
    const char* want;
  } cases[] = {
      {"25000", "", "25000"},
      {"25000", "#,##0", "25,000"},
      {"1234567.5", "#,##0", "1,234,568"},
      {"35000", "#,##0.00", "35,000.00"},
      {"0.3", "", "0.3"},
      {"0.30000000000000004", "General", "0.3"},
      {"1.5E+3", "", "1500"},
      {"0.25", "0%", "25%"},
      {"-5000", "#,##0;(#,##0)", "(5,000)"},
      {"-5000", "#,##0", "-5,000"},
      {"0", "#,##0;-#,##0;\"-\"", "-"},
      {"35000", "[$₫-42A]#,##0", "₫35,000"},
      {"35000", "#,##0\\ \"đ\"", "35,000 đ"},
      {"12500000", "#,##0,\"k\"", "12,500k"},
      {"45000", "dd/mm/yyyy", "45000"},
      {"35", "@", "35"},
      {"abc", "#,##0", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayNumber(c.raw, c.format), c.want) << c.raw << " " << c.format;
}

}  // namespace
}  // namespace brimvex::menuio
