/*
 * Follows the bill lines of a period through their stations and adds them up per item, with flags
 * where the stages disagree. DeptPeriod turns a day range or a shift into timestamp bounds,
 * deptLines reads the lines inside them together with the stations that mark lines done, and
 * classify then flags each line using that set of stations. Flags are read only after classify has
 * run on the line. The report, the drill-down and the fraud samples share this path, so they agree
 * on what counts as a mismatch; the fraud samples take their bounds from the caller.
 */
#include "features/reports/dept.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "base/errors.h"
#include "features/reports/dept_lines.h"

namespace brimvex::reports {

namespace {

constexpr int kDrillAudit = 300;
// Caps only the references kept in a fraud sample; its count and amount go on growing past this.
constexpr size_t kSampleRefs = 40;

// "2026-03-05" -> "05/03/2026"; anything else unchanged.
std::string dayText(const std::string& date) {
  auto t = base::ParseShopDate(date);
  return t ? base::FmtDate(*t) : date;
}

// Who a flagged line is charged to: the maker for a line made without a ticket, else the canceller
// or, when nobody is recorded as canceller, the line's creator.
std::pair<int64_t, std::string> chargedTo(const DeptLineView& v, const std::string& flag) {
  if (flag == "made_not_sent") return {v.done_by, v.line.done_by};
  if (v.cancelled_by != 0) return {v.cancelled_by, v.line.cancelled_by};
  // The id may be 0 with an empty name when nobody is recorded. The report still keeps a staff
  // entry for it, while deptFraud skips the line.
  return {v.created_by, v.line.created_by};
}

// A new count in DeptRow has to be added here as well, or the totals row shows it as 0. stock_diff
// is summed with its sign: +2 on one row and -2 on another give 0 here, although mismatches counts
// 4 for them.
void addCounts(DeptRow& to, const DeptRow& r) {
  to.ordered += r.ordered;
  to.sent += r.sent;
  to.made += r.made;
  to.billed += r.billed;
  to.billed_amount += r.billed_amount;
  to.cancel_before += r.cancel_before;
  to.cancel_after += r.cancel_after;
  to.open += r.open;
  to.paid_unsent += r.paid_unsent;
  to.stock += r.stock;
  to.stock_expected += r.stock_expected;
  to.sent_not_billed += r.sent_not_billed;
  to.made_not_sent += r.made_not_sent;
  to.paid_not_made += r.paid_not_made;
  to.stock_diff += r.stock_diff;
}

std::string auditSummary(const std::string& detail) {
  // Parsing with exceptions off turns bad text into a discarded value, which is not an object and
  // so ends as an empty summary.
  nlohmann::json d = nlohmann::json::parse(detail, nullptr, false);
  if (!d.is_object()) return "";
  if (auto it = d.find("summary"); it != d.end() && it->is_string()) return it->get<std::string>();
  if (auto it = d.find("item"); it != d.end() && it->is_string()) return it->get<std::string>();
  return "";
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& DeptFlagLabels() {
  static const std::vector<std::pair<std::string, std::string>> labels = {
      {"sent_not_billed", "Gửi bếp/bar nhưng không thu"},
      {"made_not_sent", "Làm xong nhưng không có phiếu gửi"},
      {"paid_not_made", "Đã thu nhưng bếp/bar chưa bấm xong"},
      {"stock_diff", "Trừ kho lệch với số đã gửi"},
  };
  return labels;
}

std::string DeptFlagLabel(const std::string& flag) {
  for (const auto& [f, label] : DeptFlagLabels())
    if (f == flag) return label;
  return flag;
}

std::string DeptStationLabel(const std::string& station) {
  if (station == "bar") return "Bar";
  if (station == "kitchen") return "Bếp";
  return "Không in";
}

DeptBounds DeptPeriod(db::Store& s, const std::string& from, const std::string& to, int64_t shift) {
  // With a shift given, from and to play no part in the bounds or the label.
  if (shift <= 0) {
    auto [lower, upper] = base::Period{from, to}.Bounds();
    std::string label = from == to ? "Ngày " + dayText(from) : dayText(from) + " – " + dayText(to);
    return {lower, upper, label};
  }
  // The outer optional is empty when the shift does not exist, the inner one when it has no
  // closing time yet.
  auto times = s.Read([&](db::Reader& r) -> std::optional<std::pair<std::string, std::optional<std::string>>> {
    db::Stmt q = r.Query("SELECT opened_at, closed_at FROM shifts WHERE id=?", shift);
    if (!q.Next()) return std::nullopt;
    return std::pair{q.Text(0), q.OptText(1)};
  });
  if (!times) throw base::Error(base::ErrNotFound);
  const auto& [opened, closed] = *times;
  // The upper bound is exclusive, so for an open shift it is set a minute past the store's clock
  // to take in lines created just now.
  std::string upper = closed ? *closed : base::ts(s.now() + std::chrono::seconds(60));
  std::string label = "Ca #" + std::to_string(shift) + " · " + viTime(opened) + " – " +
                      (closed ? viTime(*closed) : std::string("đang mở"));
  return {opened, upper, label};
}

DeptReport DeptReconcile(db::Store& s, const std::string& from, const std::string& to, int64_t shift) {
  DeptBounds b = DeptPeriod(s, from, to, shift);
  DeptReport rep;
  rep.from = from;
  rep.to = to;
  rep.shift_id = shift > 0 ? shift : 0;
  rep.label = b.label;
  DeptLines read = deptLines(s, b.lower, b.upper);
  for (const std::string& st : read.kds) rep.kds[st] = true;

  // Positions in rep.rows, not pointers, because push_back may move the rows. They no longer fit
  // once the rows are sorted, so all counting must come first.
  std::map<std::tuple<int64_t, std::string, std::string>, size_t> rowAt;
  std::map<int64_t, size_t> staffAt;
  // The reference returned is good only until the next new staff member is appended.
  auto staffEntry = [&](int64_t id, const std::string& name) -> DeptStaff& {
    auto [it, fresh] = staffAt.try_emplace(id, rep.staff.size());
    if (fresh) rep.staff.push_back(DeptStaff{id, name, 0, 0, 0});
    return rep.staff[it->second];
  };
  for (DeptLineView& v : read.lines) {
    classify(v, read.kds);
    auto [it, fresh] = rowAt.try_emplace({v.item_id, v.name, v.station}, rep.rows.size());
    if (fresh) {
      DeptRow row;
      row.item_id = v.item_id;
      row.name = v.name;
      row.station = v.station;
      row.has_recipe = v.recipe;
      rep.rows.push_back(std::move(row));
    }
    DeptRow& row = rep.rows[it->second];
    int64_t q = v.line.qty;
    row.ordered += q;
    if (v.sent) row.sent += q;
    if (v.done) row.made += q;
    // Each line lands in exactly one of cancel_after, cancel_before, billed or open, which the
    // reconciled check below relies on. A line of 3 sent and then cancelled adds 3 to ordered,
    // sent and cancel_after, and nothing to billed.
    if (v.cancelled && v.sent) row.cancel_after += q;
    else if (v.cancelled) row.cancel_before += q;
    else if (v.paid()) {
      row.billed += q;
      row.billed_amount += v.line.amount;
      // A part of billed, not a bucket of its own, so it stays out of the reconciled sum.
      if (!v.sent) row.paid_unsent += q;
    } else row.open += q;
    if (v.recipe) {
      if (v.stock_done) row.stock += q;
      // Must stay the same condition as in classify's stock_diff test, or the rows and their lines
      // would disagree on what should have been deducted.
      if (v.sent || v.paid()) row.stock_expected += q;
    }
    // stock_diff is not counted here, since the row works it out from its sums once all lines are
    // in.
    for (const std::string& f : v.line.flags) {
      if (f == "made_not_sent") {
        row.made_not_sent += q;
        auto [id, name] = chargedTo(v, f);
        DeptStaff& st = staffEntry(id, name);
        st.made_not_sent += q;
        st.total += q;
      } else if (f == "paid_not_made") {
        // Counted on the row only; no staff member is charged for it.
        row.paid_not_made += q;
      } else if (f == "sent_not_billed") {
        row.sent_not_billed += q;
        auto [id, name] = chargedTo(v, f);
        DeptStaff& st = staffEntry(id, name);
        st.sent_not_billed += q;
        st.total += q;
      }
    }
  }

  rep.totals.name = "Tổng";
  for (DeptRow& row : rep.rows) {
    if (row.has_recipe) row.stock_diff = row.stock - row.stock_expected;
    const std::pair<const char*, int64_t> values[] = {{"sent_not_billed", row.sent_not_billed},
                                                      {"made_not_sent", row.made_not_sent},
                                                      {"paid_not_made", row.paid_not_made},
                                                      {"stock_diff", std::llabs(row.stock_diff)}};
    for (const auto& [flag, value] : values) {
      if (value == 0) continue;
      row.flags.push_back(flag);
      // One line can count under two flags: 2 made without a ticket and already deducted from
      // stock, on an unpaid bill, give 2 for made_not_sent and 2 for stock_diff, so 4.
      rep.mismatches += value;
    }
    if (row.ordered != row.cancel_after + row.cancel_before + row.billed + row.open) rep.reconciled = false;
    addCounts(rep.totals, row);
  }
  // Flagged rows come first, then the larger order counts; ties keep the order in which the lines
  // first brought them up.
  std::stable_sort(rep.rows.begin(), rep.rows.end(), [](const DeptRow& a, const DeptRow& b) {
    if (a.flags.empty() != b.flags.empty()) return !a.flags.empty();
    return a.ordered > b.ordered;
  });
  std::stable_sort(rep.staff.begin(), rep.staff.end(),
                   [](const DeptStaff& a, const DeptStaff& b) { return a.total > b.total; });
  return rep;
}

DeptDrillDown DeptDrill(db::Store& s, const std::string& from, const std::string& to, int64_t shift, int64_t item,
                        const std::string& name, const std::string& flag) {
  DeptBounds b = DeptPeriod(s, from, to, shift);
  DeptLines read = deptLines(s, b.lower, b.upper);
  DeptDrillDown out;
  std::map<int64_t, std::string> bills;
  for (DeptLineView& v : read.lines) {
    if (v.item_id != item || (!name.empty() && v.name != name)) continue;
    // The stations come from all lines of the period, not just this item's, so a line gets the
    // same flags here as in the report.
    classify(v, read.kds);
    if (!flag.empty() && std::find(v.line.flags.begin(), v.line.flags.end(), flag) == v.line.flags.end()) continue;
    // Copies the code before the line is moved out below, and keeps one entry per bill however
    // many of its lines match.
    bills.emplace(v.line.order_id, v.line.code);
    out.lines.push_back(std::move(v.line));
  }
  if (out.lines.empty()) return out;

  // The bills go in as one JSON array: a parameter per bill would pass SQLite's limit on a long range.
  nlohmann::json ids = nlohmann::json::array();
  for (const auto& [id, code] : bills) ids.push_back(id);
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT a.id, a.at, a.order_id, a.action, COALESCE(st.name,''), a.detail FROM audit_log a"
        " LEFT JOIN staff st ON st.id=a.staff_id WHERE a.order_id IN (SELECT value FROM json_each(?))"
        " ORDER BY a.id LIMIT ?",
        ids.dump(), kDrillAudit);
    while (q.Next()) {
      int64_t order = q.Int(2);
      out.audit.push_back(DeptAudit{q.Int(0), q.Text(1), order, bills[order], q.Text(3), q.Text(4),
                                    auditSummary(q.Text(5))});
    }
  });
  return out;
}

