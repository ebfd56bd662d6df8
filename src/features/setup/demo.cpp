/*
 * Fills an empty shop with a demo café: staff, option groups, a menu, tables, and whatever the
 * registered hooks and the bar add. SeedDemo hashes the PINs, then checks for emptiness and seeds
 * in one write transaction, so a shop with data of its own is left untouched. The order inside
 * matters: menu items refer to the ids of option groups created just before, and the hooks and the
 * bar run after the café is in place.
 */
#include "features/setup/demo.h"

#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "features/bar/demo.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/settings/settings.h"
#include "features/setup/hooks.h"
#include "features/staff/staff.h"

namespace brimvex::setup {
namespace {

// A real shop that chose an empty menu has no categories either: seeding it would add a second
// owner with a published PIN. Only a shop with nothing in it gets the demo.
bool emptyShop(db::Tx& tx) {
  // All three must hold. A finished setup blocks the demo even when both tables are empty.
  return tx.QueryInt("SELECT COUNT(*) FROM staff").value_or(0) == 0 &&
         tx.QueryInt("SELECT COUNT(*) FROM categories").value_or(0) == 0 &&
         tx.QueryText("SELECT value FROM settings WHERE key='setup_done'").value_or("") != "1";
}

struct DemoStaff {
  const char* name;
  const char* role;
  const char* pin;
};
// The PINs are printed by the -demo help text, so they must not change.
constexpr DemoStaff kStaff[] = {
    {"Chủ quán", "owner", "4058"}, {"Thu ngân Lan", "cashier", "5384"}, {"Phục vụ Minh", "waiter", "9713"}};

// pinHashes must hold one hash for each entry of kStaff, in the same order, as the two are matched
// by index. Setting setup_done also makes a second seeding skip.
void seedCafeTx(db::Tx& tx, const std::vector<std::string>& pinHashes) {
  settings::setSetting(tx, "setup_done", "1");
  for (size_t i = 0; i < std::size(kStaff); ++i) staff::createStaffTx(tx, kStaff[i].name, kStaff[i].role, pinHashes[i]);

  std::map<std::string, int64_t> groups;
  struct G {
    std::string name;
    int min, max;
    std::vector<catalogue::Option> options;
  };
  // The two numbers after the name are the fewest and most choices: Size needs exactly one,
  // Topping allows none to three.
  const std::vector<G> groupList = {
      {"Size", 1, 1, {{0, "M", 0}, {0, "L", 5000}}},
      {"Đường", 0, 1, {{0, "Ít đường", 0}, {0, "Không đường", 0}, {0, "Nhiều đường", 0}}},
      {"Đá", 0, 1, {{0, "Ít đá", 0}, {0, "Không đá", 0}, {0, "Đá riêng", 0}}},
      {"Topping", 0, 3, {{0, "Trân châu đen", 7000}, {0, "Thạch cà phê", 7000}, {0, "Kem cheese", 10000}}},
  };
  // Keeps each new id under the group's name, which is how the menu below refers to it.
  for (size_t i = 0; i < groupList.size(); ++i) {
    const G& g = groupList[i];
    groups[g.name] = catalogue::createOptionGroupTx(tx, g.name, g.min, g.max, int(i), g.options);
  }

  struct I {
    std::string name;
    int64_t price;
    std::vector<std::string> groups;
  };
  struct C {
    std::string name, station;
    std::vector<I> items;
  };
  const std::vector<C> menu = {
      {"Cà phê",
       "bar",
       {{"Cà phê đen", 20000, {"Đường", "Đá"}},
        {"Cà phê sữa", 25000, {"Đường", "Đá"}},
        {"Bạc xỉu", 29000, {"Size", "Đường", "Đá"}},
        {"Cà phê muối", 35000, {"Size", "Đá"}}}},
      {"Trà & trà sữa",
       "bar",
       {{"Trà đào cam sả", 39000, {"Size", "Đường", "Đá"}},
        {"Trà sữa trân châu", 35000, {"Size", "Đường", "Đá", "Topping"}},
        {"Trà tắc", 15000, {"Đường", "Đá"}}}},
      {"Đồ ăn",
       "kitchen",
       {{"Bánh mì ốp la", 30000, {}},
        {"Mì xào bò", 45000, {}},
        {"Bánh flan", 15000, {}},
        {"Cua rang me", 450000, {}},
        {"Cá thời giá", 0, {}}}},
  };
  // The loop indexes are passed on as positions, so the order of the list above sets the order
  // stored. at() throws on a group name that was never created, where [] would quietly attach id
  // 0.
  for (size_t c = 0; c < menu.size(); ++c) {
    int64_t cat = catalogue::createCategoryTx(tx, menu[c].name, menu[c].station, int(c));
    for (size_t k = 0; k < menu[c].items.size(); ++k) {
      const I& it = menu[c].items[k];
      int64_t item = catalogue::createItemTx(tx, cat, it.name, it.price, int(k));
      for (size_t g = 0; g < it.groups.size(); ++g)
        catalogue::attachOptionGroupTx(tx, item, groups.at(it.groups[g]), int(g));
      // These two dishes are found by their exact names: renaming one in the menu above without
      // changing it here leaves it with an ordinary fixed price.
      if (it.name == "Cua rang me") catalogue::setWeightPriceTx(tx, item, "kg");
      if (it.name == "Cá thời giá") catalogue::setOpenPriceTx(tx, item, 100000);
    }
  }

  struct A {
    std::string name, prefix;
    int tables;
  };
  const std::vector<A> floor = {{"Trong nhà", "Bàn", 6}, {"Sân ngoài", "Sân", 4}};
  for (size_t a = 0; a < floor.size(); ++a) {
    int64_t area = catalogue::createAreaTx(tx, floor[a].name, int(a));
    // Names count from 1 and positions from 0: "Bàn 1" gets position 0 and "Bàn 6" position 5.
    for (int n = 1; n <= floor[a].tables; ++n)
      catalogue::createTableTx(tx, area, floor[a].prefix + " " + std::to_string(n), 4, n - 1);
  }
}

}  // namespace

bool SeedDemo(db::Store& s) {
  // The slow hashing runs before the transaction takes the store.
  std::vector<std::string> pinHashes;
  for (const auto& member : kStaff) pinHashes.push_back(staff::HashPIN(member.pin));
  bool seeded = s.Write([&](db::Tx& tx) {
    // Checked inside the transaction that seeds, so nothing can be added between the check and the
    // first insert.
    if (!emptyShop(tx)) return false;
    seedCafeTx(tx, pinHashes);
    for (const auto& seed : HooksOf(s).seedDemoTx) seed(tx);
    bar::seedDemoBarTx(tx);
    return true;
  });
  if (!seeded) base::Log("demo: skipped, the shop already has staff, a menu or a finished setup");
  return seeded;
}

}  // namespace brimvex::setup
