#pragma once
// The owner's menu editing: validated saves and deletes of categories, items and option groups,
// each in one transaction with one "menu" audit row, and the drag sorting of every catalogue list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/catalogue/menu.h"

namespace brimvex::catalogue {

struct AdminItem {
  int64_t id = 0;
  int64_t category_id = 0;
  std::string name;
  int64_t price = 0;
  std::string station;      // own station; empty when it follows the category
  std::string eff_station;  // own, else the category's
  bool sold_out = false;
  bool active = true;
  int sort = 0;
  std::string image;  // omitted from JSON when empty
  std::vector<int64_t> group_ids;
  std::string price_mode;
  std::string weight_unit;
  int64_t min_price = 0;
  std::string label;  // "yes", "no" or "" (follow the category)
  bool eff_label = false;
  int64_t unit_cost = 0;
  bool costed = false;
};
void to_json(nlohmann::json& j, const AdminItem& it);

struct AdminCategory {
  int64_t id = 0;
  std::string name;
  std::string station;
  int sort = 0;
  bool active = true;
  bool label = false;  // effective cup-label flag
  std::vector<AdminItem> items;
};
void to_json(nlohmann::json& j, const AdminCategory& c);

struct AdminGroup {
  int64_t id = 0;
  std::string name;
  int min_select = 0;
  int max_select = 1;
  int sort = 0;
  std::vector<Option> options;
  int items = 0;  // links from non-deleted items
};
void to_json(nlohmann::json& j, const AdminGroup& g);

struct MenuAdmin {
  std::vector<AdminCategory> categories;
  std::vector<AdminGroup> groups;
};
void to_json(nlohmann::json& j, const MenuAdmin& m);

struct CategoryInput {
  int64_t id = 0;
  std::string name;
  std::string station;
  std::optional<bool> active;  // absent = true
  std::optional<bool> label;   // absent = keep on update, null on insert
};
void from_json(const nlohmann::json& j, CategoryInput& in);

struct ItemInput {
  int64_t id = 0;
  int64_t category_id = 0;
  std::string name;
  int64_t price = 0;
  std::string station;  // empty = follow the category
  bool sold_out = false;
  std::optional<bool> active;  // absent = true
  std::vector<int64_t> group_ids;
  std::string price_mode;
  std::string weight_unit;
  int64_t min_price = 0;
  std::string label;  // "yes" stores 1, "no" stores 0, anything else null
};
void from_json(const nlohmann::json& j, ItemInput& in);

struct GroupInput {
  int64_t id = 0;
  std::string name;
  int min_select = 0;
  int max_select = 0;
  std::vector<Option> options;  // an option id of 0 is a new option
};
void from_json(const nlohmann::json& j, GroupInput& in);

struct DeletedItem {
  bool deactivated = false;  // kept as a deleted row because bills name it
  std::string image;         // former photo file name, for the caller to remove
};


MenuAdmin AdminMenu(db::Store& s);
int64_t SaveCategory(db::Store& s, int64_t id, const std::string& name, const std::string& station,
                     std::optional<bool> active, std::optional<bool> label, int64_t staff);
void DeleteCategory(db::Store& s, int64_t id, int64_t staff);
// Fills the defaults in and checks the price mode, weight unit and minimum price.
void normPricing(std::string& priceMode, std::string& weightUnit, int64_t minPrice);
int64_t SaveItem(db::Store& s, int64_t staff, ItemInput in);
void setItemGroups(db::Tx& tx, int64_t itemID, const std::vector<int64_t>& groupIDs);
DeletedItem DeleteItem(db::Store& s, int64_t id, int64_t staff);
// Sets or clears (empty name) the photo of a non-deleted item; returns the former name. No audit row.
std::string SetItemImage(db::Store& s, int64_t itemID, const std::string& file);
int64_t SaveOptionGroup(db::Store& s, int64_t id, const std::string& name, int minSelect, int maxSelect,
                        std::vector<Option> options, int64_t staff);
int64_t saveGroupTx(db::Tx& tx, int64_t id, const std::string& name, int minSelect, int maxSelect,
                    const std::vector<Option>& options);
void DeleteOptionGroup(db::Store& s, int64_t id, int64_t staff);
// kind: "categories", "items", "groups", "areas" or "tables"; each id gets its 0-based position.
void Reorder(db::Store& s, const std::string& kind, const std::vector<int64_t>& ids);

// The station's label in audit texts: "bar", "bếp", "không in".
std::string StationLabel(const std::string& station);

}  // namespace brimvex::catalogue
