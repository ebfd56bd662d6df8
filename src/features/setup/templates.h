#pragma once
// Filling an empty shop in one go: the floor from a short description and the menu from one of the
// built-in starter menus. Both refuse once the shop has any bill, because bills name tables and items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/timed/rate_plans.h"
#include "db/store.h"

namespace brimvex::setup {

// One area of the wizard's floor: so many tables named prefix + " " + number.
struct AreaSpec {
  std::string name;
  int64_t tables = 0;
  std::string prefix;  // "" becomes "Bàn"
  bool timed = false;
};
void from_json(const nlohmann::json& j, AreaSpec& a);

struct tplOption {
  std::string name;
  int64_t delta = 0;  // đồng added to the item
};
struct tplGroup {
  std::string name;
  int min = 0;
  int max = 1;
  std::vector<tplOption> options;
};
struct tplItem {
  std::string name;
  int64_t price = 0;
  std::vector<std::string> groups;  // group names
};
struct tplCategory {
  std::string name;
  std::string station;  // "bar", "kitchen" or "none"
  std::vector<tplItem> items;
};

// A built-in starter menu; item_count, sample and timed are derived once.
struct MenuTemplate {
  std::string id;
  std::string name;
  std::string desc;
  std::vector<tplGroup> groups;
  std::vector<tplCategory> categories;
  int item_count = 0;
  std::vector<std::string> sample;  // the first four item names
  std::optional<timed::RatePlan> hourly;
  bool timed = false;
};
// {id, name, desc, item_count, sample, timed (only when true)}.
void to_json(nlohmann::json& j, const MenuTemplate& t);

// The six served templates in their fixed order.
const std::vector<MenuTemplate>& MenuTemplates();

// Any bill at all.
bool hasOrders(db::Store& s);
// Replaces every area and table; returns the number of tables made. Guest QR sessions of the old
// tables go with them.
int64_t SetupFloor(db::Store& s, const std::vector<AreaSpec>& areas);
// Replaces the whole menu with the template ("empty" clears it); returns the items made. A timed
// template then adds its rate plan when the shop has none and marks the tables timed; an error of
// that step is thrown as it is, with the menu already in place. The audit row names the staff member.
int64_t ApplyMenuTemplate(db::Store& s, const std::string& id, int64_t staff = 0);


}  // namespace brimvex::setup
