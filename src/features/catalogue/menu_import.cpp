/*
 * Matches an uploaded menu against the stored one and says what would change, then on request
 * writes it. Both entry points load the live menu into a MenuIndex keyed by folded names and hand
 * it with the parsed file to plan(), which gives groups and dish rows an action, a list of changes
 * or errors. PlanImport returns that preview; ApplyImport plans again inside its write
 * transaction, refuses the whole file if anything is wrong, and otherwise saves groups, then
 * missing categories, then dishes with their channel prices and group links. Rows are tied
 * together by index, so the plan must keep one entry per dish row.
 */
#include "features/catalogue/menu_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/fold.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/catalogue/menu.h"
#include "features/catalogue/menu_admin.h"
#include "features/channels/channels.h"

namespace brimvex::catalogue {

namespace {

using menuio::File;

// ---- the menu as it is ----

struct IdxCategory {
  int64_t id = 0;
  // A non-empty system marks a category that the import must not put dishes into.
  std::string name, station, system;
};

struct IdxDish {
  int64_t id = 0;
  int64_t price = 0;
  std::string station;  // own; empty when it follows the category
  bool active = true;
  // The unit matters only when the mode is "weight", but it is kept for the other modes too.
  std::string mode, unit;
  int64_t minPrice = 0;
  std::vector<int64_t> groups;  // in link order
};

// Limits and options as stored, which plan() compares with the file to tell an update from an
// unchanged group.
struct IdxGroup {
  int64_t id = 0;
  std::string name;
  int minSelect = 0, maxSelect = 1;
  std::vector<Option> options;
};

// Snapshot of the non-deleted menu. Planned::matched points into its dishes, so the index has to
// outlive the plan and stay unmodified while those pointers are in use.
struct MenuIndex {
  std::map<std::string, IdxCategory> categories;  // by name key
  std::map<std::string, IdxDish> dishes;          // by itemKey
  std::map<std::string, IdxGroup> groups;         // by name key
  // Holds every group, including those whose name key lost to an older one in groups, so that a
  // dish linked to such a duplicate still resolves to a name.
  std::map<int64_t, std::string> groupNames;      // by group id
  std::map<std::string, int64_t> channels;        // by name key
  std::map<int64_t, std::map<int64_t, int64_t>> channelPrices;  // channel id -> dish id -> price
};

// A dish is identified by category and folded name, so the same name in two categories is two
// dishes. The id is only digits, so a "|" inside a name cannot make two keys collide.
std::string itemKey(int64_t categoryID, const std::string& name) {
  return std::to_string(categoryID) + "|" + base::Fold(name);
}

// Takes the base connection so that the preview can run it on a Reader and the import on its own
// Tx. The ORDER BY clauses matter: try_emplace keeps the first row for a key, which makes the
// lowest id win.
MenuIndex readIndex(db::Conn& c) {
  MenuIndex x;
  {
    db::Stmt q = c.Query("SELECT id, name, station, system FROM categories WHERE deleted = 0 ORDER BY id");
    while (q.Next()) {
      // Several categories with one name key: the oldest is matched.
      x.categories.try_emplace(base::Fold(q.Text(1)), IdxCategory{q.Int(0), q.Text(1), q.Text(2), q.Text(3)});
    }
  }
  // Collected before the dishes are read so each dish can take its links in one lookup, already in
  // link order.
  std::map<int64_t, std::vector<int64_t>> links;
  {
    db::Stmt q = c.Query("SELECT item_id, group_id FROM item_option_groups ORDER BY sort, group_id");
    while (q.Next()) links[q.Int(0)].push_back(q.Int(1));
  }
  {
    db::Stmt q = c.Query(
        "SELECT id, category_id, name, price, COALESCE(station, ''), active, price_mode, weight_unit, min_price "
        "FROM items WHERE deleted = 0 ORDER BY id");
    while (q.Next()) {
      IdxDish d;
      d.id = q.Int(0);
      d.price = q.Int(3);
      d.station = q.Text(4);
      d.active = q.Int(5) != 0;
      d.mode = q.Text(6);
      d.unit = q.Text(7);
      d.minPrice = q.Int(8);
      if (auto l = links.find(d.id); l != links.end()) d.groups = l->second;
      x.dishes.try_emplace(itemKey(q.Int(1), q.Text(2)), std::move(d));
    }
  }
  {
    // The LEFT JOIN keeps groups without options; they come back as one row with a null option id,
    // which the check below skips.
    db::Stmt q = c.Query(
        "SELECT g.id, g.name, g.min_select, g.max_select, o.id, o.name, o.price_delta "
        "FROM option_groups g LEFT JOIN options o ON o.group_id = g.id ORDER BY g.id, o.sort, o.id");
    while (q.Next()) {
      int64_t id = q.Int(0);
      std::string key = base::Fold(q.Text(1));
      x.groupNames.try_emplace(id, q.Text(1));
      // Groups sharing a name key count as the oldest one, with every option of them.
      auto it = x.groups.try_emplace(key, IdxGroup{id, q.Text(1), int(q.Int(2)), int(q.Int(3)), {}}).first;
      if (!q.IsNull(4)) it->second.options.push_back(Option{q.Int(4), q.Text(5), q.Int(6)});
    }
  }
  // Ids of non-deleted channels. Prices left behind by deleted channels are dropped with it, so
  // they never show up as a difference.
  std::set<int64_t> live;
  {
    db::Stmt q = c.Query("SELECT id, name FROM channels WHERE deleted = 0 ORDER BY sort, id");
    while (q.Next()) {
      x.channels.try_emplace(base::Fold(q.Text(1)), q.Int(0));
      live.insert(q.Int(0));
    }
  }
  {
    db::Stmt q = c.Query("SELECT channel_id, item_id, price FROM channel_prices");
    while (q.Next())
      if (live.count(q.Int(0))) x.channelPrices[q.Int(0)][q.Int(1)] = q.Int(2);
  }
  return x;
}

// ---- the groups of the file ----

struct FileGroup {
  std::string key;
  // The first row that names the group; the preview reports the group under it.
  int row = 0;
  std::string name;
  bool multi = false, required = false;
  std::vector<Option> options;
  std::vector<std::string> errors;
};

// Gathers the option rows into groups, in order of first appearance. Rows of one group need not be
// adjacent, since they are joined by name key. The map stores positions rather than pointers
// because the vector may reallocate as it grows.
std::vector<FileGroup> fileGroups(const File& f) {
  std::vector<FileGroup> out;
  std::map<std::string, size_t> at;
  for (const auto& r : f.options) {
    // A row without a group name is a group of its own; no name key starts with a NUL.
    std::string key = r.group.empty() ? std::string(1, '\0') + std::to_string(r.row) : base::Fold(r.group);
    auto [it, fresh] = at.try_emplace(key, out.size());
    if (fresh) {
      FileGroup g;
      g.key = key;
      g.row = r.row;
      g.name = r.group;
      out.push_back(std::move(g));
    }
    FileGroup& g = out[it->second];
    // One row is enough to set a flag for the whole group: of three rows where only the second
    // says "nhiều", the group is still multi.
    g.multi = g.multi || r.kind == "nhiều";
    g.required = g.required || r.required;
    // A faulty row adds its errors but no option. The option list may then be incomplete, which
    // does no harm because a group with errors stops the import.
    if (r.errors.empty()) g.options.push_back(Option{0, r.option, r.delta});
    for (const auto& e : r.errors) g.errors.push_back(fmt::format("Dòng {}: {}", r.row, e));
  }
  return out;
}

// min_select and max_select the file asks for. The file only says "required" and "multi": when
// those agree with the stored group its own limits are kept (within the new option count), so
// that a menu exported and read back unchanged stays unchanged.
std::pair<int, int> selectLimits(const FileGroup& g, const IdxGroup* stored) {
  // For a required, multi group with 5 options stored as 2 to 3, both flags agree and the result
  // stays {2, 3}; with only 2 options left it becomes {2, 2}. If the stored group were optional,
  // the flags would differ and 5 options would give {1, 5}.
  int n = int(g.options.size());
  int minSel = g.required ? 1 : 0;
  int maxSel = g.multi && n > 0 ? n : 1;
  if (stored && (stored->minSelect > 0) == g.required && (stored->maxSelect > 1) == (maxSel > 1)) {
    maxSel = std::clamp(stored->maxSelect, 1, std::max(n, 1));
    minSel = std::clamp(stored->minSelect, 0, maxSel);
  }
  return {minSel, maxSel};
}

std::string optionText(const Option& o) {
  if (o.price_delta == 0) return o.name;
  return o.name + " (+" + base::fmtVND(o.price_delta) + "đ)";
}

std::string modeText(const std::string& mode, const std::string& unit) {
  if (mode == "open") return "nhập giá";
  if (mode == "weight") return "theo cân /" + unit;
  return "giá cố định";
}

// The station of a dish as the plan compares it: one equal to its category's counts as following it.
std::string ownStation(const IdxDish& d, const std::string& categoryStation) {
  // Returning "" for both cases keeps a dish that stores its category's station explicitly from
  // being reported as changed.
  return d.station == categoryStation ? "" : d.station;
}

// What plan() hands to ApplyImport: the preview plus the working data needed to write it, so that
// nothing is matched a second time.
struct Planned {
  ImportPreview plan;
  std::vector<FileGroup> groups;
  std::vector<const IdxDish*> matched;  // per dish row; null when new or wrong
};

// Pure comparison without database access. Problems are collected rather than thrown, so the owner
// sees all of them in one preview.
Planned plan(const MenuIndex& x, const File& f) {
  Planned out;
  ImportPreview& p = out.plan;
  p.errors = f.errors;
  for (const auto& ch : f.channels) {
    if (!x.channels.count(base::Fold(ch))) {
      p.errors.push_back("Cột “Giá " + ch + "”: không có kênh bán “" + ch +
                         "” (thêm ở Quản lý → Kênh app giao hàng, hoặc xoá cột)");
    }
  }

  out.groups = fileGroups(f);
  // Groups defined in this file, so a dish may refer to one that does not exist in the menu yet.
  std::set<std::string> fileKeys;
  for (const auto& g : out.groups) {
    fileKeys.insert(g.key);
    ImportGroup ig;
    ig.row = g.row;
    ig.name = g.name;
    ig.multi = g.multi;
    ig.required = g.required;
    for (const auto& o : g.options) ig.options.push_back(optionText(o));
    ig.errors = g.errors;
    if (!g.errors.empty()) {
      p.summary.error_rows++;
    } else if (auto it = x.groups.find(g.key); it != x.groups.end()) {
      const IdxGroup& s = it->second;
      auto [minSel, maxSel] = selectLimits(g, &s);
      // Options are compared position by position with their exact names, so reordering them or
      // changing only the case of a name counts as an update.
      bool same = s.minSelect == minSel && s.maxSelect == maxSel && s.options.size() == g.options.size();
      for (size_t i = 0; same && i < g.options.size(); ++i)
        same = s.options[i].name == g.options[i].name && s.options[i].price_delta == g.options[i].price_delta;
      ig.action = same ? "unchanged" : "update";
      if (!same) p.summary.update_groups++;
    } else {
      ig.action = "create";
      p.summary.create_groups++;
    }
    p.groups.push_back(std::move(ig));
  }

  // New categories take the first station given on one of their rows, else bar.
  std::map<std::string, std::string> newStation;
  // Runs ahead of the main loop because a later row can decide the station: if the first row of a
  // new category leaves it blank and the second names one, both rows are planned with that one.
  for (const auto& r : f.items) {
    if (r.category.empty()) continue;
    std::string key = base::Fold(r.category);
    if (x.categories.count(key)) continue;
    auto& st = newStation[key];
    if (st.empty()) st = r.station;
  }
  for (auto& [key, st] : newStation)
    if (st.empty()) st = "bar";

  // Keeps a new category from being listed once per dish. It is filled only by rows without
  // errors.
  std::set<std::string> newCats;
  for (const auto& r : f.items) {
    ImportItem it;
    it.row = r.row;
    it.category = r.category;
    it.name = r.name;
    it.price = r.price;
    it.groups = r.groups;
    it.hidden = r.hidden;
    it.errors = r.errors;
    for (const auto& g : r.groups) {
      std::string key = base::Fold(g);
      if (!fileKeys.count(key) && !x.groups.count(key))
        it.errors.push_back("Không có nhóm tuỳ chọn “" + g + "” (thêm vào sheet Tuỳ chọn)");
    }
    std::string catKey = base::Fold(r.category);
    const IdxCategory* cat = nullptr;
    if (auto c = x.categories.find(catKey); c != x.categories.end()) cat = &c->second;
    // Hidden system categories (buffet and the like) never show on the menu pages.
    if (cat && !cat->system.empty())
      it.errors.push_back("Danh mục “" + cat->name + "” là danh mục của hệ thống, không nhập món vào được");
    // The lookup always finds an entry here, because the loop above added every non-empty category
    // that is not stored.
    std::string catStation = cat ? cat->station : (r.category.empty() ? "bar" : newStation[catKey]);
    const IdxDish* dish = nullptr;
    // A category that is not stored yet cannot hold dishes, so its rows are always new.
    if (cat) {
      if (auto d = x.dishes.find(itemKey(cat->id, r.name)); d != x.dishes.end()) dish = &d->second;
    }
    // A station equal to the category's is treated as not given. When the file has no station
    // column, an existing dish keeps its own one, so the missing column is not read as a wish to
    // clear it.
    std::string own = !r.station.empty() && r.station != catStation ? r.station : "";
    if (!f.has_station && dish) own = ownStation(*dish, catStation);
    it.station = own.empty() ? catStation : own;

    if (!it.errors.empty()) {
      p.summary.error_rows++;
      p.items.push_back(std::move(it));
      // A null keeps matched aligned with the file's rows. Every path through this loop must push
      // exactly one item and one pointer, since ApplyImport reads both by row index.
      out.matched.push_back(nullptr);
      continue;
    }
    if (!cat && newCats.insert(catKey).second) p.summary.new_categories.push_back(r.category);
    if (!dish) {
      it.action = "create";
      p.summary.create_items++;
      p.items.push_back(std::move(it));
      out.matched.push_back(nullptr);
      continue;
    }

    // These texts are shown to the owner and also decide the action: with none, the dish is
    // "unchanged" and ApplyImport skips it. A newly imported column therefore needs its own check
    // here, or its edits are never written.
    auto& ch = it.changes;
    if (dish->price != r.price) {
      it.old_price = dish->price;
      ch.push_back("giá " + base::fmtVND(dish->price) + " → " + base::fmtVND(r.price));
    }
    if (own != ownStation(*dish, catStation)) ch.push_back("khu chế biến");
    for (const auto& name : f.channels) {
      auto c = x.channels.find(base::Fold(name));
      if (c == x.channels.end()) continue;
      auto cell = r.channel_prices.find(name);
      // -1 stands for "no own price", in which case the dish follows the channel's percentage.
      // That is a change only if a price is stored now; an empty cell for a dish without one is no
      // difference.
      int64_t want = cell == r.channel_prices.end() ? -1 : cell->second;
      std::optional<int64_t> have;
      if (auto prices = x.channelPrices.find(c->second); prices != x.channelPrices.end()) {
        if (auto pr = prices->second.find(dish->id); pr != prices->second.end()) have = pr->second;
      }
      if (want < 0) {
        if (have) ch.push_back("giá " + name + ": theo % kênh");
      } else if (!have || *have != want) {
        ch.push_back("giá " + name + " " + base::fmtVND(want));
      }
    }
    if (f.has_pricing) {
      // The weight unit only means something for dishes sold by weight.
      bool unitDiffers = r.price_mode == "weight" && r.weight_unit != dish->unit;
      if (r.price_mode != dish->mode || unitDiffers || r.min_price != dish->minPrice)
        ch.push_back("cách tính giá: " + modeText(r.price_mode, r.weight_unit));
    }
    // Without the column, visibility is neither compared nor altered.
    if (f.has_hidden) {
      if (r.hidden && dish->active) ch.push_back("ẩn");
      if (!r.hidden && !dish->active) ch.push_back("hiện lại");
    }
    if (f.has_groups) {
      // Compared as ordered lists of name keys, so the same groups in another order are a change.
      // A link whose group no longer exists becomes a NUL, which matches no name and so forces an
      // update.
      std::vector<std::string> have, want;
      for (int64_t gid : dish->groups) {
        auto n = x.groupNames.find(gid);
        have.push_back(n == x.groupNames.end() ? std::string(1, '\0') : base::Fold(n->second));
      }
      for (const auto& g : r.groups) want.push_back(base::Fold(g));
      if (have != want) ch.push_back("tuỳ chọn");
    }
    if (ch.empty()) {
      it.action = "unchanged";
      p.summary.unchanged++;
    } else {
      it.action = "update";
      p.summary.update_items++;
    }
    p.items.push_back(std::move(it));
    out.matched.push_back(dish);
  }

  // Reported only when the file has no other error, so that a file that could not be read properly
  // is not also called empty.
  if (f.items.empty() && p.errors.empty()) p.errors.push_back("File không có món nào");
  p.ok = p.errors.empty() && p.summary.error_rows == 0;
  return out;
}

// Starts from an explicit array so that an empty list reaches the client as [] and not as null.
template <typename T>
nlohmann::json list(const std::vector<T>& v) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& x : v) a.push_back(x);
  return a;
}

}  // namespace

