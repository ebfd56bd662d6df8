/*
 * Writes bill lines, guest names and cash payments straight to the tables, inside a transaction
 * the caller opened. Nothing here commits or publishes, so the caller does both. Lines move
 * between "sent" and "done", and each update tests the current status in its WHERE clause, so
 * repeating one changes nothing.
 */
#include "features/bills/writes.h"

#include "base/time.h"
#include "features/bills/room.h"

namespace brimvex::bills {

// Room on the bill is checked before the insert. The line starts as one piece without options and
// already "sent", with the same time for created_at and sent_at.
int64_t insertLineTx(db::Tx& tx, const LineRow& l) {
  checkLineRoomTx(tx, l.order_id);
  std::string now = base::ts(tx.store.now());
  tx.Exec(
      "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, note, created_by,"
      " created_at, status, sent_at, bottle_id) VALUES(?,?,?,?,?,1,'[]',?,?,?,'sent',?,?)",
      l.order_id, l.item_id, l.name, l.station, l.unit_price, l.note, l.staff, now, now, l.bottle_id);
  return tx.LastInsertId();
}

bool markLineDoneTx(db::Tx& tx, int64_t lineId, const std::string& station, int64_t staff, const std::string& at) {
  return tx.Exec("UPDATE order_items SET status='done', done_at=?, done_by=? WHERE id=? AND station=? AND "
                 "status='sent'",
                 at, staff, lineId, station) > 0;
}

std::vector<int64_t> markStationDoneTx(db::Tx& tx, int64_t orderId, const std::string& station, int64_t staff,
                                       const std::string& at) {
  std::vector<int64_t> ids;
  db::Stmt q = tx.Query(
      "UPDATE order_items SET status='done', done_at=?, done_by=? WHERE order_id=? AND station=? AND status='sent'"
      " RETURNING id",
      at, staff, orderId, station);
  while (q.Next()) ids.push_back(q.Int(0));
  return ids;
}

// The time limit compares done_at with since, so since must be in the same format as the times
// passed when marking lines done.
std::optional<std::pair<int64_t, std::string>> undoLineDoneTx(db::Tx& tx, int64_t lineId, const std::string& since) {
  db::Stmt q = tx.Query(
      "UPDATE order_items SET status='sent', done_at=NULL, done_by=NULL WHERE id=? AND status='done' AND done_at>=?"
      " RETURNING order_id, station",
      lineId, since);
  if (!q.Next()) return std::nullopt;
  std::pair<int64_t, std::string> out{q.Int(0), q.Text(1)};
  // Runs the statement to its end; the row was copied out first because Next moves past it.
  while (q.Next()) {
  }
  return out;
}

void nameBillTx(db::Tx& tx, int64_t orderId, const std::string& name) {
  tx.Exec("UPDATE orders SET customer_name = ? WHERE id = ?", name, orderId);
}

// Replaces the customer link together with the name, whereas nameBillTx leaves the link as it was.
void setBillGuestTx(db::Tx& tx, int64_t orderId, std::optional<int64_t> customerId, const std::string& name) {
  tx.Exec("UPDATE orders SET customer_id = ?, customer_name = ? WHERE id = ?", customerId, name, orderId);
}

// The amount is also stored as received, so no change is due, and payment and closing share one
// timestamp.
void closePaidInCashTx(db::Tx& tx, int64_t orderId, int64_t amount, int64_t staff, int64_t shift) {
  std::string now = base::ts(tx.store.now());
  tx.Exec(
      "INSERT INTO payments(order_id, method, amount, received, created_by, created_at, shift_id, status)"
      " VALUES(?,'cash',?,?,?,?,?,'ok')",
      orderId, amount, amount, staff, now, shift);
  tx.Exec("UPDATE orders SET status = 'paid', closed_at = ? WHERE id = ?", now, orderId);
}

}  // namespace brimvex::bills
