#include "features/reports/paid_days.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "base/log.h"
#include "db/audit.h"

namespace brimvex::reports {

namespace {

constexpr const char* kKept = "SELECT day, bills, revenue, commission FROM paid_days ORDER BY day";
constexpr const char* kRecounted =
    "SELECT day, COUNT(*), SUM(total), SUM(commission) FROM paid_bill_figures GROUP BY day ORDER BY day";
// The dishes' days in the same shape: the date with the dish, bills with a live line of it, their value.
constexpr const char* kKeptItems =
    "SELECT day || ' ' || item_id, bills, amount, 0 FROM paid_item_days ORDER BY day, item_id";
constexpr const char* kRecountedItems =
    "SELECT day || ' ' || item_id, COUNT(*), SUM(amount), 0 FROM ("
    " SELECT f.day, li.item_id, SUM(li.unit_price * li.qty) AS amount FROM paid_bill_figures f"
    " JOIN order_items li ON li.order_id = f.order_id AND li.status <> 'cancelled' GROUP BY f.order_id, li.item_id)"
    " GROUP BY day, item_id ORDER BY day, item_id";

std::vector<PaidDay> readDays(db::Conn& c, const char* sql) {
  std::vector<PaidDay> out;
  db::Stmt q = c.Query(sql);
  while (q.Next()) out.push_back(PaidDay{q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
  return out;
}

bool same(const PaidDay& a, const PaidDay& b) {
  return a.date == b.date && a.bills == b.bills && a.revenue == b.revenue && a.commission == b.commission;
}

// The first day where the two lists part, for the log.
std::string firstDifference(const std::vector<PaidDay>& kept, const std::vector<PaidDay>& counted) {
  size_t i = 0;
  while (i < kept.size() && i < counted.size() && same(kept[i], counted[i])) ++i;
  auto show = [](const std::vector<PaidDay>& days, size_t i) {
    if (i >= days.size()) return std::string("none");
    const PaidDay& d = days[i];
    return d.date + " " + std::to_string(d.bills) + " bills " + std::to_string(d.revenue) + " revenue " +
           std::to_string(d.commission) + " commission";
  };
  return "kept " + show(kept, i) + ", recounted " + show(counted, i);
}

}  // namespace

std::vector<PaidDay> PaidDays(db::Store& s, const base::Period& p) {
  p.Bounds();
  return s.Read([&](db::Reader& r) {
    std::vector<PaidDay> out;
    db::Stmt q = r.Query("SELECT day, bills, revenue, commission FROM paid_days WHERE day>=? AND day<=? ORDER BY day",
                         p.from, p.to);
    while (q.Next()) out.push_back(PaidDay{q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
    return out;
  });
}

PaidDay PaidTotal(db::Store& s, const base::Period& p) {
  PaidDay sum;
  for (const PaidDay& d : PaidDays(s, p)) {
    sum.bills += d.bills;
    sum.revenue += d.revenue;
    sum.commission += d.commission;
  }
  return sum;
}

bool RecountPaidDays(db::Store& s) {
  auto agree = [](const std::vector<PaidDay>& kept, const std::vector<PaidDay>& counted) {
    return kept.size() == counted.size() && std::equal(kept.begin(), kept.end(), counted.begin(), same);
  };
  auto [kept, counted, keptItems, countedItems] = s.Read([](db::Reader& r) {
    return std::tuple{readDays(r, kKept), readDays(r, kRecounted), readDays(r, kKeptItems), readDays(r, kRecountedItems)};
  });
  if (agree(kept, counted) && agree(keptItems, countedItems)) return true;
  std::string difference =
      agree(kept, counted) ? "dishes: " + firstDifference(keptItems, countedItems) : firstDifference(kept, counted);
  base::Log("paid days differ from a recount of the bills ({}): writing the recount", difference);
  s.Write([&](db::Tx& tx) {
    tx.Exec("DELETE FROM paid_bill_counts");
    tx.Exec("DELETE FROM paid_bill_items");
    tx.Exec("DELETE FROM paid_item_days");
    tx.Exec("DELETE FROM paid_days");
    tx.Exec("INSERT INTO paid_bill_counts(order_id, day, total, commission)"
            " SELECT order_id, day, total, commission FROM paid_bill_figures");
    db::auditTx(tx, 0, std::nullopt, "paid_days_recounted", 0, nlohmann::json{{"difference", difference}});
  });
  return false;
}

}  // namespace brimvex::reports
