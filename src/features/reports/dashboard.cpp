/*
 * Builds the owner's home page for one shop date by filling a single Dashboard in steps. Paid
 * bills of the day and of the day a week earlier go through dashKPI for figures and hourly
 * revenue, the sales report gives best sellers and payment methods, and small helpers then read
 * the floor and append attention items. The helpers share the Dashboard by reference, and floorNow
 * must run before prebills because it collects the bills that prebills shows. Failed reads of
 * guests, floor counts and transfers are logged and leave their part empty or zero, while failures
 * in voids and cash differences reach the caller.
 */
#include "features/reports/dashboard.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/money.h"
#include "features/bar/figures.h"
#include "features/bills/orders_change.h"
#include "features/shifts/transfers.h"

namespace brimvex::reports {

using namespace std::chrono;

namespace {

std::string hhmm(base::Time t) { return base::FmtTimeDay(t).substr(0, 5); }
// Gives "" for a stored time that does not parse, so callers test for empty and leave the time out
// of their text.
std::string hhmm(const std::string& stored) {
  auto t = base::ParseRFC3339(stored);
  return t ? hhmm(*t) : "";
}

// Guests of paid bills closed in [lo, hi), the upper bound lowered to just past the cut when set.
int64_t guests(db::Store& s, const std::string& lo, std::string hi, base::Time cut) {
  // The query excludes its upper bound while dashKPI keeps a bill closed exactly at the cut, hence
  // the extra second: a cut of 14:30:00 gives the bound 14:30:01. std::min compares the bounds as
  // text, so both must have the same stored time format.
  if (cut != base::Time{}) hi = std::min(hi, base::ts(cut + seconds{1}));
  try {
    return s.Read([&](db::Reader& r) {
      return r.QueryInt("SELECT COALESCE(SUM(guests),0) FROM orders WHERE status='paid' AND merged_into IS NULL"
                        " AND closed_at>=? AND closed_at<?",
                        lo, hi)
          .value_or(0);
    });
  } catch (const std::exception& e) {
    // The guest count is secondary, so a failed read shows 0 and the rest of the page still loads.
    base::Log("dashboard: guests: {}", e.what());
    return 0;
  }
}

// Counts open bills into the serving figures and, in the same pass, collects those whose pre-bill
// is more than an hour old. Nothing here depends on the viewed date.
void floorNow(db::Store& s, base::Time now, Dashboard& d, std::vector<bills::OrderSummary>& prebilled) {
  for (const auto& o : bills::OpenOrders(s)) {
    (o.table_id ? d.serving.tables : d.serving.takeaway)++;
    // Clamped per bill, so an overpaid bill adds 0 and cannot hide what another table still owes.
    d.serving.unpaid += std::max<int64_t>(0, o.total - o.paid);
    d.serving.new_items += o.new_items;
    if (auto at = base::ParseRFC3339(o.opened_at))
      d.serving.oldest_open = std::max<int64_t>(d.serving.oldest_open, duration_cast<minutes>(now - *at).count());
    auto pre = base::ParseRFC3339(o.prebill_at);
    // A missing or unreadable pre-bill time keeps the bill out of the list; prebills relies on
    // this when it parses the time again.
    if (pre && now - *pre > hours{1}) prebilled.push_back(o);
  }
  try {
    s.Read([&](db::Reader& r) {
      d.serving.tables_all = r.QueryInt("SELECT COUNT(*) FROM tables WHERE active=1").value_or(0);
      d.serving.guests = r.QueryInt("SELECT COALESCE(SUM(guests),0) FROM orders WHERE status='open'").value_or(0);
    });
  } catch (const std::exception& e) {
    base::Log("dashboard: floor counts: {}", e.what());
  }
}

// The total is asked for without a date, so this item appears whichever day is viewed.
void pending(db::Store& s, Dashboard& d) {
  shifts::CountSum p = shifts::PendingTotal(s);
  if (p.count <= 0) return;
  d.attention.push_back({"pending", "danger", fmt::format("{} khoản “Chờ tiền về”", p.count),
                         base::fmtVND(p.amount) + "đ · chưa thấy tiền vào tài khoản", p.count, p.amount, "Đối soát",
                         "transfers"});
}

// One item for all unmatched transfers of the day, with the sum, the staff name and the latest
// time. Both queries must keep the same filter, or the name could come from a payment that was not
// counted.
void transfers(db::Store& s, const std::string& lo, const std::string& hi, Dashboard& d) {
  int64_t count = 0, sum = 0;
  std::string latest, who;
  try {
    s.Read([&](db::Reader& r) {
      db::Stmt q = r.Query(
          "SELECT COUNT(*), COALESCE(SUM(amount),0), MAX(created_at) FROM payments WHERE method NOT IN"
          " ('cash','deposit','app') AND status='ok' AND matched_at IS NULL AND created_at>=? AND created_at<?",
          lo, hi);
      if (q.Next()) {
        count = q.Int(0);
        sum = q.Int(1);
        // MAX over no rows is NULL, which happens on a day without such payments.
        latest = q.IsNull(2) ? "" : q.Text(2);
      }
      if (count > 0)
        who = r.QueryText(
                   "SELECT st.name FROM payments p JOIN staff st ON st.id=p.created_by WHERE p.method NOT IN"
                   " ('cash','deposit','app') AND p.status='ok' AND p.matched_at IS NULL AND p.created_at>=?"
                   " AND p.created_at<? ORDER BY p.created_at DESC, p.id DESC LIMIT 1",
                   lo, hi)
                  .value_or("");
    });
  } catch (const std::exception& e) {
    base::Log("dashboard: transfers to match: {}", e.what());
    return;
  }
  if (count <= 0) return;
  std::string sub = base::fmtVND(sum) + "đ";
  if (!who.empty()) sub += " · " + who;
  if (std::string at = hhmm(latest); !at.empty()) sub += " · " + at;
  d.attention.push_back(
      {"transfers", "warning", fmt::format("{} chuyển khoản chờ đối soát", count), sub, count, sum, "Đối soát", "transfers"});
}

// One item for all lines cancelled after they were sent to a station; a line cancelled before
// sending is not reported. The value lost is quantity times unit price.
void voids(db::Store& s, const std::string& lo, const std::string& hi, Dashboard& d) {
  struct Void {
    std::string name, table, who, at;
    int64_t value;
  };
  std::vector<Void> rows = s.Read([&](db::Reader& r) {
    std::vector<Void> out;
    db::Stmt q = r.Query(
        "SELECT oi.name, oi.qty*oi.unit_price, COALESCE(t.name,'Mang về'), COALESCE(st.name,''), oi.cancelled_at"
        " FROM order_items oi JOIN orders o ON o.id=oi.order_id LEFT JOIN tables t ON t.id=o.table_id"
        " LEFT JOIN staff st ON st.id=oi.cancelled_by WHERE oi.status='cancelled' AND oi.sent_at IS NOT NULL"
        " AND oi.cancelled_at>=? AND oi.cancelled_at<? ORDER BY oi.cancelled_at DESC, oi.id DESC",
        lo, hi);
    while (q.Next()) out.push_back({q.Text(0), q.Text(2), q.Text(3), q.Text(4), q.Int(1)});
    return out;
  });
  if (rows.empty()) return;
  int64_t sum = 0;
  for (const auto& v : rows) sum += v.value;
  // The query sorts by cancellation time descending, so the first row is the latest void and
  // supplies the detail text.
  const Void& last = rows.front();
  std::string what = last.table + " · " + last.name;
  if (!last.who.empty()) what += " · " + last.who;
  if (std::string at = hhmm(last.at); !at.empty()) what += " · " + at;
  int64_t n = int64_t(rows.size());
  d.attention.push_back({"voids", "danger",
                         n == 1 ? "Huỷ món đã gửi bếp/bar" : fmt::format("{} món huỷ sau khi gửi bếp/bar", n),
                         n == 1 ? what : "Gần nhất: " + what, n, sum, "Xem", "audit"});
}

void prebills(const std::vector<bills::OrderSummary>& waiting, base::Time now, Dashboard& d) {
  // At most three bills get an item of their own, in the order floorNow collected them.
  for (size_t i = 0; i < waiting.size() && i < 3; i++) {
    const auto& o = waiting[i];
    // Safe to dereference only because floorNow adds just the bills whose prebill_at parsed.
    base::Time at = *base::ParseRFC3339(o.prebill_at);
    int64_t owed = o.total - o.paid;
    std::string table = o.table_id ? o.table_name : fmt::format("Mang về #{}", o.daily_no);
    d.attention.push_back({"prebill", "warning",
                           table + " in tạm tính " + waitText(duration_cast<minutes>(now - at).count()) + " chưa thu",
                           base::fmtVND(owed) + "đ · từ " + hhmm(at), 1, owed, "", "pos", o.id});
  }
}

// One item per shift closed in the day with a non-zero difference. The title shows the absolute
// value with a word for short or over, while the amount keeps its sign: -50000 gives level
// "danger", "thiếu" and an amount of -50000.
void cashDiffs(db::Store& s, const std::string& lo, const std::string& hi, Dashboard& d) {
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT sh.id, sh.cash_difference, COALESCE(st.name,'') FROM shifts sh LEFT JOIN staff st ON st.id=sh.closed_by"
        " WHERE sh.closed_at>=? AND sh.closed_at<? AND sh.cash_difference IS NOT NULL AND sh.cash_difference<>0"
        " ORDER BY sh.id DESC",
        lo, hi);
    while (q.Next()) {
      int64_t diff = q.Int(1);
      d.attention.push_back({"cashdiff", diff < 0 ? "danger" : "warning",
                             fmt::format("Ca #{} lệch tiền mặt: {} {}đ", q.Int(0), diff < 0 ? "thiếu" : "dư",
                                         base::fmtVND(diff < 0 ? -diff : diff)),
                             "Chốt bởi " + q.Text(2), 1, diff, "Báo cáo", "reports"});
    }
  });
}

