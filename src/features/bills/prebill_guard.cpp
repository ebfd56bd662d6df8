/*
 * Decides whether a change to a bill needs the owner's PIN and records the changes that did.
 * guardedChange settles the approval first, then opens one transaction that checks the bill is
 * open, applies the change and writes the audit row. The comparison rests on the Order and the new
 * total that the caller passes in.
 */
#include "features/bills/prebill_guard.h"

#include <nlohmann/json.hpp>

#include "base/money.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"

namespace brimvex::bills {

PrebillApproval prebillApprove(db::Store& s, int64_t newTotal, const std::string& pin, const Order& o) {
  // With a pre-bill at 120000, a new total of 120000 passes without a PIN and 119999 needs one.
  if (!o.prebill_at || newTotal >= o.total) return {};
  if (pin.empty()) throw base::Error(bills::ErrPreBillPIN);
  staff::Staff owner;
  try {
    owner = staff::ApproveAsOwner(s, pin);
  } catch (const db::DbError&) {
    // A database failure says nothing about the PIN, so it keeps its own error. Handlers are tried
    // in order, so this one must stay ahead of the general one.
    throw;
  } catch (const std::exception&) {
    // Whatever the check's own reason, the caller sees a refusal by the owner.
    throw base::Error(staff::ErrOwnerPIN);
  }
  return PrebillApproval{owner, true};
}

void auditPrebillEdit(db::Tx& tx, int64_t staff, const std::optional<staff::Staff>& owner, int64_t newTotal,
                      const std::string& what, const std::string& reason, const Order& o) {
  std::optional<int64_t> approver;
  if (owner) approver = owner->id;
  std::string at = o.prebill_at ? base::ts(*o.prebill_at) : "";
  // The amount is the reduction: from 120000 to 90000 it is 30000.
  db::auditTx(tx, staff, approver, "prebill_edit", o.id,
          nlohmann::json{{"before", o.total},
                         {"after", newTotal},
                         {"amount", o.total - newTotal},
                         {"prebill_total", o.prebill_total},
                         {"prebill_at", at},
                         {"what", what},
                         {"reason", reason},
                         {"flagged", true}});
}

std::string describeLines(const std::vector<OrderItem>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += ", ";
    out += std::to_string(l.qty) + " × " + l.name;
  }
  return out;
}

void guardedChange(db::Store& s, const Order& o, int64_t newTotal, const std::string& pin, int64_t staff,
                   const std::string& what, const std::string& reason,
                   const std::function<void(db::Tx&, const std::optional<staff::Staff>&)>& change) {
  // A refusal throws here, before the transaction starts, so the change never runs.
  PrebillApproval ok = prebillApprove(s, newTotal, pin, o);
  s.Write([&](db::Tx& tx) {
    // The bill may have been paid or voided since it was read.
    if (orderStatus(tx, o.id) != "open") throw base::Error(bills::ErrOrderNotOpen);
    change(tx, ok.owner);
    // The figures come from the bill as read before the change, so "before" is still the old
    // total.
    if (ok.guarded) auditPrebillEdit(tx, staff, ok.owner, newTotal, what, reason, o);
  });
}

}  // namespace brimvex::bills
