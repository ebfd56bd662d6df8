/*
 * Reads the heading data of a bill for print and writes the marks left by printing. OrderMeta
 * gathers names, times and payments in one read. The sent marks share markSent, which touches only
 * lines still new, and are followed by the stock deduction once their transaction is done. The
 * backup variants also write an audit row, for which knownStaff first checks the staff id.
 */
#include "features/bills/bill_meta.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/time.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/stock/hooks.h"

namespace brimvex::bills {

namespace {

// Builds the list for an SQL IN clause: 3 gives "?,?,?". Zero gives an empty string, so the
// callers that mark lines sent return early on an empty list.
std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
  return out;
}

std::string stationLabel(const std::string& station) {
  if (station == "bar") return "BAR";
  if (station == "kitchen") return "BẾP";
  if (station == "label") return "tem";
  return station;
}

// The staff id when that staff row exists, else 0 (the audit row then names nobody).
int64_t knownStaff(db::Store& s, int64_t staff) {
  if (staff <= 0) return 0;
  return s.Read([&](db::Reader& r) { return r.QueryInt("SELECT 1 FROM staff WHERE id=?", staff) ? staff : 0; });
}

// The sent mark of the bill's new lines; returns the rows changed.
int64_t markSent(db::Tx& tx, int64_t orderID, const std::vector<int64_t>& lineIDs, const std::string* printer) {
  // The store's clock, as every other time of a bill: the kitchen's waits are counted on it.
  std::string sql = "UPDATE order_items SET status='sent', sent_at=?";
  // This placeholder stands between the time and the order id; the binds below must follow the
  // same order.
  if (printer) sql += ", backup_printer=?";
  // The status condition makes a repeated call harmless: lines already sent keep their first
  // sent_at and are not counted again.
  sql += " WHERE order_id=? AND status='new' AND id IN (" + placeholders(lineIDs.size()) + ")";
  db::Stmt q = tx.Query(sql);
  int i = 0;
  q.Bind(++i, base::ts(tx.store.now()));
  if (printer) q.Bind(++i, *printer);
  q.Bind(++i, orderID);
  for (int64_t id : lineIDs) q.Bind(++i, id);
  q.Run();
  return tx.Changes();
}

}  // namespace

void to_json(nlohmann::json& j, const PaymentRecord& p) {
  j = nlohmann::json{{"method", p.method}, {"amount", p.amount}, {"received", p.received}};
}

// The function hides the struct of the same name, so the type has to be written as "struct
// OrderMeta" here and in the body.
struct OrderMeta OrderMeta(db::Store& s, int64_t orderID) {
  return s.Read([&](db::Reader& r) {
    struct OrderMeta m;
    db::Stmt q = r.Query(
        "SELECT COALESCE(t.name, ''), o.opened_at, o.closed_at, COALESCE(c.name, ''), o.app_code, o.customer_name, "
        "COALESCE((SELECT b.name FROM bar_tabs b WHERE b.order_id = o.id), '') "
        "FROM orders o LEFT JOIN tables t ON t.id = o.table_id LEFT JOIN channels c ON c.id = o.channel_id "
        "WHERE o.id = ?",
        orderID);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    m.table_name = q.Text(0);
    std::string channel = q.Text(3), appCode = q.Text(4), customer = q.Text(5), tab = q.Text(6);
    // A table name wins over a tab, and a tab over a channel. Channel "App" with code "12" and
    // customer "Lan" gives "App 12 · Lan"; the trim removes the trailing space when there is no
    // code.
    if (m.table_name.empty() && !tab.empty()) m.table_name = "Tab " + tab;
    if (m.table_name.empty() && !channel.empty()) {
      m.table_name = std::string(base::TrimSpace(channel + " " + appCode));
      if (!customer.empty()) m.table_name += " · " + customer;
    }
    if (auto t = base::ParseRFC3339(q.Text(1))) m.opened_at = *t;
    // A NULL closed_at, or a time that does not parse, leaves the field at its zero value.
    if (auto closed = q.OptText(2)) {
      if (auto t = base::ParseRFC3339(*closed)) m.closed_at = *t;
    }
    db::Stmt p = r.Query("SELECT method, amount, COALESCE(received, 0) FROM payments WHERE order_id=? ORDER BY id",
                     orderID);
    while (p.Next()) m.payments.push_back(PaymentRecord{p.Text(0), p.Int(1), p.Int(2)});
    return m;
  });
}

void auditInsertWho(db::Tx& tx, int64_t staff, const std::string& action, int64_t orderID, const nlohmann::json& detail) {
  db::auditTx(tx, staff, std::nullopt, action, orderID, detail);
}

void MarkItemsSent(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs) {
  // Nothing to mark also means no stock deduction from this call.
  if (lineIDs.empty()) return;
  s.Write([&](db::Tx& tx) { markSent(tx, orderID, lineIDs, nullptr); });
  stock::DeductOrder(s, orderID);
}

void MarkItemsSentBackup(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs, const std::string& station,
                         const std::string& printer, int64_t staff) {
  if (lineIDs.empty()) return;
  // Looked up before the write transaction opens, since knownStaff does a store read of its own.
  int64_t who = knownStaff(s, staff);
  s.Write([&](db::Tx& tx) {
    // The audit text and its "lines" value use the rows really changed, which can be fewer than
    // lineIDs when some were already sent.
    int64_t n = markSent(tx, orderID, lineIDs, &printer);
    std::string summary = fmt::format("Máy in {} lỗi: {} món in dự phòng trên “{}”", stationLabel(station), n, printer);
    auditInsertWho(tx, who, "backup_print", orderID,
                   {{"station", station}, {"printer", printer}, {"lines", n}, {"summary", summary}});
  });
  stock::DeductOrder(s, orderID);
}

void MarkLabelsPrinted(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs) {
  for (int64_t id : lineIDs) {
    // Each line has its own transaction, so lines marked before a failure stay marked. The order
    // id in the condition keeps a line of another bill untouched.
    s.Write([&](db::Tx& tx) { tx.Exec("UPDATE order_items SET label_printed=1 WHERE id=? AND order_id=?", id, orderID); });
  }
}

void MarkLabelsPrintedBackup(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs, int cups,
                             const std::string& printer, int64_t staff) {
  // Marking comes first and in separate transactions: if it throws, no audit row is written, and
  // if the audit fails the marks remain.
  MarkLabelsPrinted(s, orderID, lineIDs);
  int64_t who = knownStaff(s, staff);
  s.Write([&](db::Tx& tx) {
    std::string summary = fmt::format("Máy in tem lỗi: {} ly in danh sách dự phòng trên “{}”", cups, printer);
    auditInsertWho(tx, who, "backup_print", orderID,
                   {{"station", "label"}, {"printer", printer}, {"cups", cups}, {"summary", summary}});
  });
}

}  // namespace brimvex::bills
