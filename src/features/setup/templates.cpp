/*
 * Lays out the floor and fills the menu of a new shop, replacing what was there. Both entry points
 * validate their input, refuse once the shop has any order, and then do their replacing in one
 * write transaction, so a failure midway leaves the old floor or menu. A template with hourly
 * billing then also gets a rate plan and timed tables, in separate writes after the menu is
 * committed.
 */
#include "features/setup/templates.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/bar/bottles.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/catalogue/menu_admin.h"

namespace brimvex::setup {

using nlohmann::json;

void from_json(const json& j, AreaSpec& a) {
  a.name = j.value("name", std::string());
  // Accepts the full integer range here; SetupFloor applies the real limit with a message for the
  // user.
  a.tables = base::IntField(j, "tables", base::kIntMin, base::kIntMax);
  a.prefix = j.value("prefix", std::string());
  a.timed = j.value("timed", false);
}

void to_json(json& j, const MenuTemplate& t) {
  j = json{{"id", t.id}, {"name", t.name}, {"desc", t.desc}, {"item_count", t.item_count}, {"sample", t.sample}};
  // Written only when true, so a reader must take a missing key as false.
  if (t.timed) j["timed"] = true;
}

bool hasOrders(db::Store& s) {
  return s.Read([](db::Reader& db) { return db.QueryInt("SELECT COUNT(*) FROM orders").value_or(0) > 0; });
}

int64_t SetupFloor(db::Store& s, const std::vector<AreaSpec>& areas) {
  if (areas.size() > 20) throw base::UserInvalid("Tối đa 20 khu vực");
  struct Clean {
    std::string name, prefix;
    int64_t tables;
    bool timed;
  };
  // All areas are cleaned and checked before the first write, so one bad area refuses the whole
  // request.
  std::vector<Clean> clean;
  for (const auto& a : areas) {
    Clean c{base::CleanName(a.name, "khu vực"), std::string(base::TrimSpace(base::ValidUTF8(a.prefix))), a.tables, a.timed};
    // 0 is allowed and gives an area without tables.
    if (a.tables < 0 || a.tables > 100) throw base::UserInvalid("Mỗi khu vực tối đa 100 bàn");
    if (c.prefix.empty()) c.prefix = "Bàn";
    clean.push_back(std::move(c));
  }
  if (hasOrders(s)) throw base::UserInUse("Quán đã có hoá đơn — sửa bàn trong Quản lý → Thực đơn → Bàn");
  return s.Write([&](db::Tx& tx) {
    // The old floor goes first, inside the same transaction that builds the new one.
    catalogue::clearFloorTx(tx);
    int64_t made = 0;
    for (size_t k = 0; k < clean.size(); ++k) {
      int64_t area = catalogue::createAreaTx(tx, clean[k].name, int(k));
      for (int64_t n = 1; n <= clean[k].tables; ++n) {
        // Numbers start at 1 in each area while positions start at 0: three tables with the prefix
        // "Bàn" become "Bàn 1" to "Bàn 3" at positions 0 to 2.
        int64_t table = catalogue::createTableTx(tx, area, clean[k].prefix + " " + std::to_string(n), 4, int(n - 1));
        if (clean[k].timed) catalogue::setTableTimedTx(tx, table, true);
        ++made;
      }
    }
    return made;
  });
}

namespace {

void applyHourlyTemplate(db::Store& s, const timed::RatePlan& plan) {
  // The active owner with the lowest id is named for the rate plan, or 0 if there is none.
  int64_t owner = s.Read([](db::Reader& db) {
    return db.QueryInt("SELECT id FROM staff WHERE role='owner' AND active=1 ORDER BY id LIMIT 1").value_or(0);
  });
  // Rate plans that exist are kept; the template's plan is added as the default only to a shop
  // without one.
  if (timed::RatePlans(s, false).empty()) {
    timed::RatePlan p = plan;
    p.is_default = true;
    timed::SaveRatePlan(s, 0, owner, p);
  }
  s.Write([](db::Tx& tx) { catalogue::timeAllTablesTx(tx); });
}

}  // namespace

int64_t ApplyMenuTemplate(db::Store& s, const std::string& id, int64_t staff) {
  // Offered by id only, apart from the templates that MenuTemplates lists.
  static const MenuTemplate empty = [] {
    MenuTemplate t;
    t.id = "empty";
    t.name = "Thực đơn trống";
    return t;
  }();
  const MenuTemplate* tpl = nullptr;
  if (id == "empty") tpl = &empty;
  for (const auto& t : MenuTemplates())
    if (t.id == id) tpl = &t;
  if (!tpl) throw base::UserInvalid("Không có mẫu thực đơn " + base::Quote(id));
  if (hasOrders(s)) throw base::UserInUse("Quán đã có hoá đơn — sửa thực đơn trong Quản lý → Thực đơn");

  int64_t count = s.Write([&](db::Tx& tx) {
    // Bottle links are released before the menu items are cleared.
    bar::unlinkBottleItemsTx(tx);
    catalogue::clearMenuTx(tx);
    // Maps each group's name to its new row id, as the template's items refer to groups by name.
    // Groups must therefore be created before the items.
    std::map<std::string, int64_t> groups;
    for (size_t g = 0; g < tpl->groups.size(); ++g) {
      const tplGroup& grp = tpl->groups[g];
      std::vector<catalogue::Option> options;
      for (const tplOption& o : grp.options) options.push_back({.name = o.name, .price_delta = o.delta});
      groups[grp.name] = catalogue::createOptionGroupTx(tx, grp.name, grp.min, grp.max, int(g), options);
    }
    int64_t items = 0;
    for (size_t j = 0; j < tpl->categories.size(); ++j) {
      const tplCategory& cat = tpl->categories[j];
      int64_t cid = catalogue::createCategoryTx(tx, cat.name, cat.station, int(j));
      for (size_t k = 0; k < cat.items.size(); ++k) {
        const tplItem& it = cat.items[k];
        int64_t iid = catalogue::createItemTx(tx, cid, it.name, it.price, int(k));
        ++items;
        for (size_t l = 0; l < it.groups.size(); ++l) {
          auto found = groups.find(it.groups[l]);
          // A misspelt group name in a template throws and undoes the whole replacement instead of
          // leaving an item without its options.
          if (found == groups.end())
            throw base::Invalid(fmt::format("template {}: unknown group {}", tpl->id, base::Quote(it.groups[l])));
          catalogue::attachOptionGroupTx(tx, iid, found->second, int(l));
        }
      }
    }
    // The whole menu is replaced: its audit row commits with it or not at all.
    db::auditTx(tx, staff, std::nullopt, "setup", 0,
            nlohmann::json{{"event", "menu"}, {"summary", "Thực đơn mẫu: " + id}});
    return items;
  });
  // Runs only once the new menu is committed.
  if (tpl->hourly) applyHourlyTemplate(s, *tpl->hourly);
  return count;
}

}  // namespace brimvex::setup
