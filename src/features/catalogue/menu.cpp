#include "features/catalogue/menu.h"

#include <map>
#include <nlohmann/json.hpp>

namespace brimvex::catalogue {

void to_json(nlohmann::json& j, const Option& o) {
  j = nlohmann::json{{"id", o.ID}, {"name", o.Name}, {"price_delta", o.PriceDelta}};
}

void from_json(const nlohmann::json& j, Option& o) {
  o.ID = j.value("id", int64_t(0));
  o.Name = j.value("name", std::string());
  o.PriceDelta = j.value("price_delta", int64_t(0));
}

void to_json(nlohmann::json& j, const OptionGroup& g) {
  j = nlohmann::json{{"id", g.ID},
                     {"name", g.Name},
                     {"min_select", g.MinSelect},
                     {"max_select", g.MaxSelect},
                     {"options", nlohmann::json::array()}};
  for (const auto& o : g.Options) j["options"].push_back(o);
}

void to_json(nlohmann::json& j, const Item& it) {
  j = nlohmann::json{{"id", it.ID},
                     {"name", it.Name},
                     {"price", it.Price},
                     {"sold_out", it.SoldOut},
                     {"station", it.Station},
                     {"groups", nlohmann::json::array()},
                     {"price_mode", it.PriceMode}};
  if (!it.Image.empty()) j["image"] = it.Image;
  for (const auto& g : it.Groups) j["groups"].push_back(g);
  if (!it.WeightUnit.empty()) j["weight_unit"] = it.WeightUnit;
  if (it.MinPrice != 0) j["min_price"] = it.MinPrice;
}

void to_json(nlohmann::json& j, const Category& c) {
  j = nlohmann::json{{"id", c.ID}, {"name", c.Name}, {"station", c.Station}, {"items", nlohmann::json::array()}};
  if (!c.System.empty()) j["system"] = c.System;
  for (const auto& it : c.Items) j["items"].push_back(it);
}

std::vector<Category> Menu(db::Store& s) { return MenuWith(s, false); }

std::vector<Category> MenuWith(db::Store& s, bool includeSystem) {
  return s.Read([&](db::Reader& r) {
    // Three queries whatever the menu's size; groups are found by id.
    std::map<int64_t, OptionGroup> groups;
    {
      db::Stmt q = r.Query(
          "SELECT g.id, g.name, g.min_select, g.max_select, o.id, o.name, o.price_delta "
          "FROM option_groups g LEFT JOIN options o ON o.group_id = g.id "
          "ORDER BY g.sort, g.id, o.sort, o.id");
      while (q.Next()) {
        int64_t id = q.Int(0);
        auto [at, fresh] = groups.try_emplace(id);
        if (fresh) {
          at->second.ID = id;
          at->second.Name = q.Text(1);
          at->second.MinSelect = int(q.Int(2));
          at->second.MaxSelect = int(q.Int(3));
        }
        if (!q.IsNull(4)) at->second.Options.push_back(Option{q.Int(4), q.Text(5), q.Int(6)});
      }
    }
    std::map<int64_t, std::vector<int64_t>> links;
    {
      db::Stmt q = r.Query("SELECT item_id, group_id FROM item_option_groups ORDER BY sort, group_id");
      while (q.Next()) links[q.Int(0)].push_back(q.Int(1));
    }
    std::vector<Category> out;
    db::Stmt q = r.Query(
        std::string("SELECT c.id, c.name, c.station, c.system, i.id, i.name, i.price, i.sold_out, "
                    "COALESCE(i.station, c.station), COALESCE(i.image, ''), i.price_mode, i.weight_unit, i.min_price "
                    "FROM categories c LEFT JOIN items i ON i.category_id = c.id AND i.active = 1 AND i.deleted = 0 "
                    "WHERE c.active = 1 AND c.deleted = 0") +
        (includeSystem ? "" : " AND c.system = ''") + " ORDER BY c.sort, c.id, i.sort, i.id");
    while (q.Next()) {
      int64_t cid = q.Int(0);
      if (out.empty() || out.back().ID != cid) out.push_back(Category{cid, q.Text(1), q.Text(2), q.Text(3), {}});
      if (q.IsNull(4)) continue;
      Item it;
      it.ID = q.Int(4);
      it.Name = q.Text(5);
      it.Price = q.Int(6);
      it.SoldOut = q.Int(7) != 0;
      it.Station = q.Text(8);
      it.Image = q.Text(9);
      it.PriceMode = q.Text(10);
      if (it.PriceMode == "weight") it.WeightUnit = q.Text(11);
      it.MinPrice = q.Int(12);
      if (auto l = links.find(it.ID); l != links.end()) {
        for (int64_t gid : l->second) {
          if (auto g = groups.find(gid); g != groups.end()) it.Groups.push_back(g->second);
        }
      }
      out.back().Items.push_back(std::move(it));
    }
    return out;
  });
}

int64_t CreateCategory(db::Store& s, const std::string& name, const std::string& station, int sort) {
  return s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO categories(name, station, sort) VALUES(?,?,?)", name, station, sort);
    return tx.LastInsertId();
  });
}

int64_t CreateItem(db::Store& s, int64_t categoryID, const std::string& name, int64_t price, int sort) {
  return s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO items(category_id, name, price, sort) VALUES(?,?,?,?)", categoryID, name, price, sort);
    return tx.LastInsertId();
  });
}

void SetSoldOut(db::Store& s, int64_t itemID, bool soldOut) {
  s.Write([&](db::Tx& tx) { tx.Exec("UPDATE items SET sold_out=? WHERE id=?", soldOut, itemID); });
}

int64_t CreateOptionGroup(db::Store& s, const std::string& name, int minSelect, int maxSelect, int sort,
                          const std::vector<Option>& options) {
  return s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO option_groups(name, min_select, max_select, sort) VALUES(?,?,?,?)", name, minSelect,
            maxSelect, sort);
    int64_t id = tx.LastInsertId();
    int pos = 0;
    for (const auto& o : options) {
      tx.Exec("INSERT INTO options(group_id, name, price_delta, sort) VALUES(?,?,?,?)", id, o.Name, o.PriceDelta,
              pos++);
    }
    return id;
  });
}

void AttachOptionGroup(db::Store& s, int64_t itemID, int64_t groupID, int sort) {
  s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT OR IGNORE INTO item_option_groups(item_id, group_id, sort) VALUES(?,?,?)", itemID, groupID, sort);
  });
}

}  // namespace brimvex::catalogue
