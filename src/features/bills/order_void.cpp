// The open-bills list and voiding a bill that has nothing on it.
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/audit.h"
#include "features/bills/bill_math.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/bills/hooks.h"
#include "features/bills/orders_change.h"
#include "features/bills/run_hooks.h"

namespace brimvex::bills {

namespace {

// Lists the open bills with their figures and cancels a bill that has no live line and no payment.
// OpenOrders fills plain rows from this query, lets the hooks add to them, then swaps in the full
// figures where promotions, redeemed points or timed lines make the plain ones incomplete. It
// reads the columns by position, so the select list and the indexes there must change together.
constexpr const char* kOpenBills =
    "SELECT o.id, o.code, o.kind, COALESCE(o.daily_no,0), o.table_id, COALESCE(t.name,''), o.opened_at,"
    " COALESCE(o.discount_type,''), o.discount_value,"
    " (SELECT COALESCE(SUM(qty),0) FROM order_items WHERE order_id=o.id AND status!='cancelled'),"
    " (SELECT COUNT(*) FROM order_items WHERE order_id=o.id AND status='new'),"
    " (SELECT COALESCE(SUM(unit_price*qty),0) FROM order_items WHERE order_id=o.id AND status!='cancelled'),"
    " (SELECT COALESCE(SUM(amount),0) FROM payments WHERE order_id=o.id),"
    " COALESCE(ch.name,''), o.app_code, COALESCE(o.prebill_printed_at,''),"
    " EXISTS(SELECT 1 FROM order_items WHERE order_id=o.id AND status!='cancelled' AND time_session_id IS NOT NULL)"
    " FROM orders o LEFT JOIN tables t ON t.id=o.table_id LEFT JOIN channels ch ON ch.id=o.channel_id"
    " WHERE o.status='open' ORDER BY o.id";

}  // namespace

std::vector<OrderSummary> OpenOrders(db::Store& s) {
  return s.Read([](db::Reader& r) {
    std::vector<OrderSummary> rows;
    {
      // The inner block ends this statement before the hooks and the figures run their own reads
      // on the same reader.
      db::Stmt q = r.Query(kOpenBills);
      while (q.Next()) {
        OrderSummary o;
        o.id = q.Int(0);
        o.code = q.Text(1);
        o.kind = q.Text(2);
        o.daily_no = q.Int(3);
        o.table_id = q.OptInt(4);
        o.table_name = q.Text(5);
        o.opened_at = q.Text(6);
        std::string type = q.Text(7);
        int64_t value = q.Int(8);
        // item_count sums quantities but new_items counts lines: two new lines of 3 and 2 pieces
        // give 5 and 2.
        o.item_count = q.Int(9);
        o.new_items = q.Int(10);
        BillTotals t = billTotals(q.Int(11), 0, type, value, 0, q.Int(12));
        o.subtotal = t.subtotal;
        o.discount = t.discount;
        o.total = t.total;
        o.paid = t.paid;
        o.channel = q.Text(13);
        o.app_code = q.Text(14);
        o.prebill_at = q.Text(15);
        o.timed = q.Int(16) != 0;
        rows.push_back(std::move(o));
      }
    }
    // Hooks get each row by reference and run outside the try below, so a throw here fails the
    // whole list.
    for (const auto& hook : HooksOf(r.store).readOpenBill)
      for (auto& o : rows) hook(r, o);

    std::map<int64_t, Order> full;
    // The map is assigned only when the call succeeds; after a failure it is still empty and the
    // loop below changes no row.
    try {
      full = openOrderFigures(r);
    } catch (const std::exception& e) {
      // The plain figures stand.
      base::Log("open bills: full figures: {}", e.what());
    }
    for (auto& o : rows) {
      if (o.item_count <= 0) continue;
      auto f = full.find(o.id);
      if (f == full.end()) continue;
      const Order& bill = f->second;
      if (bill.promo_discount > 0 || bill.redeem > 0 || o.timed) {
        o.subtotal = bill.subtotal;
        // The list has one discount field, so the three reductions are added up: 10.000 promotion,
        // 5.000 manual and 2.000 redeemed show as 17.000. The paid figure stays as the query gave
        // it, because the full figures are read without payments.
        o.discount = bill.promo_discount + bill.discount + bill.redeem;
        o.total = bill.total;
      }
    }
    return rows;
  });
}

void VoidOrder(db::Store& s, int64_t orderId, int64_t staff) {
  s.Write([&](db::Tx& tx) {
    db::Stmt q = tx.Query(
        "SELECT status,"
        " (SELECT COUNT(*) FROM order_items WHERE order_id=o.id AND status!='cancelled'),"
        " (SELECT COUNT(*) FROM payments WHERE order_id=o.id) FROM orders o WHERE id=?",
        orderId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    if (q.Text(0) != "open") throw base::Error(bills::ErrOrderNotOpen);
    // Payments are counted by row, not by sum, so even one of amount zero blocks the void.
    // Cancelled lines do not.
    if (q.Int(1) > 0 || q.Int(2) > 0) throw base::Error(base::ErrInvalid);

    // The hooks run while the bill is still open, before its status changes.
    runWithdrawnTx(tx, orderId, staff, "Huỷ hoá đơn");
    // The status is tested again in the update itself; no changed row means the bill is no longer
    // open, and the throw comes before the audit row is written.
    if (tx.Exec("UPDATE orders SET status='cancelled', closed_at=? WHERE id=? AND status='open'",
                base::ts(tx.store.now()), orderId) == 0)
      throw base::Error(bills::ErrOrderNotOpen);
    db::auditTx(tx, staff, std::nullopt, "void_order", orderId, nlohmann::json::object());
  });
}

}  // namespace brimvex::bills
