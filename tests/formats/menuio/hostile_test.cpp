// Uploads are outside input: sizes, declarations and row counts are refused before memory is spent.
#include <gtest/gtest.h>

#include "kit.h"
#include "formats/menuio/reader.h"

namespace brimvex::menuio {
namespace {

const std::string kOpen = "không mở được file Excel (.xlsx): ";

// The parse error of an upload, with the largest single allocation the parse asked for.
std::string refusal(const std::string& name, const std::string& bytes, size_t* largest = nullptr) {
  kit::StartProbe();
  std::string msg;
  try {
    Parse(name, bytes);
    msg = "(accepted)";
  } catch (const ParseError& e) {
    msg = e.what();
  }
  size_t big = kit::StopProbe();
  if (largest) *largest = big;
  return msg;
}

std::string header() { return kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}}); }

TEST(MenuHostile, ZipBombsAreRefusedBeforeInflating) {
  size_t largest = 0;
  // One sheet declaring more than the limit.
  std::string one = kit::Workbook({{"Món", header()}}, {{"xl/media/big.bin", "", kUnpackLimit + 1}});
  std::string msg = refusal("m.xlsx", one, &largest);
  EXPECT_EQ(msg, kOpen + "dữ liệu giải nén vượt quá giới hạn 67108864 byte");
  EXPECT_LT(largest, size_t(1) << 20);
  // Parts that pass alone but not together.
  std::string many = kit::Workbook({{"Món", header()}}, {{"xl/media/a.bin", "", 40u << 20}, {"xl/media/b.bin", "", 40u << 20}});
  EXPECT_EQ(refusal("m.xlsx", many, &largest), kOpen + "dữ liệu giải nén vượt quá giới hạn 67108864 byte");
  EXPECT_LT(largest, size_t(1) << 20);
}

TEST(MenuHostile, AnEntryInflatingPastItsDeclaredSize) {
  // The sheet is 4 MiB of zeros that claim to be 64 bytes.
  std::string bytes = kit::Zip({{"[Content_Types].xml", "<Types/>"},
                    {"xl/workbook.xml",
                     "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Món\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "</Relationships>"},
                    {"xl/worksheets/sheet1.xml", "", 4u << 20}});
  kit::SetDeclaredSize(bytes, "xl/worksheets/sheet1.xml", 64);
  size_t largest = 0;
  std::string msg = refusal("m.xlsx", bytes, &largest);
  EXPECT_EQ(msg, "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” bị hỏng (giải nén dài hơn khai báo)");
  EXPECT_LT(largest, size_t(1) << 20);
}

TEST(MenuHostile, DoctypeAndEntitiesAreRefused) {
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>";
  std::string sheet = laughs +
                      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol2;</t></is></c></row>"
                      "</sheetData></worksheet>";
  EXPECT_EQ(refusal("m.xlsx", kit::Workbook({{"Món", sheet}})),
            "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” có khai báo DOCTYPE hoặc ENTITY (không được "
            "phép)");
  // In the shared strings the workbook does not even open.
  std::string sst = laughs + "<sst><si><t>&lol2;</t></si></sst>";
  std::string rels = "<Relationship Id=\"rId9\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  EXPECT_EQ(refusal("m.xlsx", kit::Workbook({{"Món", header()}}, {{"xl/sharedStrings.xml", sst}}, rels)),
            kOpen + "phần “xl/sharedStrings.xml” có khai báo DOCTYPE hoặc ENTITY (không được phép)");
  // An entity without a declaration is left as typed, never resolved.
  std::string undeclared = "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>Danh mục</t></is></c>"
                           "<c t=\"inlineStr\"><is><t>Tên món</t></is></c><c t=\"inlineStr\"><is><t>Giá</t></is></c>"
                           "</row><row r=\"2\"><c t=\"inlineStr\"><is><t>&xxe;</t></is></c><c t=\"inlineStr\"><is><t>"
                           "B</t></is></c><c><v>1</v></c></row></sheetData></worksheet>";
  File f = Parse("m.xlsx", kit::Workbook({{"Món", undeclared}}));
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].category, "&xxe;");
}

