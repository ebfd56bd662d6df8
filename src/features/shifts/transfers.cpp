// The reconciliation state of non-cash payments and the per-cashier comparison over it.
#include "features/shifts/transfers.h"

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/log.h"
#include "db/audit.h"
#include "features/shifts/methods.h"
#include "formats/vietqr/vietqr.h"

namespace brimvex::shifts {

using nlohmann::json;

namespace {

// MatchTransfer and ResolvePending both answer with this when their guarded UPDATE touches no row;
// ResolvePending also uses it when its first read finds another status.
constexpr const char* kStillPending = "Khoản này không còn ở trạng thái chờ tiền về";
// Non-cash share of one cashier that stands out: at least this much money and this far above the shop.
constexpr int64_t kFlagMinNonCash = 300'000;

// The column order is a contract with transferRow, which reads by index, so a column added in the
// middle shifts every later one. The inner join on orders drops a payment without an order, while
// the LEFT JOINs keep payments whose table or staff row is gone. Staff is joined three times
// because the taker, the ticker and the settler may be different people. The text ends in a space
// so that a WHERE clause can follow.
constexpr const char* kRowSelect =
    "SELECT p.id, p.order_id, o.code, COALESCE(o.daily_no,0), COALESCE(t.name,''), p.created_at, p.amount, p.method,"
    " COALESCE(p.created_by,0), COALESCE(c.name,''), p.verified_via, p.note, p.status, p.matched_at,"
    " COALESCE(m.name,''), p.resolved_at, COALESCE(v.name,'')"
    " FROM payments p JOIN orders o ON o.id=p.order_id LEFT JOIN tables t ON t.id=o.table_id"
    " LEFT JOIN staff c ON c.id=p.created_by LEFT JOIN staff m ON m.id=p.matched_by"
    " LEFT JOIN staff v ON v.id=p.resolved_by ";

// Reads the current row of a kRowSelect query by position, then derives the two labels and the
// purpose text from the stored method, verified_via and order code.
TransferRow transferRow(const db::Stmt& q) {
  TransferRow t;
  t.payment_id = q.Int(0);
  t.order_id = q.Int(1);
  t.code = q.Text(2);
  t.daily_no = q.Int(3);
  // An order without a table and a table with an empty name both arrive here as empty text.
  t.table = q.Text(4).empty() ? "Mang về" : q.Text(4);
  t.at = q.Text(5);
  t.amount = q.Int(6);
  t.method = q.Text(7);
  t.method_label = MethodLabel(t.method);
  t.cashier_id = q.Int(8);
  t.cashier = q.Text(9);
  t.purpose = vietqr::Purpose(t.code);
  t.verified_via = q.Text(10);
  t.verified = VerifiedLabel(t.verified_via);
  t.note = q.Text(11);
  t.status = q.Text(12);
  t.matched_at = q.OptText(13);
  // The name is copied only together with its time, so a row without a tick has both fields empty
  // and to_json leaves both out.
  if (t.matched_at) t.matched_by = q.Text(14);
  t.resolved_at = q.OptText(15);
  if (t.resolved_at) t.resolved_by = q.Text(16);
  return t;
}

// The where text is pasted into the SQL as it is, so it has to be fixed text from this code;
// values go through args and are bound to its question marks in order. Sorting by id after
// created_at keeps payments of the same moment in a steady order.
template <typename... A>
std::vector<TransferRow> transferRows(db::Store& s, const std::string& where, const A&... args) {
  return s.Read([&](db::Reader& r) {
    std::vector<TransferRow> out;
    db::Stmt q = r.Query(std::string(kRowSelect) + where + " ORDER BY p.created_at, p.id", args...);
    while (q.Next()) out.push_back(transferRow(q));
    return out;
  });
}

// An aggregate without GROUP BY yields one row even over no payments, which is why the result of
// Next is not tested. A failed read is logged under the name in what and gives 0 and 0, so a
// caller can't tell it from a true zero.
template <typename... A>
CountSum countSum(db::Store& s, const char* what, const std::string& sql, const A&... args) {
  try {
    return s.Read([&](db::Reader& r) {
      db::Stmt q = r.Query(sql, args...);
      q.Next();
      return CountSum{q.Int(0), q.Int(1)};
    });
  } catch (const std::exception& e) {
    base::Log("{}: {}", what, e.what());
    return {};
  }
}

// The non-cash methods as SQL: every method but cash, reservation deposits and delivery-app money.
constexpr const char* kNonCashSQL = "p.method NOT IN ('cash','deposit','app')";

// What the guards of a state change need to know of a payment, plus the amount and order for the
// audit row.
struct PaymentState {
  std::string method, status;
  int64_t order_id = 0, amount = 0;
  bool matched = false;
};

// Runs in the caller's write transaction, so the guards and the UPDATE that follows work on the
// same state. An unknown id throws not found.
PaymentState paymentForUpdate(db::Tx& tx, int64_t paymentId) {
  db::Stmt q = tx.Query("SELECT method, status, order_id, amount, matched_at IS NOT NULL FROM payments WHERE id=?",
                        paymentId);
  if (!q.Next()) throw base::Error(base::ErrNotFound);
  return {q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4) != 0};
}

// Folds rows grouped by cashier, method and status into one entry per cashier. A cashier with
// vietqr ok 200,000, vietqr pending 50,000 and cash 250,000 arrives as three rows and leaves as
// non_cash 250,000, pending 50,000 and share 0.5. The shares and flags need the shop totals, so
// they wait for a second pass.
NonCashSplit split(db::Stmt& q) {
  NonCashSplit out;
  std::vector<CashierNonCash>& rows = out.cashiers;
  int64_t shopCash = 0, shopNonCash = 0;
  while (q.Next()) {
    int64_t staffId = q.Int(0);
    auto it = std::find_if(rows.begin(), rows.end(), [&](const CashierNonCash& c) { return c.staff_id == staffId; });
    if (it == rows.end()) {
      rows.push_back({.staff_id = staffId, .name = q.Text(1)});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = rows.end() - 1;
    }
    const std::string method = q.Text(2), status = q.Text(3);
    int64_t amount = q.Int(4);
    // The cashier's entry exists by now, so someone who took only app or deposit money is still
    // listed with zeros and counts in rows.size() below.
    if (method == "app" || method == "deposit") continue;
    if (method == "cash") {
      it->cash += amount;
      shopCash += amount;
      continue;
    }
    // A method that fits none of these branches still adds to non_cash, so the four parts may sum
    // to less than the whole.
    if (method == "card") it->card += amount;
    else if (method == "vietqr") it->vietqr += amount;
    else if (method == "transfer") it->transfer += amount;
    else if (IsWallet(method)) it->wallet += amount;
    it->non_cash += amount;
    shopNonCash += amount;
    // This is a part of non_cash, not an amount beside it; rows of every status count in the
    // totals.
    if (status == "pending") it->pending += amount;
  }
  // With no cash or non-cash money the division is skipped and the share stays 0.
  if (shopCash + shopNonCash > 0) out.shop_share = double(shopNonCash) / double(shopCash + shopNonCash);
  for (auto& c : rows) {
    if (c.cash + c.non_cash > 0) c.share = double(c.non_cash) / double(c.cash + c.non_cash);
    // Both the margin and the ratio must hold. At a shop share of 0.3 the margin decides, as 0.5
    // is above 0.45; at 0.6 the ratio decides, as 0.9 is above 0.8. A lone cashier is the whole
    // shop, so there is nobody to compare with.
    c.flag = rows.size() > 1 && c.non_cash >= kFlagMinNonCash && c.share >= out.shop_share + 0.2 &&
             c.share >= 1.5 * out.shop_share;
  }
  // Cashiers with equal non-cash sums keep the order in which the query first named them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CashierNonCash& a, const CashierNonCash& b) { return a.non_cash > b.non_cash; });
  return out;
}

// Columns are in the order split reads them; the caller adds the condition and then kSplitGroup.
constexpr const char* kSplitSelect =
    "SELECT COALESCE(p.created_by,0), COALESCE(s.name,''), p.method, p.status, SUM(p.amount) FROM payments p"
    " LEFT JOIN staff s ON s.id=p.created_by WHERE ";
// Groups on the raw created_by, so a NULL and a stored 0 form separate groups; split merges them,
// since both read as staff 0.
constexpr const char* kSplitGroup = " GROUP BY p.created_by, p.method, p.status";

}  // namespace

