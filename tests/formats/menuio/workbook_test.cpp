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
  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  std::vector<std::pair<int, Cells>> out;
  wb->Rows(sheet, [&](int n, std::vector<std::string>& cells) { out.emplace_back(n, cells); });
  return out;
}

ExportItem item(std::string cat, std::string name, int64_t price) {
  ExportItem it;
  it.Category = std::move(cat);
  it.Name = std::move(name);
  it.Price = price;
  return it;
}

// A menu with every kind of dish the export can hold.
struct Menu {
  std::vector<ExportItem> items;
  std::vector<ExportGroup> groups;
  std::vector<std::string> channels = {"GrabFood", "ShopeeFood"};

  Menu() {
    ExportItem a = item("Cà phê", "Cà phê sữa", 25000);
    a.Station = "bar";
    a.Groups = {"Size", "Đường"};
    a.PriceMode = "fixed";
    a.ChannelPrices = {{"GrabFood", 31000}};
    ExportItem b = item("Cà phê", "Nước suối", 10000);
    b.Station = "none";  // prints no ticket in a bar category
    b.Hidden = true;
    ExportItem c = item("Hải sản", "Cua", 650000);
    c.Station = "kitchen";
    c.PriceMode = "weight";
    c.WeightUnit = "100g";
    c.ChannelPrices = {{"GrabFood", 700000}, {"ShopeeFood", 0}};
    ExportItem d = item("Hải sản", "Tôm hùm", 0);
    d.PriceMode = "open";
    d.WeightUnit = "kg";
    d.MinPrice = 500000;
    ExportItem e = item("Hải sản", "Mực", 1234567);
    e.PriceMode = "weight";
    e.WeightUnit = "kg";
    items = {a, b, c, d, e};
    groups = {{"Size", false, true, {{"M", 0}, {"L", 5000}}},
              {"Đường", true, false, {{"Ít", 0}, {"Không", -2000}}},
              {"Trống", false, false, {}}};
  }
};

TEST(MenuRoundTrip, AnUnchangedMenuReadsBackUnchanged) {
  Menu m;
  File f = Parse("menu.xlsx", ExportWith(m.items, m.groups, m.channels));
  EXPECT_TRUE(f.Errors.empty());
  EXPECT_EQ(f.ErrorRows(), 0);
  EXPECT_TRUE(f.HasStation && f.HasGroups && f.HasHidden && f.HasPricing);
  EXPECT_EQ(f.Channels, m.channels);
  ASSERT_EQ(f.Items.size(), m.items.size());
  for (size_t i = 0; i < m.items.size(); ++i) {
    const ExportItem& w = m.items[i];
    const ItemRow& r = f.Items[i];
    SCOPED_TRACE(w.Name);
    EXPECT_EQ(r.Row, int(i) + 2);
    EXPECT_EQ(r.Category, w.Category);
    EXPECT_EQ(r.Name, w.Name);
    EXPECT_EQ(r.Price, w.Price);
    // "none" must come back as "none": an empty cell would mean "follow the category".
    EXPECT_EQ(r.Station, w.Station);
    EXPECT_EQ(r.Groups, w.Groups);
    EXPECT_EQ(r.Hidden, w.Hidden);
    EXPECT_EQ(r.PriceMode, w.PriceMode.empty() ? "fixed" : w.PriceMode);
    EXPECT_EQ(r.WeightUnit, w.PriceMode == "weight" ? w.WeightUnit : "kg");
    EXPECT_EQ(r.MinPrice, w.MinPrice);
    for (const auto& ch : m.channels) {
      auto p = w.ChannelPrices.find(ch);
      EXPECT_EQ(r.ChannelPrices.at(ch), p == w.ChannelPrices.end() ? -1 : p->second) << ch;
    }
  }
  // Groups without options write no rows.
  ASSERT_EQ(f.Options.size(), 4u);
  const OptionRow& s = f.Options[0];
  EXPECT_EQ(std::tie(s.Group, s.Kind, s.Required, s.Option, s.Delta), std::make_tuple("Size", "1", true, "M", 0));
  const OptionRow& l = f.Options[1];
  EXPECT_EQ(std::tie(l.Group, l.Kind, l.Required, l.Option, l.Delta), std::make_tuple("Size", "", false, "L", 5000));
  EXPECT_EQ(f.Options[2].Kind, "nhiều");
  EXPECT_EQ(f.Options[3].Delta, -2000);
}

