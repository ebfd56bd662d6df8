// Opening, counting, correcting and closing a shift: each write re-reads the shift inside its
// transaction and guards its update by the state it expects, so a lost race gets the same answer
// as the check up front.
#include "features/shifts/shifts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/money.h"
#include "base/time.h"
#include "db/audit.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"

namespace brimvex::shifts {

using nlohmann::json;

namespace {

// Should more than one row be open, the highest id wins, so the lookup, the open check and the
// sign-in path all settle on the same shift.
constexpr const char* kCurrentShift = "SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1";
// The two limits also keep the note sum far inside 64 bits: the nine notes add up to 888,000, and
// 100,000 of each make 88.8 billion.
constexpr int64_t kMaxCounted = 10'000'000'000;
constexpr int64_t kMaxNotes = 100'000;
// The till's own limits, counted in characters as the screen counts them.
constexpr size_t kNoteChars = 300;
constexpr size_t kReasonChars = 200;

// The shift's expected cash as the one formula gives it; nullopt when the shift does not exist.
constexpr const char* kExpected =
    "SELECT s.opening_cash"
    " + COALESCE((SELECT SUM(amount) FROM payments WHERE shift_id=s.id AND method='cash'),0)"
    " + COALESCE((SELECT SUM(deposit) FROM reservations WHERE deposit_shift_id=s.id AND deposit_method='cash'),0)"
    " + COALESCE((SELECT SUM(CASE kind WHEN 'income' THEN amount WHEN 'expense' THEN -amount ELSE 0 END)"
    "   FROM cash_entries WHERE shift_id=s.id AND drawer=1 AND method='cash' AND voided_at IS NULL),0)"
    " FROM shifts s WHERE s.id=?";

// Takes the connection type common to a Reader and a Tx, so CurrentShift and currentShiftTx share
// one lookup and one refusal.
int64_t current(db::Conn& c) {
  auto id = c.QueryInt(kCurrentShift);
  if (!id) throw base::Error(base::ErrNotFound);
  return *id;
}

// An empty breakdown becomes nullopt here, since dumping the null of NotesJSON would store the
// four-letter text instead.
std::optional<std::string> notesText(const Denominations& notes) {
  if (notes.empty()) return std::nullopt;
  return NotesJSON(notes).dump();
}

// The state of a shift row inside a write.
struct Row {
  bool closed = false;
  // Taken from counted_at, so a row that has only an amount reads as not counted here though
  // counted_cash is set.
  bool counted = false;
  std::optional<int64_t> counted_cash;
  // Filled by CloseShift; CorrectCount measures against it instead of the live sum once the shift
  // is closed.
  std::optional<int64_t> expected_frozen;
  int64_t opening_cash = 0;
  // Computed from the money rows at the moment of the read, also for a closed shift.
  int64_t expected = 0;
};

// 1 when a payment, a cash deposit or a cash-book entry is recorded on the shift (id three times).
constexpr const char* kMoneyMoved =
    "SELECT EXISTS(SELECT 1 FROM payments WHERE shift_id=?)"
    " OR EXISTS(SELECT 1 FROM reservations WHERE deposit_shift_id=?)"
    " OR EXISTS(SELECT 1 FROM cash_entries WHERE shift_id=?)";

// The owner who approves with the PIN (or remote-approval code); every refusal is ErrOwnerPIN.
int64_t approvedBy(db::Store& s, const std::string& ownerPin) {
  try {
    return staff::ApproveAsOwner(s, ownerPin).id;
  } catch (const base::Error& e) {
    // Three different refusals leave as one code, so the answer does not tell a wrong PIN from a
    // locked one. Other errors, such as a failing store, pass through unchanged.
    if (e.Is(staff::ErrOwnerPIN) || e.Is(staff::ErrPINLocked) || e.Is(staff::ErrNotRemoteApproval))
      throw base::Error(staff::ErrOwnerPIN);
    throw;
  }
}

// Called inside the write transaction, so the state that is checked and the update that follows
// belong to one unit.
Row readRow(db::Tx& tx, int64_t id) {
  db::Stmt q = tx.Query(
      "SELECT closed_at IS NOT NULL, counted_at IS NOT NULL, counted_cash, expected_cash, opening_cash FROM shifts"
      " WHERE id=?",
      id);
  if (!q.Next()) throw base::Error(base::ErrNotFound);
  Row r;
  r.closed = q.Int(0) != 0;
  r.counted = q.Int(1) != 0;
  r.counted_cash = q.OptInt(2);
  r.expected_frozen = q.OptInt(3);
  r.opening_cash = q.Int(4);
  // With a float of 500,000, cash payments of 1,200,000, cash deposits of 100,000, drawer income
  // of 50,000 and expenses of 80,000 this gives 1,770,000. Voided entries and entries outside the
  // drawer add nothing.
  r.expected = tx.QueryInt(kExpected, id).value_or(0);
  return r;
}

}  // namespace

json NotesJSON(const Denominations& notes) {
  if (notes.empty()) return nullptr;
  json j = json::object();
  // JSON keys are strings, so three notes of 500,000 become "500000": 3; the summary's readRow
  // turns the key back into a number.
  for (const auto& [note, count] : notes) j[std::to_string(note)] = count;
  return j;
}

Denominations CheckNotes(int64_t counted, const Denominations& notes) {
  if (counted < 0 || counted > kMaxCounted) throw base::UserInvalid("Số tiền đếm không hợp lệ");
  Denominations kept;
  int64_t sum = 0;
  // Largest note first, so the note a refusal names does not depend on how the map was sent.
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    auto [note, count] = *it;
    // The note is looked up before its count is considered, so an unknown note is refused even
    // with a count of 0.
    if (std::find(kNotes.begin(), kNotes.end(), note) == kNotes.end())
      throw base::UserInvalid("Mệnh giá " + base::fmtVND(note) + "đ không hợp lệ");
    if (count < 0 || count > kMaxNotes)
      throw base::UserInvalid("Số tờ " + base::fmtVND(note) + "đ không hợp lệ");
    // Zero counts are dropped, so a form sent with all zeros ends up the same as one sent with no
    // notes.
    if (count == 0) continue;
    kept[note] = count;
    sum += note * count;
  }
  // Three notes of 500,000 and two of 20,000 make 1,540,000, and any other counted amount is
  // refused. With no notes kept, the amount stands alone and there is nothing to compare.
  if (!kept.empty() && sum != counted)
    throw base::UserInvalid("Tổng theo mệnh giá " + base::fmtVND(sum) + "đ khác số tiền đếm " +
                            base::fmtVND(counted) + "đ");
  return kept;
}

