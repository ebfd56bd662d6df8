#pragma once
// The shift report on paper: its rows, printed on every receipt printer, or drawn for a preview.
#include <string>

#include "features/printing/printers.h"
#include "features/settings/settings.h"
#include "features/shifts/shifts.h"
#include "formats/receipt/papers.h"

namespace brimvex::shifts {

// A stored time as DD/MM/YYYY HH:MM in shop time; "" when the text is not a time.
std::string fmtShopTime(const std::string& stored);

// The report of the shift: interim under its own title while open, final once closed.
receipt::ShiftReport BuildShiftReport(const std::string& shopName, const ShiftSummary& s, base::Time printedAt);

// Prints the report on every receipt printer of the settings, drawn once per paper width; a
// printer that fails is logged and the rest still print. Returns "" when all printed, else
// "Không in được báo cáo ca (<printer>: <error>; …)". Throws ErrNoReceiptPrinter when there is none.
std::string PrintShift(printing::Printers& printers, const settings::Settings& set, const ShiftSummary& s,
                       base::Time now);

}  // namespace brimvex::shifts