std::string VerifiedLabel(const std::string& via) {
  if (via == "speaker") return "Loa báo";
  if (via == "app") return "App ngân hàng";
  if (via == "sms") return "Tin nhắn";
  if (via == "bank") return "Khớp tự động (ngân hàng)";
  return "";
}

// The period is half open: a payment made exactly at its end belongs to the next one. All statuses
// are listed, written off included.
std::vector<TransferRow> Transfers(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  return transferRows(s, std::string("WHERE ") + kNonCashSQL + " AND p.created_at >= ? AND p.created_at < ?", from,
                      to);
}

std::vector<TransferRow> PendingTransfers(db::Store& s) { return transferRows(s, "WHERE p.status='pending'"); }

CountSum PendingTotal(db::Store& s) {
  return countSum(s, "pending total", "SELECT COUNT(*), COALESCE(SUM(amount),0) FROM payments WHERE status='pending'");
}

// The bounds are bound in SQL order, since first and before second, which is the reverse of the
// parameters.
CountSum UnmatchedBefore(db::Store& s, base::Time before, base::Time since) {
  return countSum(s, "unmatched transfers",
                  std::string("SELECT COUNT(*), COALESCE(SUM(p.amount),0) FROM payments p WHERE ") + kNonCashSQL +
                      " AND p.status='ok' AND p.matched_at IS NULL AND p.created_at >= ? AND p.created_at < ?",
                  base::ts(since), base::ts(before));
}

