#pragma once
// The sales report of a period as a five-sheet workbook: days, best sellers, bills, payments and
// sales channels. Every total counts paid bills only; the bill sheet also lists cancelled ones.
#include <string>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::reports {

// Throws what SalesReport, Bills and the settings read throw, or when the workbook cannot be written.
std::string SalesWorkbook(db::Store& s, const base::Period& p);

// "07/03/2024" for "2024-03-07"; any other text unchanged.
std::string dmy(const std::string& date);

}  // namespace brimvex::reports
