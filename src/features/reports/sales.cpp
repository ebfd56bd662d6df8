#include "features/reports/sales.h"

#include <algorithm>
#include <unordered_map>

#include "base/errors.h"
#include "base/log.h"
#include "base/money.h"
#include "base/text.h"
#include "features/reports/hooks.h"

namespace brimvex::reports {

namespace {

constexpr const char* kBillColumns =
    "SELECT o.id, o.code, COALESCE(o.daily_no,0), o.kind, COALESCE(t.name,''), o.table_id IS NULL, o.opened_by,"
    " COALESCE(st.name,''), o.opened_at, COALESCE(o.closed_at,''), o.status, COALESCE(o.discount_type,''),"
    " o.discount_value, o.promo_discount, COALESCE(o.channel_id,0), COALESCE(c.name,''), o.app_code, o.commission_bp,"
    " o.redeem_amount, COALESCE(o.customer_id,0), COALESCE(SUM(li.qty),0), COALESCE(SUM(li.unit_price*li.qty),0)"
    " FROM orders o LEFT JOIN tables t ON t.id=o.table_id LEFT JOIN staff st ON st.id=o.opened_by"
    " LEFT JOIN channels c ON c.id=o.channel_id"
    " LEFT JOIN order_items li ON li.order_id=o.id AND li.status<>'cancelled'"
    " WHERE o.closed_at>=?1 AND o.closed_at<?2 AND o.merged_into IS NULL AND (?3<=0 OR o.opened_by=?3)";
constexpr const char* kBillOrder = " GROUP BY o.id ORDER BY o.closed_at DESC, o.id DESC";

base::Time parsedOrZero(const std::string& text) { return base::ParseRFC3339(text).value_or(base::Time{}); }

// The promotion, manual and loyalty parts, each capped by what the parts before it left.
void applyDiscount(BillRow& b, const std::string& type, int64_t value, int64_t redeemStored) {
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
  std::string where = f.status.empty() ? " AND o.status IN ('paid','cancelled')" : " AND o.status=?4";
  db::Stmt q = r.Query(std::string(kBillColumns) + where + kBillOrder, from, to, f.staff_id);
  if (!f.status.empty()) q.Bind(4, f.status);
  std::vector<BillRow> out;
  while (q.Next()) {
    BillRow b;
    b.id = q.Int(0);
    b.code = q.Text(1);
    b.daily_no = q.Int(2);
    b.kind = q.Text(3);
    b.table = q.Text(4);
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
    applyDiscount(b, q.Text(11), q.Int(12), q.Int(18));
    out.push_back(std::move(b));
  }
  return out;
}

// "Tiền mặt 150.000, Chuyển khoản 50.000" per bill, largest method first. With byMethod, also the
// payment rows and sums per method over the listed bills (the sales report's payments per method).
void addMethods(db::Reader& r, const std::string& from, const std::string& to, std::vector<BillRow>& rows,
                std::vector<shifts::MethodTotal>* byMethod) {
  std::unordered_map<int64_t, size_t> at;
  at.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); i++) at.emplace(rows[i].id, i);
  std::unordered_map<std::string, size_t> methodAt;
  db::Stmt q = r.Query(
      "SELECT p.order_id, p.method, SUM(p.amount), COUNT(*) FROM payments p JOIN orders o ON o.id=p.order_id"
      " WHERE o.closed_at>=? AND o.closed_at<? GROUP BY p.order_id, p.method ORDER BY p.order_id, SUM(p.amount) DESC",
      from, to);
  while (q.Next()) {
    auto it = at.find(q.Int(0));
    if (it == at.end()) continue;
    std::string method = q.Text(1);
    int64_t sum = q.Int(2);
    std::string& text = rows[it->second].methods;
    if (!text.empty()) text += ", ";
    text += shifts::MethodLabel(method) + " " + base::fmtVND(sum);
    if (!byMethod) continue;
    auto [m, fresh] = methodAt.try_emplace(method, byMethod->size());
    if (fresh) byMethod->push_back(shifts::MethodTotal{method, shifts::MethodLabel(method), 0, 0});
    (*byMethod)[m->second].count += q.Int(3);
    (*byMethod)[m->second].amount += sum;
  }
  if (byMethod)
    std::sort(byMethod->begin(), byMethod->end(),
              [](const shifts::MethodTotal& a, const shifts::MethodTotal& b) { return a.amount > b.amount; });
}

