// Matching incoming transfers. Every outcome is written in the same transaction as the row itself:
// a failure anywhere leaves no row, so the provider's retry is applied again instead of being taken
// for a duplicate that never settled anything.
#include "features/bank/bank.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"
#include "base/fold.h"
#include "base/money.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bank/apply.h"
#include "features/bills/errors.h"
#include "features/bills/orders.h"
#include "features/bills/orders_change.h"
#include "features/bills/payment_checks.h"
#include "features/printing/print_status.h"
#include "features/settings/settings.h"

namespace brimvex::bank {

using nlohmann::json;

// id and status are always written, id being 0 when no row was stored; the other members appear
// only when they carry something, so a reader must take absence as none.
void to_json(json& j, const BankResult& r) {
  j = json{{"id", r.id}, {"status", r.status}};
  if (r.order_id) j["order_id"] = r.order_id;
  if (r.payment_id) j["payment_id"] = r.payment_id;
  if (!r.code.empty()) j["code"] = r.code;
  if (r.paid) j["paid"] = true;
  if (r.confirmed) j["confirmed"] = true;
  if (!r.reason.empty()) j["reason"] = r.reason;
}

void to_json(json& j, const BankTxnRow& r) {
  j = json{{"id", r.id},           {"provider", r.provider},       {"txn_id", r.txn_id},
           {"amount", r.amount},   {"description", r.description}, {"reference", r.reference},
           {"txn_at", r.txn_at},   {"received_at", r.received_at}, {"source", r.source},
           {"status", r.status}};
  if (r.order_id) j["order_id"] = r.order_id;
  if (!r.code.empty()) j["code"] = r.code;
  if (r.payment_id) j["payment_id"] = r.payment_id;
  if (!r.reason.empty()) j["reason"] = r.reason;
  if (!r.resolved_by.empty()) j["resolved_by"] = r.resolved_by;
}

std::string vnd(int64_t amount) { return base::fmtVND(amount) + "đ"; }

namespace {

// Compared by hand because isdigit is undefined for negative values, which the bytes of accented
// memo text can be where char is signed.
bool digit(char c) { return c >= '0' && c <= '9'; }

// The longest daily number a code carries: int64's digits.
constexpr size_t kMaxNumberDigits = 18;

// Length of a code match at i of (20\d{6})[-_. ]?(N), 0 when none, where N is the day's number as
// the numbering writes it: four digits, or more without a leading zero once the day passes 9999.
// `sep` tells whether a separator came before N, `digits` is N's length.
size_t matchAt(std::string_view s, size_t i, bool& sep, size_t& digits) {
  // Twelve is the shortest match, 8 leading digits and a 4-digit number, so the reads up to s[i +
  // 8] stay in range. "201234560042" gives 12 and "20123456-0042" gives 13. The six digits after
  // "20" are not checked to form a real date.
  if (i + 12 > s.size() || s[i] != '2' || s[i + 1] != '0') return 0;
  for (size_t k = 2; k < 8; ++k)
    if (!digit(s[i + k])) return 0;
  char c = s[i + 8];
  sep = c == '-' || c == '_' || c == '.' || c == ' ';
  size_t at = i + 8 + (sep ? 1 : 0);
  digits = 0;
  while (at + digits < s.size() && digit(s[at + digits])) ++digits;
  // All following digits were counted, so a run that is too long is refused whole, not cut.
  // "20123456-10000" passes, while "20123456-00042" fails because a number of more than four
  // digits may not start with 0.
  if (digits < 4 || digits > kMaxNumberDigits || (digits > 4 && s[at] == '0')) return 0;
  return at + digits - i;
}

// Thrown inside a write when the (provider, txn_id) row already exists: rolls the outcome back.
struct AlreadyStored {};
// Thrown inside a write when the payment to confirm moved since it was read.
struct PaymentMoved {};

// The outcome part of a bank_txns row. 0 means no bill or no payment, and insertTx stores it as
// NULL.
struct Row {
  std::string status = "unmatched";
  int64_t order = 0;
  int64_t payment = 0;
  std::string reason;
};

int64_t insertTx(db::Tx& tx, const BankTxn& t, const Row& r) {
  std::optional<int64_t> order, payment;
  if (r.order > 0) order = r.order;
  if (r.payment > 0) payment = r.payment;
  std::string status = r.status == "matched" || r.status == "ignored" ? r.status : "unmatched";
  // On a conflict DO NOTHING reports 0 changed rows, which tells an existing row apart from a real
  // database error. Throwing here also undoes whatever the caller wrote earlier in the same
  // transaction, such as a payment.
  if (tx.Exec("INSERT INTO bank_txns(provider, txn_id, amount, description, account, reference, txn_at,"
              " received_at, source, status, order_id, payment_id, reason) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"
              " ON CONFLICT(provider, txn_id) DO NOTHING",
              t.provider, t.txn_id, t.amount, t.description, t.account, t.reference, t.txn_at,
              base::ts(tx.store.now()), t.source, status, order, payment, r.reason) == 0)
    throw AlreadyStored{};
  return tx.LastInsertId();
}

// Where a transaction's reads and writes go: the store, each write its own commit; or a
// statement batch's open transaction, each write in a savepoint so a failed one undoes only itself.
class Access {
 public:
  explicit Access(db::Store& s) : store(s) {}
  explicit Access(db::Tx& tx) : store(tx.store), tx_(&tx) {}

