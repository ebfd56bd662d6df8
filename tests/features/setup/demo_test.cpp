#include <gtest/gtest.h>

#include <functional>

#include "features/setup/demo.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/settings/settings.h"
#include "features/staff/staff.h"
#include "testkit/testkit.h"

namespace brimvex::setup {
namespace {

int64_t count(db::Store& s, const std::string& sql) {
  return s.Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
}

TEST(SeedDemo, FillsAnEmptyShopWithTheDemoCafe) {
  testkit::TestStore s;
  SeedDemo(*s);
  EXPECT_EQ(settings::setting(*s, "setup_done"), "1");
  // The PINs printed by the -demo help text.
  for (auto [role, pin] : {std::pair{"owner", "4058"}, {"cashier", "5384"}, {"waiter", "9713"}}) {
    auto id = s->Read([&](db::Reader& r) { return r.QueryInt("SELECT id FROM staff WHERE role = ?", role); });
    ASSERT_TRUE(id) << role;
    EXPECT_EQ(staff::RoleName(staff::Authenticate(*s, *id, pin).role), role);
  }
  auto menu = catalogue::Menu(*s);
  ASSERT_EQ(menu.size(), 3u);
  size_t items = 0;
  for (const auto& c : menu) items += c.items.size();
  EXPECT_EQ(items, 12u);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM option_groups"), 4);
  const catalogue::Item& milkTea = menu[1].items[1];
  EXPECT_EQ(milkTea.name, "Trà sữa trân châu");
  ASSERT_EQ(milkTea.groups.size(), 4u);
  EXPECT_EQ(milkTea.groups[3].name, "Topping");
  EXPECT_EQ(milkTea.groups[0].options[1].price_delta, 5000);
  const catalogue::Item& crab = menu[2].items[3];
  EXPECT_EQ(crab.price_mode, "weight");
  EXPECT_EQ(crab.weight_unit, "kg");
  EXPECT_EQ(menu[2].items[4].price_mode, "open");
  EXPECT_EQ(menu[2].items[4].min_price, 100000);
  auto tables = catalogue::Tables(*s);
  ASSERT_EQ(tables.size(), 10u);
  EXPECT_EQ(tables[0].name, "Bàn 1");
  EXPECT_EQ(tables[9].name, "Sân 4");
  EXPECT_EQ(tables[9].area, "Sân ngoài");
}

TEST(SeedDemo, ASeedingCutShortLeavesNothingAndTheNextStartSeedsItAll) {
  testkit::TestStore s;
  s.Sql("CREATE TRIGGER cut BEFORE INSERT ON tables WHEN NEW.name = 'Sân 2' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_THROW(SeedDemo(*s), std::exception);
  for (const char* what : {"staff", "categories", "items", "option_groups", "areas", "tables",
                           "settings WHERE key='setup_done'"})
    EXPECT_EQ(count(*s, std::string("SELECT COUNT(*) FROM ") + what), 0) << what;

  s.Sql("DROP TRIGGER cut");
  EXPECT_TRUE(SeedDemo(*s));
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff"), 3);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM tables"), 10);
  EXPECT_FALSE(SeedDemo(*s));
}

TEST(SeedDemo, LeavesAShopWithAnythingInItAlone) {
  struct Case {
    const char* name;
    std::function<void(db::Store&)> prepare;
  } cases[] = {
      {"a category", [](db::Store& st) { catalogue::CreateCategory(st, "Món", "bar", 0); }},
      // A real shop that chose the empty menu: an owner and no categories.
      {"an owner and an empty menu", [](db::Store& st) { staff::CreateStaff(st, "Chị Hoa", "owner", "2580"); }},
      {"a finished setup", [](db::Store& st) { settings::setSetting(st, "setup_done", "1"); }},
  };
  for (const auto& c : cases) {
    testkit::TestStore s;
    c.prepare(*s);
    int64_t staff = count(*s, "SELECT COUNT(*) FROM staff");
    SeedDemo(*s);
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff"), staff) << c.name;
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM tables"), 0) << c.name;
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff WHERE role='owner' AND name='Chủ quán'"), 0) << c.name;
  }
}

}  // namespace
}  // namespace brimvex::setup
