// Moving a whole open bill to another table or to takeaway.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "features/bills/errors.h"
#include "features/bills/order_transfer.h"
#include "features/bills/hooks.h"

namespace brimvex::bills {

// Table 0 stands for takeaway. The checks here use a read taken before the write, so the UPDATE
// tests for an open bill once more inside the transaction.
TransferResult MoveOrder(db::Store& s, int64_t orderId, int64_t tableId, int64_t staff) {
  Order o = GetOrder(s, orderId);
  if (o.status != "open") throw base::Error(ErrOrderNotOpen);
  // A takeaway bill has no table and reads as 0, so asking to send it to takeaway again is refused
  // as a move to the same place, just like a move to its own table.
  int64_t current = o.table_id.value_or(0);
  if (tableId < 0 || tableId == current) throw base::Error(base::ErrInvalid);

  TransferResult res;
  res.from = tableName(s, o.table_id);
  res.to = tableId == 0 ? "Mang về" : s.Read([&](db::Reader& r) { return activeTable(r, tableId); });

  // What moves with the bill is read first; a hook refuses a move it cannot make by throwing.
  std::vector<std::function<void(db::Tx&)>> moves;
  for (const auto& hook : HooksOf(s).prepareMove) moves.push_back(hook(s, orderId, tableId));

  int64_t items = 0;
  for (const auto& l : o.items)
    if (l.status != "cancelled") {
      items += l.qty;
      res.lines.push_back(l);
    }

  s.Write([&](db::Tx& tx) {
    int64_t changed = 0;
    try {
      changed = tableId == 0
                    ? tx.Exec("UPDATE orders SET table_id=NULL, kind='takeaway' WHERE id=? AND status='open'", orderId)
                    : tx.Exec("UPDATE orders SET table_id=?, kind='dine_in' WHERE id=? AND status='open'", tableId,
                              orderId);
    } catch (const db::DbError& e) {
      if (isUnique(e)) throw base::Error(ErrTableBusy);
      throw;
    }
    // No row matched, so the bill stopped being open after GetOrder read it.
    if (changed == 0) throw base::Error(ErrOrderNotOpen);
    // A hook may hand back an empty function when nothing of its own has to move. The others run
    // after the table change and inside its transaction.
    for (const auto& move : moves)
      if (move) move(tx);
    db::auditTx(tx, staff, std::nullopt, "move_order", orderId,
                nlohmann::json{{"from", res.from}, {"to", res.to}, {"amount", o.total}, {"items", items}});
  });
  res.order_id = orderId;
  return res;
}

}  // namespace brimvex::bills
