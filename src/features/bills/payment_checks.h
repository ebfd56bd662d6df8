#pragma once
// A payment checked after it was taken: the owner's tick "seen on the statement", a pending payment
// settled as arrived or never arrived, and the bank's confirmation of a transfer.
#include <cstdint>
#include <string>

#include "db/idempotency.h"
#include "db/store.h"

namespace brimvex::bills {

// The owner's tick (matched) or its removal; ticking a pending payment also settles it as arrived.
// Throws not found, invalid input (cash-like method or written off). The request key (claim), if
// any, is recorded with the tick.
void MatchTransfer(db::Store& s, int64_t paymentId, int64_t staff, bool matched, const db::IdemClaim& claim = {});
// Settles a pending payment as arrived ("ok") or never arrived ("written_off", reason required).
void ResolvePending(db::Store& s, int64_t paymentId, int64_t staff, const std::string& outcome,
                    const std::string& reason);

// The tick by the member inside the caller's transaction: a pending payment becomes ok and settled
// by them, an ok one is only ticked. Returns the rows changed (0 when the payment moved).
int64_t tickPaymentTx(db::Tx& tx, int64_t paymentId, int64_t staff, bool pending);
// The bank's confirmation of a transfer-like payment seen with status seenStatus: ok, verified by
// the bank and matched now (a pending one settled). False when it was matched or moved meanwhile.
bool confirmByBankTx(db::Tx& tx, int64_t paymentId, const std::string& seenStatus);
// A payment the bank's transfer paid, matched now.
void markBankMatchedTx(db::Tx& tx, int64_t paymentId);

}  // namespace brimvex::bills
