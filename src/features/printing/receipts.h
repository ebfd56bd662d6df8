#pragma once
// Customer receipts and pre-bills on paper: one copy on every receipt printer, the shop logo kept
// decoded until its file changes, and the payment labels the paper prints.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "features/printing/printers.h"
#include "features/printing/watch.h"
#include "features/settings/settings.h"
#include "formats/receipt/papers.h"

namespace brimvex::printing {

// The text's QR code (error correction M), one pixel per module without a quiet zone; empty when
// it cannot be encoded.
receipt::Gray qrImage(const std::string& text);
// The picture as PNG bytes; throws when it cannot be encoded.
std::string pngOf(const receipt::Gray& image);

// The label printed for a payment method; "" for a method not in the table.
std::string methodLabel(const std::string& method);

// The receipt logo, decoded once per modification time of its file.
class LogoCache {
 public:
  // The picture of the file; empty when it is missing or does not decode (the cache then stays).
  receipt::Rgba get(const std::filesystem::path& file);

 private:
  std::mutex mu_;  // the logo lock: a leaf, held only for reading the file and the cache
  bool cached_ = false;
  std::filesystem::file_time_type mtime_{};
  receipt::Rgba image_;
};

// What one receipt print came to.
struct ReceiptOutcome {
  int printed = 0;            // receipt printers that printed their copy
  std::string error;          // "" when all printed; else "Không in được hoá đơn (<name>: <error>; …)"
  std::vector<std::string> failed;  // names of the printers that did not print
};

// Prints the paper on every receipt printer of the settings in order, rendered once per paper
// width. Throws ErrNoReceiptPrinter when there is none; printer failures are logged, reported to
// the watch as one "receipt" failure, and returned.
ReceiptOutcome printReceipts(Printers& printers, PrinterWatch& watch, const settings::Settings& s,
                             const receipt::Receipt& paper, int64_t orderID, const std::string& code);

}  // namespace brimvex::printing