// A count the report can do without: its failure is logged and leaves the figure at 0.
template <typename F>
void secondary(const char* what, F&& fn) {
  try {
    fn();
  } catch (const db::DbError& e) {
    base::Log("sales report: {}: {}", what, e.what());
  }
}

// The closed bills of the period; with byMethod, their payments per method too.
std::vector<BillRow> listBills(db::Store& s, const base::Period& p, const BillFilter& f,
                               std::vector<shifts::MethodTotal>* byMethod) {
  auto [from, to] = p.Bounds();
  if (!f.status.empty() && f.status != "paid" && f.status != "cancelled") throw base::Invalid("status");
  return s.Read([&](db::Reader& r) {
    std::vector<BillRow> rows = readBills(r, from, to, f);
    addMethods(r, from, to, rows, byMethod);
    return rows;
  });
}

}  // namespace

std::vector<BillRow> Bills(db::Store& s, const base::Period& p, const BillFilter& f) {
  return listBills(s, p, f, nullptr);
}

Report SalesReport(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  Report rep;
  rep.period = p;
  // The paid bills; their payments per method come with them (paid bills are never merged away).
  std::vector<BillRow> bills = listBills(s, p, BillFilter{0, "paid"}, &rep.by_method);

  std::unordered_map<std::string, size_t> dayAt, monthAt;
  std::unordered_map<int64_t, size_t> staffAt;
  for (const std::string& d : p.Days()) {
    dayAt.emplace(d, rep.by_day.size());
    rep.by_day.push_back(DayTotal{d, 0, 0});
  }
  for (const BillRow& b : bills) {
    rep.bills++;
    rep.revenue += b.total;
    rep.subtotal += b.subtotal;
    rep.discounts += b.discount;
    rep.promo_discounts += std::min(b.subtotal, b.promo_discount);
    rep.redeem_discounts += b.redeem;
    rep.items_sold += b.items;
    std::string date = base::ShopDate(b.closed_at);
    if (auto it = dayAt.find(date); it != dayAt.end()) {
      rep.by_day[it->second].bills++;
      rep.by_day[it->second].revenue += b.total;
    }
    std::string month = date.substr(0, 7);
    auto [m, freshMonth] = monthAt.try_emplace(month, rep.by_month.size());
    if (freshMonth) rep.by_month.push_back(MonthTotal{month, 0, 0});
    rep.by_month[m->second].bills++;
    rep.by_month[m->second].revenue += b.total;
    auto [st, freshStaff] = staffAt.try_emplace(b.staff_id, rep.by_staff.size());
    if (freshStaff) rep.by_staff.push_back(StaffTotal{b.staff_id, b.staff, 0, 0});
    rep.by_staff[st->second].bills++;
    rep.by_staff[st->second].revenue += b.total;
  }
  rep.avg_bill = rep.bills > 0 ? rep.revenue / rep.bills : 0;
  rep.manual_discounts = rep.discounts - rep.promo_discounts - rep.redeem_discounts;

  rep.customers = customerStats(s, from, to);
  rep.buffet = buffetReport(s, from, to);
  std::vector<channels::ChannelBill> channelBills;
  channelBills.reserve(bills.size());
  for (const BillRow& b : bills) channelBills.push_back({b.channel_id, b.channel, b.total, b.commission_bp});
  rep.by_channel = channels::channelReport(channelBills);
  for (const auto& c : rep.by_channel) rep.commission += c.commission;
  rep.by_promotion = promotions::promoReport(s, from, to);

  std::sort(rep.by_month.begin(), rep.by_month.end(),
            [](const MonthTotal& a, const MonthTotal& b) { return a.month < b.month; });
  std::sort(rep.by_staff.begin(), rep.by_staff.end(),
            [](const StaffTotal& a, const StaffTotal& b) { return a.revenue > b.revenue; });

  s.Read([&](db::Reader& r) {
    db::Stmt items = r.Query(
        "SELECT CASE WHEN oi.time_session_id IS NOT NULL THEN 'Tiền giờ' ELSE oi.name END AS nm, SUM(oi.qty),"
        " COALESCE(SUM(oi.weight_g),0), SUM(oi.qty*oi.unit_price) FROM order_items oi JOIN orders o ON o.id=oi.order_id"
        " WHERE o.status='paid' AND o.closed_at>=? AND o.closed_at<? AND oi.status<>'cancelled'"
        " GROUP BY nm ORDER BY 2 DESC, 4 DESC, nm",
        from, to);
    while (items.Next()) rep.top_items.push_back(ItemTotal{items.Text(0), items.Int(1), items.Int(2), items.Int(3)});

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