int64_t CurrentShift(db::Store& s) {
  return s.Read([](db::Reader& r) { return current(r); });
}

int64_t currentShiftTx(db::Tx& tx) { return current(tx); }

int64_t StartShift(db::Store& s, int64_t staff, int64_t openingCash, const db::IdemClaim& claim) {
  if (openingCash < 0 || openingCash > base::kMaxAmount) throw base::Error(base::ErrInvalid);
  return s.Write([&](db::Tx& tx) {
    // The check shares the transaction with the insert; made outside it, two requests could both
    // find no open shift and each add one.
    if (tx.QueryInt(kCurrentShift)) throw base::Error(ErrShiftOpen);
    int64_t id = openShiftTx(tx, staff, openingCash);
    // Recorded in the same transaction, so the request key and the shift it points to are
    // committed or rolled back together.
    db::claimTx(tx, claim, id);
    return id;
  });
}

int64_t openShiftTx(db::Tx& tx, int64_t staff, int64_t openingCash) {
  tx.Exec("INSERT INTO shifts(opened_by, opening_cash, opened_at) VALUES(?,?,?)", staff, openingCash,
          base::ts(tx.store.now()));
  // Taken straight after the insert, because a later insert on the same connection would change
  // it.
  int64_t id = tx.LastInsertId();
  db::auditTx(tx, staff, std::nullopt, "shift_open", 0,
              json{{"shift_id", id}, {"opening_cash", openingCash}, {"amount", openingCash}});
  return id;
}

int64_t currentOrNewShiftTx(db::Tx& tx, int64_t staff, int64_t openingCash) {
  // An open shift is returned as it is, and openingCash is then ignored.
  if (auto id = tx.QueryInt(kCurrentShift)) return *id;
  return openShiftTx(tx, staff, openingCash);
}

