/*
 * Finds the newest shift by highest id rather than opening time, and passes its stored time texts
 * on unparsed.
 */
#include "features/staff/signin_shift.h"

namespace brimvex::staff {

std::optional<ShiftTimes> LastShift(db::Store& s) {
  return s.Read([](db::Reader& r) -> std::optional<ShiftTimes> {
    auto q = r.Query("SELECT opened_at, closed_at FROM shifts ORDER BY id DESC LIMIT 1");
    if (!q.Next()) return std::nullopt;
    return ShiftTimes{q.Text(0), q.OptText(1)};
  });
}

}  // namespace brimvex::staff
