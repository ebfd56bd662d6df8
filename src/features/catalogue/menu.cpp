/*
 * Builds the nested menu (categories, their items, each item's option groups) from flat query
 * rows, and writes the rows it is built from. The tree is put together inside a single Read
 * callback, and the to_json functions then turn it into JSON, each level pushing the level below
 * it. Functions ending in Tx work in a transaction the caller already holds, so several can
 * succeed or fail together; where one has a capitalised counterpart, that only opens a write
 * transaction around the same step. Names, prices and ids are written as given, without checks and
 * without an audit row.
 */
#include "features/catalogue/menu.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/money.h"

namespace brimvex::catalogue {

void to_json(nlohmann::json& j, const Option& o) {
  j = nlohmann::json{{"id", o.id}, {"name", o.name}, {"price_delta", o.price_delta}};
}

void from_json(const nlohmann::json& j, Option& o) {
  o.id = base::IntField(j, "id", 0, base::kIntMax);
  o.name = j.value("name", std::string());
  // The range is symmetric because an option may lower the price as well as raise it. The tighter
  // limit of the owner's editor is applied later, in SaveOptionGroup.
  o.price_delta = base::IntField(j, "price_delta", -base::kMaxAmount, base::kMaxAmount);
}

void to_json(nlohmann::json& j, const OptionGroup& g) {
  // The explicit empty array keeps the "options" key present, as [], for a group without options.
  // The loop below would add the key only with a first option.
  j = nlohmann::json{{"id", g.id},
                     {"name", g.name},
                     {"min_select", g.min_select},
                     {"max_select", g.max_select},
                     {"options", nlohmann::json::array()}};
  for (const auto& o : g.options) j["options"].push_back(o);
}

void to_json(nlohmann::json& j, const Item& it) {
  j = nlohmann::json{{"id", it.id},
                     {"name", it.name},
                     {"price", it.price},
                     {"sold_out", it.sold_out},
                     {"station", it.station},
                     {"groups", nlohmann::json::array()},
                     {"price_mode", it.price_mode}};
  if (!it.image.empty()) j["image"] = it.image;
  for (const auto& g : it.groups) j["groups"].push_back(g);
  if (!it.weight_unit.empty()) j["weight_unit"] = it.weight_unit;
  if (it.min_price != 0) j["min_price"] = it.min_price;
}

void to_json(nlohmann::json& j, const Category& c) {
  j = nlohmann::json{{"id", c.id}, {"name", c.name}, {"station", c.station}, {"items", nlohmann::json::array()}};
  if (!c.system.empty()) j["system"] = c.system;
  for (const auto& it : c.items) j["items"].push_back(it);
}

std::vector<Category> Menu(db::Store& s) { return MenuWith(s, false); }

std::vector<Category> MenuWith(db::Store& s, bool includeSystem) {
  return s.Read([&](db::Reader& r) {
    // Three queries whatever the menu's size; groups are found by id.
    std::map<int64_t, OptionGroup> groups;
    {
      // The LEFT JOIN keeps a group that has no options: it comes as one row whose option columns
      // are null.
      db::Stmt q = r.Query(
          "SELECT g.id, g.name, g.min_select, g.max_select, o.id, o.name, o.price_delta "
          "FROM option_groups g LEFT JOIN options o ON o.group_id = g.id "
          "ORDER BY g.sort, g.id, o.sort, o.id");
      while (q.Next()) {
        int64_t id = q.Int(0);
        // A group with three options arrives as three rows. The first creates the entry and fills
        // its header; the other two find it there and only append their option.
        auto [at, fresh] = groups.try_emplace(id);
        if (fresh) {
          at->second.id = id;
          at->second.name = q.Text(1);
          at->second.min_select = int(q.Int(2));
          at->second.max_select = int(q.Int(3));
        }
        if (!q.IsNull(4)) at->second.options.push_back(Option{q.Int(4), q.Text(5), q.Int(6)});
      }
    }
    // Item id to the ids of its groups. The query sorts over all items at once, but rows are
    // appended per item, so each list keeps its own order by sort and then group id.
    std::map<int64_t, std::vector<int64_t>> links;
    {
      db::Stmt q = r.Query("SELECT item_id, group_id FROM item_option_groups ORDER BY sort, group_id");
      while (q.Next()) links[q.Int(0)].push_back(q.Int(1));
    }
    std::vector<Category> out;
    // The item conditions stand in the ON clause, not in WHERE, so that an active category whose
    // items are all switched off or deleted still appears, with an empty list.
    db::Stmt q = r.Query(
        std::string("SELECT c.id, c.name, c.station, c.system, i.id, i.name, i.price, i.sold_out, "
                    "COALESCE(i.station, c.station), COALESCE(i.image, ''), i.price_mode, i.weight_unit, i.min_price "
                    "FROM categories c LEFT JOIN items i ON i.category_id = c.id AND i.active = 1 AND i.deleted = 0 "
                    "WHERE c.active = 1 AND c.deleted = 0") +
        (includeSystem ? "" : " AND c.system = ''") + " ORDER BY c.sort, c.id, i.sort, i.id");
    while (q.Next()) {
      int64_t cid = q.Int(0);
      // Comparing with the last category is enough because c.id is part of the ordering: even two
      // categories with the same sort never mix their rows.
      if (out.empty() || out.back().id != cid) out.push_back(Category{cid, q.Text(1), q.Text(2), q.Text(3), {}});
      // A null item id is the single row of a category with nothing to offer; the category itself
      // has already been added.
      if (q.IsNull(4)) continue;
      Item it;
      it.id = q.Int(4);
      it.name = q.Text(5);
      it.price = q.Int(6);
      it.sold_out = q.Int(7) != 0;
      it.station = q.Text(8);
      it.image = q.Text(9);
      it.price_mode = q.Text(10);
      // SaveItem stores a unit for fixed and open prices too, so it is read only for weight items;
      // left empty, to_json drops the key.
      if (it.price_mode == "weight") it.weight_unit = q.Text(11);
      it.min_price = q.Int(12);
      if (auto l = links.find(it.id); l != links.end()) {
        for (int64_t gid : l->second) {
          // Each item gets its own copy of the group, so a group shared by ten items appears ten
          // times in the tree.
          if (auto g = groups.find(gid); g != groups.end()) it.groups.push_back(g->second);
        }
      }
      out.back().items.push_back(std::move(it));
    }
    return out;
  });
}

int64_t createCategoryTx(db::Tx& tx, const std::string& name, const std::string& station, int sort) {
  tx.Exec("INSERT INTO categories(name, station, sort) VALUES(?,?,?)", name, station, sort);
  return tx.LastInsertId();
}

int64_t CreateCategory(db::Store& s, const std::string& name, const std::string& station, int sort) {
  return s.Write([&](db::Tx& tx) { return createCategoryTx(tx, name, station, sort); });
}

int64_t createItemTx(db::Tx& tx, int64_t categoryID, const std::string& name, int64_t price, int sort) {
  tx.Exec("INSERT INTO items(category_id, name, price, sort) VALUES(?,?,?,?)", categoryID, name, price, sort);
  return tx.LastInsertId();
}

int64_t CreateItem(db::Store& s, int64_t categoryID, const std::string& name, int64_t price, int sort) {
  return s.Write([&](db::Tx& tx) { return createItemTx(tx, categoryID, name, price, sort); });
}

int64_t systemItemTx(db::Tx& tx, const std::string& system, const std::string& name, int sort) {
  // The name and sort passed in count only when a row is created. A later call with another name
  // finds the existing category and item and returns the same item id unchanged.
  auto cat = tx.QueryInt("SELECT id FROM categories WHERE system = ? ORDER BY id LIMIT 1", system);
  if (!cat) {
    tx.Exec(
        "INSERT INTO categories(name, station, sort, active, print_label, system) VALUES(?, 'none', ?, 1, 0, ?)",
        name, sort, system);
    cat = tx.LastInsertId();
  }
  auto item = tx.QueryInt("SELECT id FROM items WHERE category_id = ? ORDER BY id LIMIT 1", *cat);
  if (item) return *item;
  tx.Exec("INSERT INTO items(category_id, name, price, station, sort) VALUES(?, ?, 0, 'none', 0)", *cat, name);
  return tx.LastInsertId();
}

void setItemStationTx(db::Tx& tx, int64_t itemID, const std::string& station) {
  tx.Exec("UPDATE items SET station = ? WHERE id = ?", station, itemID);
}

void setWeightPriceTx(db::Tx& tx, int64_t itemID, const std::string& unit) {
  tx.Exec("UPDATE items SET price_mode='weight', weight_unit=? WHERE id=?", unit, itemID);
}

void setOpenPriceTx(db::Tx& tx, int64_t itemID, int64_t minPrice) {
  tx.Exec("UPDATE items SET price_mode='open', min_price=? WHERE id=?", minPrice, itemID);
}

void setCategoryTaxGroupTx(db::Tx& tx, int64_t categoryID, const std::string& taxGroup) {
  tx.Exec("UPDATE categories SET tax_group=? WHERE id=?", taxGroup, categoryID);
}

void clearMenuTx(db::Tx& tx) {
  // Rows that name others go before the rows they name: packages and links before items, options
  // before their groups, items before categories. Foreign keys would otherwise stand in the way of
  // the deletes.
  tx.Exec("DELETE FROM buffet_packages");
  tx.Exec("DELETE FROM item_option_groups");
  tx.Exec("DELETE FROM items");
  tx.Exec("DELETE FROM options");
  tx.Exec("DELETE FROM option_groups");
  tx.Exec("DELETE FROM categories");
}

void SetSoldOut(db::Store& s, int64_t itemID, bool soldOut) {
  s.Write([&](db::Tx& tx) { tx.Exec("UPDATE items SET sold_out=? WHERE id=?", soldOut, itemID); });
}

int64_t createOptionGroupTx(db::Tx& tx, const std::string& name, int minSelect, int maxSelect, int sort,
                            const std::vector<Option>& options) {
  tx.Exec("INSERT INTO option_groups(name, min_select, max_select, sort) VALUES(?,?,?,?)", name, minSelect, maxSelect,
          sort);
  // Taken before the options are inserted, since each of those inserts changes what LastInsertId
  // returns.
  int64_t id = tx.LastInsertId();
  int pos = 0;
  // Any id in the given options is ignored: each one becomes a new row, numbered 0, 1, 2 in list
  // order.
  for (const auto& o : options)
    tx.Exec("INSERT INTO options(group_id, name, price_delta, sort) VALUES(?,?,?,?)", id, o.name, o.price_delta, pos++);
  return id;
}

int64_t CreateOptionGroup(db::Store& s, const std::string& name, int minSelect, int maxSelect, int sort,
                          const std::vector<Option>& options) {
  return s.Write([&](db::Tx& tx) { return createOptionGroupTx(tx, name, minSelect, maxSelect, sort, options); });
}

void attachOptionGroupTx(db::Tx& tx, int64_t itemID, int64_t groupID, int sort) {
  // For a pair that is already linked the stored sort stands, even if this call brings a different
  // one.
  tx.Exec("INSERT OR IGNORE INTO item_option_groups(item_id, group_id, sort) VALUES(?,?,?)", itemID, groupID, sort);
}

void AttachOptionGroup(db::Store& s, int64_t itemID, int64_t groupID, int sort) {
  s.Write([&](db::Tx& tx) { attachOptionGroupTx(tx, itemID, groupID, sort); });
}

}  // namespace brimvex::catalogue