int64_t OpenShiftAtSignIn(db::Store& s, int64_t staff) {
  // Runs as a write even when it only finds a shift, since the lookup and the possible insert must
  // not be separated.
  return s.Write([&](db::Tx& tx) { return currentOrNewShiftTx(tx, staff); });
}

void SetOpeningCash(db::Store& s, int64_t shiftId, int64_t amount, int64_t staff, const std::string& ownerPin) {
  if (amount < 0 || amount > base::kMaxAmount) throw base::Error(base::ErrInvalid);
  // The PIN is asked before the write, its check keeping counts of its own, and only for a shift
  // whose float may still change.
  auto refuseIfLocked = [](bool closed, bool counted) {
    // Closed is tested first, so a shift that is both counted and closed answers ErrShiftClosed.
    // Both the early read and the write use this order.
    if (closed) throw base::Error(ErrShiftClosed);
    if (counted) throw base::Error(ErrOpeningCounted);
  };
  bool moved = s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query("SELECT closed_at IS NOT NULL, counted_at IS NOT NULL FROM shifts WHERE id=?", shiftId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    refuseIfLocked(q.Int(0) != 0, q.Int(1) != 0);
    // Looks for rows, not sums: a card payment or a voided cash-book entry is enough to require
    // the approval.
    return r.QueryInt(kMoneyMoved, shiftId, shiftId, shiftId).value_or(0) != 0;
  });
  std::optional<int64_t> owner;
  // Stays empty when nothing has moved; the audit row then names no approver and the summary lists
  // the change without one.
  if (moved) owner = approvedBy(s, ownerPin);
  s.Write([&](db::Tx& tx) {
    Row row = readRow(tx, shiftId);
    refuseIfLocked(row.closed, row.counted);
    // Money may have moved since the read above.
    if (!owner && tx.QueryInt(kMoneyMoved, shiftId, shiftId, shiftId).value_or(0) != 0)
      throw base::Error(staff::ErrOwnerPIN);
    // The conditions repeat the checks above, so the float cannot change on a row that has been
    // counted or closed.
    if (tx.Exec("UPDATE shifts SET opening_cash=? WHERE id=? AND closed_at IS NULL AND counted_at IS NULL", amount,
                shiftId) == 0)
      throw base::Error(ErrShiftClosed);
    // readOpeningChanges in summary.cpp finds these rows by action and reads shift_id, from and to
    // by name, so a renamed key would lose the history.
    db::auditTx(tx, staff, owner, "shift_opening_cash", 0,
                json{{"shift_id", shiftId}, {"from", row.opening_cash}, {"to", amount}, {"amount", amount}});
  });
}

ShiftSummary CountShift(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const Denominations& notes,
                         const db::IdemClaim& claim) {
  // Checked before the transaction starts, so a bad count costs no write.
  Denominations kept = CheckNotes(counted, notes);
  s.Write([&](db::Tx& tx) {
    Row row = readRow(tx, shiftId);
    if (row.closed) throw base::Error(ErrShiftClosed);
    if (row.counted) throw base::Error(ErrAlreadyCounted);
    // Time, person and notes are set together with the amount, and counted_at is what locks the
    // count from here on.
    if (tx.Exec("UPDATE shifts SET counted_cash=?, counted_at=?, counted_by=?, denominations=?"
                " WHERE id=? AND closed_at IS NULL AND counted_at IS NULL",
                counted, base::ts(tx.store.now()), staff, notesText(kept), shiftId) == 0)
      throw base::Error(ErrAlreadyCounted);
    // The expected cash is the live figure at the count, as the row gets its own only at the
    // close. A count of 1,750,000 against 1,770,000 is logged as -20,000, a shortage.
    db::auditTx(tx, staff, std::nullopt, "shift_count", 0,
                json{{"shift_id", shiftId},
                     {"counted", counted},
                     {"expected", row.expected},
                     {"difference", counted - row.expected},
                     {"amount", counted - row.expected},
                     {"denominations", NotesJSON(kept)}});
    db::claimTx(tx, claim, shiftId);
  });
  // Read after the commit: a failing read is the caller's error, the write stays done.
  return GetShiftSummary(s, shiftId);
}

