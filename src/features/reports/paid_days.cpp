/*
 * Reads the day figures kept for paid bills and checks the kept tables against the bills. PaidDays
 * lists the days of a period and PaidTotal adds them up. RecountPaidDays runs each pair of queries
 * in kKept, compares the two results as lists of text, and at the first difference clears the kept
 * tables and fills them again from paid_bill_figures.
 */
#include "features/reports/paid_days.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/audit.h"

namespace brimvex::reports {

namespace {

// One kept table of day figures beside its recount from the bills, each row as one text.
struct Kept {
  // Names the table in the logged and audited difference.
  const char* what;
  // Both queries must give one text column with the same fields in the same order and the same
  // sorting, because rows are compared by position.
  const char* kept;
  const char* recounted;
};

// In the "days" pair, two bills totalling 150000 without commission read as the day followed by "2
// 150000 0" on both sides. "methods" counts every payment of a paid bill under the bill's day,
// while "money" takes only payments with status 'ok' under their own day, seven hours ahead of the
// stored time: one stored at 18:30 belongs to the next day. "promotions" groups per bill first, so
// a promotion with two rows on one bill counts as one bill.
constexpr Kept kKept[] = {
    {"days", "SELECT day||' '||bills||' '||revenue||' '||commission FROM paid_days ORDER BY day",
     "SELECT day||' '||COUNT(*)||' '||SUM(total)||' '||SUM(commission) FROM paid_bill_figures GROUP BY day"
     " ORDER BY day"},
    // The dishes: bills with a live line of the dish, their value.
    {"dishes", "SELECT day||' '||item_id||' '||bills||' '||amount FROM paid_item_days ORDER BY day, item_id",
     "SELECT day||' '||item_id||' '||COUNT(*)||' '||SUM(amount) FROM ("
     " SELECT f.day, li.item_id, SUM(li.unit_price * li.qty) AS amount FROM paid_bill_figures f"
     " JOIN order_items li ON li.order_id = f.order_id AND li.status <> 'cancelled' GROUP BY f.order_id, li.item_id)"
     " GROUP BY day, item_id ORDER BY day, item_id"},
    {"parts",
     "SELECT day||' '||staff_id||' '||channel_id||' '||bills||' '||items||' '||subtotal||' '||promo||' '||manual||' '||"
     "redeem||' '||revenue||' '||commission FROM paid_part_days ORDER BY day, staff_id, channel_id",
     "SELECT day||' '||staff_id||' '||channel_id||' '||COUNT(*)||' '||SUM(items)||' '||SUM(subtotal)||' '||SUM(promo)||"
     "' '||SUM(manual)||' '||SUM(redeem)||' '||SUM(total)||' '||SUM(commission) FROM paid_bill_figures"
     " GROUP BY day, staff_id, channel_id ORDER BY day, staff_id, channel_id"},
    {"methods", "SELECT day||' '||method||' '||bills||' '||payments||' '||amount FROM paid_method_days ORDER BY day, method",
     "SELECT f.day||' '||p.method||' '||COUNT(DISTINCT f.order_id)||' '||COUNT(*)||' '||SUM(p.amount)"
     " FROM paid_bill_figures f JOIN payments p ON p.order_id = f.order_id GROUP BY f.day, p.method"
     " ORDER BY f.day, p.method"},
    {"money", "SELECT day||' '||bills||' '||amount FROM paid_money_days ORDER BY day",
     "SELECT d||' '||COUNT(DISTINCT order_id)||' '||SUM(amount) FROM ("
     " SELECT COALESCE(date(p.created_at, '+7 hours'), '') AS d, p.order_id, p.amount FROM paid_bill_figures f"
     " JOIN payments p ON p.order_id = f.order_id AND p.status = 'ok') GROUP BY d ORDER BY d"},
    {"names",
     "SELECT day||' '||name||' '||bills||' '||qty||' '||weight_g||' '||amount FROM paid_name_days ORDER BY day, name",
     "SELECT day||' '||nm||' '||COUNT(DISTINCT order_id)||' '||SUM(qty)||' '||COALESCE(SUM(weight_g), 0)||' '||"
     "SUM(qty * unit_price) FROM (SELECT f.day, f.order_id, li.qty, li.weight_g, li.unit_price,"
     " CASE WHEN li.time_session_id IS NOT NULL THEN 'Tiền giờ' ELSE li.name END AS nm FROM paid_bill_figures f"
     " JOIN order_items li ON li.order_id = f.order_id AND li.status <> 'cancelled') GROUP BY day, nm ORDER BY day, nm"},
    {"promotions",
     "SELECT day||' '||promotion_id||' '||name||' '||bills||' '||amount FROM paid_promo_days"
     " ORDER BY day, promotion_id, name",
     "SELECT day||' '||promotion_id||' '||nm||' '||COUNT(*)||' '||SUM(amt) FROM ("
     " SELECT f.day, op.promotion_id, MAX(op.name) AS nm, SUM(op.amount) AS amt FROM paid_bill_figures f"
     " JOIN order_promos op ON op.order_id = f.order_id GROUP BY f.order_id, op.promotion_id)"
     " GROUP BY day, promotion_id, nm ORDER BY day, promotion_id, nm"},
};

// Emptied before the bills are counted again: the days first, then the per-bill rows that feed them,
// so each row's trigger finds nothing left to take out.
constexpr const char* kCleared[] = {"paid_days",        "paid_item_days",    "paid_part_days",   "paid_method_days",
                                    "paid_money_days",  "paid_name_days",    "paid_promo_days",  "paid_bill_items",
                                    "paid_bill_parts",  "paid_bill_methods", "paid_bill_money",  "paid_bill_names",
                                    "paid_bill_promos", "paid_bill_counts"};

// Only the first column is read, so a query has to join its whole row into one text. A NULL in
// such a join makes the entire text NULL, which is why the names recount wraps the weight in
// COALESCE.
std::vector<std::string> rows(db::Conn& c, const char* sql) {
  std::vector<std::string> out;
  db::Stmt q = c.Query(sql);
  while (q.Next()) out.push_back(q.Text(0));
  return out;
}

// The first row where the two lists part, for the log; "" when they agree.
std::string firstDifference(const std::vector<std::string>& kept, const std::vector<std::string>& counted) {
  // Stops at the first unequal pair or at the end of the shorter list. With three kept rows and
  // two recounted ones that match so far, i is 2 and the text shows the third kept row against
  // "none".
  size_t i = 0;
  while (i < kept.size() && i < counted.size() && kept[i] == counted[i]) ++i;
  // Both lists must end here; a list that is merely the beginning of the other still counts as
  // different.
  if (i == kept.size() && i == counted.size()) return "";
  auto show = [](const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : "none"; };
  return "kept " + show(kept, i) + ", recounted " + show(counted, i);
}

}  // namespace

std::vector<PaidDay> PaidDays(db::Store& s, const base::Period& p) {
  // Called only for its check: it throws on an invalid period before the database is read.
  p.Bounds();
  return s.Read([&](db::Reader& r) {
    std::vector<PaidDay> out;
    // Days are "YYYY-MM-DD" text, so comparing them as text follows the calendar; both ends of the
    // period are included.
    db::Stmt q = r.Query("SELECT day, bills, revenue, commission FROM paid_days WHERE day>=? AND day<=? ORDER BY day",
                         p.from, p.to);
    while (q.Next()) out.push_back(PaidDay{q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
    return out;
  });
}

// The date of the result stays empty, and a period without paid bills gives zeros.
PaidDay PaidTotal(db::Store& s, const base::Period& p) {
  PaidDay sum;
  for (const PaidDay& d : PaidDays(s, p)) {
    sum.bills += d.bills;
    sum.revenue += d.revenue;
    sum.commission += d.commission;
  }
  return sum;
}

// Compares first and opens a write only when something differs, so a run that agrees changes
// nothing.
bool RecountPaidDays(db::Store& s) {
  // The search ends at the first table that differs; later tables are not compared, yet the
  // rewrite below covers them all.
  std::string difference = s.Read([](db::Reader& r) {
    for (const Kept& k : kKept)
      if (std::string d = firstDifference(rows(r, k.kept), rows(r, k.recounted)); !d.empty())
        return std::string(k.what) + ": " + d;
    return std::string();
  });
  if (difference.empty()) return true;
  base::Log("paid days differ from a recount of the bills ({}): writing the recount", difference);
  // Clearing, refilling and the audit row go through the same transaction.
  s.Write([&](db::Tx& tx) {
    for (const char* table : kCleared) tx.Exec(std::string("DELETE FROM ") + table);
    // Only the per-bill counts are inserted here; the other cleared tables depend on the
    // database's triggers to be filled again. The source, paid_bill_figures, is not among the
    // cleared tables.
    tx.Exec("INSERT INTO paid_bill_counts(order_id, day, total, commission)"
            " SELECT order_id, day, total, commission FROM paid_bill_figures");
    db::auditTx(tx, 0, std::nullopt, "paid_days_recounted", 0, nlohmann::json{{"difference", difference}});
  });
  // False reports that a difference was found, even though the recount has been written by now.
  return false;
}

}  // namespace brimvex::reports