void to_json(nlohmann::json& j, const ImportItem& it) {
  j = nlohmann::json{{"row", it.row},         {"category", it.category},     {"name", it.name},
                     {"price", it.price},     {"station", it.station},       {"groups", list(it.groups)},
                     {"hidden", it.hidden},   {"action", it.action},         {"changes", list(it.changes)},
                     {"errors", list(it.errors)}};
  // Present only when the price differs, so its presence alone tells the client to show old and
  // new.
  if (it.old_price) j["old_price"] = *it.old_price;
}

void to_json(nlohmann::json& j, const ImportGroup& g) {
  j = nlohmann::json{{"row", g.row},       {"name", g.name},     {"multi", g.multi},
                     {"required", g.required}, {"options", list(g.options)}, {"action", g.action},
                     {"errors", list(g.errors)}};
}

void to_json(nlohmann::json& j, const ImportSummary& s) {
  j = nlohmann::json{{"new_categories", list(s.new_categories)},
                     {"create_items", s.create_items},
                     {"update_items", s.update_items},
                     {"unchanged", s.unchanged},
                     {"create_groups", s.create_groups},
                     {"update_groups", s.update_groups},
                     {"error_rows", s.error_rows}};
}

void to_json(nlohmann::json& j, const ImportPreview& p) {
  j = nlohmann::json{{"items", list(p.items)},
                     {"groups", list(p.groups)},
                     {"errors", list(p.errors)},
                     {"summary", p.summary},
                     {"ok", p.ok}};
}

