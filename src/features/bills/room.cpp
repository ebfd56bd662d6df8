/*
 * Refuses growth at a limit, counting inside the caller's transaction: at 499 lines one more
 * passes, at 500 the check throws.
 */
#include "features/bills/room.h"

#include "features/bills/errors.h"

namespace brimvex::bills {

void checkLineRoomTx(db::Tx& tx, int64_t orderId) {
  if (tx.QueryInt("SELECT COUNT(*) FROM order_items WHERE order_id=?", orderId).value_or(0) >= kMaxBillLines)
    throw base::Error(ErrBillFull);
}

void checkOpenRoomTx(db::Tx& tx) {
  if (tx.QueryInt("SELECT COUNT(*) FROM orders WHERE status='open'").value_or(0) >= kMaxOpenBills)
    throw base::Error(ErrTooManyOpenBills);
}

}  // namespace brimvex::bills
