// The bar's part of every bill: the tab a bill carries, how staff see it, and giving back a pour
// when its line is cancelled. The tab and bottle rows themselves are written by the bar feature.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/fold.h"
#include "base/log.h"
#include "features/bills/orders_change.h"
#include "features/bills/order_seams.h"

namespace brimvex::bills {

std::optional<BarTab> tabOf(db::Reader& r, int64_t orderId) {
  // The bill is shown without its tab rather than not at all.
  try {
    db::Stmt q = r.Query(
        "SELECT t.order_id, t.name, t.phone, t.id_note, t.preauth_note, COALESCE(s.name,''), t.opened_at"
        " FROM bar_tabs t LEFT JOIN staff s ON s.id = t.opened_by WHERE t.order_id = ?",
        orderId);
    if (!q.Next()) return std::nullopt;
    return BarTab{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6)};
  } catch (const std::exception& e) {
    base::Log("bills: tab of bill {}: {}", orderId, e.what());
    return std::nullopt;
  }
}

std::string MaskTail(const std::string& text) {
  size_t n = base::RuneCount(text);
  if (n <= 3) return "";
  // The last four code points, so a Vietnamese note is never cut inside a letter.
  std::string_view s = text;
  size_t skip = n > 4 ? n - 4 : 0;
  size_t at = base::CutRunes(s, skip).size();
  return "***" + std::string(s.substr(at));
}

void MaskTab(BarTab& t) {
  t.phone = MaskTail(t.phone);
  t.id_note = MaskTail(t.id_note);
}

void undoPourTx(db::Tx& tx, int64_t lineId, base::Time now) {
  std::vector<std::pair<int64_t, int64_t>> pours;
  {
    db::Stmt q = tx.Query(
        "SELECT bottle_id, SUM(amount) FROM bottle_pours WHERE order_item_id = ? GROUP BY bottle_id", lineId);
    while (q.Next()) pours.emplace_back(q.Int(0), q.Int(1));
  }
  for (auto [bottle, amount] : pours) {
    // Never more than the bottle held: an owner may have raised what is left since the pour.
    tx.Exec(
        "UPDATE stored_bottles SET remaining = MIN(initial, remaining + ?),"
        " status = CASE WHEN status = 'finished' THEN 'active' ELSE status END, updated_at = ? WHERE id = ?",
        amount, base::ts(now), bottle);
  }
  if (!pours.empty()) tx.Exec("DELETE FROM bottle_pours WHERE order_item_id = ?", lineId);
}

}  // namespace brimvex::bills
