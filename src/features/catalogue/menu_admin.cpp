/*
 * Reads and edits the menu for the owner. AdminMenu returns the whole tree, switched-off entries
 * included. The save functions clean and check their input first, partly in a separate read, and
 * then change the row and add its "menu" audit row in one write transaction; an update that
 * matches no row is answered as not found, since the row may have gone between the two. Categories
 * and items that other rows still name are marked deleted instead of removed, which is why their
 * queries filter on deleted = 0. Reorder and SetItemImage write no audit row.
 */
#include "features/catalogue/menu_admin.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/stock/hooks.h"
#include "base/log.h"

namespace brimvex::catalogue {

namespace {

// The messages in SaveItem and SaveOptionGroup spell out kMaxPrice and kMaxOptions as text, so a
// changed limit needs a changed message too.
constexpr int64_t kMaxPrice = 100'000'000;
constexpr int64_t kMaxDelta = 10'000'000;
constexpr size_t kMaxOptions = 50;
constexpr size_t kMaxSortIDs = 1000;

bool validStation(const std::string& st) { return st == "bar" || st == "kitchen" || st == "none"; }

// Tells "not sent" from false: a missing or null key gives nullopt, which SaveCategory treats
// differently from a value. Anything else that is not a boolean makes get<bool> throw.
std::optional<bool> optBool(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<bool>();
}

// The stored name of a row in the scope whose name key equals the key, the row `self` excepted.
template <typename... A>
std::optional<std::string> clash(db::Reader& r, const std::string& sql, const std::string& key, int64_t self,
                                 const A&... args) {
  // The query must return the id first and the name second, and the key must already be folded.
  // Names are compared here rather than in SQL because the stored text is not folded, so every row
  // in the scope may be read.
  db::Stmt q = r.Query(sql, args...);
  while (q.Next()) {
    // Without this, saving a row under its unchanged name would clash with itself.
    if (q.Int(0) == self) continue;
    std::string name = q.Text(1);
    if (base::Fold(name) == key) return name;
  }
  return std::nullopt;
}

// Used for the audit summary of prices that are not fixed: weight with unit "kg" gives "theo cân
// /kg".
std::string modeText(const std::string& mode, const std::string& unit) {
  if (mode == "open") return "nhập giá";
  if (mode == "weight") return "theo cân /" + unit;
  return mode;
}

}  // namespace

std::string StationLabel(const std::string& station) {
  // An unknown code comes back as it is, so the text still shows what was stored.
  if (station == "bar") return "bar";
  if (station == "kitchen") return "bếp";
  if (station == "none") return "không in";
  return station;
}

// ---- JSON ----

void to_json(nlohmann::json& j, const AdminItem& it) {
  j = nlohmann::json{{"id", it.id},
                     {"category_id", it.category_id},
                     {"name", it.name},
                     {"price", it.price},
                     {"station", it.station},
                     {"eff_station", it.eff_station},
                     {"sold_out", it.sold_out},
                     {"active", it.active},
                     {"sort", it.sort},
                     {"group_ids", it.group_ids},
                     {"price_mode", it.price_mode},
                     {"weight_unit", it.weight_unit},
                     {"min_price", it.min_price},
                     {"label", it.label},
                     {"eff_label", it.eff_label},
                     {"unit_cost", it.unit_cost},
                     {"costed", it.costed}};
  if (!it.image.empty()) j["image"] = it.image;
  if (it.group_ids.empty()) j["group_ids"] = nlohmann::json::array();
}

void to_json(nlohmann::json& j, const AdminCategory& c) {
  j = nlohmann::json{{"id", c.id},         {"name", c.name},   {"station", c.station},
                     {"sort", c.sort},     {"active", c.active}, {"label", c.label},
                     {"items", nlohmann::json::array()}};
  for (const auto& it : c.items) j["items"].push_back(it);
}

void to_json(nlohmann::json& j, const AdminGroup& g) {
  j = nlohmann::json{{"id", g.id},       {"name", g.name}, {"min_select", g.min_select}, {"max_select", g.max_select},
                     {"sort", g.sort},   {"options", nlohmann::json::array()},           {"items", g.items}};
  for (const auto& o : g.options) j["options"].push_back(o);
}

void to_json(nlohmann::json& j, const MenuAdmin& m) {
  j = nlohmann::json{{"categories", nlohmann::json::array()}, {"groups", nlohmann::json::array()}};
  for (const auto& c : m.categories) j["categories"].push_back(c);
  for (const auto& g : m.groups) j["groups"].push_back(g);
}

void from_json(const nlohmann::json& j, CategoryInput& in) {
  in.id = base::IntField(j, "id", 0, base::kIntMax);
  in.name = j.value("name", std::string());
  in.station = j.value("station", std::string());
  in.active = optBool(j, "active");
  in.label = optBool(j, "label");
}

void from_json(const nlohmann::json& j, ItemInput& in) {
  in.id = base::IntField(j, "id", 0, base::kIntMax);
  in.category_id = base::IntField(j, "category_id", 0, base::kIntMax);
  in.name = j.value("name", std::string());
  // Negative amounts are within the range here, so that SaveItem can refuse them with its own
  // message for the owner.
  in.price = base::IntField(j, "price", -base::kMaxAmount, base::kMaxAmount);
  in.station = j.value("station", std::string());
  in.sold_out = j.value("sold_out", false);
  in.active = optBool(j, "active");
  in.group_ids = base::IntListField(j, "group_ids", 0, base::kIntMax);
  in.price_mode = j.value("price_mode", std::string());
  in.weight_unit = j.value("weight_unit", std::string());
  in.min_price = base::IntField(j, "min_price", -base::kMaxAmount, base::kMaxAmount);
  in.label = j.value("label", std::string());
}

void from_json(const nlohmann::json& j, GroupInput& in) {
  in.id = base::IntField(j, "id", 0, base::kIntMax);
  in.name = j.value("name", std::string());
  // The cast to int loses nothing, because the bounds are those of a 32-bit integer. Whether the
  // two numbers fit each other and the list is checked in SaveOptionGroup.
  in.min_select = int(base::IntField(j, "min_select", base::kInt32Min, base::kInt32Max));
  in.max_select = int(base::IntField(j, "max_select", base::kInt32Min, base::kInt32Max));
  // A missing or null list leaves the group without options even if the target object held some
  // before; SaveOptionGroup then refuses it.
  in.options.clear();
  if (auto it = j.find("options"); it != j.end() && !it->is_null()) in.options = it->get<std::vector<Option>>();
}

// ---- the owner's menu tree ----

MenuAdmin AdminMenu(db::Store& s) {
  // The tree is read with four queries and joined in memory through maps keyed by id, so the
  // number of queries does not grow with the menu.
  MenuAdmin m = s.Read([&](db::Reader& r) {
    MenuAdmin out;
    std::map<int64_t, std::vector<int64_t>> links;
    std::map<int64_t, int> uses;
    {
      db::Stmt q = r.Query(
          "SELECT l.item_id, l.group_id FROM item_option_groups l JOIN items i ON i.id = l.item_id "
          "WHERE i.deleted = 0 ORDER BY l.sort, l.group_id");
      while (q.Next()) {
        links[q.Int(0)].push_back(q.Int(1));
        // Counts the items a group is attached to. Switched-off items count; deleted ones are kept
        // out by the join.
        uses[q.Int(1)]++;
      }
    }
    // Holds positions, not pointers, because the vector moves its elements as it grows. System
    // categories never get an entry, and the item loop relies on that to skip their items.
    std::map<int64_t, size_t> catAt;
    {
      db::Stmt q = r.Query(
          "SELECT id, name, station, sort, active, print_label FROM categories "
          "WHERE deleted = 0 AND system = '' ORDER BY sort, id");
      while (q.Next()) {
        AdminCategory c;
        c.id = q.Int(0);
        c.name = q.Text(1);
        c.station = q.Text(2);
        c.sort = int(q.Int(3));
        c.active = q.Int(4) != 0;
        // A null print_label means the category follows its station: "bar" prints labels, the
        // others do not. A stored 0 or 1 overrides that.
        c.label = q.IsNull(5) ? c.station == "bar" : q.Int(5) != 0;
        catAt[c.id] = out.categories.size();
        out.categories.push_back(std::move(c));
      }
    }
    {
      // Items are sorted over the whole menu and appended to their own category, so each
      // category's list ends up in order. Switched-off items are included, unlike in MenuWith.
      db::Stmt q = r.Query(
          "SELECT i.id, i.category_id, i.name, i.price, COALESCE(i.station, ''), COALESCE(i.station, c.station), "
          "i.sold_out, i.active, i.sort, COALESCE(i.image, ''), i.price_mode, i.weight_unit, i.min_price, "
          "i.print_label, c.print_label, c.station "
          "FROM items i JOIN categories c ON c.id = i.category_id "
          "WHERE i.deleted = 0 AND c.deleted = 0 ORDER BY i.sort, i.id");
      while (q.Next()) {
        auto cat = catAt.find(q.Int(1));
        if (cat == catAt.end()) continue;  // a system category
        AdminItem it;
        it.id = q.Int(0);
        it.category_id = q.Int(1);
        it.name = q.Text(2);
        it.price = q.Int(3);
        it.station = q.Text(4);
        it.eff_station = q.Text(5);
        it.sold_out = q.Int(6) != 0;
        it.active = q.Int(7) != 0;
        it.sort = int(q.Int(8));
        it.image = q.Text(9);
        it.price_mode = q.Text(10);
        it.weight_unit = q.Text(11);
        it.min_price = q.Int(12);
        // label is the item's own choice and keeps its default when the column is null, so the
        // editor can show that the item inherits.
        if (!q.IsNull(13)) it.label = q.Int(13) != 0 ? "yes" : "no";
        // The first value that is set wins: the item's, then the category's, then whether the
        // category's station is "bar". An item with null in a bar category with 0 gets no label;
        // with null in both it gets one. The item's own station plays no part.
        if (!q.IsNull(13)) it.eff_label = q.Int(13) != 0;
        else if (!q.IsNull(14)) it.eff_label = q.Int(14) != 0;
        else it.eff_label = q.Text(15) == "bar";
        if (auto l = links.find(it.id); l != links.end()) it.group_ids = l->second;
        out.categories[cat->second].items.push_back(std::move(it));
      }
    }
    {
      db::Stmt q = r.Query(
          "SELECT g.id, g.name, g.min_select, g.max_select, g.sort, o.id, o.name, o.price_delta "
          "FROM option_groups g LEFT JOIN options o ON o.group_id = g.id "
          "ORDER BY g.sort, g.id, o.sort, o.id");
      while (q.Next()) {
        int64_t id = q.Int(0);
        // g.id in the ordering keeps a group's rows together, so a changed id means a new group
        // and the rows after it only add options.
        if (out.groups.empty() || out.groups.back().id != id) {
          AdminGroup g;
          g.id = id;
          g.name = q.Text(1);
          g.min_select = int(q.Int(2));
          g.max_select = int(q.Int(3));
          g.sort = int(q.Int(4));
          if (auto u = uses.find(id); u != uses.end()) g.items = u->second;
          out.groups.push_back(std::move(g));
        }
        if (!q.IsNull(5)) out.groups.back().options.push_back(Option{q.Int(5), q.Text(6), q.Int(7)});
      }
    }
    return out;
  });
  // Costs are a convenience: without them the tree is still complete.
  try {
    auto costs = stock::ItemUnitCosts(s);
    for (auto& c : m.categories) {
      for (auto& it : c.items) {
        // costed is set only for items found in the map, so a known cost of 0 can be told from no
        // known cost.
        if (auto k = costs.find(it.id); k != costs.end()) {
          it.unit_cost = k->second;
          it.costed = true;
        }
      }
    }
  } catch (const std::exception& e) {
    // The error stops here on purpose: the tree read above is returned with whatever costs were
    // filled in.
    base::Log("menu admin: item costs: {}", e.what());
  }
  return m;
}

// ---- categories ----

int64_t SaveCategory(db::Store& s, int64_t id, const std::string& rawName, const std::string& rawStation,
                     std::optional<bool> active, std::optional<bool> label, int64_t staff) {
  std::string name = base::CleanName(rawName, "danh mục");
  // A category must have a station, so an empty one becomes "bar". For an item, empty means
  // something else: it follows its category.
  std::string station = rawStation.empty() ? "bar" : rawStation;
  if (!validStation(station)) throw base::UserInvalid("Khu chế biến không hợp lệ");
  bool on = active.value_or(true);
  std::string key = base::Fold(name);
  // New and renamed categories are compared with all undeleted ones, system and switched-off
  // categories included. Throwing after the read has returned means no write is started for a
  // duplicate.
  if (auto found = s.Read([&](db::Reader& r) {
        return clash(r, "SELECT id, name FROM categories WHERE deleted = 0", key, id);
      })) {
    throw base::UserInvalid(fmt::format("Đã có danh mục “{}”", *found));
  }
  return s.Write([&](db::Tx& tx) {
    int64_t out = id;
    if (id > 0) {
      // A label that was not sent leaves the stored print_label alone. active has no such case:
      // when not sent it is written as on.
      int64_t n = label ? tx.Exec("UPDATE categories SET name=?, station=?, active=?, print_label=? "
                                  "WHERE id=? AND deleted=0",
                                  name, station, on, *label, id)
                        : tx.Exec("UPDATE categories SET name=?, station=?, active=? WHERE id=? AND deleted=0", name,
                                  station, on, id);
      if (n == 0) throw base::Error(base::ErrNotFound);
    } else {
      // An unset label is stored as null, so the category follows its station. The new row goes
      // last: with sorts 0, 1 and 4 it gets 5, and in an empty table -1 + 1 gives 0.
      tx.Exec("INSERT INTO categories(name, station, active, print_label, sort) "
              "VALUES(?,?,?,?,(SELECT COALESCE(MAX(sort), -1) + 1 FROM categories))",
              name, station, on, label);
      out = tx.LastInsertId();
    }
    db::auditTx(tx, staff, std::nullopt, "menu", 0,
            {{"summary", "Danh mục " + name + " (" + StationLabel(station) + ")"}});
    return out;
  });
}

void DeleteCategory(db::Store& s, int64_t id, int64_t staff) {
  struct Info {
    std::string name;
    int64_t live = 0;
  };
  // The count covers switched-off items as well, so a category can look empty at the till and
  // still be refused here.
  auto info = s.Read([&](db::Reader& r) -> std::optional<Info> {
    db::Stmt q = r.Query(
        "SELECT name, (SELECT COUNT(*) FROM items WHERE category_id = c.id AND deleted = 0) "
        "FROM categories c WHERE id = ? AND deleted = 0",
        id);
    if (!q.Next()) return std::nullopt;
    return Info{q.Text(0), q.Int(1)};
  });
  if (!info) throw base::Error(base::ErrNotFound);
  if (info->live > 0) {
    throw base::UserInUse(fmt::format("Danh mục “{}” còn {} món — chuyển hoặc xoá món trước", info->name, info->live));
  }
  s.Write([&](db::Tx& tx) {
    // Counted again inside the transaction: a dish added or moved here in between must not vanish.
    int64_t live = tx.QueryInt("SELECT COUNT(*) FROM items WHERE category_id=? AND deleted=0", id).value_or(0);
    if (live > 0)
      throw base::UserInUse(fmt::format("Danh mục “{}” còn {} món — chuyển hoặc xoá món trước", info->name, live));
    // Items marked deleted still carry this category's id, so the row is really removed only when
    // no item row names it; otherwise it is just marked.
    if (tx.QueryInt("SELECT COUNT(*) FROM items WHERE category_id=?", id).value_or(0) == 0)
      tx.Exec("DELETE FROM categories WHERE id=?", id);
    else
      tx.Exec("UPDATE categories SET deleted=1, active=0 WHERE id=?", id);
    db::auditTx(tx, staff, std::nullopt, "menu", 0, {{"summary", "Xoá danh mục " + info->name}});
  });
}

// ---- items ----

void normPricing(std::string& priceMode, std::string& weightUnit, int64_t minPrice) {
  // The defaults are written into the caller's strings, so SaveItem stores the completed values.
  // The unit is filled in and checked for every mode: a fixed price is stored with "kg" too.
  if (priceMode.empty()) priceMode = "fixed";
  if (weightUnit.empty()) weightUnit = "kg";
  if (priceMode != "fixed" && priceMode != "weight" && priceMode != "open") {
    throw base::UserInvalid("Cách tính giá phải là cố định, theo cân hoặc nhập giá");
  }
  if (weightUnit != "kg" && weightUnit != "100g") throw base::UserInvalid("Đơn vị cân phải là kg hoặc 100g");
  if (minPrice < 0 || minPrice > kMaxPrice) throw base::UserInvalid("Giá tối thiểu không hợp lệ");
}

int64_t SaveItem(db::Store& s, int64_t staff, ItemInput in) {
  // The input is taken by value because it is cleaned and completed in place; the checks, the
  // statement and the audit text below all use the cleaned values.
  in.name = base::CleanName(in.name, "món");
  if (in.price < 0 || in.price > kMaxPrice) throw base::UserInvalid("Giá phải từ 0 đến 100.000.000đ");
  if (!in.station.empty() && !validStation(in.station)) throw base::UserInvalid("Khu chế biến không hợp lệ");
  normPricing(in.price_mode, in.weight_unit, in.min_price);
  int64_t oldPrice = 0;
  // These lookups run before the write so that a wrong category, name or group gets its own
  // message instead of a failed statement. An exception thrown in the callback leaves SaveItem at
  // once.
  s.Read([&](db::Reader& r) {
    auto cat = r.QueryText("SELECT name FROM categories WHERE id=? AND deleted=0", in.category_id);
    if (!cat) throw base::UserInvalid("Chọn danh mục");
    // Names need to be unique only within a category; the same dish name may stand in two of them.
    // Moving an item checks it against the category it moves to.
    if (auto found = clash(r, "SELECT id, name FROM items WHERE category_id=? AND deleted=0", base::Fold(in.name),
                           in.id, in.category_id)) {
      throw base::UserInvalid(fmt::format("“{}” đã có trong danh mục {}", *found, *cat));
    }
    for (int64_t gid : in.group_ids) {
      if (!r.QueryInt("SELECT 1 FROM option_groups WHERE id=?", gid)) throw base::UserInvalid("Nhóm tuỳ chọn không tồn tại");
    }
    if (in.id > 0) {
      auto p = r.QueryInt("SELECT price FROM items WHERE id=? AND deleted=0", in.id);
      if (!p) throw base::Error(base::ErrNotFound);
      // Kept for the audit row, because the update below overwrites the stored price.
      oldPrice = *p;
    }
  });
  bool active = in.active.value_or(true);
  // Unset is stored as null, which the COALESCE in the menu queries replaces with the category's
  // station. An empty string would pass through COALESCE and leave the item without a usable
  // station.
  std::optional<std::string> station;
  if (!in.station.empty()) station = in.station;
  // Stored as 1, 0 or null, where null follows the category. Any text other than "yes" and "no"
  // counts as null.
  std::optional<int64_t> label;
  if (in.label == "yes") label = 1;
  else if (in.label == "no") label = 0;

  return s.Write([&](db::Tx& tx) {
    int64_t id = in.id;
    if (id > 0) {
      int64_t n = tx.Exec(
          "UPDATE items SET category_id=?, name=?, price=?, station=?, sold_out=?, active=?, price_mode=?, "
          "weight_unit=?, min_price=?, print_label=? WHERE id=? AND deleted=0",
          in.category_id, in.name, in.price, station, in.sold_out, active, in.price_mode, in.weight_unit,
          in.min_price, label, id);
      // The item existed during the read but may have been deleted since. Throwing inside the
      // transaction leaves no group links or audit row behind.
      if (n == 0) throw base::Error(base::ErrNotFound);
    } else {
      // The new item goes last in its own category. An existing item that is moved by the update
      // above keeps its former sort number in the new category.
      tx.Exec(
          "INSERT INTO items(category_id, name, price, station, sold_out, active, price_mode, weight_unit, "
          "min_price, print_label, sort) VALUES(?,?,?,?,?,?,?,?,?,?,"
          "(SELECT COALESCE(MAX(sort), -1) + 1 FROM items WHERE category_id=?))",
          in.category_id, in.name, in.price, station, in.sold_out, active, in.price_mode, in.weight_unit,
          in.min_price, label, in.category_id);
      id = tx.LastInsertId();
    }
    // Runs after the insert because a new item has no id before it; an edited item has its links
    // replaced as a whole.
    setItemGroups(tx, id, in.group_ids);

    nlohmann::json detail{{"item", in.name}};
    std::string summary;
    // Only a changed price is spelled out: going from 45000 to 50000 names both amounts in the
    // summary and stores them as old_price and price. Any other edit just names the item.
    if (in.id == 0) {
      summary = "Thêm món " + in.name + " " + base::fmtVND(in.price) + "đ";
    } else if (oldPrice != in.price) {
      summary = "Sửa món " + in.name + ": giá " + base::fmtVND(oldPrice) + "đ → " + base::fmtVND(in.price) + "đ";
      detail["old_price"] = oldPrice;
      detail["price"] = in.price;
    } else {
      summary = "Sửa món " + in.name;
    }
    if (in.price_mode != "fixed") {
      summary += " (" + modeText(in.price_mode, in.weight_unit) + ")";
      detail["price_mode"] = in.price_mode;
      detail["min_price"] = in.min_price;
    }
    detail["summary"] = summary;
    db::auditTx(tx, staff, std::nullopt, "menu", 0, detail);
    return id;
  });
}

void setItemGroups(db::Tx& tx, int64_t itemID, const std::vector<int64_t>& groupIDs) {
  // The list given is the complete new set, so an empty one detaches every group. A repeated id
  // keeps its first place but still uses up a number: 7, 7, 9 stores 7 at 0 and 9 at 2, which is
  // enough since only the order counts.
  tx.Exec("DELETE FROM item_option_groups WHERE item_id=?", itemID);
  int pos = 0;
  for (int64_t gid : groupIDs) {
    tx.Exec("INSERT OR IGNORE INTO item_option_groups(item_id, group_id, sort) VALUES(?,?,?)", itemID, gid, pos++);
  }
}

DeletedItem DeleteItem(db::Store& s, int64_t id, int64_t staff) {
  struct Info {
    std::string name, image;
    int64_t lines = 0;
  };
  auto info = s.Read([&](db::Reader& r) -> std::optional<Info> {
    db::Stmt q = r.Query(
        "SELECT name, COALESCE(image, ''), (SELECT COUNT(*) FROM order_items WHERE item_id = items.id) "
        "FROM items WHERE id=? AND deleted=0",
        id);
    if (!q.Next()) return std::nullopt;
    return Info{q.Text(0), q.Text(1), q.Int(2)};
  });
  if (!info) throw base::Error(base::ErrNotFound);
  bool deactivated = s.Write([&](db::Tx& tx) {
    // An item that stands on any bill line keeps its row, because the line refers to it by id.
    bool soft = info->lines > 0;
    if (!soft) {
      try {
        tx.Exec("DELETE FROM items WHERE id=?", id);
      } catch (const db::DbError& e) {
        // Other records (buffet packages, stored bottles) may still name the item: keep the row.
        if (!db::IsConstraint(e)) throw;
        soft = true;
      }
    }
    // Clearing the image means the row no longer names the file; the name read earlier goes back
    // to the caller in DeletedItem, along with whether the row was kept.
    if (soft) tx.Exec("UPDATE items SET deleted=1, active=0, image=NULL WHERE id=?", id);
    db::auditTx(tx, staff, std::nullopt, "menu", 0, {{"item", info->name}, {"summary", "Xoá món " + info->name}});
    return soft;
  });
  return DeletedItem{deactivated, info->image};
}

std::string SetItemImage(db::Store& s, int64_t itemID, const std::string& file) {
  return s.Write([&](db::Tx& tx) {
    // The former name is read in the same transaction that replaces it, so the caller gets exactly
    // the file name this call displaced, or an empty string if there was none.
    db::Stmt q = tx.Query("SELECT COALESCE(image, '') FROM items WHERE id=? AND deleted=0", itemID);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    std::string former = q.Text(0);
    // An empty file name removes the picture: null is stored, not an empty string.
    std::optional<std::string> value;
    if (!file.empty()) value = file;
    tx.Exec("UPDATE items SET image=? WHERE id=?", value, itemID);
    return former;
  });
}

// ---- option groups ----

int64_t SaveOptionGroup(db::Store& s, int64_t id, const std::string& rawName, int minSelect, int maxSelect,
                        std::vector<Option> options, int64_t staff) {
  std::string name = base::CleanName(rawName, "nhóm tuỳ chọn");
  if (options.empty()) throw base::UserInvalid("Nhóm cần ít nhất 1 lựa chọn");
  if (options.size() > kMaxOptions) throw base::UserInvalid("Tối đa 50 lựa chọn");
  int n = int(options.size());
  // With three options, 0 to 1 and 1 to 3 pass, while 2 to 1 and 0 to 4 are refused. The maximum
  // must be at least 1.
  if (maxSelect <= 0 || minSelect < 0 || maxSelect < minSelect || maxSelect > n) {
    throw base::UserInvalid(fmt::format("Số lựa chọn tối thiểu/tối đa không hợp lệ (tối đa ≤ {} lựa chọn)", n));
  }
  std::set<std::string> seen;
  for (auto& o : options) {
    o.name = base::CleanName(o.name, "lựa chọn");
    // Duplicates are found on the folded name because saveGroupTx matches options to stored rows
    // by that same key; two equal keys would compete for one row.
    if (!seen.insert(base::Fold(o.name)).second) throw base::UserInvalid(fmt::format("Trùng lựa chọn “{}”", o.name));
    if (o.price_delta < -kMaxDelta || o.price_delta > kMaxDelta)
      throw base::UserInvalid("Giá thêm không hợp lệ");
  }
  if (auto found = s.Read([&](db::Reader& r) {
        // Option groups are removed outright and have no deleted flag, so every stored group takes
        // part in the comparison.
        return clash(r, "SELECT id, name FROM option_groups", base::Fold(name), id);
      })) {
    throw base::UserInvalid(fmt::format("Đã có nhóm “{}”", *found));
  }
  return s.Write([&](db::Tx& tx) {
    int64_t out = saveGroupTx(tx, id, name, minSelect, maxSelect, options);
    db::auditTx(tx, staff, std::nullopt, "menu", 0,
            {{"summary", fmt::format("Nhóm tuỳ chọn {} ({} lựa chọn)", name, options.size())}});
    return out;
  });
}

int64_t saveGroupTx(db::Tx& tx, int64_t id, const std::string& name, int minSelect, int maxSelect,
                    const std::vector<Option>& options) {
  if (id > 0) {
    if (tx.Exec("UPDATE option_groups SET name=?, min_select=?, max_select=? WHERE id=?", name, minSelect, maxSelect,
                id) == 0) {
      throw base::Error(base::ErrNotFound);
    }
  } else {
    tx.Exec("INSERT INTO option_groups(name, min_select, max_select, sort) "
            "VALUES(?,?,?,(SELECT COALESCE(MAX(sort), -1) + 1 FROM option_groups))",
            name, minSelect, maxSelect);
    id = tx.LastInsertId();
  }
  // Option ids stay stable across edits: items' recipes and bills refer to them.
  std::map<int64_t, std::string> existing;
  // If stored names fold to the same key, try_emplace keeps the first in sort order.
  std::map<std::string, int64_t> byKey;
  {
    db::Stmt q = tx.Query("SELECT id, name FROM options WHERE group_id=? ORDER BY sort, id", id);
    while (q.Next()) {
      existing[q.Int(0)] = q.Text(1);
      byKey.try_emplace(base::Fold(q.Text(1)), q.Int(0));
    }
  }
  std::set<int64_t> used;
  int pos = 0;
  for (const auto& o : options) {
    // An option is matched by id if that id belongs to this group, else by folded name. With 11
    // "Nhỏ" and 12 "Lớn" stored, the input 11 "Vừa", 0 "Lớn", 0 "To" renames 11, finds 12 by name
    // and inserts "To". An id from another group is not in existing, so that group's option is
    // never touched.
    int64_t oid = 0;
    if (o.id > 0 && existing.count(o.id)) oid = o.id;
    else if (auto k = byKey.find(base::Fold(o.name)); k != byKey.end()) oid = k->second;
    // A stored row can be claimed once. With 11 "A" stored, the input 11 "B", 0 "A" renames 11
    // first; the second option then finds 11 by its old name, sees it is taken and becomes a new
    // row.
    if (oid > 0 && !used.count(oid)) {
      tx.Exec("UPDATE options SET name=?, price_delta=?, sort=? WHERE id=?", o.name, o.price_delta, pos, oid);
      used.insert(oid);
    } else {
      tx.Exec("INSERT INTO options(group_id, name, price_delta, sort) VALUES(?,?,?,?)", id, o.name, o.price_delta,
              pos);
      used.insert(tx.LastInsertId());
    }
    ++pos;
  }
  // Only after the whole list has been matched is it known which stored options nobody claimed;
  // those were dropped by the owner.
  for (const auto& [oid, oname] : existing) {
    if (!used.count(oid)) tx.Exec("DELETE FROM options WHERE id=?", oid);
  }
  return id;
}

void DeleteOptionGroup(db::Store& s, int64_t id, int64_t staff) {
  // The name is fetched before the delete because the audit row needs it, and a missing one
  // doubles as the not-found check.
  auto name = s.Read([&](db::Reader& r) { return r.QueryText("SELECT name FROM option_groups WHERE id=?", id); });
  if (!name) throw base::Error(base::ErrNotFound);
  s.Write([&](db::Tx& tx) {
    tx.Exec("DELETE FROM option_groups WHERE id=?", id);
    db::auditTx(tx, staff, std::nullopt, "menu", 0, {{"summary", "Xoá nhóm tuỳ chọn " + *name}});
  });
}

// ---- sorting ----

void Reorder(db::Store& s, const std::string& kind, const std::vector<int64_t>& ids) {
  // The request only picks one of these fixed statements; its text never reaches the SQL.
  static const std::map<std::string, const char*> kStatements = {
      {"categories", "UPDATE categories SET sort=? WHERE id=?"},
      {"items", "UPDATE items SET sort=? WHERE id=?"},
      {"groups", "UPDATE option_groups SET sort=? WHERE id=?"},
      {"areas", "UPDATE areas SET sort=? WHERE id=?"},
      {"tables", "UPDATE tables SET sort=? WHERE id=?"},
  };
  auto stmt = kStatements.find(kind);
  if (stmt == kStatements.end()) throw base::Invalid("sort kind");
  if (ids.empty() || ids.size() > kMaxSortIDs) throw base::Invalid("sort ids");
  s.Write([&](db::Tx& tx) {
    int pos = 0;
    // The position in the list becomes the sort: 7, 3, 9 gives 7 the value 0, 3 the value 1 and 9
    // the value 2. An unknown id changes no row but uses up its number, and rows left out of the
    // list keep their old sort, so callers should send the complete list. One transaction keeps a
    // half-applied order from being seen.
    for (int64_t id : ids) tx.Exec(stmt->second, pos++, id);
  });
}

}  // namespace brimvex::catalogue