ShiftSummary CorrectCount(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const Denominations& notes,
                          const std::string& reason, const std::string& ownerPin) {
  // Emptiness and length are tested on the cleaned text, the same text the audit row keeps.
  std::string why = base::CleanLine(reason);
  if (why.empty()) throw base::UserInvalid("Ghi lý do sửa số đếm");
  if (base::RuneCount(why) > kReasonChars)
    throw base::UserInvalid("Lý do sửa số đếm dài quá " + std::to_string(kReasonChars) +
                            " ký tự — rút gọn rồi gửi lại");
  Denominations kept = CheckNotes(counted, notes);
  // Comes after the reason and note checks, so a malformed request is refused without reaching the
  // PIN check, and before the write transaction opens.
  int64_t owner = approvedBy(s, ownerPin);
  s.Write([&](db::Tx& tx) {
    Row row = readRow(tx, shiftId);
    // Tests the amount rather than the count time, so a row that holds only an amount can still be
    // corrected.
    if (!row.counted_cash) throw base::UserInvalid("Ca này chưa đếm tiền");
    // A closed shift keeps its frozen expected cash and only the difference moves: against
    // 1,770,000, correcting 1,750,000 to 1,765,000 turns -20,000 into -5,000. Otherwise no
    // difference is stored here and the summary works it out. The time and person of the first
    // count stay.
    if (row.closed && row.expected_frozen)
      tx.Exec("UPDATE shifts SET counted_cash=?, denominations=?, cash_difference=? WHERE id=?", counted,
              notesText(kept), counted - *row.expected_frozen, shiftId);
    else
      tx.Exec("UPDATE shifts SET counted_cash=?, denominations=? WHERE id=?", counted, notesText(kept), shiftId);
    // Here amount is the step from the old count to the new one, not the difference from the
    // expected cash.
    db::auditTx(tx, staff, owner, "shift_count_fix", 0,
                json{{"shift_id", shiftId},
                     {"from", *row.counted_cash},
                     {"to", counted},
                     {"amount", counted - *row.counted_cash},
                     {"reason", why},
                     {"denominations", NotesJSON(kept)}});
  });
  return GetShiftSummary(s, shiftId);
}

ShiftSummary CloseShift(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const std::string& note,
                         const db::IdemClaim& claim) {
  if (counted < 0 || counted > kMaxCounted) throw base::Error(base::ErrInvalid);
  std::string text = base::CleanNote(note);
  if (base::RuneCount(text) > kNoteChars)
    throw base::UserInvalid("Ghi chú chốt ca dài quá " + std::to_string(kNoteChars) +
                            " ký tự — rút gọn rồi chốt lại");
  s.Write([&](db::Tx& tx) {
    Row row = readRow(tx, shiftId);
    if (row.closed) throw base::Error(ErrShiftClosed);
    // One timestamp serves both closed_at and a missing counted_at, so a shift counted at its
    // close shows equal times.
    std::string now = base::ts(tx.store.now());
    // COALESCE keeps the time and person of an earlier blind count; without one, the closer
    // becomes the counter. The expected cash was summed in this same transaction, so the stored
    // figure and difference agree, and payments added later do not alter them.
    if (tx.Exec("UPDATE shifts SET closed_by=?, closed_at=?, counted_cash=?, note=?, expected_cash=?,"
                " cash_difference=?, counted_at=COALESCE(counted_at, ?), counted_by=COALESCE(counted_by, ?)"
                " WHERE id=? AND closed_at IS NULL",
                staff, now, counted, text, row.expected, counted - row.expected, now, staff, shiftId) == 0)
      throw base::Error(ErrShiftClosed);
    db::auditTx(tx, staff, std::nullopt, "shift_close", 0,
                json{{"shift_id", shiftId},
                     {"opening_cash", row.opening_cash},
                     {"expected", row.expected},
                     {"counted", counted},
                     {"difference", counted - row.expected},
                     {"amount", counted - row.expected},
                     {"reason", text}});
    // Shares the transaction with the close, so a failure before the commit leaves neither the key
    // nor a closed shift.
    db::claimTx(tx, claim, shiftId);
  });
  return GetShiftSummary(s, shiftId);
}

}  // namespace brimvex::shifts
