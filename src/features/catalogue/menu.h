#pragma once
// The catalogue as the till, the stations and the guests see it, and the plain create operations
// that the demo data uses (no validation: the callers pass fixed values).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::catalogue {

struct Option {
  int64_t id = 0;
  std::string name;
  int64_t price_delta = 0;  // đồng added to the line's unit price; may be negative
};
void to_json(nlohmann::json& j, const Option& o);
void from_json(const nlohmann::json& j, Option& o);

struct OptionGroup {
  int64_t id = 0;
  std::string name;
  int min_select = 0;
  int max_select = 1;
  std::vector<Option> options;
};
void to_json(nlohmann::json& j, const OptionGroup& g);

struct Item {
  int64_t id = 0;
  std::string name;
  int64_t price = 0;
  bool sold_out = false;
  std::string station;  // effective: the item's own, else its category's
  std::string image;    // omitted from JSON when empty
  std::vector<OptionGroup> groups;
  std::string price_mode;   // "fixed", "weight" or "open"
  std::string weight_unit;  // only for weight items
  int64_t min_price = 0;    // omitted from JSON when 0
};
void to_json(nlohmann::json& j, const Item& it);

struct Category {
  int64_t id = 0;
  std::string name;
  std::string station;
  std::string system;  // omitted from JSON when empty
  std::vector<Item> items;
};
void to_json(nlohmann::json& j, const Category& c);

// The till's menu: MenuWith(false).
std::vector<Category> Menu(db::Store& s);
// Active categories in menu order with their offered items; system categories only when asked.
std::vector<Category> MenuWith(db::Store& s, bool includeSystem);

int64_t CreateCategory(db::Store& s, const std::string& name, const std::string& station, int sort);
int64_t createCategoryTx(db::Tx& tx, const std::string& name, const std::string& station, int sort);
int64_t CreateItem(db::Store& s, int64_t categoryID, const std::string& name, int64_t price, int sort);
int64_t createItemTx(db::Tx& tx, int64_t categoryID, const std::string& name, int64_t price, int sort);
// The one item of a system category (system = e.g. "bottle"), both made on first use: named name,
// price 0, station none, hidden from the till at sort.
int64_t systemItemTx(db::Tx& tx, const std::string& system, const std::string& name, int sort);
// The station an item is sent to, or its sale by weight (unit "kg" …) or at a price the till types
// (never below minPrice).
void setItemStationTx(db::Tx& tx, int64_t itemID, const std::string& station);
void setWeightPriceTx(db::Tx& tx, int64_t itemID, const std::string& unit);
void setOpenPriceTx(db::Tx& tx, int64_t itemID, int64_t minPrice);
// The tax group a category's items are declared under.
void setCategoryTaxGroupTx(db::Tx& tx, int64_t categoryID, const std::string& taxGroup);
// Removes the whole menu (categories, items, option groups and the buffet packages made of them):
// for a shop without a bill, whose menu is laid anew. Rows of other features that name an item
// must have let go of it first.
void clearMenuTx(db::Tx& tx);
// An unknown id changes nothing and is no error.
void SetSoldOut(db::Store& s, int64_t itemID, bool soldOut);
// The group and its options (sort = position) in one transaction.
int64_t CreateOptionGroup(db::Store& s, const std::string& name, int minSelect, int maxSelect, int sort,
                          const std::vector<Option>& options);
int64_t createOptionGroupTx(db::Tx& tx, const std::string& name, int minSelect, int maxSelect, int sort,
                            const std::vector<Option>& options);
// Attaching a group a second time changes nothing.
void AttachOptionGroup(db::Store& s, int64_t itemID, int64_t groupID, int sort);
void attachOptionGroupTx(db::Tx& tx, int64_t itemID, int64_t groupID, int sort);

}  // namespace brimvex::catalogue
