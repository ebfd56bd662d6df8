// Paying a bill: the payment checks, the exact sum, one transaction that re-checks the bill it was
// given, takes (or opens) the shift, records the payments and closes the bill; stock after commit.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "base/fold.h"
#include "base/log.h"
#include "base/money.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/bills/orders_change.h"
#include "features/bills/order_promos.h"
#include "features/bills/run_hooks.h"
#include "features/shifts/shifts.h"
#include "features/stock/hooks.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

bool acceptedMethod(const std::string& m) {
  static const char* kMethods[] = {"cash", "vietqr", "transfer", "card", "app", "momo", "zalopay", "vnpay", "shopeepay"};
  return std::any_of(std::begin(kMethods), std::end(kMethods), [&](const char* k) { return m == k; });
}

bool acceptedVia(const std::string& v) { return v.empty() || v == "speaker" || v == "app" || v == "sms"; }

// What the bill looked like when its due was taken: every line's state and price, the discount and
// redemption fields, and the payments already on it. Inside the transaction the same is read again;
// any difference means the due no longer holds.
using LineState = std::tuple<int64_t, std::string, int64_t, int64_t>;  // id, status, qty, unit price
struct BillState {
  std::vector<LineState> lines;
  std::string discount_type;
  int64_t discount_value = 0;
  int64_t redeem_amount = 0;
  int64_t customer_id = 0;
  int64_t payments = 0;
  int64_t paid = 0;
  bool operator==(const BillState&) const = default;
};

BillState stateOf(const Order& o) {
  BillState b;
  for (const auto& it : o.items) b.lines.emplace_back(it.id, it.status, it.qty, it.unit_price);
  b.discount_type = o.discount_type;
  b.discount_value = o.discount_value;
  b.redeem_amount = o.redeem_amount;
  b.customer_id = o.customer_id;
  b.payments = o.payment_rows;
  b.paid = o.paid;
  return b;
}

BillState stateTx(db::Tx& tx, int64_t orderId) {
  BillState b;
  {
    db::Stmt q = tx.Query("SELECT id, status, qty, unit_price FROM order_items WHERE order_id=? ORDER BY id", orderId);
    while (q.Next()) b.lines.emplace_back(q.Int(0), q.Text(1), q.Int(2), q.Int(3));
  }
  {
    db::Stmt q = tx.Query(
        "SELECT COALESCE(discount_type,''), discount_value, redeem_amount, COALESCE(customer_id,0) FROM orders"
        " WHERE id=?",
        orderId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    b.discount_type = q.Text(0);
    b.discount_value = q.Int(1);
    b.redeem_amount = q.Int(2);
    b.customer_id = q.Int(3);
  }
  db::Stmt q = tx.Query("SELECT COUNT(*), COALESCE(SUM(amount),0) FROM payments WHERE order_id=?", orderId);
  q.Next();
  b.payments = q.Int(0);
  b.paid = q.Int(1);
  return b;
}

// Checks every payment against its method's rules; returns (sum, change).
std::pair<int64_t, int64_t> checkPayments(const Order& o, const std::vector<Payment>& payments, bool bank) {
  int64_t sum = 0, change = 0;
  for (const auto& p : payments) {
    if (p.amount <= 0) throw base::Error(base::ErrInvalid);
    // Far above any bill; keeps the sums below from ever overflowing.
    if (p.amount > kMaxPaymentAmount || p.received > kMaxPaymentAmount)
      throw base::UserInvalid("Số tiền quá lớn (tối đa " + base::fmtVND(kMaxPaymentAmount) + "đ)");
    if (!acceptedMethod(p.method)) throw base::Error(base::ErrInvalid);
    if (p.method == "app" && (o.channel_id == 0 || p.pending || !p.verified_via.empty())) throw base::Error(base::ErrInvalid);
    if (p.method == "cash" && (p.pending || !p.verified_via.empty())) throw base::Error(base::ErrInvalid);
    if (p.verified_via == "bank") {
      if (!bank || p.pending) throw base::Error(base::ErrInvalid);
    } else if (!acceptedVia(p.verified_via)) {
      throw base::Error(base::ErrInvalid);
    }
    if (base::RuneCount(p.note) > 120) throw base::Error(base::ErrInvalid);
    if (p.method == "cash" && p.received > 0) {
      if (p.received < p.amount) throw base::Error(base::ErrInvalid);
      change += p.received - p.amount;
    }
    sum += p.amount;
  }
  return {sum, change};
}

void checkSum(db::Store& s, const Order& o, int64_t sum) {
  if (sum == o.due) return;
  // A bill paid elsewhere a moment ago reads as closed, not as a wrong sum.
  auto status = s.Read([&](db::Reader& r) { return r.QueryText("SELECT status FROM orders WHERE id=?", o.id); });
  if (status && *status != "open") throw base::Error(bills::ErrOrderNotOpen);
  if (sum < o.due) throw base::Error(bills::ErrPaymentShort);
  throw base::Error(base::ErrInvalid);
}

bool hasTimers(const Order& o) {
  return std::any_of(o.items.begin(), o.items.end(),
                     [](const OrderItem& it) { return it.time_session_id != 0 && it.status != "cancelled"; });
}

// The applied promotions as the reports keep them.
void storePromosTx(db::Tx& tx, const Order& o) {
  writePromosTx(tx, o.id, o.promos);
  tx.Exec("UPDATE orders SET promo_discount=? WHERE id=?", o.promo_discount, o.id);
}

}  // namespace