void MatchTransfer(db::Store& s, int64_t paymentId, int64_t staff, bool matched, const db::IdemClaim& claim) {
  // Read and guarded inside the one transaction: a payment written off or settled meanwhile is
  // never ticked on the strength of an older read.
  s.Write([&](db::Tx& tx) {
    // The claim comes ahead of the early return below, so a request that finds nothing to change
    // passes through it too.
    db::claimTx(tx, claim, paymentId);
    PaymentState p = paymentForUpdate(tx, paymentId);
    if (!IsNonCash(p.method) || p.status == "written_off") throw base::Error(base::ErrInvalid);
    // Asking for the state already there writes nothing and adds no audit row, so the first ticker
    // and time are kept.
    if (p.matched == matched) return;
    std::string now = base::ts(tx.store.now());
    bool wasPending = p.status == "pending";
    int64_t changed = 0;
    // Removing a tick clears only the match fields. A pending payment that was settled by ticking
    // therefore stays ok, with its resolved_at and resolved_by, and does not return to pending.
    if (!matched)
      changed = tx.Exec("UPDATE payments SET matched_at=NULL, matched_by=NULL WHERE id=? AND status<>'written_off'",
                        paymentId);
    else if (wasPending)
      changed = tx.Exec(
          "UPDATE payments SET matched_at=?, matched_by=?, status='ok', resolved_at=?, resolved_by=?"
          " WHERE id=? AND status='pending'",
          now, staff, now, staff, paymentId);
    else
      changed = tx.Exec("UPDATE payments SET matched_at=?, matched_by=? WHERE id=? AND status='ok'", now, staff,
                        paymentId);
    // Each UPDATE repeats the expected status in its WHERE, so zero changed rows means the payment
    // was not in the state this branch relies on.
    if (changed == 0) throw base::UserInUse(kStillPending);
    db::auditTx(tx, staff, std::nullopt, "transfer_match", p.order_id,
                json{{"payment_id", paymentId},
                     {"method", p.method},
                     {"amount", p.amount},
                     {"matched", matched},
                     {"was_pending", wasPending}});
  });
}