void bottles(db::Store& s, Dashboard& d) {
  auto b = bar::bottleAttention(s);
  if (b) d.attention.push_back({b->kind, b->level, b->title, b->subtitle, b->count, 0, b->action, b->page});
}

// Leaves d.shift empty when no shift is open, which also leaves it out of the JSON.
void openShift(db::Store& s, Dashboard& d) {
  try {
    d.shift = shifts::GetShiftSummary(s, shifts::CurrentShift(s));
  } catch (const base::Error& e) {
    // No open shift reads as not found; anything else is logged and the card shows none.
    if (!e.Is(base::ErrNotFound)) base::Log("dashboard: open shift: {}", e.what());
  }
}

}  // namespace

std::string waitText(int64_t m) {
  if (m < 60) return fmt::format("{} phút", m);
  std::string t = fmt::format("{} giờ", m / 60);
  // A remainder under ten minutes is dropped: 65 gives "1 giờ", 135 gives "2 giờ 15′".
  if (m % 60 >= 10) t += fmt::format(" {}′", m % 60);
  return t;
}

std::pair<DashKPI, Hours> dashKPI(const std::vector<BillRow>& bills, base::Time cut) {
  DashKPI k;
  Hours h{};
  for (const BillRow& b : bills) {
    auto local = b.closed_at + base::kShopOffset;
    // Subtracting the start of the local day leaves the time of day, so the index stays within 0
    // to 23; 13:45 shop time falls in hour 13. This runs before the cut check so that the hourly
    // figures cover the whole day.
    h[duration_cast<hours>(local - floor<days>(local)).count()] += b.total;
    if (cut != base::Time{} && b.closed_at > cut) continue;
    k.revenue += b.total;
    k.bills++;
    k.items += b.items;
    if (b.kind == "takeaway") k.takeaway++;
  }
  // Integer division drops the fraction, and a day without bills gives 0 instead of dividing by
  // zero.
  k.avg_bill = k.bills > 0 ? k.revenue / k.bills : 0;
  return {k, h};
}

