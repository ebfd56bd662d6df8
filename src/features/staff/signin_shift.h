#pragma once
// The sign-in screen shows the newest shift. The shift operations themselves live with the shifts,
// which build on sign-in; opening one at sign-in is the hook in hooks.h.
#include <cstdint>
#include <optional>
#include <string>

#include "db/store.h"

namespace brimvex::staff {

// When the newest shift opened and closed, in the stored text form; closed_at empty while open.
struct ShiftTimes {
  std::string opened_at;
  std::optional<std::string> closed_at;
};
// The newest shift, open or closed; empty when no shift was ever opened.
std::optional<ShiftTimes> LastShift(db::Store& s);

}  // namespace brimvex::staff
