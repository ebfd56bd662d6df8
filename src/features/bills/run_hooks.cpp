/*
 * Calls the hooks registered for a store one after another; a hook that throws stops the rest and
 * reaches the caller.
 */
#include "features/bills/run_hooks.h"

namespace brimvex::bills {

void runBeforeClose(db::Store& s, int64_t bill, int64_t staff, const std::string& reason) {
  for (const auto& hook : HooksOf(s).beforeClose) hook(s, bill, staff, reason);
}

void runWithdrawnTx(db::Tx& tx, int64_t bill, int64_t staff, const std::string& note) {
  for (const auto& hook : HooksOf(tx.store).billWithdrawnTx) hook(tx, bill, staff, note);
}

}  // namespace brimvex::bills
