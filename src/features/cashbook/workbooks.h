#pragma once
// The owner's two downloads: the cash book of a period with the current supplier debts, and the
// profit and loss with a column per month and a total.
#include <string>
#include <vector>

#include "features/cashbook/cashbook.h"
#include "features/cashbook/pnl.h"
#include "features/stock/suppliers.h"

namespace brimvex::cashbook {

// The workbook bytes; throws when the workbook cannot be written.
std::string CashWorkbook(const CashBook& book, const std::vector<stock::Supplier>& suppliers);
std::string PnLWorkbook(const PnL& pnl);

// "so-thu-chi-<from>-<to>.xlsx" and "lai-lo-<from>-<to>.xlsx", with the dates as received.
std::string cashWorkbookName(const base::Period& p);
std::string pnlWorkbookName(const base::Period& p);

}  // namespace brimvex::cashbook
