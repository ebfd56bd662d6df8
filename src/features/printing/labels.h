#pragma once
// Cup labels: how many cups a line makes, the label job for one printer, and printing a bill's
// labels on every label printer with the cup list on a receipt printer when they all fail.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "features/printing/printers.h"
#include "features/printing/station_send.h"
#include "features/printing/watch.h"
#include "features/settings/settings.h"
#include "formats/receipt/papers.h"
#include "formats/tspl/tspl.h"

namespace brimvex::printing {

// Cups of one line: 1 for a weighed line or a quantity below 1, else the quantity, at most 50.
int cupsOf(int64_t qty, int64_t weightG);
// The size of a label printer's labels; "40x30" for a size not in the table.
const tspl::Size& labelSize(const std::string& label);
// The labels as one job for the printer: ESC/POS when its language is "escpos", else TSPL.
std::string labelJob(const std::vector<receipt::Label>& labels, const settings::Printer& p);

// The labels of one print with what the backup cup list shows.
struct LabelBatch {
  int64_t order_id = 0;
  std::string code;
  std::string where;     // table name or "Mang về"
  std::string daily_no;  // "%03d" or ""
  std::string sender;    // staff name
  base::Time at{};       // when they print
  std::vector<receipt::Label> labels;
};

// What a finished print records on the bill; each may throw, which is the print's error.
struct LabelMarks {
  std::function<void()> printed;
  // The labels went out as a cup list on that receipt printer.
  std::function<void(const std::string& printer, int cups)> backup;
};

// Prints the batch on every label printer. Throws ErrNoLabelPrinter when there is none, and
// PrintError "Không in được tem (…)" when one failed and no backup list stood in for them.
void printLabels(Printers& printers, StationSender& stations, PrinterWatch& watch, const settings::Settings& s,
                 const LabelBatch& batch, bool forceBackup, const LabelMarks& marks);

// The sample label of the printer test.
void testLabel(Printers& printers, const settings::Printer& p, const std::string& shop, base::Time now);

}  // namespace brimvex::printing
