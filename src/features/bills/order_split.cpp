// Splitting chosen quantities of a bill's lines off to another table's bill or a new bill.
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "features/bills/bill_math.h"
#include "features/bills/errors.h"
#include "features/bills/order_transfer.h"
#include "features/bills/prebill_guard.h"

namespace brimvex::bills {

namespace {

// The total that stays on the bill once the moved lines are gone: each deduction in its order, on
// what the one before left.
int64_t totalWithout(const Order& o, int64_t moved) {
  // With a subtotal of 100000, 30000 moved, 10000 of promotions, no manual discount and 5000
  // redeemed, 70000 falls to 60000 and then 55000. Each cap keeps the rest from going below zero:
  // promotions of 80000 would take just the 70000. The promotion sum is the one read with the
  // bill, not worked out again for fewer lines.
  int64_t rest = std::max<int64_t>(0, o.subtotal - moved);
  rest -= std::min(o.promo_discount, rest);
  rest -= manualDiscount(rest, o.discount_type, o.discount_value);
  rest -= std::min(o.redeem_amount, rest);
  return rest;
}

// The line changed between the read and the transaction.
[[noreturn]] void lineChanged() { throw base::Error::Wrap(base::ErrInvalid, "line changed meanwhile"); }

}  // namespace

// Checks the request against a bill read beforehand, then makes the change in guardedChange's
// transaction. The bill can change in between, so the transaction counts payments again and each
// update repeats the values that were read.
TransferResult SplitOrderPIN(db::Store& s, int64_t orderId, const std::vector<SplitLine>& lines, int64_t tableId,
                             int64_t staff, const std::string& ownerPin) {
  Order o = GetOrder(s, orderId);
  if (o.status != "open") throw base::Error(ErrOrderNotOpen);
  if (o.paid > 0) throw base::Error(ErrHasPayments);
  // Table 0 means takeaway. The bill's own table is refused, since it would be both source and
  // target.
  if (lines.empty() || tableId < 0 || (tableId > 0 && tableId == o.table_id.value_or(0)))
    throw base::Error(base::ErrInvalid);

  // Counts quantities rather than lines, so a bill with a single line of 3 can still give away 2.
  int64_t liveQty = 0;
  for (const auto& l : o.items)
    if (l.status != "cancelled") liveQty += l.qty;

  struct Take {
    OrderItem was;   // the line as read
    OrderItem copy;  // what moves
  };
  std::vector<Take> takes;
  std::set<int64_t> seen;
  int64_t movedQty = 0, movedTotal = 0;
  for (const auto& req : lines) {
    auto it = std::find_if(o.items.begin(), o.items.end(),
                           [&](const OrderItem& l) { return l.id == req.id && l.status != "cancelled"; });
    // A repeated id is refused because each request is checked alone: two requests for 2 of a line
    // of 3 would both pass and move 4.
    if (it == o.items.end() || !seen.insert(req.id).second || req.qty < 1 || req.qty > it->qty)
      throw base::Error(base::ErrInvalid);
    OrderItem copy = *it;
    copy.qty = req.qty;
    // The copied total covers the whole line, so it is worked out for the part taken: 2 of 5 at
    // 20000 gives 40000.
    copy.line_total = req.qty * it->unit_price;
    movedQty += req.qty;
    movedTotal += copy.line_total;
    takes.push_back({*it, std::move(copy)});
  }
  if (movedQty >= liveQty) throw base::UserInvalid("Hoá đơn phải còn ít nhất 1 món — hãy dùng Chuyển bàn");

  int64_t newTotal = totalWithout(o, movedTotal);
  TransferResult res;
  res.from = numberedPlace(s, o);
  res.to = tableId == 0 ? "Mang về" : s.Read([&](db::Reader& r) { return activeTable(r, tableId); });
  if (o.discount > 0) res.warnings.push_back("Giảm giá vẫn ở hoá đơn cũ, hoá đơn mới chưa có giảm giá.");

  std::vector<OrderItem> moved;
  for (const auto& t : takes) moved.push_back(t.copy);

  // Set inside the transaction and needed after it for the result, so it lives outside the
  // callback.
  int64_t receiving = 0;
  guardedChange(
      s, o, newTotal, ownerPin, staff, "Tách " + describeLines(moved) + " sang " + res.to, "",
      [&](db::Tx& tx, const std::optional<staff::Staff>&) {
        // A payment may have landed since the check on o.paid.
        if (tx.QueryInt("SELECT COUNT(*) FROM payments WHERE order_id=?", orderId).value_or(0) > 0)
          throw base::Error(ErrHasPayments);
        // The table's open bill as it is now: one that closed since the read leaves the table free.
        std::optional<int64_t> there;
        if (tableId > 0) there = tx.QueryInt("SELECT id FROM orders WHERE table_id=? AND status='open'", tableId);
        receiving = there ? *there : openOrderTx(tx, tableId, staff);

        std::vector<int64_t> arrived;
        for (const auto& t : takes) {
          const OrderItem& l = t.was;
          // A line taken whole changes bills and keeps its id, so no copy is made. The update
          // matches only if bill, quantity and status are still as read; zero rows means someone
          // else changed the line, and the split stops.
          if (t.copy.qty == l.qty) {
            if (tx.Exec("UPDATE order_items SET order_id=? WHERE id=? AND order_id=? AND qty=? AND status=?", receiving,
                        l.id, orderId, l.qty, l.status) == 0)
              lineChanged();
            arrived.push_back(l.id);
            continue;
          }
          // Taking 2 of 5 leaves 3. The same match on the old quantity ensures at least 1 stays
          // behind, because a whole line went the other way above.
          if (tx.Exec("UPDATE order_items SET qty=qty-? WHERE id=? AND order_id=? AND qty=? AND status=?", t.copy.qty,
                      l.id, orderId, l.qty, l.status) == 0)
            lineChanged();
          // The copy keeps the line's cup-label and buffet marks: its labels printed already, and
          // the buffet counts it as it did.
          tx.Exec(
              "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, note, status,"
              " created_by, created_at, sent_at, done_at, done_by, price_mode, weight_g, weight_unit, base_price,"
              " combo_id, combo_seq, stock_done, label_printed, buffet)"
              " SELECT ?, item_id, name, station, unit_price, ?, options_json, note, status, created_by, created_at,"
              " sent_at, done_at, done_by, price_mode, weight_g, weight_unit, base_price, combo_id, combo_seq,"
              " stock_done, label_printed, buffet FROM order_items WHERE id=?",
              receiving, t.copy.qty, l.id);
          // The old id stays with the remainder, so the new row's id is what counts as arrived.
          arrived.push_back(tx.LastInsertId());
        }
        // Moved and copied rows still carry the combo_seq of the old bill, so this runs once all
        // of them are on the receiving bill.
        renumberCombosTx(tx, receiving, arrived);

        std::string code;
        {
          // Read inside the transaction, because openOrderTx may have just created this bill in
          // it.
          db::Stmt q = tx.Query("SELECT code FROM orders WHERE id=?", receiving);
          if (q.Next()) code = q.Text(0);
        }
        nlohmann::json list = nlohmann::json::array();
        for (const auto& m : moved) list.push_back({{"name", m.name}, {"qty", m.qty}});
        // Written through the same transaction as the moved lines, so the audit entry and the
        // split stand or fall together.
        db::auditTx(tx, staff, std::nullopt, "split_order", orderId,
                    nlohmann::json{{"from", res.from},
                                   {"to", res.to},
                                   {"to_code", code},
                                   {"to_order_id", receiving},
                                   {"lines", list},
                                   {"items", movedQty},
                                   {"amount", movedTotal}});
      });
  res.order_id = receiving;
  res.lines = std::move(moved);
  return res;
}

}  // namespace brimvex::bills
