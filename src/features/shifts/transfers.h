#pragma once
// Non-cash payments checked against the bank: how each was verified, the owner's statement tick, the
// pending state and its settling, and the per-cashier comparison of cash against non-cash.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/idempotency.h"
#include "db/store.h"

namespace brimvex::shifts {

// One non-cash payment as the reconciliation page lists it; money in đồng, times in stored form.
struct TransferRow {
  int64_t payment_id = 0;
  int64_t order_id = 0;
  std::string code;
  int64_t daily_no = 0;
  std::string table;  // "Mang về" for a bill without a table
  std::string at;
  int64_t amount = 0;
  std::string method;
  std::string method_label;
  int64_t cashier_id = 0;
  std::string cashier;
  std::string purpose;       // the transfer description the bill's VietQR code carries
  std::string verified_via;  // speaker, app, sms, bank or ""
  std::string verified;      // its label
  std::string note;
  std::string status;  // ok, pending, written_off
  std::optional<std::string> matched_at;
  std::string matched_by;
  std::optional<std::string> resolved_at;
  std::string resolved_by;
};
void to_json(nlohmann::json& j, const TransferRow& t);

// One cashier's cash and non-cash takings (per created_by of the payments); money in đồng.
struct CashierNonCash {
  int64_t staff_id = 0;
  std::string name;
  int64_t cash = 0;
  int64_t non_cash = 0;  // every non-cash method together
  int64_t vietqr = 0;
  int64_t transfer = 0;
  int64_t card = 0;
  int64_t wallet = 0;   // the four e-wallets
  int64_t pending = 0;  // non-cash still awaited
  double share = 0;     // non_cash / (cash + non_cash), 0 when both are 0
  bool flag = false;    // this cashier's non-cash share stands out against the shop's
};
void to_json(nlohmann::json& j, const CashierNonCash& c);

// Per-cashier figures, largest non-cash first, with the shop's non-cash share.
struct NonCashSplit {
  std::vector<CashierNonCash> cashiers;
  double shop_share = 0;
};

// The label of a verified_via value ("speaker" -> "Loa báo"); "" for none.
std::string VerifiedLabel(const std::string& via);

// Non-cash payments created inside the period, by created_at then id.
std::vector<TransferRow> Transfers(db::Store& s, const base::Period& p);
// Every pending payment, any method and date, by created_at then id.
std::vector<TransferRow> PendingTransfers(db::Store& s);
struct CountSum {
  int64_t count = 0;
  int64_t amount = 0;
};
// Count and sum of pending payments; 0 and 0 when the read fails.
CountSum PendingTotal(db::Store& s);
// Non-cash payments with status ok, not ticked, created in [since, before); 0 and 0 when the read fails.
CountSum UnmatchedBefore(db::Store& s, base::Time before, base::Time since);

// The owner's tick "seen on the statement" (matched) or its removal; ticking a pending payment also
// settles it as arrived. Throws not found, invalid input (cash-like method or written off). The
// request key (claim), if any, is recorded with the tick.
void MatchTransfer(db::Store& s, int64_t paymentId, int64_t staff, bool matched, const db::IdemClaim& claim = {});
// Settles a pending payment as arrived ("ok") or never arrived ("written_off", reason required).
void ResolvePending(db::Store& s, int64_t paymentId, int64_t staff, const std::string& outcome,
                    const std::string& reason);

// Per-cashier figures over the payments created inside the period.
NonCashSplit NonCashByCashier(db::Store& s, const base::Period& p);
// The same over the payments of one shift.
NonCashSplit NonCashForShift(db::Store& s, int64_t shiftId);
// NonCashForShift inside the caller's read snapshot.
NonCashSplit nonCashForShiftIn(db::Reader& r, int64_t shiftId);

}  // namespace brimvex::shifts
