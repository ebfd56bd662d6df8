#pragma once
// What a bill prints for the guest and the bar: the customer receipt (also the pre-bill) filled
// from the bill, its print header and the settings, and the bill's cup labels.
#include <cstdint>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/bills/bill_meta.h"
#include "features/bills/einvoice_seam.h"
#include "features/bills/orders.h"
#include "features/printing/printers.h"
#include "features/printing/receipts.h"
#include "features/printing/station_send.h"
#include "features/printing/watch.h"
#include "features/settings/settings.h"
#include "formats/receipt/papers.h"

namespace brimvex::bills {

// The shop's printing as the bill's papers use it.
struct PrintKit {
  db::Store& store;
  printing::Printers& printers;
  printing::PrinterWatch& watch;
  printing::StationSender& stations;
  printing::LogoCache& logos;
  const EInvoiceHooks& einvoice;
};

// The receipt of the bill as of now, from its header and the settings; sender is the staff name.
receipt::Receipt buildReceipt(const std::string& sender, const Order& o, const struct OrderMeta& m,
                              const settings::Settings& s, base::Time now);
// buildReceipt with the logo and, for a paid bill, its e-invoice lines.
receipt::Receipt receiptPaper(PrintKit& kit, const Order& o, const settings::Settings& s, const std::string& sender);

// Prints exactly this bill's receipt on every receipt printer. Throws printing::ErrNoReceiptPrinter
// and read errors; printer failures are in the outcome.
printing::ReceiptOutcome printReceiptOf(PrintKit& kit, const Order& o, const settings::Settings& s,
                                        const std::string& sender);
// Reads the bill and prints it; a failed printer throws PrintError with the outcome's text.
void printReceipt(PrintKit& kit, int64_t orderID, const std::string& sender);

// One label per cup of the lines, numbered across all of them.
std::vector<receipt::Label> labelsFor(const std::vector<OrderItem>& lines, base::Time now, const Order& o,
                                      const struct OrderMeta& m, const settings::Settings& s);
// Prints the lines' labels on every label printer and marks them printed (or printed as a backup
// list). Throws printing::ErrNoLabelPrinter and PrintError as printing::printLabels does.
void printLabelsBy(PrintKit& kit, const Order& o, const std::vector<OrderItem>& lines, const std::string& sender,
                   int64_t staff, bool forceBackup);
// The labels of the bill not printed yet; no label printer counts as nothing to do.
void printPendingLabels(PrintKit& kit, int64_t orderID, const std::string& sender, int64_t staff);

}  // namespace brimvex::bills