Dashboard DashboardFor(db::Store& s, const std::string& date, base::Time now) {
  Dashboard d;
  base::Period day{date, date};
  auto [lo, hi] = day.Bounds();
  d.date = date;
  // The dereference requires a date that parses. Seven days back is always the same weekday.
  d.compare_date = base::ShopDate(*base::ParseShopDate(date) - days{7});
  base::Period last{d.compare_date, d.compare_date};
  auto [lastLo, lastHi] = last.Bounds();
  d.live = date == base::ShopDate(now);
  // The zero time means no cut. It stays so for any date but today, and the compare day then
  // counts in full.
  base::Time cut{};
  if (d.live) {
    auto local = now + base::kShopOffset;
    d.now_hour = int(duration_cast<hours>(local - floor<days>(local)).count());
    // Today is unfinished, so at 14:30 it is compared with last week's bills up to 14:30 only.
    cut = now - days{7};
  }

  std::tie(d.today, d.hourly) = dashKPI(Bills(s, day, {0, "paid"}), base::Time{});
  std::tie(d.compare, d.hourly_last) = dashKPI(Bills(s, last, {0, "paid"}), cut);
  // The hourly figures ignore the cut, so their sum is the compare day's whole revenue.
  for (int64_t v : d.hourly_last) d.compare_full += v;
  // Must follow the dashKPI assignments, which replace the whole struct and leave guests at 0.
  d.today.guests = guests(s, lo, hi, base::Time{});
  d.compare.guests = guests(s, lastLo, lastHi, cut);

  Report rep = SalesReport(s, day);
  d.top_items = std::move(rep.top_items);
  // Ties in revenue fall back to quantity and then name, so equal sellers keep a fixed order.
  // Sorting has to come before the list is cut to six.
  std::sort(d.top_items.begin(), d.top_items.end(), [](const ItemTotal& a, const ItemTotal& b) {
    if (a.revenue != b.revenue) return a.revenue > b.revenue;
    if (a.qty != b.qty) return a.qty > b.qty;
    return a.name < b.name;
  });
  if (d.top_items.size() > 6) d.top_items.resize(6);
  d.by_method = std::move(rep.by_method);

  std::vector<bills::OrderSummary> prebilled;
  // The calls from here on also set the order of the attention items, since each one appends to
  // the same list.
  floorNow(s, now, d, prebilled);
  pending(s, d);
  transfers(s, lo, hi, d);
  voids(s, lo, hi, d);
  prebills(prebilled, now, d);
  cashDiffs(s, lo, hi, d);
  bottles(s, d);
  openShift(s, d);
  return d;
}

}  // namespace brimvex::reports