void deptFraud(db::Store& s, bar::FraudSamples& samples, const std::string& lower, const std::string& upper,
               const std::function<std::string(const std::string&)>& shopDay) {
  DeptLines read = deptLines(s, lower, upper);
  for (DeptLineView& v : read.lines) {
    classify(v, read.kds);
    for (const std::string& f : v.line.flags) {
      // Only these two flags become samples, and they exclude each other, as one needs the line
      // unsent and the other sent. A line is therefore counted at most once.
      const char* note = f == "made_not_sent"     ? "Làm xong khi chưa gửi phiếu"
                         : f == "sent_not_billed" ? "Gửi bếp/bar rồi huỷ"
                                                  : nullptr;
      if (!note) continue;
      int64_t staff = chargedTo(v, f).first;
      if (staff == 0) continue;
      // The day is that of the line's creation, even when it was cancelled later. The first use of
      // a key creates its sample.
      bar::FraudSample& sample = samples[bar::FraudKey{staff, shopDay(v.line.created_at), "dept_mismatch", 0}];
      sample.count += v.line.qty;
      sample.amount += v.line.amount;
      if (sample.refs.size() < kSampleRefs)
        sample.refs.push_back(bar::FraudRef{"bill", v.line.order_id, v.line.code, v.line.created_at,
                                            std::string(note) + ": " + std::to_string(v.line.qty) + " × " + v.name,
                                            v.line.amount});
    }
  }
}

}  // namespace brimvex::reports
