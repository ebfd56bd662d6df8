// Changing an open bill downwards: cancelling a line, a new line's quantity, the manual discount.
#include <nlohmann/json.hpp>

#include "base/money.h"
#include "db/audit.h"
#include "features/bills/bill_math.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/staff/lockout.h"
#include "features/bills/orders_change.h"
#include "features/bills/prebill_guard.h"
#include "features/bills/hooks.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

// A line as read before the change. The later updates compare against its status or quantity, so a
// decision made on this copy is not applied to a line that has since changed.
struct LineRow {
  int64_t order = 0;
  std::string status;
  std::string name;
  int64_t qty = 0;
  int64_t unit_price = 0;
  std::string created_at;
  std::string price_mode;
  int64_t combo_id = 0;
  int64_t buffet = 0;
  int64_t time_session = 0;
};

// Throws "not found" for an unknown line; a missing combo or timer session reads as 0.
LineRow readLine(db::Store& s, int64_t lineId) {
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT order_id, status, name, qty, unit_price, created_at, price_mode, COALESCE(combo_id,0), buffet,"
        " COALESCE(time_session_id,0) FROM order_items WHERE id=?",
        lineId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    return LineRow{q.Int(0),  q.Text(1), q.Text(2), q.Int(3), q.Int(4),
                   q.Text(5), q.Text(6), q.Int(7),  q.Int(8), q.Int(9)};
  });
}

// The bill's total with the subtotal changed by `delta` and the current promotion discount,
// manual discount and redemption applied again (promotions are not recomputed).
int64_t totalWithSubtotal(const Order& o, int64_t delta) {
  // Held at zero when the cut exceeds the subtotal. With subtotal 100000 and delta -30000, a
  // percent discount is worked out again on 70000, while a fixed amount is passed on unchanged.
  int64_t sub = std::max<int64_t>(o.subtotal + delta, 0);
  return billTotals(sub, o.promo_discount, o.discount_type, o.discount_value, o.redeem_amount, 0).total;
}

// A line added after the last printed pre-bill was never on that paper.
bool addedAfterPrebill(const Order& o, const std::string& createdAt) {
  // Without a pre-bill the answer is false. So it is for a time that cannot be parsed or that
  // equals the printing time, which leaves the line treated as printed and its removal guarded.
  if (!o.prebill_at) return false;
  auto t = base::ParseRFC3339(createdAt);
  return t && *t > *o.prebill_at;
}

// The owner's approval where nothing but the owner will do.
staff::Staff ownerApproval(db::Store& s, const std::string& pin) { return staff::ApproveAsOwner(s, pin); }

// Called inside each write, because the bill was loaded earlier and may have been paid or merged
// since.
void requireOpen(db::Tx& tx, int64_t orderId) {
  if (orderStatus(tx, orderId) != "open") throw base::Error(bills::ErrOrderNotOpen);
}

}  // namespace

int64_t orderOfLine(db::Store& s, int64_t lineId) {
  return s.Read([&](db::Reader& r) {
    auto id = r.QueryInt("SELECT order_id FROM order_items WHERE id=?", lineId);
    if (!id) throw base::Error(base::ErrNotFound);
    return *id;
  });
}

// Cancels a whole line. Approval is settled before the transaction from the line and bill as read;
// the write then insists that the line's status is still the same. Cancelling an already cancelled
// line returns quietly, with no second audit entry.
void CancelItem(db::Store& s, int64_t lineId, int64_t staff, const std::string& ownerPin, const std::string& reason) {
  LineRow line = readLine(s, lineId);
  if (line.status == "cancelled") return;
  // A timed charge can be cancelled only once its session is stopped; a session row that no longer
  // exists does not block it.
  if (line.time_session != 0) {
    auto status = s.Read([&](db::Reader& r) {
      return r.QueryText("SELECT status FROM time_sessions WHERE id=?", line.time_session);
    });
    if (status && *status != "stopped") throw base::UserInvalid("Dừng đồng hồ trước khi huỷ tiền giờ");
  }

  Order o = GetOrder(s, line.order);
  int64_t amount = lineTotal(line.unit_price, line.qty, false);
  int64_t newTotal = totalWithSubtotal(o, -amount);
  // Guarded means the guest holds a paper with a higher total. Cancelling a 30000 line on a
  // printed 100000 bill without discounts gives 70000 and is guarded, unless the line is still new
  // and was added after the printing.
  bool guarded = o.prebill_at && newTotal < o.total &&
                 !(line.status == "new" && addedAfterPrebill(o, line.created_at));

  std::optional<staff::Staff> owner;
  // A line past "new" needs the owner even when no pre-bill was printed. The pre-bill answer is
  // given only for the guarded case with an empty PIN.
  if (line.status != "new" || guarded) {
    if (guarded && ownerPin.empty()) throw base::Error(bills::ErrPreBillPIN);
    owner = ownerApproval(s, ownerPin);
  }

  s.Write([&](db::Tx& tx) {
    // A read failure is reported as what it is, not as a closed bill.
    requireOpen(tx, line.order);
    base::Time now = tx.store.now();
    // Matching the old status matters: if the line moved on from "new" after the read, the
    // approval decision no longer holds, so no row changes and the cancel is refused.
    int64_t changed = tx.Exec(
        "UPDATE order_items SET status='cancelled', cancelled_by=?, cancelled_at=?, cancel_reason=?"
        " WHERE id=? AND status=?",
        staff, base::ts(now), reason, lineId, line.status);
    if (changed == 0) throw base::Error(base::ErrInvalid);
    std::optional<int64_t> approver;
    if (owner) approver = owner->id;
    db::auditTx(tx, staff, approver, "cancel_item", line.order,
            json{{"item", line.name}, {"qty", line.qty}, {"amount", amount}, {"was", line.status}, {"reason", reason}});
    // Hooks run before the commit, so what they write belongs to the same transaction as the
    // cancelled line.
    for (const auto& hook : HooksOf(tx.store).lineCancelledTx) hook(tx, lineId, staff, reason);
    if (guarded)
      auditPrebillEdit(tx, staff, owner, newTotal,
                       "Huỷ món " + std::to_string(line.qty) + " × " + line.name, reason, o);
  });
}

