#pragma once
// Cash shifts: the float a shift opens with, the blind count locked before the expected cash is
// shown, the owner's correction of that count, the close that freezes expected cash and difference,
// and the one computation of every figure of a shift. Money in đồng, times in the stored UTC form.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/idempotency.h"
#include "db/store.h"
#include "features/shifts/errors.h"
#include "features/shifts/methods.h"
#include "features/shifts/transfers.h"

namespace brimvex::shifts {

// The notes a drawer count accepts, largest first (no coins).
inline constexpr std::array<int64_t, 9> kNotes = {500000, 200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000};
// note -> number of notes; only notes with a count above zero.
using Denominations = std::map<int64_t, int64_t>;
// The notes as stored and answered: an object from the note in decimal to its count; null when empty.
nlohmann::json NotesJSON(const Denominations& notes);

// Manual drawer openings of one reason.
struct ReasonCount {
  std::string reason;
  int64_t count = 0;
};
void to_json(nlohmann::json& j, const ReasonCount& r);

// One change of the opening cash: when, from what to what, who made it and which owner approved it.
struct OpeningChange {
  std::string at;
  int64_t from = 0;
  int64_t to = 0;
  std::string by;
  std::string approved_by;  // "" when no approval was needed
};
void to_json(nlohmann::json& j, const OpeningChange& c);

// Every figure of one shift.
struct ShiftSummary {
  int64_t id = 0;
  std::string opened_by;  // the opener's name, "" when the staff row is gone
  std::string opened_at;
  bool closed = false;
  std::optional<std::string> closed_at;
  std::string closed_by;
  int64_t opening_cash = 0;
  std::vector<OpeningChange> opening_changes;  // oldest first
  int64_t cash_in = 0;       // payments of method cash
  int64_t deposit_cash = 0;  // reservation deposits taken in cash into this drawer
  int64_t drawer_out = 0;    // cash-book expenses paid from the drawer
  int64_t drawer_in = 0;     // cash-book income put into the drawer
  int64_t change_given = 0;
  int64_t expected_cash = 0;  // the frozen figure once closed
  std::optional<int64_t> counted_cash;
  std::optional<int64_t> difference;  // counted - expected
  std::string note;
  int64_t revenue = 0;  // every payment of the shift, any method and status
  int64_t bills = 0;    // paid bills with at least one payment in the shift
  int64_t discounts = 0;
  std::vector<MethodTotal> by_method;  // largest amount first
  int64_t cancelled_qty = 0;
  int64_t cancelled_amt = 0;
  int64_t voided_bills = 0;
  int64_t open_bills = 0;  // the whole shop, right now
  bool counted = false;
  std::optional<std::string> counted_at;
  std::string counted_by;
  Denominations denominations;
  int64_t drawer_opens = 0;
  std::vector<ReasonCount> drawer_reasons;
  int64_t prebill_edits = 0;
  std::vector<CashierNonCash> non_cash;
  double shop_non_cash_share = 0;
  int64_t pending_count = 0;
  int64_t pending_amount = 0;
};
void to_json(nlohmann::json& j, const ShiftSummary& s);

// One row of the shift list.
struct ShiftInfo {
  int64_t id = 0;
  std::string opened_by;
  std::string opened_at;
  std::string closed_by;
  std::optional<std::string> closed_at;
  int64_t opening_cash = 0;
  std::optional<int64_t> expected;  // frozen at close
  std::optional<int64_t> counted;
  std::optional<int64_t> difference;  // frozen at close
  int64_t revenue = 0;
};
void to_json(nlohmann::json& j, const ShiftInfo& s);

// The note check of a count: the amount within 0 … 10 billion, each note one of kNotes with 0 …
// 100,000 notes, checked largest first; returns the notes with a count above 0, whose sum must be
// the amount when any remain. Throws a UserError naming what is wrong.
Denominations CheckNotes(int64_t counted, const Denominations& notes);

// Id of the newest shift not yet closed; throws ErrNotFound when none is open.
int64_t CurrentShift(db::Store& s);
// As CurrentShift inside the caller's transaction.
int64_t currentShiftTx(db::Tx& tx);

// Opening, counting and closing record the request key (claim), if any, with the change.
// Opens a shift with its float; throws invalid input (below 0) or ErrShiftOpen.
int64_t StartShift(db::Store& s, int64_t staff, int64_t openingCash, const db::IdemClaim& claim = {});
// Writes a new shift opened by the member with its float, and its audit row, inside the caller's
// transaction; the caller has checked that none is open. Every road that opens a shift comes here.
int64_t openShiftTx(db::Tx& tx, int64_t staff, int64_t openingCash);
// The open shift's id, or a new one opened by the member with that opening cash (none when money is
// taken, or a cashier signs in, while no shift is open).
int64_t currentOrNewShiftTx(db::Tx& tx, int64_t staff, int64_t openingCash = 0);
// currentOrNewShiftTx in a transaction of its own, so two sign-ins at once open one shift.
int64_t OpenShiftAtSignIn(db::Store& s, int64_t staff);
// Changes the float of an open shift. Once money has moved through the drawer (a payment, a
// reservation deposit or a cash-book entry of the shift) the change needs an owner's PIN; once the
// shift is counted it is refused, so a shortfall cannot be hidden after the count. Throws invalid
// input, not found, ErrShiftClosed, ErrOpeningCounted or ErrOwnerPIN.
void SetOpeningCash(db::Store& s, int64_t shiftId, int64_t amount, int64_t staff, const std::string& ownerPin = "");
// The blind count, once: stores and locks it. Throws a UserError from the note check, not found,
// ErrShiftClosed or ErrAlreadyCounted.
ShiftSummary CountShift(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const Denominations& notes,
                         const db::IdemClaim& claim = {});
// Changes a locked count, open or closed, approved by an owner's PIN (or remote-approval code);
// throws a UserError (reason, notes, never counted), ErrOwnerPIN or not found.
ShiftSummary CorrectCount(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const Denominations& notes,
                          const std::string& reason, const std::string& ownerPin);
// Closes the shift with the counted cash and a note; freezes expected cash and difference.
ShiftSummary CloseShift(db::Store& s, int64_t shiftId, int64_t staff, int64_t counted, const std::string& note,
                         const db::IdemClaim& claim = {});
// Every figure of one shift; throws not found.
ShiftSummary GetShiftSummary(db::Store& s, int64_t shiftId);
// The newest `limit` shifts, highest id first.
std::vector<ShiftInfo> Shifts(db::Store& s, int64_t limit);

}  // namespace brimvex::shifts
