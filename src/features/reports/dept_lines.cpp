/*
 * Reads bill lines from the database and decides which mismatch flags they carry. deptLines has to
 * finish its whole read before classify can be used, because the set of stations it collects is
 * complete only after the last line.
 */
#include "features/reports/dept_lines.h"

namespace brimvex::reports {

DeptLines deptLines(db::Store& s, const std::string& lower, const std::string& upper) {
  return s.Read([&](db::Reader& r) {
    DeptLines out;
    // The bounds are compared with created_at inside SQL, so they must be in the stored timestamp
    // form. The outer joins keep a line whose table, tab or staff member is absent, with an empty
    // name or id 0 in its place.
    db::Stmt q = r.Query(
        "SELECT oi.id, oi.order_id, o.code, COALESCE(t.name,''), COALESCE(bt.name,''), o.status, oi.status, oi.qty,"
        " oi.unit_price, COALESCE(cb.name,''), oi.created_at, COALESCE(oi.sent_at,''), COALESCE(oi.done_at,''),"
        " COALESCE(db.name,''), COALESCE(oi.cancelled_at,''), COALESCE(xb.name,''), COALESCE(oi.cancel_reason,''),"
        " oi.item_id, oi.name, oi.station, COALESCE(oi.created_by,0), COALESCE(oi.done_by,0),"
        " COALESCE(oi.cancelled_by,0), EXISTS(SELECT 1 FROM recipe_lines rl WHERE rl.item_id=oi.item_id), oi.stock_done"
        " FROM order_items oi JOIN orders o ON o.id=oi.order_id"
        " LEFT JOIN tables t ON t.id=o.table_id LEFT JOIN bar_tabs bt ON bt.order_id=o.id"
        " LEFT JOIN staff cb ON cb.id=oi.created_by LEFT JOIN staff db ON db.id=oi.done_by"
        " LEFT JOIN staff xb ON xb.id=oi.cancelled_by"
        " WHERE oi.created_at>=? AND oi.created_at<? AND oi.time_session_id IS NULL ORDER BY oi.created_at, oi.id",
        lower, upper);
    while (q.Next()) {
      DeptLineView v;
      DeptLine& l = v.line;
      l.id = q.Int(0);
      l.order_id = q.Int(1);
      l.code = q.Text(2);
      std::string table = q.Text(3), tab = q.Text(4);
      l.table = !table.empty() ? table : !tab.empty() ? "Tab " + tab : "Mang về";
      l.order_status = q.Text(5);
      l.status = q.Text(6);
      l.qty = q.Int(7);
      v.unit_price = q.Int(8);
      l.amount = v.unit_price * l.qty;
      l.created_by = q.Text(9);
      l.created_at = q.Text(10);
      l.sent_at = q.Text(11);
      l.done_at = q.Text(12);
      l.done_by = q.Text(13);
      l.cancelled_at = q.Text(14);
      l.cancelled_by = q.Text(15);
      l.reason = q.Text(16);
      v.item_id = q.Int(17);
      v.name = q.Text(18);
      v.station = q.Text(19);
      v.created_by = q.Int(20);
      v.done_by = q.Int(21);
      v.cancelled_by = q.Int(22);
      v.recipe = q.Int(23) != 0;
      v.stock_done = q.Int(24) != 0;
      // Taken from the timestamps and not from the status, so a line cancelled after sending still
      // counts as sent.
      v.sent = !l.sent_at.empty();
      v.done = !l.done_at.empty();
      v.cancelled = l.status == "cancelled" || l.order_status == "cancelled";
      l.stock = v.recipe && v.stock_done;
      // A cancelled line does not prove that its station marks work done.
      if (v.done && !v.cancelled) out.kds.insert(v.station);
      out.lines.push_back(std::move(v));
    }
    return out;
  });
}

std::string viTime(const std::string& stored) {
  auto t = base::ParseRFC3339(stored);
  return t ? base::FmtTimeDay(*t) : stored;
}

void classify(DeptLineView& v, const std::set<std::string>& kds) {
  auto& flags = v.line.flags;
  // Makes a second call on the same line give the same flags, not doubled ones.
  flags.clear();
  if (v.sent && v.cancelled) flags.push_back("sent_not_billed");
  if (v.done && !v.sent) flags.push_back("made_not_sent");
  // Where no line of the station was marked done in the period, a missing mark says nothing, so no
  // flag is set.
  if (v.paid() && v.sent && !v.done && v.station != "none" && kds.count(v.station)) flags.push_back("paid_not_made");
  // Stock should be deducted once a line is sent or paid, and a later cancellation of a sent line
  // does not change that. The flag goes both ways: deducted without cause, or due and not
  // deducted.
  if (v.recipe && (v.paid() || v.sent) != v.stock_done) flags.push_back("stock_diff");
}

}  // namespace brimvex::reports
