#include "features/shifts/shifts.h"

#include "base/time.h"
#include "base/errors.h"

namespace brimvex::shifts {

namespace {

constexpr const char* kCurrentShift = "SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1";

int64_t Current(db::Conn& c) {
  auto id = c.QueryInt(kCurrentShift);
  if (!id) throw base::Error(base::ErrNotFound);
  return *id;
}

}  // namespace

int64_t CurrentShift(db::Store& s) {
  return s.Read([](db::Reader& r) { return Current(r); });
}

int64_t currentShiftTx(db::Tx& tx) { return Current(tx); }

int64_t OpenShift(db::Store& s, int64_t staff, int64_t openingCash) {
  // Test and insert in one transaction: two sign-ins at once open one shift, not two.
  return s.Write([&](db::Tx& tx) {
    if (auto id = tx.QueryInt(kCurrentShift)) return *id;
    tx.Exec("INSERT INTO shifts(opened_by, opening_cash, opened_at) VALUES(?,?,?)", staff, openingCash,
            base::ts(tx.store.now()));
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

}  // namespace brimvex::shifts