  // Within a batch the read goes through the open transaction, so a statement row sees what the
  // rows before it did. Two rows for one payment depend on this: the second must find the payment
  // already matched.
  template <typename F>
  auto read(F&& fn) {
    if (!tx_) return store.Read(fn);
    db::Reader onWriter(store, *tx_);
    return fn(onWriter);
  }

  template <typename F>
  auto write(F&& fn) {
    if (!tx_) return store.Write(fn);
    tx_->Exec("SAVEPOINT bank_row");
    try {
      // A void result cannot be held in a variable, hence two branches; in both, the savepoint is
      // released only after fn has succeeded.
      if constexpr (std::is_void_v<decltype(fn(*tx_))>) {
        fn(*tx_);
        tx_->Exec("RELEASE bank_row");
      } else {
        auto result = fn(*tx_);
        tx_->Exec("RELEASE bank_row");
        return result;
      }
    } catch (...) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow, or
      // the next row's savepoint would nest inside this one.
      tx_->Exec("ROLLBACK TO bank_row");
      tx_->Exec("RELEASE bank_row");
      throw;
    }
  }

  bills::Order order(int64_t id) { return tx_ ? bills::getOrderTx(*tx_, id) : bills::GetOrder(store, id); }

  db::Store& store;

 private:
  // Null selects the store; otherwise this is the caller's transaction, which must outlive the
  // object.
  db::Tx* tx_ = nullptr;
};

// Reports the ids of the row already stored, so a retry learns which bill and payment the first
// delivery settled. paid and confirmed stay false, which keeps the follow-up from running twice.
BankResult duplicateOf(Access& s, const BankTxn& t) {
  return s.read([&](db::Reader& r) {
    BankResult res;
    res.status = "duplicate";
    db::Stmt q = r.Query("SELECT id, COALESCE(order_id,0), COALESCE(payment_id,0) FROM bank_txns"
                         " WHERE provider=? AND txn_id=?",
                         t.provider, t.txn_id);
    if (q.Next()) {
      res.id = q.Int(0);
      res.order_id = q.Int(1);
      res.payment_id = q.Int(2);
    }
    return res;
  });
}

// Stores the row with the result's outcome; a row stored meanwhile makes it a duplicate.
BankResult store(Access& s, const BankTxn& t, BankResult res) {
  try {
    res.id = s.write([&](db::Tx& tx) {
      return insertTx(tx, t, Row{res.status, res.order_id, res.payment_id, res.reason});
    });
  } catch (const AlreadyStored&) {
    return duplicateOf(s, t);
  }
  return res;
}

// Drops everything but ASCII letters and digits and raises the letters to upper case, so "0123
// 456-789" and "0123456789" compare equal. Leading zeros count.
std::string accountKey(std::string_view a) {
  std::string k;
  for (char c : a)
    if (digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return k;
}

// A picture of the bill read before the write. It can be out of date by then, so confirm and
// payBill each answer false when things have moved.
struct Bill {
  int64_t id = 0;
  std::string status;
  int64_t due = 0;
};

std::optional<int64_t> billByCode(Access& s, const std::string& code) {
  return s.read([&](db::Reader& r) { return r.QueryInt("SELECT id FROM orders WHERE code=?", code); });
}

// status is what the read saw; confirm hands it on so that a payment changed since then is
// noticed.
struct Candidate {
  int64_t id = 0;
  std::string status;
  int64_t amount = 0;
};

// The payment a transfer of amount confirms: a transfer-like payment not yet matched (or pending)
// and not above the amount; pending first, then the largest, then the oldest.
std::optional<Candidate> candidate(Access& s, int64_t bill, int64_t amount) {
  return s.read([&](db::Reader& r) -> std::optional<Candidate> {
    // With a pending 50,000 and an unmatched ok payment of 80,000, a transfer of 80,000 takes the
    // pending one. If both were ok, it would take the 80,000. The amount may be below the
    // transfer, so a customer who sent too much still confirms.
    db::Stmt q = r.Query(
        "SELECT id, status, amount FROM payments WHERE order_id=? AND method IN ('vietqr','transfer')"
        " AND (status='pending' OR (status='ok' AND COALESCE(matched_at,'')='')) AND amount<=?"
        " ORDER BY status='pending' DESC, amount DESC, id LIMIT 1",
        bill, amount);
    if (!q.Next()) return std::nullopt;
    return Candidate{q.Int(0), q.Text(1), q.Int(2)};
  });
}

// Serves only the wording of a short transfer. MIN over no rows is NULL, which becomes 0 and means
// there is nothing to compare with.
int64_t smallestOpenTransfer(Access& s, int64_t bill) {
  return s.read([&](db::Reader& r) {
    return r
        .QueryInt("SELECT COALESCE(MIN(amount),0) FROM payments WHERE order_id=? AND method IN ('vietqr','transfer')"
                  " AND COALESCE(matched_at,'')=''",
                  bill)
        .value_or(0);
  });
}

// The staff member to fall back on when no shift is open; 0 when there is no active owner.
int64_t firstOwner(Access& s) {
  return s.read([&](db::Reader& r) {
    return r.QueryInt("SELECT id FROM staff WHERE role='owner' AND active=1 ORDER BY id LIMIT 1").value_or(0);
  });
}

// A statement row for a transfer a webhook or the poller already reported: tied to that row's
// payment (matched) or, by reference alone, set aside (ignored). Nothing when it is new.
std::optional<Row> seenLive(Access& s, const BankTxn& t, const std::vector<int64_t>& bills) {
  // With neither a reference nor a bill, only the amount would be left to compare, and equal
  // amounts do not make two transfers the same.
  if (t.reference.empty() && bills.empty()) return std::nullopt;
  // The ids travel as one JSON text that json_each unpacks, so a single placeholder takes a list
  // of any length.
  json ids = bills;
  return s.read([&](db::Reader& r) -> std::optional<Row> {
    {
      // Tried first because it ties the row to a payment. The NOT EXISTS lets each live payment
      // absorb one statement row: when a bill received two equal transfers, the first row takes
      // the first payment and the second row goes on to the other.
      db::Stmt q = r.Query(
          "SELECT b.id, b.provider, b.order_id, b.payment_id FROM bank_txns b WHERE b.source<>'import'"
          " AND b.status='matched' AND b.payment_id IS NOT NULL AND b.amount=?"
          " AND ((?<>'' AND b.reference=?) OR b.order_id IN (SELECT value FROM json_each(?)))"
          " AND NOT EXISTS (SELECT 1 FROM bank_txns i WHERE i.source='import' AND i.payment_id=b.payment_id)"
          " ORDER BY b.id LIMIT 1",
          t.amount, t.reference, t.reference, ids.dump());
      if (q.Next())
        return Row{"matched", q.Int(2), q.Int(3),
                   "Đã nhận qua " + q.Text(1) + " (giao dịch #" + std::to_string(q.Int(0)) + ")"};
    }
    if (t.reference.empty()) return std::nullopt;
    // Looks at live rows of any status, so a transfer that is still unmatched is not entered a
    // second time as open money. Again one live row accounts for one statement row.
    db::Stmt q = r.Query(
        "SELECT b.id, b.provider FROM bank_txns b WHERE b.source<>'import' AND b.reference=? AND b.amount=?"
        " AND NOT EXISTS (SELECT 1 FROM bank_txns i WHERE i.source='import' AND i.reference=b.reference"
        " AND i.amount=b.amount) ORDER BY b.id LIMIT 1",
        t.reference, t.amount);
    if (q.Next())
      return Row{"ignored", 0, 0, "Trùng giao dịch #" + std::to_string(q.Int(0)) + " đã nhận qua " + q.Text(1)};
    return std::nullopt;
  });
}

// Confirms the payment together with the row; false when the payment moved meanwhile.
bool confirm(Access& s, const BankTxn& t, BankResult& res, const Bill& bill, const Candidate& c) {
  try {
    res.id = s.write([&](db::Tx& tx) {
      bool pending = c.status == "pending";
      // Throwing is the way out of the write without a commit; the catch below turns it into
      // false.
      if (!bills::confirmByBankTx(tx, c.id, c.status)) throw PaymentMoved{};
      // If the row exists already, AlreadyStored leaves through here and takes the confirmation
      // above with it. It is not caught in this function; incoming answers it as a duplicate.
      int64_t id = insertTx(tx, t, Row{"matched", bill.id, c.id, ""});
      db::auditTx(tx, 0, std::nullopt, "bank_auto", bill.id,
                  json{{"what", "confirmed"},
                       {"payment_id", c.id},
                       {"amount", t.amount},
                       {"payment_amount", c.amount},
                       {"was_pending", pending},
                       {"provider", t.provider},
                       {"txn_id", t.txn_id}});
      return id;
    });
  } catch (const PaymentMoved&) {
    return false;
  }
  // Filled in after the commit, so a false answer leaves res as it was for the next bill code.
  res.status = "matched";
  res.order_id = bill.id;
  res.payment_id = c.id;
  res.confirmed = true;
  res.reason.clear();
  return true;
}

// Pays the open bill with exactly its due; the row, the payment's match and the audit entry commit
// with the payment. False when the bill closed meanwhile.
bool payBill(Access& s, const BankTxn& t, BankResult& res, const Bill& bill, int64_t staff) {
  bills::Payment p;
  p.method = "vietqr";
  // The payment is the due, never the amount received; any surplus is only noted. With 150,000 due
  // and 200,000 received, 150,000 is paid and the reason mentions 50,000 extra.
  p.amount = bill.due;
  p.verified_via = "bank";
  p.note = std::string(base::CutRunes(base::TrimSpace(t.provider + " " + t.reference), 120));
  const int64_t over = t.amount - bill.due;
  std::string reason = over > 0 ? "Khách chuyển dư " + vnd(over) : "";
  int64_t payment = 0, row = 0;
  try {
    // This goes to the store directly and not through Access, so it must not run inside a
    // statement batch's open transaction. incoming ensures that by switching autoPay off for
    // statement rows.
    bills::pay(s.store, bill.id, {p}, staff, true, [&](db::Tx& tx) {
      // Finds the payment being made as the newest bank-verified one of this bill, which relies on
      // the callback running after pay has inserted it.
      payment = tx.QueryInt("SELECT MAX(id) FROM payments WHERE order_id=? AND verified_via='bank'", bill.id)
                    .value_or(0);
      bills::markBankMatchedTx(tx, payment);
      row = insertTx(tx, t, Row{"matched", bill.id, payment, reason});
      printing::RecordPaymentPrintTx(tx, {.order_id = bill.id, .staff = staff, .sender = kBankCashier, .bank = true});
      db::auditTx(tx, 0, std::nullopt, "bank_auto", bill.id,
                  json{{"what", "paid"},
                       {"payment_id", payment},
                       {"amount", t.amount},
                       {"due", bill.due},
                       {"over", over},
                       {"provider", t.provider},
                       {"txn_id", t.txn_id}});
    });
  } catch (const base::Error& e) {
    // Only a bill that closed meanwhile is an ordinary outcome; any other error goes up and no row
    // stays. AlreadyStored is not a base::Error and passes this handler on its way to incoming.
    if (e.Is(bills::ErrOrderNotOpen)) return false;
    throw;
  }
  res.id = row;
  res.status = "matched";
  res.order_id = bill.id;
  res.payment_id = payment;
  res.paid = true;
  res.reason = reason;
  return true;
}

}  // namespace

// Returns each code once, in order of first appearance, rewritten with a hyphen as the orders
// table is searched for it. "20123456_0042 201234560042" yields the single code 20123456-0042.
std::vector<std::string> BillCodesIn(std::string_view s) {
  std::vector<std::string> codes;
  for (size_t i = 0; i < s.size();) {
    bool sep = false;
    size_t digits = 0;
    size_t n = matchAt(s, i, sep, digits);
    if (n == 0) {
      ++i;
      continue;
    }
    // A match that touches another digit belongs to a longer number: in "9201234560042" the twelve
    // digits after the 9 fit the pattern but are no code. The scan still jumps past the whole
    // match, so it does not search inside it.
    bool touches = (i > 0 && digit(s[i - 1])) || (i + n < s.size() && digit(s[i + n]));
    if (!touches) {
      std::string code = std::string(s.substr(i, 8)) + "-" + std::string(s.substr(i + (sep ? 9 : 8), digits));
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    i += n;
  }
  return codes;
}

namespace {

// Decides one transfer. After the duplicate check, a statement row is compared with the live rows,
// a live one with the shop's account; then the bill codes are tried in memo order until one
// settles the transfer or gives a final reason. Whatever the outcome, at most one bank_txns row is
// stored.
BankResult incoming(Access& s, bool autoPay, int64_t staff, BankTxn t) {
  t.txn_id = std::string(base::TrimASCII(t.txn_id));
  // Provider and id together are the key by which a retry is recognised, so neither may be empty.
  if (t.txn_id.empty() || t.txn_id.size() > 100 || t.provider.empty())
    throw base::Invalid("bank transaction without provider or with a bad id");
  BankResult res;
  // Nothing is stored for such an amount, so the result has id 0 and a retry takes this same path.
  if (t.amount < 1) {
    res.status = "ignored";
    return res;
  }
  // Cut before the search for codes, so a code beyond kMemoBytes is not found and the match rests
  // on the text that is stored.
  t.description = std::string(base::CutBytes(t.description, kMemoBytes));
  if (t.source.empty()) t.source = "webhook";
  res.status = "unmatched";

  // Cheap answer to the usual retry; the insert below still decides.
  if (s.read([&](db::Reader& r) {
        return r.QueryInt("SELECT 1 FROM bank_txns WHERE provider=? AND txn_id=?", t.provider, t.txn_id).has_value();
      }))
    return duplicateOf(s, t);

  const bool statement = t.source == "import";
  // The space keeps a memo that ends in digits from running into a reference that starts with
  // digits, which would read as one longer number.
  std::vector<std::string> codes = BillCodesIn(t.description + " " + t.reference);

  if (statement) {
    std::vector<int64_t> bills;
    for (const auto& code : codes)
      if (auto id = billByCode(s, code)) {
        bills.push_back(*id);
        // The payment of a merged bill may sit on the bill it was merged into, so both ids are
        // offered to seenLive.
        auto into = s.read([&](db::Reader& r) {
          return r.QueryInt("SELECT merged_into FROM orders WHERE id=? AND merged_into>0", *id);
        });
        if (into) bills.push_back(*into);
      }
    if (auto seen = seenLive(s, t, bills)) {
      try {
        s.write([&](db::Tx& tx) { insertTx(tx, t, *seen); });
      } catch (const AlreadyStored&) {
        return duplicateOf(s, t);
      }
      // The row is stored as matched or ignored but reported as a duplicate, so the import counts
      // it as already known and no follow-up runs.
      return duplicateOf(s, t);
    }
    // A statement row may confirm a payment that exists but must never create one.
    autoPay = false;
  }

  // A transfer to another account than the shop's is not the shop's money to settle with.
  std::string own = accountKey(settings::setting(s.store, "bank_account"));
  // An empty bank_account setting turns this check off. Once it is set, a live transfer that names
  // no account fails as well and waits for a person.
  if (!statement && !own.empty() && accountKey(t.account) != own) {
    res.reason = "Tiền về tài khoản " + (t.account.empty() ? std::string("không rõ") : t.account) +
                 ", không phải tài khoản nhận của quán: kiểm tra rồi khớp tay";
    return store(s, t, res);
  }

  if (codes.empty()) {
    res.reason = "Nội dung chuyển khoản không có mã hoá đơn";
    return store(s, t, res);
  }

  for (const auto& code : codes) {
    auto id = billByCode(s, code);
    if (!id) continue;
    res.code = code;
    res.order_id = *id;
    bills::Order o = s.order(*id);
    // Follows a merge by one step. When the target no longer exists, the bill named in the memo is
    // used instead.
    if (o.status != "open" && o.merged_into > 0) {
      try {
        o = s.order(o.merged_into);
        res.order_id = o.id;
      } catch (const base::Error& e) {
        if (!e.Is(base::ErrNotFound)) throw;
      }
    }
    Bill bill{o.id, o.status, o.due};
    try {
      // Recorded payments are looked at before the open bill is paid; otherwise a transfer the
      // cashier had already entered would be paid a second time.
      if (auto c = candidate(s, bill.id, t.amount)) {
        if (confirm(s, t, res, bill, *c)) return res;
        continue;
      }
      if (bill.status == "open") {
        // The first reason that applies is stored with the bill's id, and the row stays unmatched.
        // With 150,000 due and 120,000 received, nothing is paid in part; the reason names both
        // sums.
        if (!autoPay) {
          res.reason = "Hoá đơn " + code + " chưa thanh toán: thu ngân thu tiền rồi khớp lại";
        } else if (bill.due < 1) {
          res.reason = "Hoá đơn " + code + " không còn tiền phải trả";
        } else if (t.amount < bill.due) {
          res.reason = "Chuyển thiếu: nhận " + vnd(t.amount) + ", hoá đơn " + code + " cần " + vnd(bill.due);
        } else if (payBill(s, t, res, bill, staff > 0 ? staff : firstOwner(s))) {
          return res;
        } else {
          // The bill closed between the read and the payment, so the next code gets its turn.
          continue;
        }
        return store(s, t, res);
      }
    } catch (const AlreadyStored&) {
      // Another delivery of the same transfer was stored first. The confirmation or payment tried
      // here has been rolled back, so its result is the one to report.
      return duplicateOf(s, t);
    }
    // Not final: the loop goes on, since a later code in the memo may still settle the transfer.
    // If none does, the reason of the last such bill is stored.
    res.reason = "Hoá đơn " + code + " đã thanh toán, không có khoản chuyển khoản nào chờ khớp";
    int64_t smallest = smallestOpenTransfer(s, bill.id);
    if (smallest > 0 && t.amount < smallest)
      res.reason = "Chuyển thiếu: nhận " + vnd(t.amount) + ", khoản ghi trên hoá đơn " + code + " là " + vnd(smallest);
  }
  if (res.reason.empty()) {
    std::string all;
    for (const auto& c : codes) all += (all.empty() ? "" : ", ") + c;
    res.reason = "Không tìm thấy hoá đơn " + all;
  }
  return store(s, t, res);
}

}  // namespace

BankResult BankIncoming(db::Store& s, bool autoPay, int64_t staff, BankTxn t) {
  Access a(s);
  return incoming(a, autoPay, staff, std::move(t));
}

BankResult statementRowTx(db::Tx& tx, BankTxn t) {
  // Forced here because the import rules in incoming hang on this source. Staff can be 0, as a
  // statement row never reaches payBill.
  t.source = "import";
  Access a(tx);
  return incoming(a, false, 0, std::move(t));
}

// Newest rows first; an empty status lists them all, and an unknown one is refused rather than
// answered with an empty list.
std::vector<BankTxnRow> BankTxns(db::Store& s, const std::string& status, int64_t limit) {
  if (!status.empty() && status != "matched" && status != "unmatched" && status != "ignored")
    throw base::Invalid("unknown bank transaction status");
  return s.Read([&](db::Reader& r) {
    std::vector<BankTxnRow> rows;
    db::Stmt q = r.Query(
        "SELECT b.id, b.provider, b.txn_id, b.amount, b.description, b.reference, b.txn_at, b.received_at,"
        " b.source, b.status, COALESCE(b.order_id,0), COALESCE(o.code,''), COALESCE(b.payment_id,0), b.reason,"
        " COALESCE(st.name,'') FROM bank_txns b LEFT JOIN orders o ON o.id=b.order_id"
        " LEFT JOIN staff st ON st.id=b.resolved_by WHERE (?='' OR b.status=?) ORDER BY b.id DESC LIMIT ?",
        status, status, limit);
    while (q.Next()) {
      // Filled by position, so the SELECT columns and the members of BankTxnRow must stay in the
      // same order.
      BankTxnRow row{q.Int(0),  q.Text(1),  q.Text(2),  q.Int(3),  q.Text(4),  q.Text(5),  q.Text(6),  q.Text(7),
                     q.Text(8), q.Text(9),  q.Int(10),  q.Text(11), q.Int(12), q.Text(13), q.Text(14)};
      auto at = base::ParseRFC3339(row.received_at);
      // A stored time that cannot be parsed is given as the zero time, so one bad row does not
      // fail the whole list.
      row.received_at = base::ts(at.value_or(base::Time{}));
      rows.push_back(std::move(row));
    }
    return rows;
  });
}

Unmatched BankUnmatchedTotal(db::Store& s) {
  try {
    return s.Read([&](db::Reader& r) {
      db::Stmt q = r.Query("SELECT COUNT(*), COALESCE(SUM(amount),0) FROM bank_txns WHERE status='unmatched'");
      // An aggregate without GROUP BY always yields one row, so the answer of Next needs no test.
      q.Next();
      return Unmatched{q.Int(0), q.Int(1)};
    });
  } catch (const std::exception& e) {
    base::Log("bank: unmatched total: {}", e.what());
    // A failed read gives the same zeros as having no unmatched rows; only the log tells them
    // apart.
    return {};
  }
}

namespace {
const char* kHandled = "Khoản này đã được xử lý";
// Wider than the two methods automatic matching looks for: a person may also tie a transfer to a
// card or wallet payment, but not to other methods such as cash.
bool matchableMethod(const std::string& m) {
  for (const char* k : {"vietqr", "transfer", "card", "momo", "zalopay", "vnpay", "shopeepay"})
    if (m == k) return true;
  return false;
}
}  // namespace

bool SettlesPending(db::Store& s, int64_t paymentId) {
  return s.Read([&](db::Reader& r) {
    // A payment that does not exist reads as an empty status and so answers false.
    return r.QueryText("SELECT status FROM payments WHERE id=?", paymentId).value_or("") == "pending";
  });
}

void MatchBankTxn(db::Store& s, int64_t txnId, int64_t paymentId, int64_t staff, const db::IdemClaim& claim) {
  s.Write([&](db::Tx& tx) {
    // Made in the same transaction, so a refusal further down rolls the claim back too and the
    // request can be tried again.
    db::claimTx(tx, claim, txnId);
    db::Stmt t = tx.Query("SELECT amount, status FROM bank_txns WHERE id=?", txnId);
    if (!t.Next()) throw base::Error(base::ErrNotFound);
    int64_t amount = t.Int(0);
    if (t.Text(1) != "unmatched") throw base::UserInUse(kHandled);
    db::Stmt p = tx.Query("SELECT method, status, order_id, amount FROM payments WHERE id=?", paymentId);
    if (!p.Next()) throw base::Error(base::ErrNotFound);
    std::string method = p.Text(0), status = p.Text(1);
    int64_t bill = p.Int(2), paymentAmount = p.Int(3);
    if (!matchableMethod(method) || status == "written_off")
      throw base::UserInvalid("Chỉ khớp được với khoản VietQR / chuyển khoản / thẻ / ví điện tử");
    // The two amounts are not required to be equal; both go into the audit entry below, where a
    // difference can be seen.
    bool pending = status == "pending";
    bills::tickPaymentTx(tx, paymentId, staff, pending);
    // The status is tested again in the update itself; if no row changes, the throw also undoes
    // the tick on the payment.
    if (tx.Exec("UPDATE bank_txns SET status='matched', order_id=?, payment_id=?, resolved_by=?, reason='Khớp tay'"
                " WHERE id=? AND status='unmatched'",
                bill, paymentId, staff, txnId) == 0)
      throw base::UserInUse(kHandled);
    db::auditTx(tx, staff, std::nullopt, "bank_auto", bill,
                json{{"what", "manual_match"},
                     {"bank_txn", txnId},
                     {"amount", amount},
                     {"payment_id", paymentId},
                     {"payment_amount", paymentAmount},
                     {"was_pending", pending}});
  });
}

void IgnoreBankTxn(db::Store& s, int64_t txnId, int64_t staff, const std::string& reason) {
  std::string why = base::CleanLine(reason);
  // Measured after cleaning, so a reason of nothing but spaces is refused; the cleaned text is
  // what the row and the audit entry keep.
  if (why.empty() || base::RuneCount(why) > 120) throw base::UserInvalid("Ghi lý do (VD: chủ quán nạp tiền, tiền hoàn)");
  s.Write([&](db::Tx& tx) {
    db::Stmt q = tx.Query("SELECT amount, status FROM bank_txns WHERE id=?", txnId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    int64_t amount = q.Int(0);
    // A settled row is not "missing": say it was handled so the owner does not look for it.
    if (q.Text(1) != "unmatched") throw base::UserInUse(kHandled);
    tx.Exec("UPDATE bank_txns SET status='ignored', reason=?, resolved_by=? WHERE id=? AND status='unmatched'", why,
            staff, txnId);
    // The bill is 0 because an ignored transfer settles none; the entry names the bank row
    // instead.
    db::auditTx(tx, staff, std::nullopt, "bank_auto", 0,
                json{{"what", "ignore"}, {"bank_txn", txnId}, {"amount", amount}, {"reason", why}});
  });
}

// Whoever opened the newest open shift, else the first active owner. It can still be 0 when there
// is neither.
int64_t ShiftCashier(db::Store& s) {
  int64_t opener = s.Read([&](db::Reader& r) {
    return r.QueryInt("SELECT opened_by FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1").value_or(0);
  });
  Access a(s);
  return opener > 0 ? opener : firstOwner(a);
}

}  // namespace brimvex::bank
