/*
 * Prices menu items from their recipe lines at the ingredients' average cost, in one grouped
 * query.
 */
#include "features/stock/hooks.h"

namespace brimvex::stock {

int64_t DeductOrder(db::Store&, int64_t) { return 0; }

std::map<int64_t, int64_t> ItemUnitCosts(db::Store& s) {
  return s.Read([&](db::Reader& r) {
    std::map<int64_t, int64_t> out;
    db::Stmt q = r.Query(
        "SELECT l.item_id, SUM(l.qty * g.avg_cost_milli) FROM recipe_lines l "
        "JOIN ingredients g ON g.id = l.ingredient_id "
        "WHERE l.item_id IS NOT NULL AND l.option_id IS NULL GROUP BY l.item_id");
    while (q.Next()) {
      int64_t milli = q.Int(1);
      // Integer division truncates toward zero, so a negative sum is negated before rounding: 1500
      // gives 2 and -1500 gives -2.
      out[q.Int(0)] = milli >= 0 ? (milli + 500) / 1000 : -((-milli + 500) / 1000);
    }
    return out;
  });
}

}  // namespace brimvex::stock
