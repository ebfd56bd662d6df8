/*
 * Gathers the figures of one shop day into a Digest and writes it out as JSON. DayDigest runs
 * fill, which takes sales, cancellations, shifts, flagged audit entries, transfers and the meter
 * one after another. Some sources are optional and only log a database error; a failure in the
 * others stops the filling, and what was gathered until then is still returned beside the error.
 */
#include "features/reports/digest.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/audit.h"
#include "features/reports/hooks.h"
#include "features/reports/sales.h"

namespace brimvex::reports {

namespace {

// The actions whose flagged entries the digest quotes, in this order.
constexpr const char* kFlaggedActions[] = {"prebill_edit", "prebill_short", "shift_count_fix",
                                           "drawer_open",  "bank_change",   "clock"};
constexpr int kFlaggedPerAction = 50;

// A count the digest can do without: a failure is logged and leaves it at 0.
int64_t countOrZero(db::Store& s, const char* what, const std::string& sql, const std::string& lower = "",
                    const std::string& upper = "") {
  try {
    return s.Read([&](db::Reader& r) {
      // An empty lower bound means the SQL has no placeholders; otherwise it needs exactly two,
      // lower and then upper. A NULL or missing result also counts as 0.
      return (lower.empty() ? r.QueryInt(sql) : r.QueryInt(sql, lower, upper)).value_or(0);
    });
  } catch (const db::DbError& e) {
    base::Log("day digest: {}: {}", what, e.what());
    return 0;
  }
}

// Writes straight into the caller's digest, so the order of the steps decides what survives a
// failure: whatever comes after the failing step keeps its defaults.
void fill(db::Store& s, Digest& d) {
  base::Period day{d.date, d.date};
  auto [lower, upper] = day.Bounds();
  d.low_stock = lowStockLines(s);
  try {
    d.shop_name = s.Read([](db::Reader& r) {
      return r.QueryText("SELECT value FROM settings WHERE key='shop_name'").value_or("");
    });
  } catch (const db::DbError& e) {
    base::Log("day digest: shop name: {}", e.what());
  }

  Report rep = SalesReport(s, day);
  d.revenue = rep.revenue;
  d.bills = rep.bills;
  d.by_method = rep.by_method;
  d.discounts = rep.discounts;
  d.promo_discounts = rep.promo_discounts;
  d.by_promotion = rep.by_promotion;
  for (const auto& c : rep.by_channel)
    if (c.channel_id > 0) d.by_channel.push_back(c);
  d.cancelled_items = rep.cancelled_items;
  d.cancelled_amount = rep.cancelled_amount;
  d.voided_bills = rep.voided_bills;

  // The report gives the sum of discounts but not how many bills had one, so the paid bills are
  // counted here.
  for (const BillRow& b : Bills(s, day, BillFilter{0, "paid"}))
    if (b.discount > 0) d.discount_bills++;

  s.Read([&](db::Reader& r) {
    // Goes by when a line was cancelled, not when it was ordered. Lines without a recorded
    // canceller form one group named "?". Quantity decides first and the amount breaks ties; with
    // no cancellations cancel_top stays unset.
    db::Stmt top = r.Query(
        "SELECT COALESCE(st.name,'?'), SUM(oi.qty), SUM(oi.qty*oi.unit_price) FROM order_items oi"
        " LEFT JOIN staff st ON st.id=oi.cancelled_by WHERE oi.status='cancelled' AND oi.cancelled_at>=?"
        " AND oi.cancelled_at<? GROUP BY oi.cancelled_by ORDER BY SUM(oi.qty) DESC, SUM(oi.qty*oi.unit_price) DESC"
        " LIMIT 1",
        lower, upper);
    if (top.Next()) d.cancel_top = NameCount{top.Text(0), top.Int(1), top.Int(2)};
    // A shift belongs to the day it was closed, so one opened the evening before is listed here,
    // and one still open is not.
    db::Stmt sh = r.Query(
        "SELECT sh.id, COALESCE(c.name,''), COALESCE(sh.expected_cash,0), COALESCE(sh.counted_cash,0),"
        " COALESCE(sh.cash_difference,0) FROM shifts sh LEFT JOIN staff c ON c.id=sh.closed_by"
        " WHERE sh.closed_at>=? AND sh.closed_at<? ORDER BY sh.id",
        lower, upper);
    while (sh.Next()) d.shifts.push_back(ShiftCash{sh.Int(0), sh.Text(1), sh.Int(2), sh.Int(3), sh.Int(4)});
  });

  // This count and the next have no date bounds: they show the state at the time of the call, even
  // in the digest of a past day.
  d.open_bills = countOrZero(s, "open bills", "SELECT COUNT(*) FROM orders WHERE status='open'");
  d.unsent_lines = countOrZero(s, "unsent lines",
                               "SELECT COALESCE(SUM(oi.qty),0) FROM order_items oi JOIN orders o ON o.id=oi.order_id"
                               " WHERE oi.status='new' AND o.status='open'");
  d.prebills = countOrZero(s, "pre-bills", "SELECT COUNT(*) FROM audit_log WHERE action='prebill' AND at>=? AND at<?",
                           lower, upper);

  for (const char* action : kFlaggedActions) {
    auto view = audit::AuditLog(s, d.date, d.date, audit::AuditFilter{action, 0}, kFlaggedPerAction);
    // Appends each action's entries in the reverse of the order AuditLog returns them. The groups
    // follow kFlaggedActions, so the list as a whole is not in time order.
    d.flagged.insert(d.flagged.end(), view.entries.rbegin(), view.entries.rend());
  }

  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT COALESCE(st.name,'?'), COUNT(*) FROM audit_log a LEFT JOIN staff st ON st.id=a.staff_id"
        " WHERE a.action='drawer_open' AND a.at>=? AND a.at<? GROUP BY a.staff_id ORDER BY COUNT(*) DESC",
        lower, upper);
    while (q.Next()) d.drawer_by_staff.push_back(NameCount{q.Text(0), q.Int(1), 0});
  });

  shifts::NonCashSplit split = shifts::NonCashByCashier(s, day);
  d.non_cash = std::move(split.cashiers);
  d.shop_non_cash_share = split.shop_share;
  d.pending = shifts::PendingTransfers(s);
  // Dereferenced without a check, which relies on Bounds giving timestamps that parse.
  base::Time start = *base::ParseRFC3339(lower);
  shifts::CountSum unmatched = shifts::UnmatchedBefore(s, start, start - std::chrono::days(7));
  d.unmatched_count = unmatched.count;
  d.unmatched_amount = unmatched.amount;
  std::tie(d.audit_head_id, d.audit_head) = db::AuditHead(s);
  // The upper bound is already the first moment of the next day, so one second is taken off to ask
  // for the meter within this day.
  d.meter = Meter(s, *base::ParseRFC3339(upper) - std::chrono::seconds(1));
}

}  // namespace