int64_t ChangeGiven(db::Store& s, int64_t orderId) {
  return s.Read([&](db::Reader& r) {
    return r
        .QueryInt("SELECT COALESCE(SUM(received - amount), 0) FROM payments WHERE order_id=? AND method='cash'"
                  " AND received > amount",
                  orderId)
        .value_or(0);
  });
}

int64_t Pay(db::Store& s, int64_t orderId, const std::vector<Payment>& payments, int64_t staff,
            const std::optional<EInvoiceBuyer>& buyer, const PayTxHook& inTx) {
  return pay(s, orderId, payments, staff, false, inTx, buyer);
}

int64_t pay(db::Store& s, int64_t orderId, const std::vector<Payment>& payments, int64_t staff, bool bank,
            const PayTxHook& inTx, const std::optional<EInvoiceBuyer>& buyer) {
  Order o = GetOrder(s, orderId);
  if (o.status != "open") throw base::Error(bills::ErrOrderNotOpen);
  checkSum(s, o, checkPayments(o, payments, bank).first);

  // What runs on the bill stops only for a payment that passed the checks, so a refused one leaves a
  // room running and charged. The final charge may differ from the live one read above: read again.
  if (hasTimers(o)) {
    runBeforeClose(s, orderId, staff, "pay");
    o = GetOrder(s, orderId);
  }
  return payWith(s, o, payments, staff, bank, inTx, buyer);
}

int64_t payWith(db::Store& s, const Order& o, const std::vector<Payment>& payments, int64_t staff, bool bank,
                const PayTxHook& inTx, const std::optional<EInvoiceBuyer>& buyer) {
  const int64_t orderId = o.id;
  if (o.status != "open") throw base::Error(bills::ErrOrderNotOpen);
  auto [sum, change] = checkPayments(o, payments, bank);
  checkSum(s, o, sum);
  BillState seen = stateOf(o);
  const Hooks& hooks = HooksOf(s);
  const PaidBill paid{o, staff, bank, buyer};

  s.Write([&](db::Tx& tx) {
    if (orderStatus(tx, orderId) != "open") throw base::Error(bills::ErrOrderNotOpen);
    // The due was worked out from a read before this transaction; a line, discount or payment
    // that landed in between would close the bill paid short (or over).
    if (stateTx(tx, orderId) != seen)
      throw OrderConflict("order_changed", "Hoá đơn vừa thay đổi, vui lòng kiểm tra lại số tiền rồi thanh toán");

    base::Time now = tx.store.now();
    int64_t shift = shifts::currentOrNewShiftTx(tx, staff);

    for (const auto& p : payments) {
      std::optional<int64_t> received;
      if (p.received > 0) received = p.received;
      std::string note = base::CleanLine(p.note);
      tx.Exec(
          "INSERT INTO payments(order_id, method, amount, received, created_by, created_at, shift_id, status,"
          " verified_via, note) VALUES(?,?,?,?,?,?,?,?,?,?)",
          orderId, p.method, p.amount, received, staff, base::ts(now), shift, p.pending ? "pending" : "ok",
          p.verified_via, note);
      int64_t paymentId = tx.LastInsertId();
      if (p.pending)
        db::auditTx(tx, staff, std::nullopt, "transfer_pending", orderId,
                json{{"payment_id", paymentId},
                     {"method", p.method},
                     {"amount", p.amount},
                     {"outcome", "pending"},
                     {"reason", note}});
    }

    // Before the bill turns paid: the paid days count a paid bill again at every change to it, so
    // its promotions written after would count it twice.
    storePromosTx(tx, o);
    if (tx.Exec("UPDATE orders SET status='paid', closed_at=? WHERE id=? AND status='open'", base::ts(now),
                orderId) == 0)
      throw base::Error(bills::ErrOrderNotOpen);

    if (o.prebill_at && o.total < o.prebill_total)
      db::auditTx(tx, staff, std::nullopt, "prebill_short", orderId,
              json{{"prebill_total", o.prebill_total},
                   {"total", o.total},
                   {"amount", o.prebill_total - o.total},
                   {"flagged", true}});
    if (inTx) inTx(tx);
    for (const auto& hook : hooks.paidTx) hook(tx, paid);
  });

  // The bill is paid whatever the stock says; undeducted lines are picked up later.
  try {
    stock::DeductOrder(s, orderId);
  } catch (const std::exception& e) {
    base::Log("pay: stock deduction of bill {}: {}", orderId, e.what());
  }
  for (const auto& hook : hooks.paid) {
    try {
      hook(s, paid);
    } catch (const std::exception& e) {
      base::Log("pay: a hook after the payment of bill {}: {}", orderId, e.what());
    }
  }
  return change;
}

}  // namespace brimvex::bills
