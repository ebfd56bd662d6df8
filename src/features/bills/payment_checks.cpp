/*
 * Moves payment rows between pending, ok and written_off and keeps their match mark. The two entry
 * points open a write transaction, read the row, refuse what no longer fits, then update it and
 * add an audit row, so the change and its trace belong to one transaction. The helpers that take a
 * Tx run in the caller's transaction and leave auditing to it. Updates that depend on a status
 * repeat it in their WHERE clause, and zero changed rows tells the caller that the payment moved.
 */
#include "features/bills/payment_checks.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/time.h"
#include "db/audit.h"
#include "features/shifts/methods.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

constexpr const char* kStillPending = "Khoản này không còn ở trạng thái chờ tiền về";

struct PaymentState {
  std::string method, status;
  int64_t order_id = 0, amount = 0;
  bool matched = false;
};

// Takes the caller's transaction so that the guards and the update after them work on the same
// state. A missing row throws, so callers need not test for an empty result.
PaymentState paymentForUpdate(db::Tx& tx, int64_t paymentId) {
  db::Stmt q = tx.Query("SELECT method, status, order_id, amount, matched_at IS NOT NULL FROM payments WHERE id=?",
                        paymentId);
  if (!q.Next()) throw base::Error(base::ErrNotFound);
  return {q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4) != 0};
}

}  // namespace

int64_t tickPaymentTx(db::Tx& tx, int64_t paymentId, int64_t staff, bool pending) {
  std::string now = base::ts(tx.store.now());
  // One timestamp and one staff id fill both pairs of columns, so the match and the settlement
  // agree exactly.
  if (pending)
    return tx.Exec(
        "UPDATE payments SET matched_at=?, matched_by=?, status='ok', resolved_at=?, resolved_by=?"
        " WHERE id=? AND status='pending'",
        now, staff, now, staff, paymentId);
  // An ok payment keeps its earlier resolved_at and resolved_by. A written_off one fits neither
  // statement and yields 0.
  return tx.Exec("UPDATE payments SET matched_at=?, matched_by=? WHERE id=? AND status='ok'", now, staff, paymentId);
}

bool confirmByBankTx(db::Tx& tx, int64_t paymentId, const std::string& seenStatus) {
  std::string now = base::ts(tx.store.now());
  // The row must still have the status the caller saw. Seen as ok and unmatched, it gets
  // matched_at and keeps resolved_at; seen as ok but already matched, no row changes and the
  // result is false. NULL and an empty matched_at both count as unmatched.
  return tx.Exec("UPDATE payments SET status='ok', verified_via='bank', matched_at=?,"
                 " resolved_at=CASE WHEN ? THEN ? ELSE resolved_at END"
                 " WHERE id=? AND status=? AND (status='pending' OR COALESCE(matched_at,'')='')",
                 now, seenStatus == "pending", now, paymentId, seenStatus) > 0;
}

void markBankMatchedTx(db::Tx& tx, int64_t paymentId) {
  tx.Exec("UPDATE payments SET matched_at=? WHERE id=?", base::ts(tx.store.now()), paymentId);
}

void MatchTransfer(db::Store& s, int64_t paymentId, int64_t staff, bool matched, const db::IdemClaim& claim) {
  // Read and guarded inside the one transaction: a payment written off or settled meanwhile is
  // never ticked on the strength of an older read.
  s.Write([&](db::Tx& tx) {
    // Comes before the early return below, so a request that finds nothing to change still records
    // its key.
    db::claimTx(tx, claim, paymentId);
    PaymentState p = paymentForUpdate(tx, paymentId);
    if (!shifts::IsNonCash(p.method) || p.status == "written_off") throw base::Error(base::ErrInvalid);
    // Repeating a tick keeps the first matched_at and matched_by and adds no second audit row.
    if (p.matched == matched) return;
    bool wasPending = p.status == "pending";
    // Removing a tick clears only the match: a payment that the tick settled stays ok and does not
    // return to pending.
    int64_t changed =
        matched ? tickPaymentTx(tx, paymentId, staff, wasPending)
                : tx.Exec("UPDATE payments SET matched_at=NULL, matched_by=NULL WHERE id=? AND status<>'written_off'",
                          paymentId);
    if (changed == 0) throw base::UserInUse(kStillPending);
    db::auditTx(tx, staff, std::nullopt, "transfer_match", p.order_id,
                json{{"payment_id", paymentId},
                     {"method", p.method},
                     {"amount", p.amount},
                     {"matched", matched},
                     {"was_pending", wasPending}});
  });
}

void ResolvePending(db::Store& s, int64_t paymentId, int64_t staff, const std::string& outcome,
                    const std::string& reason) {
  if (outcome != "ok" && outcome != "written_off") throw base::Error(base::ErrInvalid);
  std::string why = base::CleanLine(reason);
  s.Write([&](db::Tx& tx) {
    PaymentState p = paymentForUpdate(tx, paymentId);
    if (p.status != "pending") throw base::UserInUse(kStillPending);
    // Checked after the status, so an already settled payment is reported as such rather than as
    // lacking a reason. For "ok" the reason may be empty.
    if (outcome == "written_off" && why.empty())
      throw base::UserInvalid("Ghi lý do (VD: khách không chuyển, đã gọi không được)");
    // Arrived is the tick of a pending payment: settled and seen on the statement at once.
    int64_t changed = outcome == "ok" ? tickPaymentTx(tx, paymentId, staff, true)
                                      : tx.Exec("UPDATE payments SET status='written_off', resolved_at=?, resolved_by=?"
                                                " WHERE id=? AND status='pending'",
                                                base::ts(tx.store.now()), staff, paymentId);
    if (changed == 0) throw base::UserInUse(kStillPending);
    db::auditTx(tx, staff, std::nullopt, "transfer_pending", p.order_id,
                json{{"payment_id", paymentId},
                     {"method", p.method},
                     {"amount", p.amount},
                     {"outcome", outcome},
                     {"reason", why}});
  });
}

}  // namespace brimvex::bills
