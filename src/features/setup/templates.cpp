#include "features/setup/templates.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/catalogue/menu_admin.h"

namespace brimvex::setup {

using nlohmann::json;

void from_json(const json& j, AreaSpec& a) {
  a.name = j.value("name", std::string());
  a.tables = base::IntField(j, "tables", base::kIntMin, base::kIntMax);
  a.prefix = j.value("prefix", std::string());
  a.timed = j.value("timed", false);
}

void to_json(json& j, const MenuTemplate& t) {
  j = json{{"id", t.id}, {"name", t.name}, {"desc", t.desc}, {"item_count", t.item_count}, {"sample", t.sample}};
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
  std::vector<Clean> clean;
  for (const auto& a : areas) {
    Clean c{base::CleanName(a.name, "khu vực"), std::string(base::TrimSpace(base::ValidUTF8(a.prefix))), a.tables, a.timed};
    if (a.tables < 0 || a.tables > 100) throw base::UserInvalid("Mỗi khu vực tối đa 100 bàn");
    if (c.prefix.empty()) c.prefix = "Bàn";
    clean.push_back(std::move(c));
  }
  if (hasOrders(s)) throw base::UserInUse("Quán đã có hoá đơn — sửa bàn trong Quản lý → Thực đơn → Bàn");
  return s.Write([&](db::Tx& tx) {
    // Guest QR sessions name their table; with no bill in the shop they are only stale visits of
    // tables that are going away.
    tx.Exec("DELETE FROM qr_requests");
    tx.Exec("DELETE FROM qr_sessions");
    tx.Exec("DELETE FROM tables");
    tx.Exec("DELETE FROM areas");
    int64_t made = 0;
    for (size_t k = 0; k < clean.size(); ++k) {
      tx.Exec("INSERT INTO areas(name, sort) VALUES(?,?)", clean[k].name, int64_t(k));
      int64_t area = tx.LastInsertId();
      for (int64_t n = 1; n <= clean[k].tables; ++n) {
        tx.Exec("INSERT INTO tables(area_id, name, seats, sort, timed) VALUES(?,?,4,?,?)", area,
                clean[k].prefix + " " + std::to_string(n), n - 1, clean[k].timed);
        ++made;
      }
    }
    return made;
  });
}

namespace {

void applyHourlyTemplate(db::Store& s, const timed::RatePlan& plan) {
  int64_t owner = s.Read([](db::Reader& db) {
    return db.QueryInt("SELECT id FROM staff WHERE role='owner' AND active=1 ORDER BY id LIMIT 1").value_or(0);
  });
  if (timed::RatePlans(s, false).empty()) {
    timed::RatePlan p = plan;
    p.is_default = true;
    timed::SaveRatePlan(s, 0, owner, p);
  }
  s.Write([](db::Tx& tx) {
    if (tx.QueryInt("SELECT COUNT(*) FROM tables WHERE active=1 AND timed=1").value_or(0) == 0)
      tx.Exec("UPDATE tables SET timed=1 WHERE active=1");
  });
}

}  // namespace

int64_t ApplyMenuTemplate(db::Store& s, const std::string& id, int64_t staff) {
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
    tx.Exec("DELETE FROM buffet_packages");
    tx.Exec("DELETE FROM item_option_groups");
    // A stored bottle keeps its item's name; only the link to the old menu row goes.
    tx.Exec("UPDATE stored_bottles SET item_id = NULL WHERE item_id IS NOT NULL");
    tx.Exec("DELETE FROM items");
    tx.Exec("DELETE FROM options");
    tx.Exec("DELETE FROM option_groups");
    tx.Exec("DELETE FROM categories");
    std::map<std::string, int64_t> groups;
    for (size_t g = 0; g < tpl->groups.size(); ++g) {
      const tplGroup& grp = tpl->groups[g];
      tx.Exec("INSERT INTO option_groups(name, min_select, max_select, sort) VALUES(?,?,?,?)", grp.name, grp.min,
              grp.max, int64_t(g));
      int64_t gid = tx.LastInsertId();
      groups[grp.name] = gid;
      for (size_t k = 0; k < grp.options.size(); ++k)
        tx.Exec("INSERT INTO options(group_id, name, price_delta, sort) VALUES(?,?,?,?)", gid, grp.options[k].name,
                grp.options[k].delta, int64_t(k));
    }
    int64_t items = 0;
    for (size_t j = 0; j < tpl->categories.size(); ++j) {
      const tplCategory& cat = tpl->categories[j];
      tx.Exec("INSERT INTO categories(name, station, sort) VALUES(?,?,?)", cat.name, cat.station, int64_t(j));
      int64_t cid = tx.LastInsertId();
      for (size_t k = 0; k < cat.items.size(); ++k) {
        const tplItem& it = cat.items[k];
        tx.Exec("INSERT INTO items(category_id, name, price, sort) VALUES(?,?,?,?)", cid, it.name, it.price,
                int64_t(k));
        int64_t iid = tx.LastInsertId();
        ++items;
        for (size_t l = 0; l < it.groups.size(); ++l) {
          auto found = groups.find(it.groups[l]);
          if (found == groups.end())
            throw base::Invalid(fmt::format("template {}: unknown group {}", tpl->id, base::Quote(it.groups[l])));
          tx.Exec("INSERT INTO item_option_groups(item_id, group_id, sort) VALUES(?,?,?)", iid, found->second,
                  int64_t(l));
        }
      }
    }
    // The whole menu is replaced: its audit row commits with it or not at all.
    db::auditTx(tx, staff, std::nullopt, "setup", 0,
            nlohmann::json{{"event", "menu"}, {"summary", "Thực đơn mẫu: " + id}});
    return items;
  });
  if (tpl->hourly) applyHourlyTemplate(s, *tpl->hourly);
  return count;
}

}  // namespace brimvex::setup
