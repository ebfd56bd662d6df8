#pragma once
// Incoming bank transfers: stored once per provider and transaction id, matched against the bill
// codes of their memo (paying the open bill, or confirming a transfer payment already recorded), or
// left unmatched with a reason until the owner matches or ignores them by hand.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "db/idempotency.h"
#include "db/store.h"

namespace brimvex::bank {

// One transaction as a provider, the poller or a statement row reports it; amount in đồng.
struct BankTxn {
  std::string provider;  // "sepay", "casso" or "import"
  std::string txn_id;
  int64_t amount = 0;
  std::string description;
  std::string account;  // the receiving account as reported
  std::string reference;
  std::string txn_at;  // bank time as sent, not parsed
  std::string source;  // "webhook" (also when empty), "poll" or "import"
};

// What became of one transaction; status "ignored", "duplicate", "matched" or "unmatched".
struct BankResult {
  int64_t id = 0;  // the bank_txns row, 0 when nothing was stored
  std::string status;
  int64_t order_id = 0;
  int64_t payment_id = 0;
  std::string code;
  bool paid = false;       // this transfer paid the bill
  bool confirmed = false;  // an existing payment was confirmed
  std::string reason;
};
void to_json(nlohmann::json& j, const BankResult& r);

// One row of the transaction list; received_at in RFC 3339.
struct BankTxnRow {
  int64_t id = 0;
  std::string provider;
  std::string txn_id;
  int64_t amount = 0;
  std::string description;
  std::string reference;
  std::string txn_at;
  std::string received_at;
  std::string source;
  std::string status;
  int64_t order_id = 0;
  std::string code;
  int64_t payment_id = 0;
  std::string reason;
  std::string resolved_by;  // name of the owner who resolved it
};
void to_json(nlohmann::json& j, const BankTxnRow& r);

// Bytes of the memo that are kept.
inline constexpr size_t kMemoBytes = 500;

// The bill codes (YYYYMMDD-NNNN, more digits once a day passes 9999) a memo names, each once, in order
// of first appearance.
std::vector<std::string> BillCodesIn(std::string_view text);

// Stores the transaction and settles what it can, all in one transaction with the outcome, so a
// failure leaves nothing behind and the provider's retry is applied afresh. autoPay lets an open
// bill be paid (never for statement rows); staff is who an automatic payment is booked to (0: the
// first active owner). Throws invalid input for a missing provider or id, store errors unchanged.
BankResult BankIncoming(db::Store& s, bool autoPay, int64_t staff, BankTxn t);
// As BankIncoming for a statement row (never paying a bill), inside the caller's transaction: the
// row's writes sit in a savepoint of their own, so a throw undoes this row alone.
BankResult statementRowTx(db::Tx& tx, BankTxn t);

// At most limit rows, newest first; status "" for all, else matched, unmatched or ignored
// (anything else throws invalid input).
std::vector<BankTxnRow> BankTxns(db::Store& s, const std::string& status, int64_t limit);
struct Unmatched {
  int64_t count = 0;
  int64_t amount = 0;
};
// Count and sum of the unmatched rows; zero when the read fails.
Unmatched BankUnmatchedTotal(db::Store& s);

// The owner ties an unmatched transaction to a non-cash payment (settling it when pending). Throws
// not found, "Khoản này đã được xử lý" (in use) or invalid input for a cash-like or written-off one.
// The request key (claim), if any, is recorded with the match.
void MatchBankTxn(db::Store& s, int64_t txnId, int64_t paymentId, int64_t staff, const db::IdemClaim& claim = {});
// True when matching would settle a payment that waits for its money.
bool SettlesPending(db::Store& s, int64_t paymentId);
// The owner sets an unmatched transaction aside with a reason (1 to 120 characters). Throws
// invalid input, or not found when the row is missing or not unmatched.
void IgnoreBankTxn(db::Store& s, int64_t txnId, int64_t staff, const std::string& reason);

// Who automatic payments are booked to: the opener of the newest open shift, else the first
// active owner (0 when none).
int64_t ShiftCashier(db::Store& s);

// 1500000 -> "1.500.000đ".
std::string vnd(int64_t amount);

}  // namespace brimvex::bank
