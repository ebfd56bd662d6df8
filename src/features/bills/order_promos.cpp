/*
 * Keeps the promotions stored with a bill, adds combos as ordinary bill lines, and works out a
 * bill's promotions afresh. AddCombo and RecomputePromos both read and decide first, then write in
 * a separate step. writePromosTx is the shared way to store a set, also used when a bill is
 * pre-billed or paid.
 */
#include "features/bills/order_promos.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "features/bills/bill_math.h"
#include "features/bills/bill_promos.h"
#include "features/bills/errors.h"
#include "features/bills/prebill_guard.h"
#include "features/promotions/promotions.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

// An empty set sums to 0, so a bill whose promotions have all ended is totalled without any
// promotion discount.
int64_t sumOf(const std::vector<AppliedPromo>& promos) {
  int64_t sum = 0;
  for (const auto& p : promos) sum += p.amount;
  return sum;
}

// One component as found by AddCombo's read, carried over to its write. Name, station and price
// are copied onto the bill line from here.
struct ComboLine {
  int64_t item_id = 0;
  std::string name;
  std::string station;
  int64_t price = 0;
  int64_t qty = 0;
};

}  // namespace

// Deletes before inserting, so repeating the call leaves no duplicates and an empty set clears the
// bill. The caller's transaction keeps the two steps together.
void writePromosTx(db::Tx& tx, int64_t orderId, const std::vector<AppliedPromo>& promos) {
  tx.Exec("DELETE FROM order_promos WHERE order_id=?", orderId);
  for (const auto& p : promos)
    tx.Exec("INSERT INTO order_promos(order_id, promotion_id, name, label, amount) VALUES(?,?,?,?,?)", orderId,
            p.promotion_id, p.name, p.label, p.amount);
}

void AddCombo(db::Store& s, int64_t orderId, int64_t promotionId, int64_t staff) {
  std::vector<ComboLine> lines = s.Read([&](db::Reader& r) {
    std::optional<promotions::Promotion> combo;
    {
      db::Stmt q = r.Query(
          "SELECT id, name, kind, active, date_from, date_to, weekdays, time_from, time_to, priority, stackable,"
          " max_per_day, config, source FROM promotions WHERE id=? AND deleted=0 AND kind='combo'",
          promotionId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      combo = promotions::scanPromo(q);
    }
    if (!combo->ActiveAt(r.store.now())) throw base::UserInvalid("Combo " + combo->name + " không bán vào giờ này");
    // COALESCE makes a bill without a channel read as 0, so an empty result can only mean that the
    // bill does not exist.
    auto channel = r.QueryInt("SELECT COALESCE(channel_id,0) FROM orders WHERE id=?", orderId);
    if (!channel) throw base::Error(base::ErrNotFound);
    if (*channel > 0) throw base::UserInvalid("Đơn app giao hàng không áp dụng combo của quán");
    std::vector<ComboLine> out;
    for (const auto& ci : combo->config.combo_items) {
      db::Stmt q = r.Query(
          "SELECT i.name, i.price, i.sold_out, COALESCE(i.station, c.station, 'none') FROM items i"
          " LEFT JOIN categories c ON c.id=i.category_id WHERE i.id=? AND i.active=1 AND i.deleted=0",
          ci.item_id);
      if (!q.Next()) throw base::UserInvalid("Món trong combo không còn bán");
      // One sold-out component refuses the whole combo. Nothing has been written at this point, so
      // no partial combo is left on the bill.
      if (q.Int(2) != 0) throw base::Error(bills::ErrSoldOut);
      out.push_back(ComboLine{ci.item_id, q.Text(0), q.Text(3), q.Int(1), ci.qty});
    }
    return out;
  });
  // A combo whose rule lost its components has nothing to add.
  if (lines.empty()) throw base::UserInvalid("Món trong combo không còn bán");

  s.Write([&](db::Tx& tx) {
    if (orderStatus(tx, orderId) != "open") throw base::Error(bills::ErrOrderNotOpen);
    // All lines of one added combo share a number. With 2 as the highest on the bill, the new
    // lines get 3; the first combo gets 1. The count runs across all combos of the bill, so adding
    // the same combo twice gives two separate instances.
    int64_t seq = tx.QueryInt("SELECT COALESCE(MAX(combo_seq),0)+1 FROM order_items WHERE order_id=?", orderId)
                      .value_or(1);
    std::string now = base::ts(tx.store.now());
    for (const auto& l : lines)
      tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, note,"
              " created_by, created_at, combo_id, combo_seq) VALUES(?,?,?,?,?,?,'[]','',?,?,?,?)",
              orderId, l.item_id, l.name, l.station, l.price, l.qty, staff, now, promotionId, seq);
  });
}

Order RecomputePromos(db::Store& s, int64_t orderId, int64_t staff, const std::string& ownerPin) {
  Order o = GetOrder(s, orderId);
  if (o.status != "open") throw base::Error(bills::ErrOrderNotOpen);
  std::vector<AppliedPromo> fresh = s.Read([&](db::Reader& r) { return computePromos(r, o, true); });
  // Only the promotions change here: the bill's own discount and redemption go into the new total
  // as they stand, so guardedChange compares like with like.
  int64_t newTotal = billTotals(o.subtotal, sumOf(fresh), o.discount_type, o.discount_value, o.redeem_amount, 0).total;
  std::string text = promotions::PromoText(fresh);
  guardedChange(s, o, newTotal, ownerPin, staff, "Tính lại khuyến mãi: " + text, "",
                [&](db::Tx& tx, const std::optional<staff::Staff>& owner) {
                  // Only a bill frozen by a pre-bill has its stored set replaced here. For an
                  // unfrozen one, just the audit row is written, and payment stores the set later.
                  if (o.promos_frozen) writePromosTx(tx, orderId, fresh);
                  std::optional<int64_t> approver;
                  if (owner) approver = owner->id;
                  // The amount is the drop in the total: 200000 before and 180000 after gives
                  // 20000. It is negative when the new rules make the bill dearer.
                  db::auditTx(tx, staff, approver, "promo_recompute", orderId,
                              json{{"before", o.total},
                                   {"after", newTotal},
                                   {"amount", o.total - newTotal},
                                   {"promos", text},
                                   {"was", promotions::PromoText(o.promos)}});
                });
  return GetOrder(s, orderId);
}

}  // namespace brimvex::bills
