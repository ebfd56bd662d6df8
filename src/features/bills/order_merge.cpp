// Merging one open bill into another: the source's live lines move, the source closes as merged.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/bills/errors.h"
#include "features/bills/order_transfer.h"
#include "features/bills/prebill_guard.h"
#include "features/bills/run_hooks.h"

namespace brimvex::bills {

// Refusals that can be known early come first, then the timers stop, then one guarded transaction
// moves everything. The bills were read before that transaction, so it tests payments and both
// statuses again. Returns the moved lines, both places and warnings for staff.
TransferResult MergeOrderPIN(db::Store& s, int64_t source, int64_t target, int64_t staff, const std::string& ownerPin) {
  if (source == target) throw base::Error(base::ErrInvalid);
  Order src = GetOrder(s, source);
  Order dst = GetOrder(s, target);
  if (src.status != "open" || dst.status != "open") throw base::Error(ErrOrderNotOpen);
  if (src.paid > 0) throw base::Error(ErrHasPayments);
  // Checked before the timers stop: a refused PIN leaves the source as it was.
  prebillApprove(s, 0, ownerPin, src);

  // Each stop commits on its own, so timers stay stopped even if the merge is refused afterwards.
  runBeforeClose(s, source, staff, "merge");

  TransferResult res;
  res.from = numberedPlace(s, src);
  res.to = numberedPlace(s, dst);
  // The discount belongs to the source bill and only lines move, so it is dropped and staff are
  // told.
  if (src.discount > 0)
    res.warnings.push_back(fmt::format(
        "Đã bỏ giảm giá {}đ của {}. Nếu vẫn giảm, áp dụng lại trên hoá đơn gộp (cần PIN chủ quán).",
        base::fmtVND(src.discount), res.from));
  // A percentage would grow with the incoming lines: 10% of 200000 is 20000, but after 100000 more
  // it would be 30000. It is therefore turned into a fixed amount of 20000.
  bool fixPercent = dst.discount_type == "percent" && dst.discount > 0;
  if (fixPercent)
    res.warnings.push_back(fmt::format("Giảm giá {}% của {} được giữ đúng {}đ, không tính thêm cho món gộp vào.",
                                       dst.discount_value, res.to, base::fmtVND(dst.discount)));

  int64_t items = 0;
  std::vector<int64_t> moved;
  for (const auto& l : src.items)
    if (l.status != "cancelled") {
      items += l.qty;
      moved.push_back(l.id);
      res.lines.push_back(l);
    }

  // The new total is given as 0 because the source loses all its live lines.
  guardedChange(s, src, 0, ownerPin, staff, "Gộp " + res.from + " vào " + res.to, "",
                [&](db::Tx& tx, const std::optional<staff::Staff>&) {
                  // Catches a payment that arrived after the bill was loaded.
                  if (tx.QueryInt("SELECT COUNT(*) FROM payments WHERE order_id=?", source).value_or(0) > 0)
                    throw base::Error(ErrHasPayments);
                  // Runs while the source is still open and holds its lines.
                  runWithdrawnTx(tx, source, staff, "Gộp hoá đơn");
                  // The target's own customer wins; the source's is taken only when the target has
                  // none.
                  tx.Exec("UPDATE orders SET customer_id=(SELECT customer_id FROM orders WHERE id=?)"
                          " WHERE id=? AND customer_id IS NULL",
                          source, target);
                  // merged_into tells a merged bill from an ordinary cancelled one.
                  if (tx.Exec("UPDATE orders SET status='cancelled', closed_at=?, merged_into=? WHERE id=? AND "
                              "status='open'",
                              base::ts(tx.store.now()), target, source) == 0)
                    throw base::Error(ErrOrderNotOpen);
                  // The update that sets id to itself changes nothing, but its row count shows
                  // whether the target is still open, so both branches share one test.
                  int64_t open = fixPercent
                                     ? tx.Exec("UPDATE orders SET discount_type='amount', discount_value=? WHERE id=? "
                                               "AND status='open'",
                                               dst.discount, target)
                                     : tx.Exec("UPDATE orders SET id=id WHERE id=? AND status='open'", target);
                  if (open == 0) throw base::Error(ErrOrderNotOpen);
                  // Cancelled lines stay with the source bill.
                  tx.Exec("UPDATE order_items SET order_id=? WHERE order_id=? AND status!='cancelled'", target, source);
                  renumberCombosTx(tx, target, moved);
                  // Filed under the target, with the source's id and code kept in the details.
                  db::auditTx(tx, staff, std::nullopt, "merge_order", target,
                              nlohmann::json{{"from", res.from},
                                             {"to", res.to},
                                             {"from_code", src.code},
                                             {"from_order_id", source},
                                             {"amount", src.subtotal},
                                             {"items", items},
                                             {"dropped_discount", src.discount}});
                });
  res.order_id = target;
  return res;
}

}  // namespace brimvex::bills
