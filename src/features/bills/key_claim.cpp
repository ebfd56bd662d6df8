// A request key recorded by the change it guards, with its first answer in the same transaction.
#include "base/log.h"
#include "features/bills/orders.h"

namespace brimvex::bills {

void claimKeyTx(db::Tx& tx, const KeyClaim& claim, int64_t bill) {
  db::claimTx(tx, claim.key, bill);
  if (claim.key.key.empty() || !claim.answer) return;
  std::pair<int, std::string> first;
  try {
    first = claim.answer(tx, bill);
  } catch (const std::exception& e) {
    // The key stays claimed without its answer; the caller answers after the commit and keeps that.
    base::Log("orders: answer of bill {} for its request key: {}", bill, e.what());
    return;
  }
  db::answerTx(tx, claim.key.key, first.first, first.second);
}

}  // namespace brimvex::bills