TEST(MenuHostile, DeeplyNestedRichTextIsRefusedNotWalked) {
  // A few kilobytes that once overflowed the stack: rich text runs inside runs, tens of thousands deep.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<r>";
    s += "<t>x</t>";
    for (int i = 0; i < depth; ++i) s += "</r>";
    return s;
  };
  const std::string tooDeep = "có chữ định dạng lồng nhau quá sâu (tối đa 32 lớp)";
  std::string rels = "<Relationship Id=\"rId9\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  for (int depth : {30000, 140000}) {
    SCOPED_TRACE(depth);
    std::string sst = "<sst><si>" + nested(depth) + "</si></sst>";
    std::string shared = kit::Workbook({{"Món", header()}}, {{"xl/sharedStrings.xml", sst}}, rels);
    EXPECT_LT(shared.size(), 8000u);
    EXPECT_EQ(refusal("m.xlsx", shared), kOpen + "phần “xl/sharedStrings.xml” " + tooDeep);
    std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + nested(depth) +
                        "</is></c></row></sheetData></worksheet>";
    EXPECT_EQ(refusal("m.xlsx", kit::Workbook({{"Món", sheet}})),
              "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” " + tooDeep);
  }
  // Runs nested up to the limit, as a tool might write them, still read.
  std::string sheet = "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is>" + nested(32) +
                      "</is></c><c t=\"inlineStr\"><is><t>Tên món</t></is></c><c t=\"inlineStr\"><is><t>Giá</t>"
                      "</is></c></row></sheetData></worksheet>";
  File f = Parse("m.xlsx", kit::Workbook({{"Món", sheet}}));
  EXPECT_EQ(f.errors, (std::vector<std::string>{"Thiếu cột “Danh mục” trong sheet Món (dòng tiêu đề 1)"}));
}

TEST(MenuHostile, TooManyRows) {
  const std::string tooMany = "file có quá nhiều dòng (tối đa 5000 dòng mỗi sheet)";
  std::string csv = "Danh mục,Tên món,Giá\n";
  for (int i = 1; i < 5000; ++i) csv += "a,b" + std::to_string(i) + ",1\n";
  EXPECT_EQ(Parse("m.csv", csv).items.size(), 4999u);
  EXPECT_EQ(refusal("m.csv", csv + "a,last,1\n"), tooMany);

  // A workbook's row numbers are the sheet's own: one row far down is past the limit at once.
  std::vector<kit::Row> rows = {{1, {"Danh mục", "Tên món", "Giá"}}, {5000, {"a", "b", "1"}}};
  EXPECT_EQ(Parse("m.xlsx", kit::Workbook({{"Món", kit::SheetXML(rows)}})).items.size(), 1u);
  rows.push_back({1048576, {"a", "c", "1"}});
  size_t largest = 0;
  EXPECT_EQ(refusal("m.xlsx", kit::Workbook({{"Món", kit::SheetXML(rows)}}), &largest), tooMany);
  EXPECT_LT(largest, size_t(1) << 20);
  // Empty rows (formatting only) past the limit are no rows.
  rows.pop_back();
  rows.push_back({9000, {}});
  EXPECT_EQ(Parse("m.xlsx", kit::Workbook({{"Món", kit::SheetXML(rows)}})).items.size(), 1u);
}

TEST(MenuHostile, BrokenFiles) {
  EXPECT_EQ(refusal("m.xlsx", "PK\x03\x04 not really"), kOpen + "file không phải dạng .xlsx");
  EXPECT_EQ(refusal("m.xlsx", "Danh mục,Tên món,Giá"), kOpen + "file không phải dạng .xlsx");
  // Damaged compressed data in the sheet.
  std::string zip = kit::Workbook({{"Món", kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}})}});
  auto at = zip.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at + 30; i < at + 60; ++i) zip[i] = char(0xFF);
  EXPECT_EQ(refusal("m.xlsx", zip), "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” bị hỏng");
  EXPECT_EQ(refusal("m.xlsx", kit::Zip({{"a.txt", "x"}})), kOpen + "thiếu phần “xl/workbook.xml”");
  std::string broken = kit::Workbook({{"Món", "<worksheet><sheetData><row><c><v>1</v></sheetData>"}});
  EXPECT_EQ(refusal("m.xlsx", broken), "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” không phải XML hợp lệ");
  // A huge cell is cut, never kept whole.
  std::string big = kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}, {2, {std::string(200000, 'x'), "b", "1"}}});
  File f = Parse("m.xlsx", kit::Workbook({{"Món", big}}));
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].category.size(), kMaxCellRunes);
}

}  // namespace
}  // namespace brimvex::menuio
