#pragma once
// The shift pieces of signing in: a cashier's or owner's sign-in opens a shift when none is open,
// and the sign-in screen shows the newest one. The shift operations themselves live with the
// shifts, which build on sign-in; this is the little sign-in needs of the shifts table.
#include <cstdint>
#include <optional>
#include <string>

#include "db/store.h"

namespace brimvex::staff {

// The open shift's id, or a new shift with zero opening cash opened by the member.
int64_t OpenShiftAtSignIn(db::Store& s, int64_t staff);

// When the newest shift opened and closed, in the stored text form; closed_at empty while open.
struct ShiftTimes {
  std::string opened_at;
  std::optional<std::string> closed_at;
};
// The newest shift, open or closed; empty when no shift was ever opened.
std::optional<ShiftTimes> LastShift(db::Store& s);

}  // namespace brimvex::staff
