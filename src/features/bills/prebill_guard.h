#pragma once
// The guard of a printed pre-bill: a change that lowers the bill's total needs the owner, and
// leaves a flagged prebill_edit audit row in the same transaction as the change.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/bills/orders.h"
#include "features/staff/staff.h"
#include "db/store.h"

namespace brimvex::bills {

struct PrebillApproval {
  std::optional<staff::Staff> owner;  // the approving owner when guarded
  bool guarded = false;
};

// No pre-bill, or a new total not below the bill's current total: nothing needed. Otherwise an
// empty PIN throws ErrPreBillPIN and a refused one ErrOwnerPIN.
PrebillApproval prebillApprove(db::Store& s, int64_t newTotal, const std::string& pin, const Order& o);

// The flagged prebill_edit row for a bill that has a pre-bill.
void auditPrebillEdit(db::Tx& tx, int64_t staff, const std::optional<staff::Staff>& owner, int64_t newTotal,
                      const std::string& what, const std::string& reason, const Order& o);

// "2 × Cà phê sữa, 1 × Cơm gà": the lines as prebill_edit rows name them.
std::string describeLines(const std::vector<OrderItem>& lines);

// One change of a bill that may lower its total (moving lines away, a split, a merge, a recompute):
// the guard on newTotal with the PIN, then `change` in one transaction after the bill is checked
// open there, and the prebill_edit row with `what` when the guard applied. `change` gets the
// approving owner (none when not guarded).
void guardedChange(db::Store& s, const Order& o, int64_t newTotal, const std::string& pin, int64_t staff,
                   const std::string& what, const std::string& reason,
                   const std::function<void(db::Tx&, const std::optional<staff::Staff>&)>& change);

}  // namespace brimvex::bills
