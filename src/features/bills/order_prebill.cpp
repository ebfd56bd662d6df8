/*
 * Stops whatever runs on the bill, reads it again, and stores that total as the pre-bill while
 * freezing the promotions that produced it. The order matters: stopping a timer can change the
 * charge, so a total read earlier could differ from the one recorded.
 */
#include "features/bills/order_prebill.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "features/bills/errors.h"
#include "features/bills/order_promos.h"
#include "features/bills/run_hooks.h"

namespace brimvex::bills {

Order RecordPrebill(db::Store& s, int64_t orderId, int64_t staff, const std::string& via) {
  std::string how = via == "browser" ? "browser" : "printer";
  // What runs on the bill stops in transactions of its own: it stays stopped when a later step fails.
  runBeforeClose(s, orderId, staff, "prebill");
  Order o = GetOrder(s, orderId);
  if (o.status != "open") throw base::Error(bills::ErrOrderNotOpen);
  s.Write([&](db::Tx& tx) {
    if (tx.Exec("UPDATE orders SET prebill_printed_at=?, prebill_total=?, prebill_count=prebill_count+1,"
                " promos_frozen=1 WHERE id=? AND status='open'",
                base::ts(tx.store.now()), o.total, orderId) == 0)
      throw base::Error(bills::ErrOrderNotOpen);
    // The stored set must be the one behind o.total, so it comes from the same read and is written
    // in the transaction that sets promos_frozen.
    writePromosTx(tx, orderId, o.promos);
    db::auditTx(tx, staff, std::nullopt, "prebill", orderId,
                nlohmann::json{{"total", o.total},
                               {"amount", o.total},
                               {"via", how},
                               {"reprint", o.prebill_count > 0},
                               {"count", o.prebill_count + 1},
                               {"promos", promotions::PromoText(o.promos)}});
  });
  return GetOrder(s, orderId);
}

}  // namespace brimvex::bills
