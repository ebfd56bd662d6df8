/*
 * Lists closed bills and builds the sales report of a period, along two separate paths. The list
 * and its count read the orders through one shared filter, so they agree on which bills belong;
 * the list then works out each bill's discounts and adds its payment text. The report instead sums
 * tables kept per day, and adds guest, buffet, cancellation and hourly figures around them. The
 * period's bounds are taken before any read, so a bad period fails first. Main figures let a
 * database error through, while the secondary counts log it and go on.
 */
#include "features/reports/sales.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "base/errors.h"
#include "base/log.h"
#include "base/money.h"
#include "base/text.h"
#include "features/reports/hooks.h"

namespace brimvex::reports {

namespace {

// The period's closed bills the filter keeps, as a table `o` of one page (?5 rows, 0 for all) that
// ends before the cursor ?6/?7 (the period's end and 0 on the first page): a range of the closing
// time's own index, read from its newest end.
constexpr const char* kFiltered =
    " FROM orders o INDEXED BY orders_listed WHERE o.closed_at>=?1 AND o.closed_at<?2 AND o.closed_at<=?6"
    " AND (o.closed_at<?6 OR o.id<?7) AND o.merged_into IS NULL AND o.status IN ('paid','cancelled')"
    " AND (?3<=0 OR o.opened_by=?3) AND (?4='' OR o.status=?4)";
// readBills takes these columns by position, 0 to 21, so a column added or moved here must be
// matched there. The text stops inside a subquery that kFiltered continues and kBillJoins closes.
constexpr const char* kBillColumns =
    "SELECT o.id, o.code, COALESCE(o.daily_no,0), o.kind, COALESCE(t.name,''), o.table_id IS NULL, o.opened_by,"
    " COALESCE(st.name,''), o.opened_at, COALESCE(o.closed_at,''), o.status, COALESCE(o.discount_type,''),"
    " o.discount_value, o.promo_discount, COALESCE(o.channel_id,0), COALESCE(c.name,''), o.app_code, o.commission_bp,"
    " o.redeem_amount, COALESCE(o.customer_id,0), COALESCE(SUM(li.qty),0), COALESCE(SUM(li.unit_price*li.qty),0)"
    " FROM (SELECT o.*";
// The page is cut inside the subquery, before the lines are joined, so the limit counts bills and
// not lines; -1 means no limit in SQLite. The cancelled-line test sits in the join condition so
// that a bill with no other lines still appears, with 0 items. The outer ORDER BY is needed
// because grouping promises no order.
constexpr const char* kBillJoins =
    " ORDER BY o.closed_at DESC, o.id DESC LIMIT CASE WHEN ?5>0 THEN ?5 ELSE -1 END) o"
    " LEFT JOIN tables t ON t.id=o.table_id LEFT JOIN staff st ON st.id=o.opened_by"
    " LEFT JOIN channels c ON c.id=o.channel_id"
    " LEFT JOIN order_items li ON li.order_id=o.id AND li.status<>'cancelled'"
    " GROUP BY o.id ORDER BY o.closed_at DESC, o.id DESC";

// Without this check an unknown status would match no bill and look like an empty period.
void checkStatus(const BillFilter& f) {
  if (!f.status.empty() && f.status != "paid" && f.status != "cancelled") throw base::Invalid("status");
}

// The filter's statement: `head` + the filtered bills + `tail`, every parameter bound.
db::Stmt filtered(db::Reader& r, const std::string& head, const std::string& tail, const std::string& from,
                  const std::string& to, const BillFilter& f) {
  db::Stmt q = r.Query(head + kFiltered + tail, from, to, f.staff_id);
  q.Bind(4, f.status);
  // The count's statement has no ?5, but SQLite still accepts the number because ?7 is higher.
  q.Bind(5, f.limit);
  // On the first page the cursor is the period's end with id 0, which no bill needs to match as
  // closing times stay below the end. After a bill with closing time T and id 40, the page goes on
  // with bills closed at T with ids below 40, then older ones. This follows the sort order, so
  // bills closed at the same moment are neither repeated nor skipped.
  q.Bind(6, f.after.closed_at.empty() ? to : f.after.closed_at);
  q.Bind(7, f.after.closed_at.empty() ? 0 : f.after.id);
  return q;
}

base::Time parsedOrZero(const std::string& text) { return base::ParseRFC3339(text).value_or(base::Time{}); }

// The promotion, manual and loyalty parts, each capped by what the parts before it left.
void applyDiscount(BillRow& b, const std::string& type, int64_t value, int64_t redeemStored) {
  // Subtotal 100,000 with promotion 20,000, manual 10 percent and redemption 5,000: the percentage
  // applies to the remaining 80,000 and gives 8,000, so the discount is 33,000 and the total
  // 67,000. Integer division drops the fraction of a percentage, and a type other than the two
  // below gives no manual part.
  int64_t s = b.subtotal;
  int64_t p = std::min(s, b.promo_discount);
  int64_t m = 0;
  if (type == "amount") m = std::min(s - p, value);
  else if (type == "percent") m = (s - p) * value / 100;
  int64_t r = std::min(s - p - m, redeemStored);
  b.redeem = r;
  b.discount = p + m + r;
  b.total = s - b.discount;
}

std::vector<BillRow> readBills(db::Reader& r, const std::string& from, const std::string& to, const BillFilter& f) {
  db::Stmt q = filtered(r, kBillColumns, kBillJoins, from, to, f);
  std::vector<BillRow> out;
  while (q.Next()) {
    BillRow b;
    b.id = q.Int(0);
    b.code = q.Text(1);
    b.daily_no = q.Int(2);
    b.kind = q.Text(3);
    b.table = q.Text(4);
    // Asked separately because an empty name can also mean that the table's row is missing; such a
    // bill keeps its empty name and is not shown as takeaway.
    bool noTable = q.Int(5) != 0;
    b.staff_id = q.Int(6);
    b.staff = q.Text(7);
    b.opened_at = parsedOrZero(q.Text(8));
    b.closed_at = parsedOrZero(q.Text(9));
    b.status = q.Text(10);
    b.promo_discount = q.Int(13);
    b.channel_id = q.Int(14);
    b.channel = q.Text(15);
    b.app_code = q.Text(16);
    b.commission_bp = q.Int(17);
    b.customer_id = q.Int(19);
    b.items = q.Int(20);
    b.subtotal = q.Int(21);
    if (noTable)
      b.table = b.channel_id > 0 ? std::string(base::TrimASCII(b.channel + " " + b.app_code, " ")) : "Mang về";
    // Reads the subtotal and promotion already stored in `b`, so it must follow those assignments.
    applyDiscount(b, q.Text(11), q.Int(12), q.Int(18));
    out.push_back(std::move(b));
  }
  return out;
}

// "Tiền mặt 150.000, Chuyển khoản 50.000" per bill, largest method first.
void addMethods(db::Reader& r, std::vector<BillRow>& rows) {
  std::unordered_map<int64_t, size_t> at;
  at.reserve(rows.size());
  // The ids travel as one JSON array in a single parameter, so the statement stays the same for
  // any number of bills. No bills gives "[]" and no rows.
  nlohmann::json ids = nlohmann::json::array();
  for (size_t i = 0; i < rows.size(); i++) {
    at.emplace(rows[i].id, i);
    ids.push_back(rows[i].id);
  }
  db::Stmt q = r.Query(
      "SELECT p.order_id, p.method, SUM(p.amount) FROM payments p WHERE p.order_id IN (SELECT value FROM json_each(?))"
      " GROUP BY p.order_id, p.method ORDER BY p.order_id, SUM(p.amount) DESC",
      ids.dump());
  while (q.Next()) {
    // The query returns only ids from the list, so the lookup finds its row. Appending in query
    // order is what puts the largest amount first.
    std::string& text = rows[at.at(q.Int(0))].methods;
    if (!text.empty()) text += ", ";
    text += shifts::MethodLabel(q.Text(1)) + " " + base::fmtVND(q.Int(2));
  }
}

// A count the report can do without: its failure is logged and leaves the figure at 0.
template <typename F>
void secondary(const char* what, F&& fn) {
  // Only database errors are absorbed; any other exception still ends the report.
  try {
    fn();
  } catch (const db::DbError& e) {
    base::Log("sales report: {}: {}", what, e.what());
  }
}

// The paid bills' figures summed from the days the database keeps with every change to a paid bill.
void sumDays(db::Reader& r, const base::Period& p, Report& rep) {
  std::unordered_map<std::string, size_t> dayAt;
  // Every date gets a zero entry first, so days without sales stay in the list.
  for (const std::string& d : p.Days()) {
    dayAt.emplace(d, rep.by_day.size());
    rep.by_day.push_back(DayTotal{d, 0, 0});
  }
  db::Stmt days = r.Query("SELECT day, bills, revenue FROM paid_days WHERE day>=?1 AND day<=?2 ORDER BY day", p.from,
                          p.to);
  while (days.Next()) {
    if (auto it = dayAt.find(days.Text(0)); it != dayAt.end()) {
      rep.by_day[it->second].bills = days.Int(1);
      rep.by_day[it->second].revenue = days.Int(2);
    }
    // "2025-03-14" gives "2025-03". The rows arrive in day order, so comparing with the last month
    // is enough; a month without rows gets no entry.
    std::string month = days.Text(0).substr(0, 7);
    if (rep.by_month.empty() || rep.by_month.back().month != month) rep.by_month.push_back(MonthTotal{month, 0, 0});
    rep.by_month.back().bills += days.Int(1);
    rep.by_month.back().revenue += days.Int(2);
  }

  db::Stmt staff = r.Query(
      "SELECT d.staff_id, COALESCE(st.name,''), SUM(d.bills), SUM(d.revenue), SUM(d.items), SUM(d.subtotal),"
      " SUM(d.promo), SUM(d.manual), SUM(d.redeem) FROM paid_part_days d LEFT JOIN staff st ON st.id=d.staff_id"
      " WHERE d.day>=?1 AND d.day<=?2 GROUP BY d.staff_id ORDER BY SUM(d.revenue) DESC, d.staff_id",
      p.from, p.to);
  // The same pass fills the report's overall totals. The left join keeps members whose staff row
  // is missing, and dropping them would lower those totals too.
  while (staff.Next()) {
    rep.by_staff.push_back(StaffTotal{staff.Int(0), staff.Text(1), staff.Int(2), staff.Int(3)});
    rep.bills += staff.Int(2);
    rep.revenue += staff.Int(3);
    rep.items_sold += staff.Int(4);
    rep.subtotal += staff.Int(5);
    rep.promo_discounts += staff.Int(6);
    rep.manual_discounts += staff.Int(7);
    rep.redeem_discounts += staff.Int(8);
  }
  rep.discounts = rep.promo_discounts + rep.manual_discounts + rep.redeem_discounts;
  // Rounded down: 100,000 over 3 bills gives 33,333. The test avoids dividing by zero in a period
  // without bills.
  rep.avg_bill = rep.bills > 0 ? rep.revenue / rep.bills : 0;

  std::vector<channels::ChannelTotal> sums;
  db::Stmt chans = r.Query(
      "SELECT d.channel_id, COALESCE(c.name,''), SUM(d.bills), SUM(d.revenue), SUM(d.commission)"
      " FROM paid_part_days d LEFT JOIN channels c ON c.id=d.channel_id"
      " WHERE d.day>=?1 AND d.day<=?2 GROUP BY d.channel_id ORDER BY d.channel_id",
      p.from, p.to);
  while (chans.Next())
    sums.push_back(channels::ChannelTotal{chans.Int(0), chans.Text(1), chans.Int(2), chans.Int(3), chans.Int(4), 0});
  rep.by_channel = channels::channelReport(std::move(sums));
  // Summed from the list that channelReport returns, not from the raw rows, so the figure matches
  // the channels shown.
  for (const auto& c : rep.by_channel) rep.commission += c.commission;

  db::Stmt methods = r.Query(
      "SELECT method, SUM(payments), SUM(amount) FROM paid_method_days WHERE day>=?1 AND day<=?2"
      " GROUP BY method ORDER BY SUM(amount) DESC, method",
      p.from, p.to);
  while (methods.Next())
    rep.by_method.push_back(shifts::MethodTotal{methods.Text(0), shifts::MethodLabel(methods.Text(0)),
                                                methods.Int(1), methods.Int(2)});

  // Grouping is by name, so items sharing a name form one row. ORDER BY 2 and 4 are column
  // positions, the quantity and the amount; reordering the columns changes the ranking.
  db::Stmt items = r.Query(
      "SELECT name, SUM(qty), SUM(weight_g), SUM(amount) FROM paid_name_days WHERE day>=?1 AND day<=?2"
      " GROUP BY name ORDER BY 2 DESC, 4 DESC, name",
      p.from, p.to);
  while (items.Next()) rep.top_items.push_back(ItemTotal{items.Text(0), items.Int(1), items.Int(2), items.Int(3)});

  // Grouped by id, so a promotion stored under several names gives one row, with the name that
  // sorts last.
  db::Stmt promos = r.Query(
      "SELECT promotion_id, MAX(name), SUM(bills), SUM(amount) FROM paid_promo_days WHERE day>=?1 AND day<=?2"
      " GROUP BY promotion_id ORDER BY SUM(amount) DESC, promotion_id",
      p.from, p.to);
  while (promos.Next())
    rep.by_promotion.push_back(promotions::PromoTotal{promos.Int(0), promos.Text(1), promos.Int(2), promos.Int(3)});
}

}  // namespace

std::vector<BillRow> Bills(db::Store& s, const base::Period& p, const BillFilter& f) {
  auto [from, to] = p.Bounds();
  checkStatus(f);
  // Bills and their payments are read inside one Read call.
  return s.Read([&](db::Reader& r) {
    std::vector<BillRow> rows = readBills(r, from, to, f);
    addMethods(r, rows);
    return rows;
  });
}

BillCursor BillCursorAt(db::Store& s, int64_t id) {
  std::optional<std::string> closed = s.Read([&](db::Reader& r) {
    return r.QueryText("SELECT closed_at FROM orders WHERE id=? AND closed_at IS NOT NULL", id);
  });
  if (!closed) throw base::Invalid("after");
  // The closing time is passed on exactly as stored, because the filter compares it for equality
  // among bills closed at the same moment.
  return BillCursor{*closed, id};
}

int64_t BillCount(db::Store& s, const base::Period& p, const BillFilter& f) {
  auto [from, to] = p.Bounds();
  checkStatus(f);
  BillFilter all = f;
  // Clears the page but keeps member and status, so the count is the same on every page.
  all.limit = 0;
  all.after = {};
  return s.Read([&](db::Reader& r) {
    db::Stmt q = filtered(r, "SELECT COUNT(*)", "", from, to, all);
    return q.Next() ? q.Int(0) : 0;
  });
}

Report SalesReport(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  Report rep;
  rep.period = p;
  rep.customers = customerStats(s, from, to);
  rep.buffet = buffetReport(s, from, to);

  s.Read([&](db::Reader& r) {
    // Not wrapped in `secondary`: without these sums there is no report, so an error here reaches
    // the caller.
    sumDays(r, p, rep);
    secondary("cancelled lines", [&] {
      db::Stmt q = r.Query(
          "SELECT COALESCE(SUM(qty),0), COALESCE(SUM(qty*unit_price),0) FROM order_items"
          " WHERE status='cancelled' AND cancelled_at>=? AND cancelled_at<?",
          from, to);
      if (q.Next()) {
        rep.cancelled_items = q.Int(0);
        rep.cancelled_amount = q.Int(1);
      }
    });
    secondary("voided bills", [&] {
      rep.voided_bills = r.QueryInt("SELECT COUNT(*) FROM orders WHERE status='cancelled' AND merged_into IS NULL"
                                    " AND closed_at>=? AND closed_at<?",
                                    from, to)
                             .value_or(0);
    });
  });

  // Stays at -1 when the count fails, which skips the hourly part just as 0 does. Past sessions
  // count too, so a shop that has retired its timed tables still gets it. HourlyReportFor runs
  // outside `secondary`, so its errors do reach the caller.
  int64_t timed = -1;
  secondary("timed tables", [&] {
    timed = s.Read([](db::Reader& r) {
      return r.QueryInt("SELECT (SELECT COUNT(*) FROM tables WHERE timed=1 AND active=1)"
                        " + (SELECT COUNT(*) FROM time_sessions)")
          .value_or(0);
    });
  });
  if (timed > 0) rep.hourly = HourlyReportFor(s, p);
  return rep;
}

}  // namespace brimvex::reports