TEST(MenuWriter, CellsAsTheOwnerSeesThem) {
  Menu m;
  std::string bytes = ExportWith(m.items, m.groups, m.channels);
  auto rows = sheetRows(bytes, 0);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].second, (Cells{"Danh mục", "Tên món", "Giá", "Khu chế biến (bar/bếp)", "Nhóm tuỳ chọn", "Ẩn (x)",
                                   "Cách tính giá (cố định/cân/nhập giá)", "Đơn vị cân (kg/100g)", "Giá tối thiểu",
                                   "Giá GrabFood", "Giá ShopeeFood"}));
  // Prices carry the money format; the other number columns do not.
  EXPECT_EQ(rows[1].second, (Cells{"Cà phê", "Cà phê sữa", "25,000", "bar", "Size, Đường", "", "", "", "", "31000"}));
  EXPECT_EQ(rows[2].second, (Cells{"Cà phê", "Nước suối", "10,000", "không in", "", "x"}));
  EXPECT_EQ(rows[3].second, (Cells{"Hải sản", "Cua", "650,000", "bếp", "", "", "cân", "100g", "", "700000", "0"}));
  EXPECT_EQ(rows[4].second, (Cells{"Hải sản", "Tôm hùm", "0", "", "", "", "nhập giá", "", "500000"}));
  EXPECT_EQ(rows[5].second, (Cells{"Hải sản", "Mực", "1,234,567", "", "", "", "cân", "kg"}));
  auto opts = sheetRows(bytes, 1);
  ASSERT_EQ(opts.size(), 5u);
  EXPECT_EQ(opts[0].second, (Cells{"Nhóm", "Kiểu (1/nhiều)", "Bắt buộc (x)", "Tuỳ chọn", "Giá thêm"}));
  EXPECT_EQ(opts[3].second, (Cells{"Đường", "nhiều", "", "Ít", "0"}));

  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  EXPECT_EQ(wb->SheetNames(), (std::vector<std::string>{"Món", "Tuỳ chọn"}));
  std::string sheet1 = kit::Unzip(bytes, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet1.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(sheet1.find("<col min=\"7\" max=\"7\" width=\"30.7109375\""), std::string::npos);  // G 30
  std::string sheet2 = kit::Unzip(bytes, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(sheet2.find("<pane"), std::string::npos);
  std::string styles = kit::Unzip(bytes, "xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"#,##0\""), std::string::npos);
  EXPECT_NE(styles.find("<fgColor rgb=\"FFE2E8F0\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
}

TEST(MenuWriter, EmptyMenuHasTheTwoHeaderRowsOnly) {
  std::string bytes = ExportWith({}, {}, {});
  EXPECT_EQ(sheetRows(bytes, 0).size(), 1u);
  EXPECT_EQ(sheetRows(bytes, 1).size(), 1u);
  File f = Parse("m.xlsx", bytes);
  EXPECT_TRUE(f.Errors.empty());
  EXPECT_TRUE(f.Items.empty());
  EXPECT_EQ(kit::Unzip(bytes, "xl/styles.xml").find("#,##0"), std::string::npos);
}

TEST(MenuWriter, TemplateReadsAsAValidImport) {
  std::string bytes = Template();
  File f = Parse("mau.xlsx", bytes);
  EXPECT_TRUE(f.Errors.empty());
  EXPECT_EQ(f.ErrorRows(), 0);
  ASSERT_EQ(f.Items.size(), 3u);
  EXPECT_EQ(f.Items[2].Name, "Bánh mì ốp la");
  EXPECT_EQ(f.Items[2].Station, "kitchen");
  EXPECT_EQ(f.Items[1].Groups, (std::vector<std::string>{"Size", "Đường", "Đá"}));
  EXPECT_EQ(f.Options.size(), 8u);
  EXPECT_EQ(f.Options[6].Kind, "nhiều");
  auto wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  EXPECT_EQ(wb->SheetNames(), (std::vector<std::string>{"Món", "Tuỳ chọn", "Hướng dẫn"}));
  auto guide = sheetRows(bytes, 2);
  ASSERT_EQ(guide.size(), 11u);
  EXPECT_EQ(guide[0].second, Cells{"CÁCH NHẬP THỰC ĐƠN"});
  EXPECT_EQ(guide[10].second, Cells{"10. Giá tối thiểu (món nhập giá): bán dưới giá này cần PIN chủ quán."});
}

TEST(MenuSheets, ChoosingTheDishAndOptionSheets) {
  std::string dish = kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}, {2, {"A", "B", "1"}}});
  std::string other = kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}, {2, {"X", "Y", "2"}}});
  std::string opt1 = kit::SheetXML({{1, {"Nhóm", "Tuỳ chọn"}}, {2, {"G", "first"}}});
  std::string opt2 = kit::SheetXML({{1, {"Nhóm", "Tuỳ chọn"}}, {2, {"G", "second"}}});
  File f = Parse("m.xlsx", kit::Workbook({{"Ghi chú", other}, {"MENU", dish}, {"Options", opt1}, {"Tùy chọn", opt2}}));
  ASSERT_EQ(f.Items.size(), 1u);
  EXPECT_EQ(f.Items[0].Name, "B");
  ASSERT_EQ(f.Options.size(), 1u);
  EXPECT_EQ(f.Options[0].Option, "second");  // the last option sheet wins
  File g = Parse("m.xlsx", kit::Workbook({{"Sheet1", other}, {"Sheet2", dish}}));
  ASSERT_EQ(g.Items.size(), 1u);
  EXPECT_EQ(g.Items[0].Name, "Y");
  EXPECT_TRUE(g.Options.empty());
}