void ResolvePending(db::Store& s, int64_t paymentId, int64_t staff, const std::string& outcome,
                    const std::string& reason) {
  // An unknown outcome is refused before the write transaction opens; below, anything other than
  // ok can only be written_off.
  if (outcome != "ok" && outcome != "written_off") throw base::Error(base::ErrInvalid);
  std::string why(base::TrimSpace(reason));
  s.Write([&](db::Tx& tx) {
    PaymentState p = paymentForUpdate(tx, paymentId);
    // Checked ahead of the reason, so a payment already settled gives this answer even when the
    // reason is missing too.
    if (p.status != "pending") throw base::UserInUse(kStillPending);
    if (outcome == "written_off" && why.empty())
      throw base::UserInvalid("Ghi lý do (VD: khách không chuyển, đã gọi không được)");
    std::string now = base::ts(tx.store.now());
    // Money that arrived is also ticked as matched, as when MatchTransfer ticks a pending payment.
    // A write-off leaves the match fields alone.
    int64_t changed =
        outcome == "ok"
            ? tx.Exec("UPDATE payments SET status='ok', resolved_at=?, resolved_by=?, matched_at=?, matched_by=?"
                      " WHERE id=? AND status='pending'",
                      now, staff, now, staff, paymentId)
            : tx.Exec("UPDATE payments SET status='written_off', resolved_at=?, resolved_by=?"
                      " WHERE id=? AND status='pending'",
                      now, staff, paymentId);
    if (changed == 0) throw base::UserInUse(kStillPending);
    // The trimmed reason is stored in this audit row only; the payment's note is not touched.
    db::auditTx(tx, staff, std::nullopt, "transfer_pending", p.order_id,
                json{{"payment_id", paymentId},
                     {"method", p.method},
                     {"amount", p.amount},
                     {"outcome", outcome},
                     {"reason", why}});
  });
}

// Payments are picked by creation time here and by shift_id in nonCashForShiftIn; both hand the
// open statement to split while the read is still active.
NonCashSplit NonCashByCashier(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(std::string(kSplitSelect) + "p.created_at >= ? AND p.created_at < ?" + kSplitGroup, from, to);
    return split(q);
  });
}

NonCashSplit nonCashForShiftIn(db::Reader& r, int64_t shiftId) {
  db::Stmt q = r.Query(std::string(kSplitSelect) + "p.shift_id=?" + kSplitGroup, shiftId);
  return split(q);
}

NonCashSplit NonCashForShift(db::Store& s, int64_t shiftId) {
  return s.Read([&](db::Reader& r) { return nonCashForShiftIn(r, shiftId); });
}

// Times and names that are not set are left out of the object instead of being written as null or
// empty text.
void to_json(json& j, const TransferRow& t) {
  j = json{{"payment_id", t.payment_id}, {"order_id", t.order_id},   {"code", t.code},
           {"daily_no", t.daily_no},     {"table", t.table},         {"at", t.at},
           {"amount", t.amount},         {"method", t.method},       {"method_label", t.method_label},
           {"cashier_id", t.cashier_id}, {"cashier", t.cashier},     {"purpose", t.purpose},
           {"verified_via", t.verified_via}, {"verified", t.verified}, {"note", t.note},
           {"status", t.status}};
  if (t.matched_at) j["matched_at"] = *t.matched_at;
  if (!t.matched_by.empty()) j["matched_by"] = t.matched_by;
  if (t.resolved_at) j["resolved_at"] = *t.resolved_at;
  if (!t.resolved_by.empty()) j["resolved_by"] = t.resolved_by;
}

void to_json(json& j, const CashierNonCash& c) {
  j = json{{"staff_id", c.staff_id}, {"name", c.name},         {"cash", c.cash},       {"non_cash", c.non_cash},
           {"vietqr", c.vietqr},     {"transfer", c.transfer}, {"card", c.card},       {"wallet", c.wallet},
           {"pending", c.pending},   {"share", c.share},       {"flag", c.flag}};
}

}  // namespace brimvex::shifts
