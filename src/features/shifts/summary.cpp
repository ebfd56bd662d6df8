// Every figure of one shift from one read snapshot, and the shift list.
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/time.h"
#include "features/shifts/shifts.h"

namespace brimvex::shifts {

using nlohmann::json;

namespace {

// A single figure of the summary: a failing read leaves it at 0 rather than failing the report.
template <typename... A>
int64_t figure(db::Reader& r, int64_t shiftId, const char* what, std::string_view sql, const A&... args) {
  // SUM over no rows yields NULL, which also becomes 0. Only database errors are absorbed;
  // anything else still ends the report.
  try {
    return r.QueryInt(sql, args...).value_or(0);
  } catch (const db::DbError& e) {
    base::Log("shift {} summary: {}: {}", shiftId, what, e.what());
    return 0;
  }
}

// The manual discount on what the promotions leave: a fixed amount capped there, or whole percent.
int64_t manualDiscount(int64_t base, const std::string& type, int64_t value) {
  // Needs a base of at least 0, as clamp requires ordered bounds; readDiscounts ensures this by
  // capping the promotion at the subtotal. A fixed 100,000 on a base of 80,000 counts as 80,000.
  if (type == "amount") return std::clamp<int64_t>(value, 0, base);
  // Integer division drops the fraction: 15 percent of 99,999 is 14,999.
  if (type == "percent") return std::clamp<int64_t>(value * base / 100, 0, base);
  return 0;
}

// The row's columns that are frozen at close.
struct Frozen {
  // Both are empty while the shift is open, which tells GetShiftSummary to compute them.
  std::optional<int64_t> expected, difference;
};

// Fills the summary's own columns from s.id, which must be set beforehand, and hands back the
// frozen pair separately, since the live figures they may replace are not known yet. The left
// joins keep a shift whose staff rows are gone.
Frozen readRow(db::Reader& r, ShiftSummary& s) {
  db::Stmt q = r.Query(
      "SELECT s.opened_at, COALESCE(o.name,''), s.closed_at, COALESCE(c.name,''), s.opening_cash, s.counted_cash,"
      " s.note, s.expected_cash, s.cash_difference, s.counted_at, COALESCE(k.name,''), s.denominations"
      " FROM shifts s LEFT JOIN staff o ON o.id=s.opened_by LEFT JOIN staff c ON c.id=s.closed_by"
      " LEFT JOIN staff k ON k.id=s.counted_by WHERE s.id=?",
      s.id);
  if (!q.Next()) throw base::Error(base::ErrNotFound);
  s.opened_at = q.Text(0);
  s.opened_by = q.Text(1);
  s.closed_at = q.OptText(2);
  // The close time alone decides whether the shift counts as closed.
  s.closed = s.closed_at.has_value();
  if (s.closed) s.closed_by = q.Text(3);
  s.opening_cash = q.Int(4);
  s.counted_cash = q.OptInt(5);
  s.note = q.OptText(6).value_or("");
  Frozen f{q.OptInt(7), q.OptInt(8)};
  s.counted_at = q.OptText(9);
  // Rows counted before the count time was kept have only the amount.
  s.counted = s.counted_at.has_value() || s.counted_cash.has_value();
  if (s.counted) s.counted_by = q.Text(10);
  if (auto text = q.OptText(11); text && !text->empty()) {
    // Parsing without exceptions turns malformed text into a value that is not an object, so the
    // report goes on without a note breakdown.
    json j = json::parse(*text, nullptr, false);
    if (j.is_object())
      for (const auto& [note, count] : j.items()) {
        char* end = nullptr;
        long long value = std::strtoll(note.c_str(), &end, 10);
        // The whole key must be a number and the count an integer: "500000" is kept, "500k" stops
        // at the k and is skipped.
        if (end != note.c_str() && *end == '\0' && count.is_number_integer())
          s.denominations[value] = count.get<int64_t>();
      }
  }
  return f;
}

void readMethods(db::Reader& r, ShiftSummary& s) {
  // Change is what was received beyond the amount: 200,000 for a bill of 185,000 adds 15,000. An
  // absent received value fails the comparison and adds 0.
  db::Stmt q = r.Query(
      "SELECT method, COUNT(*), SUM(amount), SUM(CASE WHEN received > amount THEN received - amount ELSE 0 END)"
      " FROM payments WHERE shift_id=? GROUP BY method ORDER BY SUM(amount) DESC, method",
      s.id);
  while (q.Next()) {
    MethodTotal m{q.Text(0), MethodLabel(q.Text(0)), q.Int(1), q.Int(2)};
    // No status filter applies, so pending payments are part of the revenue as well as of the
    // pending figures.
    s.revenue += m.amount;
    s.change_given += q.Int(3);
    // Without a cash payment there is no such group and cash_in keeps its 0.
    if (m.method == "cash") s.cash_in = m.amount;
    s.by_method.push_back(std::move(m));
  }
}

void readDiscounts(db::Reader& r, ShiftSummary& s) {
  // Selecting orders by IN counts a bill once however many payments it has in the shift. A bill
  // paid partly in two shifts appears in both.
  db::Stmt q = r.Query(
      "SELECT COALESCE((SELECT SUM(unit_price * qty) FROM order_items i WHERE i.order_id=o.id"
      " AND i.status<>'cancelled'),0), o.promo_discount, COALESCE(o.discount_type,''), o.discount_value,"
      " o.redeem_amount FROM orders o WHERE o.status='paid'"
      " AND o.id IN (SELECT order_id FROM payments WHERE shift_id=?)",
      s.id);
  while (q.Next()) {
    int64_t sub = q.Int(0);
    // Each discount is capped by what the ones before it leave, so their order matters. With a
    // subtotal of 200,000, a promotion of 30,000, 10 percent manual and 20,000 redeemed, the
    // manual part is 17,000 of 170,000 and the total 67,000.
    int64_t promo = std::min(q.Int(1), sub);
    int64_t manual = manualDiscount(sub - promo, q.Text(2), q.Int(3));
    int64_t redeem = std::clamp<int64_t>(q.Int(4), 0, sub - promo - manual);
    s.bills++;
    s.discounts += promo + manual + redeem;
  }
}

// Openings are matched by the shift id in the audit detail, not by time. Those without a label
// share one group with an empty reason, so drawer_opens still equals the sum of the groups.
void readDrawerReasons(db::Reader& r, ShiftSummary& s) {
  db::Stmt q = r.Query(
      "SELECT COALESCE(json_extract(detail,'$.reason_label'),''), COUNT(*) FROM audit_log"
      " WHERE action='drawer_open' AND json_extract(detail,'$.shift_id')=? GROUP BY 1 ORDER BY 2 DESC, 1",
      s.id);
  while (q.Next()) {
    s.drawer_reasons.push_back({q.Text(0), q.Int(1)});
    s.drawer_opens += q.Int(1);
  }
}

// Rebuilds the history from the audit rows SetOpeningCash writes, as the shift row holds just the
// latest float. The audit id gives the order.
void readOpeningChanges(db::Reader& r, ShiftSummary& s) {
  db::Stmt q = r.Query(
      "SELECT a.at, json_extract(a.detail,'$.from'), json_extract(a.detail,'$.to'), COALESCE(b.name,''),"
      " COALESCE(o.name,'') FROM audit_log a LEFT JOIN staff b ON b.id=a.staff_id"
      " LEFT JOIN staff o ON o.id=a.approved_by"
      " WHERE a.action='shift_opening_cash' AND json_extract(a.detail,'$.shift_id')=? ORDER BY a.id",
      s.id);
  while (q.Next()) s.opening_changes.push_back({q.Text(0), q.Int(1), q.Int(2), q.Text(3), q.Text(4)});
}

}  // namespace

ShiftSummary GetShiftSummary(db::Store& store, int64_t shiftId) {
  ShiftSummary s;
  s.id = shiftId;
  store.Read([&](db::Reader& r) {
    // Must come first: it throws for an unknown shift and supplies the opening cash and times the
    // later figures use.
    Frozen frozen = readRow(r, s);
    // An open shift's window ends now, written in the stored form because the queries compare it
    // with stored times. BETWEEN includes both ends.
    const std::string from = s.opened_at, to = s.closed_at.value_or(base::ts(store.now()));
    readMethods(r, s);

    s.deposit_cash = figure(r, s.id, "deposits",
                            "SELECT SUM(deposit) FROM reservations WHERE deposit_shift_id=? AND deposit_method='cash'",
                            s.id);
    // One text serves both directions; the kind is bound last.
    const char* drawerSum =
        "SELECT SUM(amount) FROM cash_entries WHERE shift_id=? AND drawer=1 AND method='cash' AND voided_at IS NULL"
        " AND kind=?";
    s.drawer_out = figure(r, s.id, "drawer out", drawerSum, s.id, "expense");
    s.drawer_in = figure(r, s.id, "drawer in", drawerSum, s.id, "income");
    // For a shift without a frozen figure this repeats the sum of kExpected in shifts.cpp. The two
    // must change together, or the expected cash would jump when the shift closes.
    s.expected_cash = frozen.expected.value_or(s.opening_cash + s.cash_in + s.deposit_cash + s.drawer_in - s.drawer_out);
    // The stored difference wins. A counted but still open shift gets a live one, which moves with
    // each further cash payment, and without a count the field stays empty.
    if (frozen.difference)
      s.difference = frozen.difference;
    else if (s.counted_cash)
      s.difference = *s.counted_cash - s.expected_cash;

    readDiscounts(r, s);

    // Cancellations, voided bills and pre-bill edits are assigned by time within the window; these
    // queries use no shift id.
    s.cancelled_qty = figure(r, s.id, "cancelled lines",
                             "SELECT SUM(qty) FROM order_items WHERE status='cancelled' AND cancelled_at BETWEEN ? AND ?",
                             from, to);
    s.cancelled_amt = figure(
        r, s.id, "cancelled amount",
        "SELECT SUM(qty * unit_price) FROM order_items WHERE status='cancelled' AND cancelled_at BETWEEN ? AND ?", from,
        to);
    // A bill merged into another is also stored as cancelled but carries merged_into, so leaving
    // those out keeps merges from counting as voids.
    s.voided_bills = figure(r, s.id, "voided bills",
                            "SELECT COUNT(*) FROM orders WHERE status='cancelled' AND merged_into IS NULL"
                            " AND closed_at BETWEEN ? AND ?",
                            from, to);
    s.open_bills = figure(r, s.id, "open bills", "SELECT COUNT(*) FROM orders WHERE status='open'");
    s.prebill_edits = figure(r, s.id, "pre-bill edits",
                             "SELECT COUNT(*) FROM audit_log WHERE action='prebill_edit' AND at BETWEEN ? AND ?", from,
                             to);

    readDrawerReasons(r, s);
    readOpeningChanges(r, s);

    // Takes the same reader, so the split is seen in the same snapshot as the payments above. Only
    // the cashier list is moved out, which leaves shop_share readable on the next line.
    NonCashSplit split = nonCashForShiftIn(r, s.id);
    s.non_cash = std::move(split.cashiers);
    s.shop_non_cash_share = split.shop_share;
    s.pending_count =
        figure(r, s.id, "pending count", "SELECT COUNT(*) FROM payments WHERE shift_id=? AND status='pending'", s.id);
    s.pending_amount = figure(r, s.id, "pending amount",
                              "SELECT SUM(amount) FROM payments WHERE shift_id=? AND status='pending'", s.id);
  });
  return s;
}

std::vector<ShiftInfo> Shifts(db::Store& store, int64_t limit) {
  return store.Read([&](db::Reader& r) {
    std::vector<ShiftInfo> out;
    // Expected cash and difference come straight from the row, so an open shift has neither here,
    // while GetShiftSummary computes them. Revenue is summed per shift and is 0 without payments.
    db::Stmt q = r.Query(
        "SELECT s.id, COALESCE(o.name,''), s.opened_at, COALESCE(c.name,''), s.closed_at, s.opening_cash,"
        " s.expected_cash, s.counted_cash, s.cash_difference,"
        " COALESCE((SELECT SUM(amount) FROM payments p WHERE p.shift_id=s.id),0)"
        " FROM shifts s LEFT JOIN staff o ON o.id=s.opened_by LEFT JOIN staff c ON c.id=s.closed_by"
        " ORDER BY s.id DESC LIMIT ?",
        limit);
    // The values fill ShiftInfo by position, so the column order of the query and the member order
    // of the struct must stay in step.
    while (q.Next())
      out.push_back(ShiftInfo{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.OptText(4), q.Int(5), q.OptInt(6),
                              q.OptInt(7), q.OptInt(8), q.Int(9)});
    return out;
  });
}

// The approver is left out when empty, so a change made without approval has no such key.
void to_json(json& j, const OpeningChange& c) {
  j = json{{"at", c.at}, {"from", c.from}, {"to", c.to}, {"by", c.by}};
  if (!c.approved_by.empty()) j["approved_by"] = c.approved_by;
}

void to_json(json& j, const ReasonCount& r) { j = json{{"reason", r.reason}, {"count", r.count}}; }

// Optional values and empty texts are left out rather than sent as null, so a reader must test for
// the key. Plain counts and amounts are sent even at 0.
void to_json(json& j, const ShiftSummary& s) {
  j = json::object();
  j["id"] = s.id;
  j["opened_by"] = s.opened_by;
  j["opened_at"] = s.opened_at;
  j["closed"] = s.closed;
  if (s.closed_at) j["closed_at"] = *s.closed_at;
  if (!s.closed_by.empty()) j["closed_by"] = s.closed_by;
  j["opening_cash"] = s.opening_cash;
  if (!s.opening_changes.empty()) j["opening_changes"] = s.opening_changes;
  j["cash_in"] = s.cash_in;
  j["deposit_cash"] = s.deposit_cash;
  j["drawer_out"] = s.drawer_out;
  j["drawer_in"] = s.drawer_in;
  j["change_given"] = s.change_given;
  j["expected_cash"] = s.expected_cash;
  if (s.counted_cash) j["counted_cash"] = *s.counted_cash;
  if (s.difference) j["difference"] = *s.difference;
  if (!s.note.empty()) j["note"] = s.note;
  j["revenue"] = s.revenue;
  j["bills"] = s.bills;
  j["discounts"] = s.discounts;
  // An empty list is still written, as an empty array, unlike opening_changes and drawer_reasons,
  // which then have no key.
  j["by_method"] = s.by_method;
  // The key differs from the member name, here and for the amount below, so renaming the member
  // must not change the key.
  j["cancelled_items"] = s.cancelled_qty;
  j["cancelled_amount"] = s.cancelled_amt;
  j["voided_bills"] = s.voided_bills;
  j["open_bills"] = s.open_bills;
  j["counted"] = s.counted;
  if (s.counted_at) j["counted_at"] = *s.counted_at;
  if (!s.counted_by.empty()) j["counted_by"] = s.counted_by;
  // Without this guard NotesJSON would put a null under the key.
  if (!s.denominations.empty()) {
    j["denominations"] = NotesJSON(s.denominations);
  }
  j["drawer_opens"] = s.drawer_opens;
  if (!s.drawer_reasons.empty()) j["drawer_reasons"] = s.drawer_reasons;
  j["prebill_edits"] = s.prebill_edits;
  j["non_cash"] = s.non_cash;
  j["shop_non_cash_share"] = s.shop_non_cash_share;
  j["pending_count"] = s.pending_count;
  j["pending_amount"] = s.pending_amount;
}

void to_json(json& j, const ShiftInfo& s) {
  j = json{{"id", s.id}, {"opened_by", s.opened_by}, {"opened_at", s.opened_at}, {"opening_cash", s.opening_cash},
           {"revenue", s.revenue}};
  if (!s.closed_by.empty()) j["closed_by"] = s.closed_by;
  if (s.closed_at) j["closed_at"] = *s.closed_at;
  // Uses the same key names as the full summary for expected, counted and difference, though the
  // members are named differently.
  if (s.expected) j["expected_cash"] = *s.expected;
  if (s.counted) j["counted_cash"] = *s.counted;
  if (s.difference) j["difference"] = *s.difference;
}

}  // namespace brimvex::shifts
