#pragma once
// The household business's revenue ledger (form S1a-HKD) of a period: one line per day with sales,
// laid out like the paper form.
#include <string>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::reports {

// Throws what SalesReport and the settings read throw, or when the workbook cannot be written.
std::string LedgerWorkbook(db::Store& s, const base::Period& p);

}  // namespace brimvex::reports
