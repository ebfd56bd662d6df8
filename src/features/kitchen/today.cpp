// A station's figures of the shop day: how fast it makes its dishes and what it made.
#include "base/errors.h"
#include "features/kitchen/queue.h"

namespace brimvex::kitchen {

StationDay StationToday(db::Store& s, const std::string& station, base::Time now) {
  if (!validStation(station)) throw base::Error(base::ErrInvalid);
  std::string start = base::ts(*base::ParseShopDate(base::ShopDate(now)));
  return s.Read([&](db::Reader& r) {
    StationDay d;
    {
      db::Stmt q = r.Query(
          "SELECT COUNT(*), COALESCE(SUM(strftime('%s',done_at)-strftime('%s',sent_at)),0) FROM order_items"
          " WHERE station=? AND status='done' AND sent_at IS NOT NULL AND done_at>=? AND done_at>=sent_at",
          station, start);
      q.Next();
      d.done_today = q.Int(0);
      int64_t total = q.Int(1);
      // Half up: the seconds are never negative here.
      if (d.done_today > 0) d.avg_prep_sec = (2 * total + d.done_today) / (2 * d.done_today);
    }
    db::Stmt q = r.Query(
        "SELECT oi.name, SUM(CASE WHEN COALESCE(oi.weight_g,0)>0 THEN 1 ELSE oi.qty END) AS n FROM order_items oi"
        " JOIN orders o ON o.id=oi.order_id WHERE oi.station=? AND oi.status IN ('sent','done') AND oi.sent_at>=?"
        " AND o.status!='cancelled' GROUP BY oi.name ORDER BY n DESC, oi.name ASC LIMIT 12",
        station, start);
    while (q.Next()) d.all_day.push_back({q.Text(0), q.Int(1)});
    return d;
  });
}

}  // namespace brimvex::kitchen
