#include "features/bills/hooks.h"

#include <exception>

#include "base/log.h"
#include "db/store.h"

namespace brimvex::bills {

Hooks& HooksOf(db::Store& store) { return store.Attached<Hooks>(); }

int64_t TableOfOrder(db::Store& store, int64_t orderID) {
  try {
    return store.Read([&](db::Reader& r) {
      db::Stmt q = r.Query("SELECT table_id FROM orders WHERE id = ?", orderID);
      return q.Next() ? q.OptInt(0).value_or(0) : int64_t(0);
    });
  } catch (const std::exception& e) {
    // An event without its table still reaches every screen; only the table filter misses it.
    base::Log("bills: table of bill {}: {}", orderID, e.what());
    return 0;
  }
}

}  // namespace brimvex::bills
