#include "features/reports/paid_days.h"

namespace brimvex::reports {

namespace {

// Each layer caps one part of the discount by what the parts before it left, as a bill read does:
// the promotion, then the manual discount, then the loyalty redemption.
constexpr const char* kPaidDays =
    "SELECT day, COUNT(*), SUM(s - p - m - MIN(s - p - m, rd)) FROM ("
    "  SELECT day, s, p, rd, CASE dt WHEN 'amount' THEN MIN(s - p, dv) WHEN 'percent' THEN (s - p) * dv / 100"
    "   ELSE 0 END AS m FROM ("
    "    SELECT day, s, MIN(s, promo) AS p, dt, dv, rd FROM ("
    "      SELECT date(o.closed_at, '+7 hours') AS day, o.promo_discount AS promo, COALESCE(o.discount_type,'') AS dt,"
    "       o.discount_value AS dv, o.redeem_amount AS rd,"
    "       (SELECT COALESCE(SUM(li.unit_price*li.qty),0) FROM order_items li"
    "        WHERE li.order_id=o.id AND li.status<>'cancelled') AS s"
    "      FROM orders o WHERE o.status='paid' AND o.closed_at>=? AND o.closed_at<? AND o.merged_into IS NULL)))"
    " GROUP BY day ORDER BY day";

}  // namespace

std::vector<DayTotal> PaidDays(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  return s.Read([&](db::Reader& r) {
    std::vector<DayTotal> out;
    db::Stmt q = r.Query(kPaidDays, from, to);
    while (q.Next()) out.push_back(DayTotal{q.Text(0), q.Int(1), q.Int(2)});
    return out;
  });
}

}  // namespace brimvex::reports
