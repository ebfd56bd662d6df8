/*
 * Feeds small CSV texts and built workbooks through Parse and checks the rows, values and exact
 * Vietnamese messages that come back. Problems in a row land in that row's own errors, problems
 * with a sheet's columns land in the file's errors, and a file that cannot be opened throws
 * ParseError. Dish rows are tested mostly through oneDish, which puts one line under a fixed
 * header; option rows need a real workbook because they live in a second sheet.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit.h"
#include "formats/menuio/reader.h"

namespace brimvex::menuio {
namespace {

using Errs = std::vector<std::string>;

// Ten columns, so a full test line has nine commas. Cells are matched to these headings by
// position, and moving a heading shifts the meaning of the lines below.
const char* kHeader =
    "Danh mục,Tên món,Giá,Khu chế biến (bar/bếp),Nhóm tuỳ chọn,Ẩn (x),Cách tính giá,Đơn vị cân,Giá tối thiểu,"
    "Giá GrabFood\n";

// Parses one data line under kHeader. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value, so an empty result must be guarded before the first item is read.
ItemRow oneDish(const std::string& line) {
  File f = Parse("menu.csv", std::string(kHeader) + line + "\n");
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(f.items.size(), 1u) << line;
  return f.items.empty() ? ItemRow{} : f.items[0];
}

TEST(MenuDishRows, ErrorMessages) {
  std::string n81(81, 'a');
  std::string accented81;
  // Each letter takes three bytes in UTF-8. The first 240 bytes are therefore 80 characters and
  // pass, while 81 characters fail: the limit counts characters, not bytes.
  for (int i = 0; i < 81; ++i) accented81 += "ệ";
  struct Case {
    std::string line;
    Errs want;
  } cases[] = {
      {"Cà phê,Đen,20k,,,,,,,", {}},
      {",,20k,,,,,,,", {"Thiếu danh mục", "Thiếu tên món"}},
      {"Cà phê,Đen,,,,,,,,", {"Thiếu giá"}},
      {"Cà phê,Đen,abc,,,,,,,", {"Không đọc được giá “abc”"}},
      {"Cà phê,Đen,đ,,,,,,,", {"Trống"}},
      {"Cà phê,Đen,-5k,,,,,,,", {"Giá không được âm"}},
      {"Cà phê,Đen,100000001,,,,,,,", {"Giá phải từ 0 đến 100.000.000đ"}},
      {"Cà phê,Đen,100000000,,,,,,,", {}},
      {"Cà phê," + accented81 + ",1k,,,,,,,", {"Tên món quá dài (tối đa 80 ký tự)"}},
      {"Cà phê," + accented81.substr(0, 80 * 3) + ",1k,,,,,,,", {}},
      {n81 + ",Đen,1k,,,,,,,", {"Tên danh mục quá dài (tối đa 80 ký tự)"}},
      {"Cà phê,Đen,1k,quầy,,,,,,", {"Khu chế biến phải là “bar” hoặc “bếp”"}},
      {"Cà phê,Đen,1k,,,,thời vụ,,,", {"Cách tính giá phải là “cố định”, “cân” hoặc “nhập giá”"}},
      {"Cà phê,Đen,1k,,,,,gram,,", {"Đơn vị cân phải là “kg” hoặc “100g”"}},
      {"Cà phê,Đen,1k,,,,,,,abc", {"Giá GrabFood không hợp lệ"}},
      {"Cà phê,Đen,1k,,,,,,,-1", {"Giá GrabFood không hợp lệ"}},
      {"Cà phê,Đen,1k,,,,,,,200000000", {"Giá GrabFood không hợp lệ"}},
      {"Cà phê,Đen,1k,,,,,,abc,", {"Giá tối thiểu không hợp lệ"}},
      {"Cà phê,Đen,1k,,,,,,-1,", {"Giá tối thiểu không hợp lệ"}},
      {"Cà phê,Đen,1k,,,,,,100000001,", {"Giá tối thiểu không hợp lệ"}},
      {",Đen,x,bếp nhỏ,,,,,,", {"Thiếu danh mục", "Không đọc được giá “x”", "Khu chế biến phải là “bar” hoặc “bếp”"}},
  };
  // The whole list is compared, so the order of messages matters too: category, name, price, then
  // station.
  for (const auto& c : cases) EXPECT_EQ(oneDish(c.line).errors, c.want) << c.line;
}

TEST(MenuDishRows, Values) {
  // One line with untidy input in each column: runs of spaces collapse, the quoted group cell
  // splits at both semicolons and commas, and the empty piece between two commas is dropped.
  ItemRow r = oneDish("  Cà   phê ,Bạc xỉu,29.000 đ,pha chế,\"Size; Đường,, Đá\",X,cân,100 g,5k,31k");
  EXPECT_EQ(r.row, 2);
  EXPECT_EQ(r.category, "Cà phê");
  EXPECT_EQ(r.price, 29000);
  EXPECT_EQ(r.station, "bar");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"Size", "Đường", "Đá"}));
  EXPECT_TRUE(r.hidden);
  EXPECT_EQ(r.price_mode, "weight");
  EXPECT_EQ(r.weight_unit, "100g");
  EXPECT_EQ(r.min_price, 5000);
  EXPECT_EQ(r.channel_prices, (std::map<std::string, int64_t>{{"GrabFood", 31000}}));

  struct Case {
    const char* cell;
    const char* station;
  } stations[] = {{"bếp", "kitchen"}, {"Nhà bếp", "kitchen"}, {"Quầy bar", "bar"}, {"", ""},
                  {"không in", "none"}, {"Khong In", "none"}};
  // Case and accents do not matter here, as "Khong In" shows. An empty cell stays an empty
  // station, which is different from "none".
  for (const auto& s : stations)
    EXPECT_EQ(oneDish(std::string("Cà phê,Đen,1k,") + s.cell + ",,,,,,").station, s.station) << s.cell;
  EXPECT_EQ(oneDish("Cà phê,Đen,1k,,,,nhập giá,,,").price_mode, "open");
  EXPECT_EQ(oneDish("Cà phê,Đen,1k,,,,,lạng,,").weight_unit, "100g");
  ItemRow plain = oneDish("Cà phê,Đen,1k,,,,,,,");
  // Blank cells fall back to defaults, a fixed price and the unit kg, rather than to empty
  // strings.
  EXPECT_EQ(plain.price_mode, "fixed");
  EXPECT_EQ(plain.weight_unit, "kg");
  EXPECT_EQ(plain.channel_prices.at("GrabFood"), -1);  // blank: no price of its own
  for (const char* y : {"1", "x", "y", "ẩn", "có", "yes", "TRUE"}) EXPECT_TRUE(oneDish(std::string("a,b,1,,,") + y + ",,,,").hidden) << y;
  EXPECT_FALSE(oneDish("a,b,1,,,không,,,,").hidden);
}

TEST(MenuDishRows, DuplicatesByNameKey) {
  // The data lines have three cells under a ten-column header, and the absent ones read as blank.
  // The key ignores case, accents and repeated spaces, so "CA PHE, BAC   XIU" equals the first
  // dish; the last line shares only the category and is accepted.
  File f = Parse("m.csv", std::string(kHeader) + "Cà phê,Bạc xỉu,1k\n\nCA PHE,BAC   XIU,2k\ncà phê,Đen,1k\n");
  ASSERT_EQ(f.items.size(), 3u);
  EXPECT_TRUE(f.items[0].errors.empty());
  EXPECT_EQ(f.items[1].row, 3);  // the blank line has no number
  EXPECT_EQ(f.items[1].errors, Errs{"Trùng với dòng 2 (cùng danh mục và tên món)"});
  EXPECT_TRUE(f.items[2].errors.empty());
  EXPECT_EQ(f.ErrorRows(), 1);
}

TEST(MenuHeader, ColumnsAndChannels) {
  // The columns are out of order, one is unknown and several repeat. The first column for a key
  // wins: the price is 20k and not 1 or 3, and GrabFood is 25k and not 2.
  File f = Parse("m.csv",
                 "Ghi chú;Tên món;Danh mục;Giá (VND);Giá tối thiểu;Giá  GrabFood ;Giá ShopeeFood;Giá;Giá GrabFood;Gia\n"
                 "x;Đen;Cà phê;20k;5k;25k;;1;2;3\n");
  ASSERT_TRUE(f.errors.empty());
  // A minimum price column alone does not set has_pricing, although its value is still read below.
  EXPECT_FALSE(f.has_station || f.has_groups || f.has_hidden || f.has_pricing);
  // A second "Giá" column resolves to the price key but that key is taken; it names no channel.
  EXPECT_EQ(f.channels, (std::vector<std::string>{"GrabFood", "ShopeeFood"}));
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].price, 20000);
  EXPECT_EQ(f.items[0].min_price, 5000);
  EXPECT_EQ(f.items[0].channel_prices, (std::map<std::string, int64_t>{{"GrabFood", 25000}, {"ShopeeFood", -1}}));

  // The channel name is what follows "Giá" in the heading. At 41 characters it is one over the
  // limit, so the file gets an error and the column makes no channel.
  File g = Parse("m.csv", "Danh mục,Tên món,Giá,Giá " + std::string(41, 'x') + "\na,b,1,2\n");
  EXPECT_EQ(g.errors, Errs{"Cột “Giá " + std::string(41, 'x') + "”: tên kênh quá dài (tối đa 40 ký tự)"});
  EXPECT_TRUE(g.channels.empty());
}

TEST(MenuHeader, FileErrors) {
  // Lines holding only spaces or separators count as no data, so no header is found.
  File none = Parse("m.csv", "\n  \n,,\n");
  EXPECT_EQ(none.errors, Errs{"Sheet “Món” không có dữ liệu"});
  // The line of bare commas is passed over as a header but still takes number 1, which is why the
  // messages name row 2.
  File missing = Parse("m.csv", ",,\nTên,Giá\na,1\n");
  EXPECT_EQ(missing.errors, (Errs{"Thiếu cột “Danh mục” trong sheet Món (dòng tiêu đề 2)",
                                  "Thiếu cột “Tên món” trong sheet Món (dòng tiêu đề 2)"}));
  EXPECT_TRUE(missing.items.empty());

  // In a workbook the header row and the data rows keep their sheet row numbers.
  std::string book = kit::Workbook({{"Thực đơn", kit::SheetXML({{2, {" "}}, {3, {"Danh mục", "Tên", "Giá"}}})}});
  // Row 2 holds a single space and is passed over. The message says "Món" even though the sheet
  // itself is called "Thực đơn".
  EXPECT_EQ(Parse("m.xlsx", book).errors, Errs{"Thiếu cột “Tên món” trong sheet Món (dòng tiêu đề 3)"});
  book = kit::Workbook({{"Món", kit::SheetXML({{3, {"Danh mục", "Tên món", "Giá"}}, {7, {"Trà", "Đào", "30k"}}})}});
  File rows = Parse("m.xlsx", book);
  ASSERT_EQ(rows.items.size(), 1u);
  EXPECT_EQ(rows.items[0].row, 7);
}

TEST(MenuHeader, ReaderByExtension) {
  std::string csv = "Danh mục,Tên món,Giá\na,b,1\n";
  // The extension is compared without regard to case, and a Windows path in front of it does no
  // harm.
  EXPECT_EQ(Parse("C:\\menu\\MENU.CSV", csv).items.size(), 1u);
  // Not a ".csv" name: read as a workbook, which this is not.
  for (const char* name : {"menu.csv.txt", "menu", "a.csv/menu"}) {
    try {
      Parse(name, csv);
      // Reached only when Parse did not throw. It records the failure and lets the loop go on to
      // the other names.
      ADD_FAILURE() << name;
    } catch (const ParseError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("không mở được file Excel (.xlsx): ")) << e.what();
    }
  }
}

TEST(MenuOptionRows, ErrorMessagesAndKinds) {
  std::vector<kit::Row> rows = {{1, {"Nhóm", "Kiểu (1/nhiều)", "Bắt buộc (x)", "Tuỳ chọn", "Giá thêm"}}};
  // The header is row 1, so the first row added gets number 2 and each later one the next number,
  // including the blank row, which becomes row 5.
  auto add = [&](std::vector<std::string> cells) { rows.push_back({int(rows.size()) + 1, std::move(cells)}); };
  add({"Size", "1", "x", "M", "0"});
  // The group was set to "1" by the row before, so another kind conflicts. A blank kind, as in the
  // next row, does not.
  add({"Size", "nhiều", "", "L", "5k"});
  add({"size", "", "", "m", ""});
  add({"", "", "", "", ""});  // blank: skipped
  add({"", "2", "", "", "abc"});
  // One past the lower limit of -10000000; the next row sits exactly on it and is accepted.
  add({"Đường", "", "", "Ít", "-10000001"});
  add({"Đường", "", "", "Không", "-10000000"});
  add({std::string(81, 'g'), "", "", std::string(81, 'o'), ""});
  std::string book = kit::Workbook({{"Món", kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}})},
                                    {"Tuỳ chọn", kit::SheetXML(rows)}});
  File f = Parse("m.xlsx", book);
  // Eight rows are added and the blank one is skipped. Later indexes thus lag behind the sheet:
  // index 4 is row 7.
  ASSERT_EQ(f.options.size(), 7u);
  std::vector<Errs> want = {
      {},
      {"Kiểu khác với dòng trước của nhóm “Size”"},
      {"Trùng tuỳ chọn với dòng 2"},
      {"Thiếu tên nhóm", "Thiếu tên tuỳ chọn", "Kiểu phải là “1” hoặc “nhiều”", "Giá thêm: không đọc được giá “abc”"},
      {"Giá thêm không hợp lệ"},
      {},
      {"Tên nhóm tuỳ chọn quá dài (tối đa 80 ký tự)", "Tên lựa chọn quá dài (tối đa 80 ký tự)"},
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f.options[i].errors, want[i]) << "option row " << f.options[i].row;
  EXPECT_EQ(f.options[0].kind, "1");
  EXPECT_TRUE(f.options[0].required);
  // A row with an error still keeps its parsed values.
  EXPECT_EQ(f.options[1].kind, "nhiều");
  EXPECT_EQ(f.options[1].delta, 5000);
  EXPECT_EQ(f.options[4].row, 7);
  EXPECT_EQ(f.options[5].delta, -10000000);
  // Counts rows and not messages: the row with four messages adds one.
  EXPECT_EQ(f.ErrorRows(), 5);
}

TEST(MenuOptionRows, AtMostFiftyOptionsAGroup) {
  std::vector<kit::Row> rows = {{1, {"Nhóm", "Tuỳ chọn"}}};
  // Option i sits in row i + 1 and at index i - 1, so index 49 is the fiftieth and last one
  // allowed, and 50 and 51 are over the limit.
  for (int i = 1; i <= 52; ++i) rows.push_back({i + 1, {"Topping", "Món " + std::to_string(i)}});
  rows.push_back({54, {"Topping", "Món 1"}});  // a duplicate does not count as an option
  std::string book = kit::Workbook({{"Món", kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}})},
                                    {"Tuỳ chọn", kit::SheetXML(rows)}});
  File f = Parse("m.xlsx", book);
  ASSERT_EQ(f.options.size(), 53u);
  EXPECT_TRUE(f.options[49].errors.empty());
  EXPECT_EQ(f.options[50].errors, Errs{"Tối đa 50 lựa chọn"});
  EXPECT_EQ(f.options[51].errors, Errs{"Tối đa 50 lựa chọn"});
  // Past the limit, a repeated option is still reported as a duplicate and not as one option too
  // many.
  EXPECT_EQ(f.options[52].errors, Errs{"Trùng tuỳ chọn với dòng 2"});
}

TEST(MenuOptionRows, MissingColumns) {
  // Without the group and option columns the data row cannot be used, so no option rows come back,
  // only one file error for each column.
  std::string book = kit::Workbook({{"Món", kit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}})},
                                    {"Tuỳ chọn", kit::SheetXML({{1, {"Kiểu"}}, {2, {"1"}}})}});
  File f = Parse("m.xlsx", book);
  EXPECT_EQ(f.errors, (Errs{"Thiếu cột “Nhóm” trong sheet Tuỳ chọn", "Thiếu cột “Tuỳ chọn” trong sheet Tuỳ chọn"}));
  EXPECT_TRUE(f.options.empty());
}

TEST(MenuFileJSON, Keys) {
  File f = Parse("m.csv", "Danh mục,Tên món,Giá\na,b,1\n");
  nlohmann::json j = f;
  // With no channel column the channel_prices key is left out, while empty lists are still written
  // as arrays, so a consumer can loop over them without a null check.
  EXPECT_EQ(j["items"][0]["name"], "b");
  EXPECT_FALSE(j["items"][0].contains("channel_prices"));
  EXPECT_TRUE(j["options"].is_array());
  EXPECT_TRUE(j["errors"].is_array());
}

}  // namespace
}  // namespace brimvex::menuio
