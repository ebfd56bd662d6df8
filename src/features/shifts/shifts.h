#pragma once
// The current cash shift, as sign-in and payment need it, and the last one for the sign-in screen.
#include <cstdint>
#include <optional>
#include <string>

#include "db/store.h"

namespace brimvex::shifts {

// Id of the newest shift not yet closed; throws ErrNotFound when none is open.
int64_t CurrentShift(db::Store& s);
// As CurrentShift inside the caller's transaction.
int64_t currentShiftTx(db::Tx& tx);
// The open shift's id, or a new shift opened by the member with the opening cash (đồng).
int64_t OpenShift(db::Store& s, int64_t staff, int64_t openingCash);

// When a shift opened and closed, in the stored text form; closed_at is empty while it is open.
struct ShiftTimes {
  std::string opened_at;
  std::optional<std::string> closed_at;
};
// The newest shift, open or closed; empty when no shift was ever opened.
std::optional<ShiftTimes> LastShift(db::Store& s);

}  // namespace brimvex::shifts
