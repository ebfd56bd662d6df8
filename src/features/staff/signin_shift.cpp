#include "features/staff/signin_shift.h"

#include "base/time.h"

namespace brimvex::staff {

int64_t OpenShiftAtSignIn(db::Store& s, int64_t staff) {
  // Test and insert in one transaction: two sign-ins at once open one shift, not two.
  return s.Write([&](db::Tx& tx) {
    if (auto id = tx.QueryInt("SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1")) return *id;
    tx.Exec("INSERT INTO shifts(opened_by, opening_cash, opened_at) VALUES(?,0,?)", staff, base::ts(tx.store.now()));
    return tx.LastInsertId();
  });
}

std::optional<ShiftTimes> LastShift(db::Store& s) {
  return s.Read([](db::Reader& r) -> std::optional<ShiftTimes> {
    auto q = r.Query("SELECT opened_at, closed_at FROM shifts ORDER BY id DESC LIMIT 1");
    if (!q.Next()) return std::nullopt;
    return ShiftTimes{q.Text(0), q.OptText(1)};
  });
}

}  // namespace brimvex::staff