// Quantity stays within 1 to 99; taking a line away entirely is CancelItem's work. Raising needs
// no approval and leaves no audit entry, while lowering is recorded as a partial cancel.
void SetNewItemQty(db::Store& s, int64_t lineId, int64_t qty, int64_t staff, const std::string& ownerPin) {
  if (qty < 1 || qty > 99) throw base::Error(base::ErrInvalid);
  LineRow line = readLine(s, lineId);
  // Weighed lines are excluded because their quantity is fixed at 1 with the weight in the price.
  // Combo and buffet lines are refused below as well.
  bool plain = line.price_mode.empty() || line.price_mode == "fixed" || line.price_mode == "open";
  if (line.status != "new" || !plain || line.combo_id != 0 || line.buffet != 0) throw base::Error(base::ErrInvalid);
  if (qty == line.qty) return;

  Order o = GetOrder(s, line.order);
  // Going from 5 to 3 at 20000 each gives removed 2 and lowers the subtotal by 40000.
  int64_t removed = line.qty - qty;  // negative when raised
  int64_t newTotal = totalWithSubtotal(o, -lineTotal(line.unit_price, removed, false));
  PrebillApproval ok;
  // Approval is sought only when lowering a line that may be on the printed paper; otherwise ok
  // stays empty and no owner is recorded.
  if (removed > 0 && !addedAfterPrebill(o, line.created_at)) ok = prebillApprove(s, newTotal, ownerPin, o);

  s.Write([&](db::Tx& tx) {
    requireOpen(tx, line.order);
    // The old quantity is part of the match. If two tills both read 5 and one saves 4, the other's
    // update finds no row and is refused instead of overwriting it.
    int64_t changed =
        tx.Exec("UPDATE order_items SET qty=? WHERE id=? AND status='new' AND qty=?", qty, lineId, line.qty);
    if (changed == 0) throw base::Error(base::ErrInvalid);
    if (removed <= 0) return;
    std::optional<int64_t> approver;
    if (ok.owner) approver = ok.owner->id;
    db::auditTx(tx, staff, approver, "cancel_item", line.order,
            json{{"item", line.name},
                 {"qty", removed},
                 {"amount", lineTotal(line.unit_price, removed, false)},
                 {"was", "new"},
                 {"reason", "bớt số lượng"}});
    if (ok.guarded)
      auditPrebillEdit(tx, staff, ok.owner, newTotal, "Bớt " + std::to_string(removed) + " × " + line.name, "", o);
  });
}

// A note can change only while the line is new. It moves no money, so there is no owner check,
// pre-bill guard or audit entry.
void SetNewItemNote(db::Store& s, int64_t lineId, const std::string& note) {
  LineRow line = readLine(s, lineId);
  if (line.status != "new") throw base::Error(base::ErrInvalid);
  s.Write([&](db::Tx& tx) {
    requireOpen(tx, line.order);
    if (tx.Exec("UPDATE order_items SET note=? WHERE id=? AND status='new'", note, lineId) == 0)
      throw base::Error(base::ErrInvalid);
  });
}

// Sets or clears the manual discount; an empty kind clears it. Every call needs the owner's
// approval, clearing included, so no separate pre-bill approval follows.
void SetDiscount(db::Store& s, int64_t orderId, const std::string& kind, int64_t value, int64_t staff,
                 const std::string& ownerPin) {
  if (kind != "percent" && kind != "amount" && !kind.empty()) throw base::Error(base::ErrInvalid);
  if (value < 0 || (kind == "percent" && value > 100)) throw base::Error(base::ErrInvalid);
  staff::Staff owner = ownerApproval(s, ownerPin);

  Order o = GetOrder(s, orderId);
  int64_t storedValue = kind.empty() ? 0 : value;
  // The manual discount applies after promotions: with subtotal 200000 and promotions of 20000, 10
  // percent is taken of 180000.
  int64_t cut = manualDiscount(o.subtotal - o.promo_discount, kind, storedValue);
  int64_t newTotal = billTotals(o.subtotal, o.promo_discount, kind, storedValue, o.redeem_amount, 0).total;

  s.Write([&](db::Tx& tx) {
    requireOpen(tx, orderId);
    // Clearing writes NULL as the type and 0 as the value, whatever value was sent.
    std::optional<std::string> type;
    if (!kind.empty()) type = kind;
    tx.Exec("UPDATE orders SET discount_type=?, discount_value=? WHERE id=?", type, storedValue, orderId);
    db::auditTx(tx, staff, owner.id, "discount", orderId,
            json{{"type", kind},
                 {"value", storedValue},
                 {"amount", cut},
                 {"subtotal", o.subtotal},
                 {"promo_discount", o.promo_discount}});
    // The extra pre-bill entry is written only when the new total falls below the current one, so
    // a smaller discount leaves just the ordinary audit entry.
    if (o.prebill_at && newTotal < o.total) {
      std::string what = kind == "percent"
                             ? "Giảm giá " + std::to_string(value) + "% = " + base::fmtVND(cut) + "đ"
                             : "Giảm giá " + base::fmtVND(cut) + "đ";
      auditPrebillEdit(tx, staff, owner, newTotal, what, "", o);
    }
  });
}

}  // namespace brimvex::bills
