/*
 * Loads promotions for the engine and for the till. allPromotions turns each stored row into a
 * Promotion, while LivePromotions starts from the owner's list, drops what is not running or has
 * used up its day, and prices the remaining combos from the items table.
 */
#include "features/promotions/live.h"

#include <nlohmann/json.hpp>

#include "features/promotions/promotions.h"

namespace brimvex::promotions {

using nlohmann::json;

void to_json(json& j, const LiveCombo& c) {
  j = json{{"id", c.id},       {"name", c.name},   {"price", c.price},
           {"regular", c.regular}, {"items", c.items}, {"sold_out", c.sold_out}};
}

void to_json(json& j, const LivePromos& l) { j = json{{"combos", l.combos}, {"running", l.running}}; }

void to_json(json& j, const PromoTotal& t) {
  j = json{{"promotion_id", t.promotion_id}, {"name", t.name}, {"bills", t.bills}, {"amount", t.amount}};
}

std::vector<Promotion> allPromotions(db::Reader& r) {
  std::vector<Promotion> out;
  db::Stmt q = r.Query(
      "SELECT id, name, kind, active, date_from, date_to, weekdays, time_from, time_to, priority, stackable,"
      " max_per_day, config, source, deleted FROM promotions ORDER BY id");
  while (q.Next()) {
    Promotion p = scanPromo(q);
    // Column 14 follows the fourteen that scanPromo reads by position, so both must change with
    // the SELECT.
    if (q.Int(14) != 0) p.active = false;
    out.push_back(std::move(p));
  }
  return out;
}

LivePromos LivePromotions(db::Store& s) {
  std::vector<Promotion> list = Promotions(s);
  base::Time now = s.now();
  LivePromos out;
  s.Read([&](db::Reader& r) {
    for (auto& p : list) {
      // used_today was filled in by Promotions; a max_per_day of 0 skips the limit.
      if (!p.ActiveAt(now) || (p.max_per_day > 0 && p.used_today >= p.max_per_day)) continue;
      if (p.kind != "combo") {
        out.running.push_back(AppliedPromo{p.id, p.name, p.Label(), 0});
        continue;
      }
      LiveCombo c{p.id, p.name, p.config.combo_price, 0, p.config.combo_items, false};
      for (const auto& ci : c.items) {
        // Inactive and deleted items are fetched on purpose: their price still counts in
        // `regular`, but they mark the combo as sold out.
        db::Stmt q = r.Query("SELECT price, sold_out, active=1 AND deleted=0 FROM items WHERE id=?", ci.item_id);
        if (!q.Next()) continue;  // a missing item adds nothing and blocks nothing
        c.regular += ci.qty * q.Int(0);
        if (q.Int(1) != 0 || q.Int(2) == 0) c.sold_out = true;
      }
      out.combos.push_back(std::move(c));
    }
  });
  return out;
}

}  // namespace brimvex::promotions
