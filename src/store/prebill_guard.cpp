/*
 * Demands an owner's PIN before a bill's total drops below what it was once a pre-bill exists, and
 * writes the audit entry for such an edit inside the caller's transaction.
 */
#include "store/prebill_guard.h"

#include <nlohmann/json.hpp>

#include "base/money.h"
#include "store/audit.h"
#include "store/errors.h"
#include "store/lockout.h"

namespace brimvex::store {

PrebillApproval prebillApprove(Store& s, int64_t newTotal, const std::string& pin, const Order& o) {
  // With a total of 100000, a new total of 100000 passes without a PIN and 99999 needs one.
  if (!o.prebill_at || newTotal >= o.total) return {};
  if (pin.empty()) throw Error(ErrPreBillPIN);
  Staff owner;
  try {
    owner = ApproveAsOwner(s, pin);
  } catch (const DbError&) {
    // Passed on unchanged, so a database failure is not reported as a refused PIN.
    throw;
  } catch (const std::exception&) {
    // Whatever the check's own reason, the caller sees a refusal by the owner.
    throw Error(ErrOwnerPIN);
  }
  return PrebillApproval{owner, true};
}

void auditPrebillEdit(Tx& tx, int64_t staff, const std::optional<Staff>& owner, int64_t newTotal,
                      const std::string& what, const std::string& reason, const Order& o) {
  std::optional<int64_t> approver;
  if (owner) approver = owner->id;
  std::string at = o.prebill_at ? base::ts(*o.prebill_at) : "";
  // The amount is the reduction: 120000 cut to 90000 records 30000.
  auditTx(tx, staff, approver, "prebill_edit", o.id,
          nlohmann::json{{"before", o.total},
                         {"after", newTotal},
                         {"amount", o.total - newTotal},
                         {"prebill_total", o.prebill_total},
                         {"prebill_at", at},
                         {"what", what},
                         {"reason", reason},
                         {"flagged", true}});
}

}  // namespace brimvex::store