// The base class is initialised before the member, so the JSON copy of the preview is made before
// p is moved from.
ImportRefused::ImportRefused(const std::string& msg, ImportPreview p)
    : base::UserError(base::ErrInvalid, msg, nlohmann::json{{"preview", p}}), plan(std::move(p)) {}

// Read-only. A bad file does not throw here; its faults come back in the preview with ok set to
// false.
ImportPreview PlanImport(db::Store& s, const menuio::File& f) {
  return s.Read([&](db::Reader& r) { return plan(readIndex(r), f).plan; });
}

// Plans afresh instead of accepting an earlier preview, because the menu may have changed since
// that was shown. The index is read through the same transaction that writes, and the refusal is
// thrown before the first write.
ImportPreview ApplyImport(db::Store& s, const menuio::File& f, int64_t staff) {
  return s.Write([&](db::Tx& tx) {
    MenuIndex x = readIndex(tx);
    Planned pl = plan(x, f);
    ImportPreview& p = pl.plan;
    if (!p.ok) {
      // The larger of the two counts, not their sum: 2 faulty rows and 3 file errors give 3. It is
      // at least 1, as p.ok is false only when one of them is non-zero.
      int n = std::max<int>(p.summary.error_rows, int(p.errors.size()));
      throw ImportRefused(fmt::format("File còn {} dòng lỗi — sửa rồi tải lên lại", n), p);
    }

    // Groups are saved before the dishes because new ones get their ids here and the dish links
    // need those. The limits are worked out with the same function as in the plan, so the preview
    // and the stored result agree.
    std::map<std::string, int64_t> groupIDs;
    for (const auto& g : pl.groups) {
      const IdxGroup* stored = nullptr;
      if (auto it = x.groups.find(g.key); it != x.groups.end()) stored = &it->second;
      auto [minSel, maxSel] = selectLimits(g, stored);
      groupIDs[g.key] = saveGroupTx(tx, stored ? stored->id : 0, g.name, minSel, maxSel, g.options);
    }
    // Adds stored groups that the file does not define; try_emplace leaves the ids saved above in
    // place. With both sets present, the at() lookup further down cannot miss, as plan() rejected
    // unknown group names.
    for (const auto& [key, g] : x.groups) groupIDs.try_emplace(key, g.id);

    // Grows as categories are created below, so later rows with the same name key reuse the new
    // one instead of inserting it again.
    std::map<std::string, std::pair<int64_t, std::string>> cats;  // name key -> id, station
    for (const auto& [key, c] : x.categories) cats[key] = {c.id, c.station};

    for (size_t i = 0; i < f.items.size(); ++i) {
      const menuio::ItemRow& r = f.items[i];
      const ImportItem& it = p.items[i];
      const IdxDish* dish = pl.matched[i];
      std::string catKey = base::Fold(r.category);
      auto cat = cats.find(catKey);
      if (cat == cats.end()) {
        // Both branches give the station the plan assumed: a blank first row carries the planned
        // station, and a filled one is the first station given, which is what the plan picked.
        std::string station = r.station.empty() ? it.station : r.station;
        tx.Exec("INSERT INTO categories(name, station, sort) "
                "VALUES(?, ?, (SELECT COALESCE(MAX(sort), -1) + 1 FROM categories))",
                r.category, station);
        cat = cats.emplace(catKey, std::make_pair(tx.LastInsertId(), station)).first;
      }
      auto [catID, catStation] = cat->second;
      // Stays unset when the dish follows its category, so that a later change of the category's
      // station reaches the dish as well.
      std::optional<std::string> station;
      if (it.station != catStation) station = it.station;

      int64_t id = 0;
      if (dish) {
        if (it.action != "update") continue;
        id = dish->id;
        // Without a hidden column the dish keeps its present state. The name is not part of the
        // update, so a spelling that differs only in ways the name key ignores stays as stored.
        bool active = f.has_hidden ? !r.hidden : dish->active;
        tx.Exec("UPDATE items SET price=?, station=?, active=? WHERE id=?", r.price, station, active, id);
        if (f.has_pricing) {
          // The stored unit is kept when the dish is not sold by weight, matching the plan, which
          // ignores unit differences in that case.
          std::string unit = r.price_mode == "weight" ? r.weight_unit : dish->unit;
          tx.Exec("UPDATE items SET price_mode=?, weight_unit=?, min_price=? WHERE id=?", r.price_mode, unit,
                  r.min_price, id);
        }
      } else {
        std::string mode = r.price_mode.empty() ? "fixed" : r.price_mode;
        std::string unit = r.weight_unit.empty() ? "kg" : r.weight_unit;
        // The new dish goes to the end of its category: with sorts 0 to 4 it gets 5, and in an
        // empty category -1 + 1 gives 0.
        tx.Exec("INSERT INTO items(category_id, name, price, station, active, price_mode, weight_unit, min_price, "
                "sort) VALUES(?,?,?,?,?,?,?,?,(SELECT COALESCE(MAX(sort), -1) + 1 FROM items WHERE category_id=?))",
                catID, r.name, r.price, station, !r.hidden, mode, unit, r.min_price, catID);
        id = tx.LastInsertId();
      }
      // Covers only channels that have a column in the file, so prices of the others stay
      // untouched. An empty cell is passed as -1, the same marker the plan uses.
      for (const auto& name : f.channels) {
        auto c = x.channels.find(base::Fold(name));
        if (c == x.channels.end()) continue;
        auto cell = r.channel_prices.find(name);
        channels::setChannelPricesTx(tx, c->second, {{id, cell == r.channel_prices.end() ? -1 : cell->second}});
      }
      // Without a groups column an existing dish keeps its links. Otherwise the whole list is
      // passed in file order, the order that the plan compared.
      if (f.has_groups || !dish) {
        std::vector<int64_t> ids;
        for (const auto& g : r.groups) ids.push_back(groupIDs.at(base::Fold(g)));
        setItemGroups(tx, id, ids);
      }
    }

    nlohmann::json detail{
        {"summary", fmt::format("Thêm {} món, cập nhật {} món, {} danh mục mới, {} nhóm tuỳ chọn mới, {} nhóm cập nhật",
                                p.summary.create_items, p.summary.update_items, p.summary.new_categories.size(),
                                p.summary.create_groups, p.summary.update_groups)},
        {"create_items", p.summary.create_items},
        {"update_items", p.summary.update_items}};
    // One audit row stands for the whole import, written in the same transaction, and also when
    // every row turned out unchanged.
    db::auditTx(tx, staff, std::nullopt, "menu_import", 0, detail);
    return p;
  });
}

}  // namespace brimvex::catalogue
