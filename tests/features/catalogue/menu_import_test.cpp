// Menu import against a real database: what the plan says for each row, that applying writes
// exactly that (and nothing for rows the file leaves alone), and that a plan with errors writes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/catalogue/menu_import.h"
#include "formats/menuio/reader.h"
#include "formats/menuio/writer.h"
#include "testkit/catalogue_fixture.h"

namespace brimvex::catalogue {
namespace {

using cattest::CatStore;
using menuio::ExportGroup;
using menuio::ExportItem;
using nlohmann::json;

// Two categories, four dishes (one with its category's station stored as its own, one hidden,
// one printing nowhere), Size (required, single) and Topping (up to 2 of 3), one GrabFood price.
struct ImportShop : CatStore {
  // Seeds fixed ids so that later checks can name rows directly: dish 2 is Bạc xỉu, option 2 is L,
  // group 2 is Topping. Dish 2 stores 'bar' although its category already prints there, which lets
  // the tests see whether an import drops that copy.
  ImportShop() {
    Sql(R"(
      INSERT INTO categories(id, name, station, sort) VALUES (1, 'Cà Phê', 'bar', 0), (2, 'Đồ ăn', 'kitchen', 1);
      INSERT INTO items(id, category_id, name, price, station, active, sort) VALUES
        (1, 1, 'Cà phê sữa', 25000, NULL, 1, 0), (2, 1, 'Bạc xỉu', 29000, 'bar', 1, 1),
        (3, 1, 'Trà đào', 35000, NULL, 0, 2), (4, 2, 'Bánh mì', 20000, 'none', 1, 0);
      INSERT INTO option_groups(id, name, min_select, max_select, sort) VALUES (1, 'Size', 1, 1, 0), (2, 'Topping', 0, 2, 1);
      INSERT INTO options(id, group_id, name, price_delta, sort) VALUES
        (1, 1, 'M', 0, 0), (2, 1, 'L', 5000, 1), (3, 2, 'Trân châu', 7000, 0), (4, 2, 'Kem', 10000, 1), (5, 2, 'Thạch', 5000, 2);
      INSERT INTO item_option_groups(item_id, group_id, sort) VALUES (1, 1, 0), (2, 1, 0), (2, 2, 1);
      INSERT INTO channel_prices(channel_id, item_id, price) VALUES (1, 1, 30000);
    )");
  }
  // Everything an import may change, as one text to compare before and after.
  std::string Snapshot() {
    // Rows are read in key order, so equal contents give equal text. COALESCE matters for station:
    // joining a NULL with || yields NULL for the whole row, which would hide changes in its other
    // columns. The dashes mark where one table ends.
    return store->Read([&](db::Reader& r) {
      std::string out;
      const char* queries[] = {
          "SELECT id || name || station || sort FROM categories ORDER BY id",
          "SELECT id || category_id || name || price || COALESCE(station, '-') || active || price_mode || weight_unit "
          "|| min_price || sort FROM items ORDER BY id",
          "SELECT id || name || min_select || max_select FROM option_groups ORDER BY id",
          "SELECT id || group_id || name || price_delta || sort FROM options ORDER BY id",
          "SELECT item_id || group_id || sort FROM item_option_groups ORDER BY item_id, group_id",
          "SELECT channel_id || item_id || price FROM channel_prices ORDER BY channel_id, item_id",
      };
      for (const char* sql : queries) {
        db::Stmt q = r.Query(sql);
        while (q.Next()) out += q.Text(0) + "\n";
        out += "--\n";
      }
      return out;
    });
  }
};

// Hands the text to the same Parse that reads workbooks, under a CSV file name.
menuio::File csv(const std::string& text) { return menuio::Parse("menu.csv", text); }

// Builds a workbook row with a fixed price and kg as its unit. Leaving out groups or channels
// gives a dish without option groups or with blank channel prices.
ExportItem dish(std::string cat, std::string name, int64_t price, std::string station,
                std::vector<std::string> groups = {}, std::map<std::string, int64_t> channels = {}) {
  ExportItem it;
  it.category = std::move(cat);
  it.name = std::move(name);
  it.price = price;
  it.station = std::move(station);
  it.groups = std::move(groups);
  it.price_mode = "fixed";
  it.weight_unit = "kg";
  it.channel_prices = std::move(channels);
  return it;
}

// Writes a workbook with the exporter and parses it back, so these tests also hold the writer and
// the reader to the same layout.
menuio::File book(const std::vector<ExportItem>& items, const std::vector<ExportGroup>& groups,
                  const std::vector<std::string>& channels = {}) {
  return menuio::Parse("menu.xlsx", menuio::ExportWith(items, groups, channels));
}

// Reduces a plan to name, action, changes, errors and station per dish, in plan order, so one JSON
// literal can state the expected result.
json actions(const ImportPreview& p) {
  json out = json::array();
  for (const auto& it : p.items) out.push_back({it.name, it.action, it.changes, it.errors, it.station});
  return out;
}

TEST(MenuImport, CsvPlanMatchesByNameKeyAndAppliesOnlyWhatChanges) {
  ImportShop s;
  std::string head = "Danh mục,Tên món,Giá,Giá GrabFood\n";
  // Row 1 names a stored dish without accents and with equal prices; row 2 writes 32000 with a
  // thousands dot; row 3 uses 20k for 20000 and a category that does not exist yet.
  std::string rows =
      "cà phê,CA PHE SUA,25000,30000\n"
      "Cà phê,Bạc xỉu,32.000,\n"
      "Trà,Trà đào mới,20k,25000\n";
  // The added row has no price. It spoils the plan as a whole, but the other rows still get their
  // actions.
  ImportPreview p = PlanImport(*s, csv(head + rows + "Cà phê,Không giá,\n"));
  EXPECT_EQ(actions(p), json::parse(R"([
    ["CA PHE SUA", "unchanged", [], [], "bar"],
    ["Bạc xỉu", "update", ["giá 29.000 → 32.000"], [], "bar"],
    ["Trà đào mới", "create", [], [], "bar"],
    ["Không giá", "", [], ["Thiếu giá"], "bar"]])"));
  EXPECT_FALSE(p.ok);
  // old_price accompanies a changed price; a row that changes nothing has no such key.
  EXPECT_EQ(json(p)["items"][1]["old_price"], 29000);
  EXPECT_FALSE(json(p)["items"][0].contains("old_price"));
  EXPECT_EQ(json(p)["summary"], json::parse(R"({"new_categories":["Trà"],"create_items":1,"update_items":1,
    "unchanged":1,"create_groups":0,"update_groups":0,"error_rows":1})"));

  // A plan with errors is refused whole, with the plan it made.
  std::string before = s.Snapshot();
  int64_t audits = s.AuditRows();
  try {
    ApplyImport(*s, csv(head + rows + "Cà phê,Không giá,\n"), s.owner);
    FAIL() << "applied a plan with errors";
  } catch (const ImportRefused& e) {
    EXPECT_STREQ(e.what(), "File còn 1 dòng lỗi — sửa rồi tải lên lại");
    EXPECT_TRUE(e.Is(base::ErrInvalid));
    EXPECT_EQ(e.plan.summary.error_rows, 1);
  }
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(s.AuditRows(), audits);

  ImportPreview done = ApplyImport(*s, csv(head + rows), s.owner);
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(s.Int("SELECT price FROM items WHERE id = 2"), 32000);
  // No station column: the dish keeps printing at the bar; its copy of the category's station goes.
  EXPECT_EQ(s.Text("SELECT COALESCE(station, '-') FROM items WHERE id = 2"), "-");
  // A new category from a file without stations gets bar, and position 2 follows the stored 0 and
  // 1.
  EXPECT_EQ(s.Text("SELECT station || '/' || sort FROM categories WHERE name = 'Trà'"), "bar/2");
  int64_t fresh = s.Int("SELECT id FROM items WHERE name = 'Trà đào mới'");
  EXPECT_EQ(s.Int("SELECT price FROM items WHERE id = " + std::to_string(fresh)), 20000);
  EXPECT_EQ(s.Int("SELECT price FROM channel_prices WHERE channel_id = 1 AND item_id = " + std::to_string(fresh)), 25000);
  EXPECT_EQ(s.Int("SELECT price FROM channel_prices WHERE channel_id = 1 AND item_id = 1"), 30000);
  EXPECT_EQ(s.Int("SELECT active FROM items WHERE id = 3"), 0);  // not in the file: untouched
  EXPECT_EQ(s.LastAction(), "menu_import");
  EXPECT_EQ(s.LastDetail(), json::parse(R"({"summary":"Thêm 1 món, cập nhật 1 món, 1 danh mục mới, 0 nhóm tuỳ chọn mới, 0 nhóm cập nhật",
    "create_items":1,"update_items":1})"));

  // The same file again changes nothing.
  ImportPreview again = PlanImport(*s, csv(head + rows));
  // The Trà row now finds the category and dish that the first run created, so it no longer counts
  // as new.
  EXPECT_EQ(again.summary.unchanged, 3);
  EXPECT_EQ(again.summary.update_items + again.summary.create_items, 0);
}

TEST(MenuImport, FileLevelErrors) {
  ImportShop s;
  // Baemin is not a sales channel in this store. The error concerns a column heading, so it is
  // reported for the file and error_rows stays 0.
  ImportPreview unknown = PlanImport(*s, csv("Danh mục,Tên món,Giá,Giá Baemin\nCà phê,Cà phê sữa,25000,30000\n"));
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.errors, std::vector<std::string>{"Cột “Giá Baemin”: không có kênh bán “Baemin” (thêm ở Quản lý → "
                                                      "Kênh app giao hàng, hoặc xoá cột)"});
  EXPECT_EQ(unknown.summary.error_rows, 0);
  try {
    ApplyImport(*s, csv("Danh mục,Tên món,Giá,Giá Baemin\nCà phê,Cà phê sữa,25000,30000\n"), s.owner);
    FAIL();
  } catch (const ImportRefused& e) {
    // The message still counts 1: the file-level error is included, although no row was wrong.
    EXPECT_STREQ(e.what(), "File còn 1 dòng lỗi — sửa rồi tải lên lại");
  }
  ImportPreview empty = PlanImport(*s, csv("Danh mục,Tên món,Giá\n"));
  EXPECT_EQ(empty.errors, std::vector<std::string>{"File không có món nào"});
  EXPECT_FALSE(empty.ok);
}

TEST(MenuImport, WorkbookGroupsStationsHiddenAndChannelPrices) {
  ImportShop s;
  // Both groups match the stored ones: Size is required with one choice, Topping optional with
  // several.
  std::vector<ExportGroup> groups = {
      {"Size", false, true, {{"M", 0}, {"L", 5000}}},
      {"Topping", true, false, {{"Trân châu", 7000}, {"Kem", 10000}, {"Thạch", 5000}}},
  };
  // The dishes try different cases: a blank channel price, a name without accents, a dish shown
  // again, no change at all, and a group that the workbook does not define.
  std::vector<ExportItem> items = {
      dish("Cà Phê", "Cà phê sữa", 25000, "bar", {"Size"}),  // GrabFood blank: back to the channel rule
      dish("cà phê", "BAC XIU", 29000, "bar", {"Size", "Topping"}),
      dish("Cà Phê", "Trà đào", 35000, "", {}),  // not marked hidden: shown again
      dish("Đồ ăn", "Bánh mì", 20000, "none"),
      dish("Đồ ăn", "Xôi", 15000, "bar", {"Sốt"}),
  };
  ImportPreview p = PlanImport(*s, book(items, groups, {"GrabFood"}));
  // The delimiter j is needed because the text contains a closing bracket followed by a quote,
  // which would end a plain raw string early.
  EXPECT_EQ(actions(p), json::parse(R"j([
    ["Cà phê sữa", "update", ["giá GrabFood: theo % kênh"], [], "bar"],
    ["BAC XIU", "unchanged", [], [], "bar"],
    ["Trà đào", "update", ["hiện lại"], [], "bar"],
    ["Bánh mì", "unchanged", [], [], "none"],
    ["Xôi", "", [], ["Không có nhóm tuỳ chọn “Sốt” (thêm vào sheet Tuỳ chọn)"], "bar"]])j"));
  json g = json(p)["groups"];
  EXPECT_EQ(g[0]["options"], json::parse(R"j(["M", "L (+5.000đ)"])j"));
  // Topping keeps "up to 2": the file can only say "several", which the stored group already is.
  EXPECT_EQ(g[0]["action"], "unchanged");
  EXPECT_EQ(g[1]["action"], "unchanged");

  // Fix the file, rename an option by case, add dishes with stations of their own or not.
  items.pop_back();
  // Xôi prints at the bar while its category prints in the kitchen, so it must keep a station of
  // its own. Chè names the station its category has, so none is stored.
  items.push_back(dish("Đồ ăn", "Xôi", 15000, "bar"));
  items.push_back(dish("Đồ ăn", "Chè", 10000, "kitchen", {"Topping"}, {{"GrabFood", 12000}}));
  // Bánh is a new category. It takes kitchen from this dish, which then needs no station of its
  // own.
  items.push_back(dish("Bánh", "Bánh flan", 12000, "kitchen"));
  items.back().hidden = true;
  // Just the case differs, so option 2 must be renamed in place and keep its id.
  groups[0].options[1].name = "l";
  ImportPreview planned = PlanImport(*s, book(items, groups, {"GrabFood"}));
  EXPECT_EQ(json(planned)["groups"][0]["action"], "update");
  ImportPreview done = ApplyImport(*s, book(items, groups, {"GrabFood"}), s.owner);
  ASSERT_TRUE(done.ok);
  EXPECT_EQ(json(done)["summary"]["new_categories"], json::parse(R"(["Bánh"])"));

  EXPECT_EQ(s.Text("SELECT group_concat(id || name, ',') FROM options WHERE group_id = 1"), "1M,2l");
  // The sheet says several for Topping, but the stored limit of 2 must not grow to 3, the number
  // of options.
  EXPECT_EQ(s.Text("SELECT min_select || '/' || max_select FROM option_groups WHERE id = 2"), "0/2");
  // The GrabFood column was present and this dish's cell blank, which removes the stored 30000.
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM channel_prices WHERE item_id = 1"), 0);
  EXPECT_EQ(s.Int("SELECT active FROM items WHERE id = 3"), 1);
  EXPECT_EQ(s.Text("SELECT COALESCE(station, '-') FROM items WHERE name = 'Xôi'"), "bar");
  EXPECT_EQ(s.Text("SELECT COALESCE(station, '-') FROM items WHERE name = 'Chè'"), "-");
  EXPECT_EQ(s.Int("SELECT price FROM channel_prices WHERE item_id = (SELECT id FROM items WHERE name = 'Chè')"), 12000);
  EXPECT_EQ(s.Int("SELECT group_id FROM item_option_groups WHERE item_id = (SELECT id FROM items WHERE name = 'Chè')"),
            2);
  EXPECT_EQ(s.Text("SELECT station FROM categories WHERE name = 'Bánh'"), "kitchen");
  // The joined text is station, then active: no station of its own, and 0 for hidden.
  EXPECT_EQ(s.Text("SELECT COALESCE(station, '-') || active FROM items WHERE name = 'Bánh flan'"), "-0");

  // Read back unchanged, the same workbook plans no change at all.
  ImportPreview again = PlanImport(*s, book(items, groups, {"GrabFood"}));
  EXPECT_EQ(again.summary.update_items + again.summary.create_items + again.summary.update_groups +
                again.summary.create_groups,
            0)
      << json(again).dump();
}

TEST(MenuImport, DishesOfSystemCategoriesAreRowErrors) {
  ImportShop s;
  // The row below writes buffet in lower case and must still find this category by name, then be
  // refused because of its system value.
  s.Sql("INSERT INTO categories(name, station, system) VALUES('Buffet', 'kitchen', 'buffet');");
  ImportPreview p = PlanImport(*s, csv("Danh mục,Tên món,Giá\nbuffet,Vé người lớn,199000\n"));
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].errors,
            std::vector<std::string>{"Danh mục “Buffet” là danh mục của hệ thống, không nhập món vào được"});
  EXPECT_FALSE(p.ok);
}

}  // namespace
}  // namespace brimvex::catalogue
