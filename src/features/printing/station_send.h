#pragma once
// Sending a bill's new lines to the stations that make them: one ticket per station on each of its
// printers, one send at a time in the whole server, retries that print only where a batch did not
// print yet, and the backup copy on a receipt printer when no station printer printed.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/printing/printers.h"
#include "features/printing/watch.h"
#include "features/settings/settings.h"
#include "formats/receipt/image.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::printing {

// One bill line as the send sees it.
struct SendLine {
  int64_t id = 0;
  std::string station;  // "bar", "kitchen" or "none"
  std::string status;   // only "new" lines are sent
  int64_t qty = 0;
  std::string weight;  // the weight text of a weighed line, else ""
  std::string name;
  std::vector<std::string> options;  // chosen option names in their order
  std::string note;
  int buffet = 0;       // 1: included in a buffet package
  bool labels = false;  // its cup labels are still to print
};

// The bill with its print header.
struct SendBill {
  int64_t id = 0;
  std::string code;
  std::string kind;        // "dine_in" or "takeaway"
  std::string table_name;  // "" prints "Mang về"
  int64_t daily_no = 0;
  std::vector<SendLine> lines;  // in bill order
};

// What the send asks of the bill's owner; every call runs under the send lock.
struct SendSource {
  // The bill; throws when it cannot be sent (missing, voided).
  std::function<SendBill()> read;
  // Marks those of the lines still new as sent.
  std::function<void(const std::vector<int64_t>& lines)> markSent;
  // As markSent, as a backup copy printed on that printer, with its audit row.
  std::function<void(const std::vector<int64_t>& lines, const std::string& station, const std::string& printer)>
      markBackup;
  // Some station's lines were marked: the bill's event and what follows a sale.
  std::function<void()> sent;
  // Prints the cup labels of those lines on the label printers and marks them; may throw.
  std::function<void(const std::vector<int64_t>& lines, const std::string& sender, bool forceBackup)> printLabels;
};

// A station's ticket printed on a receipt printer instead.
struct BackupPrint {
  std::string station;
  std::string printer;
  int lines = 0;
  std::string message;
};
void to_json(nlohmann::json& j, const BackupPrint& b);

struct SendResult {
  std::vector<std::string> stations;  // stations that had new lines, in order of first appearance
  std::vector<std::string> failed;    // stations whose lines stay new
  std::vector<std::string> messages;  // per failed printer "<title> (<name>): <error>"
  std::vector<BackupPrint> backup;
  // Backup printing was not allowed, and a station that reached none of its printers has a
  // receipt printer it could have used.
  bool backup_available = false;
};

// The batch key: "<bill>|<station>|<line>|<line>…", the lines in bill order.
std::string sendKey(int64_t orderID, const std::string& station, const std::vector<int64_t>& lines);

class StationSender {
 public:
  StationSender(db::Store& store, Printers& printers, PrinterWatch& watch)
      : store_(store), printers_(printers), watch_(watch) {}

  // The send. Printer failures are in the result; the errors of reading the bill or the settings
  // and of marking lines are thrown (stations already done keep their marks). The new lines of the
  // stations that did not fail then print their cup labels, whose failure changes neither.
  SendResult sendLines(const SendSource& bill, const std::string& sender, bool forceBackup);

  // Prints one ticket on the first working receipt printer whose identity is not among the failed
  // ones, rendering it for that printer's width; returns the printer. Throws std::runtime_error
  // with the staff text when none printed.
  settings::Printer backupPrint(const std::vector<settings::Printer>& failed,
                                const std::function<receipt::Gray(int dots)>& render, const settings::Settings& s);

 private:
  db::Store& store_;
  Printers& printers_;
  PrinterWatch& watch_;
  std::mutex sendMu_;  // the station-send lock: outermost, held across printing and marking
};

}  // namespace brimvex::printing