TEST(MenuSheets, SharedStringsStylesAndCellKinds) {
  std::string shared =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>Danh mục</t></si><si><t>Tên món</t></si><si><t>Giá</t></si>"
      "<si><r><rPr><b/></rPr><t>Trà </t></r><r><t xml:space=\"preserve\">&amp; bánh</t></r>"
      "<rPh><t>ignored</t></rPh></si><si><t><![CDATA[Đào <cam>]]></t></si></sst>";
  std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0&quot; ₫&quot;\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"3\"/></cellStyleXfs>"
      "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"4\">"
      "<alignment horizontal=\"left\"/></xf></cellXfs></styleSheet>";
  std::string sheet =
      "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c>"
      "<x:c t=\"s\"><x:v>2</x:v></x:c></x:row>"
      "<x:row><x:c r=\"A2\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"B2\" t=\"s\"><x:v>4</x:v></x:c>"
      "<x:c r=\"C2\" s=\"1\"><x:v>35000</x:v></x:c><x:c r=\"E2\" t=\"b\"><x:v>1</x:v></x:c>"
      "<x:c r=\"F2\" t=\"str\"><x:f>A1</x:f><x:v>x&lt;y</x:v></x:c><x:c r=\"G2\" s=\"2\"><x:v>35000</x:v></x:c>"
      "<x:c r=\"AZ2\" t=\"inlineStr\"><x:is><x:t>past the 50th</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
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
  ASSERT_EQ(f.Items.size(), 1u);
  EXPECT_EQ(f.Items[0].Price, 35000);
}

TEST(MenuSheets, DisplayedNumberTexts) {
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
