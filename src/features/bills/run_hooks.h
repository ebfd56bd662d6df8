#pragma once
// The bill operations' calls of their hooks, each list run in registration order.
#include <cstdint>
#include <string>

#include "db/store.h"
#include "features/bills/hooks.h"

namespace brimvex::bills {

// Before a bill is paid, pre-billed or merged away.
void runBeforeClose(db::Store& s, int64_t bill, int64_t staff, const std::string& reason);
// Inside the void or merge that takes the bill away.
void runWithdrawnTx(db::Tx& tx, int64_t bill, int64_t staff, const std::string& note);

}  // namespace brimvex::bills
