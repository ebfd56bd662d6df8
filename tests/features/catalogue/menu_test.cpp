/*
 * Checks what the till and the admin page get from the menu, and the rules for saving, sorting and
 * deleting categories, dishes, option groups and channel prices. Tests that need a store open
 * their own, call the functions under test and read the result back as a menu tree, as JSON or
 * with SQL. Raw SQL also sets up states directly, such as system categories. Refusal and Fixed
 * turn a thrown error into text, and an empty text stands for success. Audit rows are counted
 * around many calls, because a change and its log entry must stand or fall together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/catalogue/menu_admin.h"
#include "features/channels/channels.h"
#include "features/stock/hooks.h"
#include "base/fold.h"
#include "testkit/catalogue_fixture.h"

namespace brimvex::catalogue {
namespace {

using cattest::CatStore;
using cattest::Fixed;
using cattest::Refusal;

// A dish with just the basic fields. Its id is left at the default, so SaveItem creates a new row;
// tests that edit set id afterwards.
ItemInput NewItem(int64_t cat, const std::string& name, int64_t price) {
  ItemInput in;
  in.category_id = cat;
  in.name = name;
  in.price = price;
  return in;
}

// Options with id 0, which have to be matched by name or added as new when a group is saved. Their
// order in the list becomes their sort.
std::vector<Option> Opts(std::initializer_list<std::pair<const char*, int64_t>> list) {
  std::vector<Option> out;
  for (auto& [n, d] : list) out.push_back(Option{0, n, d});
  return out;
}

// Repeats a whole string, since one accented letter takes several bytes and the char-filling
// constructor of std::string cannot produce it.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TillMenu, ReflectsStationsPricingGroupsAndVisibility) {
  CatStore db;
  db::Store& s = *db;
  // The two empty braces leave active and label unset, so the defaults apply.
  int64_t drinks = SaveCategory(s, 0, "Đồ uống", "bar", {}, {}, db.owner);
  int64_t food = SaveCategory(s, 0, "Món ăn", "kitchen", {}, {}, db.owner);
  int64_t empty = SaveCategory(s, 0, "Trống", "none", {}, {}, db.owner);
  int64_t gone = SaveCategory(s, 0, "Cũ", "bar", {}, {}, db.owner);
  // System categories are inserted directly; sort 99 places this one last.
  db.Sql("INSERT INTO categories(name, station, system, sort) VALUES('Vé buffet', 'none', 'buffet', 99);");

  int64_t size = SaveOptionGroup(s, 0, "Size", 1, 1, Opts({{"M", 0}, {"L", 5000}}), db.owner);
  // Created through CreateOptionGroup because SaveOptionGroup refuses an empty list of options.
  int64_t bare = CreateOptionGroup(s, "Trống", 0, 1, 0, {});
  int64_t sugar = SaveOptionGroup(s, 0, "Đường", 0, 1, Opts({{"Ít", 0}, {"Nhiều", 0}}), db.owner);
  // Options follow their sort, not their ids.
  db.Sql("UPDATE options SET sort = 5 WHERE name = 'M';");

  ItemInput coffee = NewItem(drinks, "Cà phê", 25000);
  // The order given here, not the order of creation, is the order the till must show.
  coffee.group_ids = {sugar, size, bare};
  int64_t cf = SaveItem(s, db.owner, coffee);
  ItemInput ice = NewItem(drinks, "Đá me", 20000);
  ice.station = "none";
  SaveItem(s, db.owner, ice);
  ItemInput crab = NewItem(food, "Cua", 900000);
  crab.price_mode = "weight";
  crab.weight_unit = "100g";
  crab.min_price = 50000;
  int64_t cr = SaveItem(s, db.owner, crab);
  int64_t off = SaveItem(s, db.owner, NewItem(food, "Tắt", 1000));
  // Switched off here, and under a deleted category in the next case: two separate reasons for a
  // dish to be missing from the till.
  db.Sql("UPDATE items SET active = 0 WHERE id = " + std::to_string(off) + ";");
  SaveItem(s, db.owner, NewItem(gone, "Món cũ", 1000));
  db.Sql("UPDATE categories SET deleted = 1 WHERE id = " + std::to_string(gone) + ";");
  SetSoldOut(s, cf, true);
  SetSoldOut(s, 999999, true);  // unknown id: no error

  auto menu = Menu(s);
  // Drinks, food and the empty category. The deleted one and the system one are left out, while a
  // category without dishes stays.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, drinks);
  EXPECT_EQ(menu[2].id, empty);
  EXPECT_TRUE(menu[2].items.empty());
  ASSERT_EQ(menu[0].items.size(), 2u);
  const Item& c = menu[0].items[0];
  EXPECT_TRUE(c.sold_out);
  EXPECT_EQ(c.station, "bar");
  EXPECT_EQ(menu[0].items[1].station, "none");
  ASSERT_EQ(c.groups.size(), 3u);
  EXPECT_EQ(c.groups[0].id, sugar);
  EXPECT_EQ(c.groups[1].id, size);
  // L has sort 1 and M was moved to 5, so L comes first despite its higher id.
  EXPECT_EQ(c.groups[1].options[0].name, "L");
  EXPECT_EQ(c.groups[1].options[1].name, "M");
  // An option group without options is still listed on the dish.
  EXPECT_TRUE(c.groups[2].options.empty());
  ASSERT_EQ(menu[1].items.size(), 1u);  // the inactive item is not offered
  EXPECT_EQ(menu[1].items[0].id, cr);
  EXPECT_EQ(menu[1].items[0].station, "kitchen");

  nlohmann::json j = menu;
  // The coffee has a fixed price, so the fields for weighing and the minimum price are absent from
  // its JSON, as are image and system where they have no value.
  EXPECT_FALSE(j[0]["items"][0].contains("weight_unit"));
  EXPECT_FALSE(j[0]["items"][0].contains("min_price"));
  EXPECT_FALSE(j[0]["items"][0].contains("image"));
  EXPECT_FALSE(j[0].contains("system"));
  EXPECT_EQ(j[1]["items"][0]["weight_unit"], "100g");
  EXPECT_EQ(j[1]["items"][0]["min_price"], 50000);
  EXPECT_EQ(j[1]["items"][0]["price_mode"], "weight");
  EXPECT_EQ(j[0]["items"][0]["groups"][1]["options"][0]["price_delta"], 5000);

  // The flag adds the system category to the three above; the deleted one stays out.
  auto all = MenuWith(s, true);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].system, "buffet");
  EXPECT_EQ(nlohmann::json(all[3])["system"], "buffet");
}

TEST(TillMenu, PlainCreatesAndAttach) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = CreateCategory(s, "Trà", "bar", 0);
  int64_t it = CreateItem(s, cat, "Trà đào", 30000, 0);
  int64_t g = CreateOptionGroup(s, "Topping", 0, 2, 0, Opts({{"Đào", 5000}, {"Thạch", 3000}}));
  AttachOptionGroup(s, it, g, 0);
  AttachOptionGroup(s, it, g, 7);  // a second time changes nothing
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM item_option_groups"), 1);
  EXPECT_EQ(db.Int("SELECT sort FROM item_option_groups"), 0);
  EXPECT_EQ(db.Int("SELECT sort FROM options WHERE name = 'Thạch'"), 1);
  EXPECT_EQ(Menu(s)[0].items[0].groups[0].options.size(), 2u);
  EXPECT_ANY_THROW(CreateItem(s, 424242, "Mồ côi", 1, 0));  // the schema refuses a missing category
}

TEST(MenuAdmin, CleanName) {
  EXPECT_EQ(base::CleanName("  Cà   phê\t sữa ", "món"), "Cà phê sữa");
  // The limit counts characters, not bytes: 80 of these letters pass although they take more than
  // 80 bytes.
  EXPECT_EQ(base::CleanName(Repeat("ệ", 80), "món"), Repeat("ệ", 80));
  EXPECT_EQ(Refusal([] { base::CleanName(" \t ", "món"); }), "invalid: Nhập tên món");
  EXPECT_EQ(Refusal([] { base::CleanName(Repeat("ệ", 81), "món"); }), "invalid: Tên món quá dài (tối đa 80 ký tự)");
}

TEST(MenuAdmin, CategoryRulesAndMessages) {
  CatStore db;
  db::Store& s = *db;
  int64_t tea = SaveCategory(s, 0, "Trà Sữa", "", {}, {}, db.owner);
  EXPECT_EQ(db.Text("SELECT station FROM categories WHERE id=" + std::to_string(tea)), "bar");
  EXPECT_EQ(db.LastDetail()["summary"], "Danh mục Trà Sữa (bar)");
  int64_t before = db.AuditRows();

  struct Case {
    std::string name, station;
    int64_t id;
    std::string want;
  };
  // The last name differs from Trà Sữa in accents, case and spacing, yet clashes, and the message
  // quotes the stored name.
  std::vector<Case> cases = {
      {"   ", "bar", 0, "invalid: Nhập tên danh mục"},
      {Repeat("á", 81), "bar", 0, "invalid: Tên danh mục quá dài (tối đa 80 ký tự)"},
      {"Bánh", "grill", 0, "invalid: Khu chế biến không hợp lệ"},
      {"  tra   sua ", "bar", 0, "invalid: Đã có danh mục “Trà Sữa”"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal([&] { SaveCategory(s, c.id, c.name, c.station, {}, {}, db.owner); }), c.want) << c.name;
  }
  EXPECT_EQ(db.AuditRows(), before);  // refusals write nothing

  // Renaming a category to its own name key is no clash; the label is kept when not given.
  SaveCategory(s, tea, "Trà sữa", "kitchen", false, true, db.owner);
  SaveCategory(s, tea, "TRÀ SỮA", "kitchen", false, {}, db.owner);
  EXPECT_EQ(db.Int("SELECT print_label FROM categories WHERE id=" + std::to_string(tea)), 1);
  EXPECT_EQ(db.Int("SELECT active FROM categories WHERE id=" + std::to_string(tea)), 0);
  EXPECT_EQ(db.LastDetail()["summary"], "Danh mục TRÀ SỮA (bếp)");
  EXPECT_EQ(db.AuditRows(), before + 2);
  EXPECT_EQ(Fixed([&] { SaveCategory(s, 9999, "Mới", "bar", {}, {}, db.owner); }), "not found");
  // A system category's name is taken too.
  db.Sql("INSERT INTO categories(name, system) VALUES('Vé buffet', 'buffet');");
  EXPECT_EQ(Refusal([&] { SaveCategory(s, 0, "ve buffet", "bar", {}, {}, db.owner); }),
            "invalid: Đã có danh mục “Vé buffet”");
}

TEST(MenuAdmin, NewRowsTakeTheNextPositionAndReorderRewritesThem) {
  CatStore db;
  db::Store& s = *db;
  int64_t a = SaveCategory(s, 0, "A", "bar", {}, {}, db.owner);
  int64_t b = SaveCategory(s, 0, "B", "bar", {}, {}, db.owner);
  int64_t c = SaveCategory(s, 0, "C", "bar", {}, {}, db.owner);
  EXPECT_EQ(db.Int("SELECT sort FROM categories WHERE id=" + std::to_string(c)), 2);
  int64_t i1 = SaveItem(s, db.owner, NewItem(a, "Một", 1));
  int64_t i2 = SaveItem(s, db.owner, NewItem(a, "Hai", 1));
  int64_t other = SaveItem(s, db.owner, NewItem(b, "Khác", 1));
  // Positions are counted within a category: the second dish of a gets 1, the first dish of b
  // starts again at 0.
  EXPECT_EQ(db.Int("SELECT sort FROM items WHERE id=" + std::to_string(i2)), 1);
  EXPECT_EQ(db.Int("SELECT sort FROM items WHERE id=" + std::to_string(other)), 0);

  int64_t audits = db.AuditRows();
  Reorder(s, "categories", {c, a, b, 777777});  // an unknown id is skipped
  Reorder(s, "items", {i2, i1});
  EXPECT_EQ(db.AuditRows(), audits);  // sorting writes no audit row
  auto menu = Menu(s);
  EXPECT_EQ(menu[0].id, c);
  EXPECT_EQ(menu[1].id, a);
  EXPECT_EQ(menu[1].items[0].id, i2);

  // 1000 ids are the most one call accepts; the next check adds one more and is refused. Repeating
  // the same id is no error, and neither is an id that names no area.
  std::vector<int64_t> many(1000, a);
  EXPECT_EQ(Fixed([&] { Reorder(s, "areas", many); }), "");
  many.push_back(a);
  EXPECT_EQ(Fixed([&] { Reorder(s, "areas", many); }), "invalid");
  EXPECT_EQ(Fixed([&] { Reorder(s, "groups", {}); }), "invalid");
  // The kind only selects a fixed statement; anything else is refused before any SQL is built.
  for (std::string kind : {"", "staff", "Items", "items; DROP TABLE items", "categories SET sort=0 --"}) {
    EXPECT_EQ(Fixed([&] { Reorder(s, kind, {a}); }), "invalid") << kind;
  }
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM items"), 3);
}

TEST(MenuAdmin, ItemRulesAndMessages) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = SaveCategory(s, 0, "Cà phê", "bar", {}, {}, db.owner);
  // Saved with a double space, so the clash case below also checks that the stored name was
  // tidied.
  SaveItem(s, db.owner, NewItem(cat, "Bạc  Xỉu", 29000));
  int64_t before = db.AuditRows();
  struct Case {
    std::string label;
    // Each case changes one field of a valid dish, so the message can come from that field alone.
    std::function<void(ItemInput&)> edit;
    std::string want;
  };
  std::vector<Case> cases = {
      {"blank", [](ItemInput& in) { in.name = "  "; }, "invalid: Nhập tên món"},
      {"negative", [](ItemInput& in) { in.price = -1; }, "invalid: Giá phải từ 0 đến 100.000.000đ"},
      {"too dear", [](ItemInput& in) { in.price = 100'000'001; }, "invalid: Giá phải từ 0 đến 100.000.000đ"},
      {"station", [](ItemInput& in) { in.station = "grill"; }, "invalid: Khu chế biến không hợp lệ"},
      {"mode", [](ItemInput& in) { in.price_mode = "free"; },
       "invalid: Cách tính giá phải là cố định, theo cân hoặc nhập giá"},
      {"unit", [](ItemInput& in) { in.weight_unit = "lb"; }, "invalid: Đơn vị cân phải là kg hoặc 100g"},
      {"min", [](ItemInput& in) { in.min_price = -5; }, "invalid: Giá tối thiểu không hợp lệ"},
      {"min high", [](ItemInput& in) { in.min_price = 100'000'001; }, "invalid: Giá tối thiểu không hợp lệ"},
      {"category", [](ItemInput& in) { in.category_id = 4242; }, "invalid: Chọn danh mục"},
      {"clash", [](ItemInput& in) { in.name = "bac xiu"; }, "invalid: “Bạc Xỉu” đã có trong danh mục Cà phê"},
      {"group", [](ItemInput& in) { in.group_ids = {31337}; }, "invalid: Nhóm tuỳ chọn không tồn tại"},
  };
  for (const auto& c : cases) {
    ItemInput in = NewItem(cat, "Đen đá", 20000);
    c.edit(in);
    EXPECT_EQ(Refusal([&] { SaveItem(s, db.owner, in); }), c.want) << c.label;
  }
  EXPECT_EQ(db.AuditRows(), before);
  // Its fields are valid, so the unknown id is the reason for the refusal.
  ItemInput ghost = NewItem(cat, "Ma", 1);
  ghost.id = 5555;
  EXPECT_EQ(Fixed([&] { SaveItem(s, db.owner, ghost); }), "not found");
  // 0 and 100.000.000 are both prices.
  EXPECT_EQ(Fixed([&] { SaveItem(s, db.owner, NewItem(cat, "Miễn phí", 0)); }), "");
  // The upper bound is included: 100.000.001 was refused above, 100.000.000 is saved.
  EXPECT_EQ(Fixed([&] { SaveItem(s, db.owner, NewItem(cat, "Rượu quý", 100'000'000)); }), "");
}

TEST(MenuAdmin, ItemSavesAuditTheirChanges) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = SaveCategory(s, 0, "Cà phê", "bar", {}, {}, db.owner);
  int64_t other = SaveCategory(s, 0, "Bánh", "kitchen", {}, {}, db.owner);
  int64_t g1 = SaveOptionGroup(s, 0, "Size", 1, 1, Opts({{"M", 0}}), db.owner);
  int64_t g2 = SaveOptionGroup(s, 0, "Đá", 0, 1, Opts({{"Ít", 0}}), db.owner);

  ItemInput in = NewItem(cat, "  Cà phê   sữa ", 25000);
  // g2 appears twice but is linked once; its first place in the list counts, giving the order g2,
  // g1.
  in.group_ids = {g2, g1, g2};
  // Neither yes nor no, so NULL is stored and the dish follows its category.
  in.label = "maybe";
  int64_t id = SaveItem(s, db.owner, in);
  auto d = db.LastDetail();
  EXPECT_EQ(db.LastAction(), "menu");
  EXPECT_EQ(d["summary"], "Thêm món Cà phê sữa 25.000đ");
  EXPECT_EQ(d["item"], "Cà phê sữa");
  EXPECT_EQ(db.Int("SELECT print_label IS NULL FROM items WHERE id=" + std::to_string(id)), 1);
  EXPECT_EQ(db.Int("SELECT station IS NULL FROM items WHERE id=" + std::to_string(id)), 1);
  // The inner query sorts the links first, so the joined ids come out in display order.
  EXPECT_EQ(db.Text("SELECT group_concat(group_id) FROM (SELECT group_id FROM item_option_groups ORDER BY sort)"),
            std::to_string(g2) + "," + std::to_string(g1));

  // From here the same input is saved again under its id, which makes it an edit. The group list
  // replaces the stored links, so g2 is dropped.
  int64_t rows = db.AuditRows();
  in.id = id;
  in.name = "Cà phê sữa";
  in.price = 29000;
  in.group_ids = {g1};
  in.label = "no";
  SaveItem(s, db.owner, in);
  d = db.LastDetail();
  EXPECT_EQ(d["summary"], "Sửa món Cà phê sữa: giá 25.000đ → 29.000đ");
  EXPECT_EQ(d["old_price"], 25000);
  EXPECT_EQ(d["price"], 29000);
  EXPECT_EQ(db.AuditRows(), rows + 1);
  EXPECT_EQ(db.Int("SELECT print_label FROM items WHERE id=" + std::to_string(id)), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM item_option_groups"), 1);

  // Moving to another category, open price: the mode text is appended.
  in.category_id = other;
  in.price_mode = "open";
  in.min_price = 10000;
  in.label = "yes";
  SaveItem(s, db.owner, in);
  d = db.LastDetail();
  // The price stayed at 29000, so the summary shows no price change, just the mode.
  EXPECT_EQ(d["summary"], "Sửa món Cà phê sữa (nhập giá)");
  EXPECT_EQ(d["price_mode"], "open");
  EXPECT_EQ(d["min_price"], 10000);
  in.price_mode = "weight";
  // An empty unit is saved as kg, which the summary and the admin menu below both show.
  in.weight_unit = "";
  SaveItem(s, db.owner, in);
  EXPECT_EQ(db.LastDetail()["summary"], "Sửa món Cà phê sữa (theo cân /kg)");

  auto admin = AdminMenu(s);
  ASSERT_EQ(admin.categories.size(), 2u);
  const AdminItem& it = admin.categories[1].items.at(0);
  EXPECT_EQ(it.label, "yes");
  EXPECT_TRUE(it.eff_label);
  EXPECT_EQ(it.station, "");
  // The dish has no station of its own, so the effective one comes from its new category. Its
  // label works the other way: yes on the dish overrides the kitchen's default of none.
  EXPECT_EQ(it.eff_station, "kitchen");
  EXPECT_EQ(it.weight_unit, "kg");
  EXPECT_FALSE(admin.categories[1].label);  // a kitchen category prints no cup labels by default
  EXPECT_TRUE(admin.categories[0].label);
  nlohmann::json j = admin;
  // The dish has moved away, so this list is empty and must still be an array.
  EXPECT_TRUE(j["categories"][0]["items"].is_array());
  EXPECT_EQ(j["categories"][1]["items"][0]["group_ids"], nlohmann::json::array({g1}));
  // Counts the dishes that use the group: g1 is linked to the dish, g2 lost its link in the first
  // edit.
  EXPECT_EQ(j["groups"][0]["items"], 1);
  EXPECT_EQ(j["groups"][1]["items"], 0);
}

TEST(MenuAdmin, DeletingCategoriesAndItemsKeepsHistory) {
  CatStore db;
  db::Store& s = *db;
  int64_t full = SaveCategory(s, 0, "Đầy", "bar", {}, {}, db.owner);
  int64_t used = SaveCategory(s, 0, "Đã dùng", "bar", {}, {}, db.owner);
  int64_t bare = SaveCategory(s, 0, "Trơn", "bar", {}, {}, db.owner);
  SaveItem(s, db.owner, NewItem(full, "A", 1));
  SaveItem(s, db.owner, NewItem(full, "B", 1));
  int64_t sold = SaveItem(s, db.owner, NewItem(used, "Đã bán", 15000));
  int64_t fresh = SaveItem(s, db.owner, NewItem(used, "Chưa bán", 15000));
  SetItemImage(s, sold, "item-1-0a0b0c0d.jpg");
  SetItemImage(s, fresh, "item-2-0a0b0c0e.jpg");
  int64_t bill = db.Bill(0, "paid");
  // The bill line is what separates sold from fresh: a dish on a bill is kept as a deleted row,
  // the other is removed.
  db.Line(bill, sold);

  EXPECT_EQ(Refusal([&] { DeleteCategory(s, full, db.owner); }),
            "in use: Danh mục “Đầy” còn 2 món — chuyển hoặc xoá món trước");

  int64_t rows = db.AuditRows();
  DeletedItem a = DeleteItem(s, sold, db.owner);
  EXPECT_TRUE(a.deactivated);
  // The row no longer holds the image name afterwards, so the result carries it out to the caller.
  EXPECT_EQ(a.image, "item-1-0a0b0c0d.jpg");
  // Three flags in one number: deleted 1, active 0 * 10, image cleared 1 * 100, together 101.
  EXPECT_EQ(db.Int("SELECT deleted + active * 10 + (image IS NULL) * 100 FROM items WHERE id=" + std::to_string(sold)),
            101);
  EXPECT_EQ(db.LastDetail()["summary"], "Xoá món Đã bán");
  DeletedItem b = DeleteItem(s, fresh, db.owner);
  EXPECT_FALSE(b.deactivated);
  EXPECT_EQ(b.image, "item-2-0a0b0c0e.jpg");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM items WHERE id=" + std::to_string(fresh)), 0);
  EXPECT_EQ(Fixed([&] { DeleteItem(s, sold, db.owner); }), "not found");
  EXPECT_EQ(Fixed([&] { SetItemImage(s, sold, "x"); }), "not found");

  DeleteCategory(s, used, db.owner);  // only a soft-deleted item left: soft
  DeleteCategory(s, bare, db.owner);  // never had items: removed
  EXPECT_EQ(db.Int("SELECT deleted * 10 + active FROM categories WHERE id=" + std::to_string(used)), 10);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM categories WHERE id=" + std::to_string(bare)), 0);
  EXPECT_EQ(db.LastDetail()["summary"], "Xoá danh mục Trơn");
  // Two dishes and two categories were deleted; the refused calls between them added nothing.
  EXPECT_EQ(db.AuditRows(), rows + 4);
  EXPECT_EQ(Fixed([&] { DeleteCategory(s, used, db.owner); }), "not found");
  // A deleted category's name is free again.
  EXPECT_EQ(Fixed([&] { SaveCategory(s, 0, "Đã dùng", "bar", {}, {}, db.owner); }), "");
  // The category full and the new Đã dùng; the old row of that name stays hidden.
  EXPECT_EQ(Menu(s).size(), 2u);
}

TEST(MenuAdmin, ItemNamedByOtherRecordsIsDeactivatedNotLost) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = SaveCategory(s, 0, "Buffet", "kitchen", {}, {}, db.owner);
  int64_t it = SaveItem(s, db.owner, NewItem(cat, "Vé người lớn", 299000));
  // No bill mentions this dish. The package's reference alone must keep the row, or the package
  // would point at nothing.
  db.Sql("INSERT INTO buffet_packages(name, adult_price, adult_item_id) VALUES('Lẩu', 299000, " + std::to_string(it) + ");");
  DeletedItem d = DeleteItem(s, it, db.owner);
  EXPECT_TRUE(d.deactivated);
  EXPECT_EQ(db.Int("SELECT deleted FROM items WHERE id=" + std::to_string(it)), 1);
}

TEST(MenuAdmin, OptionGroupRulesAndMessages) {
  CatStore db;
  db::Store& s = *db;
  SaveOptionGroup(s, 0, "Mức Đường", 0, 1, Opts({{"Ít", 0}}), db.owner);
  std::vector<Option> fifty, fiftyOne;
  // Numbers 0 to 49 go into fifty and number 50 into fiftyOne; the next line puts the first 50 in
  // front of it, giving one list exactly at the limit and one just over it.
  for (int i = 0; i < 51; ++i) (i < 50 ? fifty : fiftyOne).push_back(Option{0, "L" + std::to_string(i), 0});
  fiftyOne.insert(fiftyOne.begin(), fifty.begin(), fifty.end());
  struct Case {
    std::string name;
    int min, max;
    std::vector<Option> options;
    std::string want;
  };
  // The bound in the message is the number of options in the case: with M and L a maximum of 3 is
  // refused as over 2. A maximum of 0, a negative minimum and a minimum above the maximum get the
  // same message.
  std::vector<Case> cases = {
      {" ", 0, 1, Opts({{"A", 0}}), "invalid: Nhập tên nhóm tuỳ chọn"},
      {"Size", 0, 1, {}, "invalid: Nhóm cần ít nhất 1 lựa chọn"},
      {"Size", 0, 1, fiftyOne, "invalid: Tối đa 50 lựa chọn"},
      {"Size", 0, 3, Opts({{"M", 0}, {"L", 0}}),
       "invalid: Số lựa chọn tối thiểu/tối đa không hợp lệ (tối đa ≤ 2 lựa chọn)"},
      {"Size", 0, 0, Opts({{"M", 0}}), "invalid: Số lựa chọn tối thiểu/tối đa không hợp lệ (tối đa ≤ 1 lựa chọn)"},
      {"Size", -1, 1, Opts({{"M", 0}}), "invalid: Số lựa chọn tối thiểu/tối đa không hợp lệ (tối đa ≤ 1 lựa chọn)"},
      {"Size", 2, 1, Opts({{"M", 0}, {"L", 0}}),
       "invalid: Số lựa chọn tối thiểu/tối đa không hợp lệ (tối đa ≤ 2 lựa chọn)"},
      {"Size", 0, 1, Opts({{"  ", 0}}), "invalid: Nhập tên lựa chọn"},
      {"Size", 0, 2, Opts({{"Lớn", 0}, {"  lon ", 0}}), "invalid: Trùng lựa chọn “lon”"},
      {"Size", 0, 1, Opts({{"M", -10'000'001}}), "invalid: Giá thêm không hợp lệ"},
      {"Size", 0, 1, Opts({{"M", 10'000'001}}), "invalid: Giá thêm không hợp lệ"},
      {"muc duong", 0, 1, Opts({{"M", 0}}), "invalid: Đã có nhóm “Mức Đường”"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal([&] { SaveOptionGroup(s, 0, c.name, c.min, c.max, c.options, db.owner); }), c.want) << c.want;
  }
  // Both ends of the price range are allowed; the cases above went one past them.
  EXPECT_EQ(Fixed([&] { SaveOptionGroup(s, 0, "Biên", 0, 2, Opts({{"A", -10'000'000}, {"B", 10'000'000}}), db.owner); }),
            "");
  EXPECT_EQ(Fixed([&] { SaveOptionGroup(s, 0, "Năm mươi", 0, 50, fifty, db.owner); }), "");
  EXPECT_EQ(db.LastDetail()["summary"], "Nhóm tuỳ chọn Năm mươi (50 lựa chọn)");
  EXPECT_EQ(Fixed([&] { SaveOptionGroup(s, 8888, "Không có", 0, 1, Opts({{"A", 0}}), db.owner); }), "not found");
}

TEST(MenuAdmin, EditingAGroupKeepsOptionIds) {
  CatStore db;
  db::Store& s = *db;
  int64_t g = SaveOptionGroup(s, 0, "Size", 1, 1, Opts({{"Nhỏ", 0}, {"Vừa", 3000}, {"Lớn", 6000}}), db.owner);
  auto id = [&](const std::string& name) { return db.Int("SELECT id FROM options WHERE name='" + name + "'"); };
  // Read before the edit, because the names used to look them up are about to change.
  int64_t small = id("Nhỏ"), mid = id("Vừa"), large = id("Lớn");

  // Renamed in place by id, matched by name key without id, one dropped, one new.
  std::vector<Option> next = {Option{0, "LON", 7000}, Option{small, "Size S", 0}, Option{0, "Siêu lớn", 9000}};
  // LON has no id but matches Lớn by name key, so the row keeps its id and takes the new name,
  // price and position 0. Vừa is matched by neither id nor name, so it is deleted.
  SaveOptionGroup(s, g, "Cỡ ly", 1, 2, next, db.owner);
  EXPECT_EQ(db.Text("SELECT name FROM options WHERE id=" + std::to_string(small)), "Size S");
  EXPECT_EQ(db.Text("SELECT name || '/' || price_delta || '/' || sort FROM options WHERE id=" + std::to_string(large)),
            "LON/7000/0");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM options WHERE id=" + std::to_string(mid)), 0);
  EXPECT_EQ(db.Int("SELECT sort FROM options WHERE name='Siêu lớn'"), 2);
  EXPECT_EQ(db.Text("SELECT name FROM option_groups WHERE id=" + std::to_string(g)), "Cỡ ly");
  // An id of another group's option does not count.
  int64_t other = SaveOptionGroup(s, 0, "Đá", 0, 1, Opts({{"Ít đá", 0}}), db.owner);
  int64_t ice = db.Int("SELECT id FROM options WHERE group_id=" + std::to_string(other));
  // The id belongs to group Đá. It must not be followed: the other group's option keeps its name
  // even though g is saved with that id in its list.
  SaveOptionGroup(s, g, "Cỡ ly", 1, 1, {Option{ice, "Mượn id", 0}}, db.owner);
  EXPECT_EQ(db.Text("SELECT name FROM options WHERE id=" + std::to_string(ice)), "Ít đá");

  int64_t cat = SaveCategory(s, 0, "Trà", "bar", {}, {}, db.owner);
  ItemInput in = NewItem(cat, "Trà đá", 5000);
  in.group_ids = {g, other};
  int64_t item = SaveItem(s, db.owner, in);
  DeleteOptionGroup(s, g, db.owner);
  EXPECT_EQ(db.LastDetail()["summary"], "Xoá nhóm tuỳ chọn Cỡ ly");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM options WHERE group_id=" + std::to_string(g)), 0);
  // The dish keeps its link to the other group; the link to g went with the group.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM item_option_groups WHERE item_id=" + std::to_string(item)), 1);
  EXPECT_EQ(Fixed([&] { DeleteOptionGroup(s, g, db.owner); }), "not found");
}

TEST(MenuAdmin, RecipeCostsReachTheMenuTree) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = SaveCategory(s, 0, "Cà phê", "bar", {}, {}, db.owner);
  int64_t cf = SaveItem(s, db.owner, NewItem(cat, "Đen", 20000));
  int64_t milk = SaveItem(s, db.owner, NewItem(cat, "Sữa", 25000));
  SaveItem(s, db.owner, NewItem(cat, "Không công thức", 25000));
  int64_t g = SaveOptionGroup(s, 0, "Thêm", 0, 1, Opts({{"Shot", 5000}}), db.owner);
  std::string opt = std::to_string(db.Int("SELECT id FROM options WHERE group_id=" + std::to_string(g)));
  // The dishes' own lines have no option id. Lines that name an option must not count, or 100 more
  // of ingredient 1 would be added to the coffee. Ingredient 3 is deleted, yet its 1 × 1000 still
  // belongs to the cost.
  db.Sql(
      "INSERT INTO ingredients(id, name, unit, avg_cost_milli) VALUES(1, 'Cà phê hạt', 'g', 250500),"
      " (2, 'Sữa đặc', 'ml', 33), (3, 'Cũ', 'g', 1000);"
      "UPDATE ingredients SET deleted = 1, active = 0 WHERE id = 3;"
      "INSERT INTO recipe_lines(item_id, option_id, ingredient_id, qty) VALUES"
      " (" + std::to_string(cf) + ", NULL, 1, 18), (" + std::to_string(cf) + ", NULL, 3, 1),"
      " (" + std::to_string(cf) + ", " + opt + ", 1, 100), (NULL, " + opt + ", 1, 100),"
      " (" + std::to_string(milk) + ", NULL, 2, 15);");
  auto costs = stock::ItemUnitCosts(s);
  // 18 × 250.500 + 1 × 1000 = 4.510.000 m₫ -> 4510 ₫; 15 × 33 = 495 m₫ -> 0 ₫ (half away from zero: 500 -> 1).
  ASSERT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs[cf], 4510);
  // A cost rounded to 0 still has an entry, so milk stays among the dishes with a recipe.
  EXPECT_EQ(costs[milk], 0);
  db.Sql("UPDATE ingredients SET avg_cost_milli = 34 WHERE id = 2;");  // 510 m₫
  EXPECT_EQ(stock::ItemUnitCosts(s)[milk], 1);

  auto admin = AdminMenu(s);
  auto& items = admin.categories[0].items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].costed);
  EXPECT_EQ(items[0].unit_cost, 4510);
  // costed tells a dish without a recipe apart from one whose cost rounds to 0, since unit_cost is
  // 0 for both.
  EXPECT_FALSE(items[2].costed);
  EXPECT_EQ(items[2].unit_cost, 0);
}

TEST(Channels, ListsWithPricesAndSetsThem) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = CreateCategory(s, "Trà", "bar", 0);
  int64_t a = CreateItem(s, cat, "A", 10000, 0);
  int64_t b = CreateItem(s, cat, "B", 10000, 1);
  // A fresh store already has three channels; the first two are picked by position.
  auto seeded = channels::Channels(s, false);
  ASSERT_EQ(seeded.size(), 3u);
  int64_t grab = seeded[0].id, shopee = seeded[1].id;
  db.Sql("UPDATE channels SET active = 0 WHERE id = " + std::to_string(shopee) + ";"
         "UPDATE channels SET deleted = 1 WHERE name = 'Xanh SM Ngon';");
  // A price of 0 or below means no price of its own: b has no row after the 0 here and the -1
  // next, while a is overwritten by 13000.
  s.Write([&](db::Tx& tx) { channels::setChannelPricesTx(tx, grab, {{a, 12000}, {b, 0}}); });
  s.Write([&](db::Tx& tx) { channels::setChannelPricesTx(tx, grab, {{a, 13000}, {b, -1}}); });
  s.Write([&](db::Tx& tx) { channels::setChannelPricesTx(tx, shopee, {{a, -5}}); });  // nothing to remove
  // false includes inactive channels, so the switched-off one is listed without prices; the
  // deleted one is not.
  auto all = channels::Channels(s, false);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].prices, (std::map<int64_t, int64_t>{{a, 13000}}));
  EXPECT_TRUE(all[1].prices.empty());
  EXPECT_FALSE(all[1].active);
  EXPECT_EQ(channels::Channels(s, true).size(), 1u);
  nlohmann::json j = all[0];
  // JSON keys are text, so the dish id is looked up as a string.
  EXPECT_EQ(j["prices"][std::to_string(a)], 13000);
  EXPECT_EQ(j["commission_bp"], 2500);
  EXPECT_TRUE(nlohmann::json(all[1])["prices"].is_object());
  // The schema refuses a price for a dish that does not exist; the error ends the call.
  EXPECT_ANY_THROW(s.Write([&](db::Tx& tx) { channels::setChannelPricesTx(tx, grab, {{999999, 1}}); }));
}

TEST(MenuAdmin, InputsDecodeFromRequestBodies) {
  // A null label counts as not given, just like the missing active; an explicit false is kept as a
  // value.
  auto cat = nlohmann::json::parse(R"({"name":"Trà","station":"bar","label":null})").get<CategoryInput>();
  EXPECT_FALSE(cat.active.has_value());
  EXPECT_FALSE(cat.label.has_value());
  cat = nlohmann::json::parse(R"({"name":"Trà","active":false,"label":true})").get<CategoryInput>();
  EXPECT_EQ(cat.active, false);
  EXPECT_EQ(cat.label, true);

  auto item = nlohmann::json::parse(
                  R"({"id":3,"category_id":2,"name":"Cua","price":90000,"group_ids":[4,5],"price_mode":"weight",
                      "weight_unit":"100g","min_price":1000,"label":"yes","sold_out":true})")
                  .get<ItemInput>();
  EXPECT_EQ(item.id, 3);
  EXPECT_EQ(item.group_ids, (std::vector<int64_t>{4, 5}));
  EXPECT_EQ(item.weight_unit, "100g");
  EXPECT_TRUE(item.sold_out);
  EXPECT_FALSE(item.active.has_value());
  EXPECT_TRUE(nlohmann::json::parse(R"({"group_ids":null})").get<ItemInput>().group_ids.empty());

  auto group = nlohmann::json::parse(R"({"name":"Size","min_select":1,"max_select":2,
                                        "options":[{"id":7,"name":"M","price_delta":-2000},{"name":"L"}]})")
                   .get<GroupInput>();
  ASSERT_EQ(group.options.size(), 2u);
  EXPECT_EQ(group.options[0].id, 7);
  EXPECT_EQ(group.options[0].price_delta, -2000);
  // Without an id the option gets 0, the mark of one that is new or has to be matched by name.
  EXPECT_EQ(group.options[1].id, 0);
  // A value of the wrong type is a bad body, not a silent default.
  EXPECT_ANY_THROW(nlohmann::json::parse(R"({"price":"12000"})").get<ItemInput>());
}

TEST(MenuAdmin, AFailingAuditRowUndoesTheChange) {
  CatStore db;
  db::Store& s = *db;
  int64_t cat = SaveCategory(s, 0, "Trà", "bar", {}, {}, db.owner);
  int64_t item = SaveItem(s, db.owner, NewItem(cat, "Trà đá", 5000));
  // Installed after the two saves above, which write audit rows themselves. From here an insert
  // into audit_log aborts, so a change whose log entry fails must be rolled back with it.
  db.Sql("CREATE TRIGGER audit_fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit broken'); END;");
  EXPECT_ANY_THROW(SaveItem(s, db.owner, NewItem(cat, "Trà chanh", 10000)));
  EXPECT_ANY_THROW(DeleteItem(s, item, db.owner));
  EXPECT_ANY_THROW(SaveArea(s, 0, "Sân", db.owner));
  // One dish proves both halves: the new one was not kept, and the deletion of the first was
  // undone.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM items"), 1);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM areas"), 0);
}

}  // namespace
}  // namespace brimvex::catalogue
