#include "store/shifts_core.h"

#include "base/time.h"
#include "store/errors.h"

namespace brimvex::store {

namespace {

constexpr const char* kCurrentShift = "SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1";

int64_t Current(Conn& c) {
  auto id = c.QueryInt(kCurrentShift);
  if (!id) throw Error(ErrNotFound);
  return *id;
}

}  // namespace

int64_t CurrentShift(Store& s) {
  return s.Read([](Reader& r) { return Current(r); });
}

int64_t currentShiftTx(Tx& tx) { return Current(tx); }

int64_t OpenShift(Store& s, int64_t staff, int64_t openingCash) {
  // Test and insert in one transaction: two sign-ins at once open one shift, not two.
  return s.Write([&](Tx& tx) {
    if (auto id = tx.QueryInt(kCurrentShift)) return *id;
    tx.Exec("INSERT INTO shifts(opened_by, opening_cash, opened_at) VALUES(?,?,?)", staff, openingCash,
            base::ts(tx.store.now()));
    return tx.LastInsertId();
  });
}

}  // namespace brimvex::store