Digest DayDigest(db::Store& s, const std::string& date, std::exception_ptr& error) {
  Digest d;
  d.date = date;
  error = nullptr;
  try {
    fill(s, d);
  } catch (...) {
    // Catches everything, so a caller has to look at error before treating the digest as complete;
    // null means every step went through.
    error = std::current_exception();
  }
  return d;
}

std::string Digest::String() const {
  using nlohmann::json;
  auto names = [](const std::vector<NameCount>& v) {
    json a = json::array();
    for (const auto& n : v) a.push_back(json{{"name", n.name}, {"count", n.count}, {"amount", n.amount}});
    return a;
  };
  json shiftList = json::array();
  for (const auto& sh : shifts)
    shiftList.push_back(json{{"id", sh.id},
                             {"staff", sh.staff},
                             {"expected", sh.expected},
                             {"counted", sh.counted},
                             {"difference", sh.difference}});
  json j = {{"date", date},
            {"shop_name", shop_name},
            {"revenue", revenue},
            {"bills", bills},
            {"by_method", by_method},
            {"discounts", discounts},
            {"discount_bills", discount_bills},
            {"promo_discounts", promo_discounts},
            {"by_promotion", by_promotion},
            {"by_channel", by_channel},
            {"cancelled_items", cancelled_items},
            {"cancelled_amount", cancelled_amount}};
  // Wraps the single entry in a list to reuse names, then takes the object back out. The key is
  // absent when nothing was cancelled.
  if (cancel_top) j["cancel_top"] = names({*cancel_top})[0];
  j["voided_bills"] = voided_bills;
  j["shifts"] = shiftList;
  j["open_bills"] = open_bills;
  j["unsent_lines"] = unsent_lines;
  j["prebills"] = prebills;
  // An array from the start, so a day without flagged entries gives [] and not null.
  j["flagged"] = json::array();
  for (const auto& e : flagged) j["flagged"].push_back(e);
  j["drawer_by_staff"] = names(drawer_by_staff);
  j["non_cash"] = non_cash;
  j["shop_non_cash_share"] = shop_non_cash_share;
  j["pending"] = pending;
  j["unmatched_count"] = unmatched_count;
  j["unmatched_amount"] = unmatched_amount;
  j["audit_head_id"] = audit_head_id;
  j["audit_head"] = audit_head;
  j["meter"] = meter;
  // fill does not set the warnings or the optional texts below; they hold what was put into the
  // digest after DayDigest returned.
  j["warnings"] = warnings;
  // Unlike the other lists, an empty one is written as null.
  j["low_stock"] = low_stock.empty() ? json(nullptr) : json(low_stock);
  if (!einvoice_line.empty()) j["einvoice_line"] = einvoice_line;
  if (!ai_summary.empty()) j["ai_summary"] = ai_summary;
  if (!detective.empty()) j["detective"] = detective;
  if (!feedback_line.empty()) j["feedback_line"] = feedback_line;
  if (!bottle_line.empty()) j["bottle_line"] = bottle_line;
  // Compact output. Invalid UTF-8 in a stored name or note is replaced, where the default handler
  // would throw and lose the whole digest.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace brimvex::reports
