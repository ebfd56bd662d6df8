#pragma once
// What printing reports to the watchdogs: the last failure of each station, the backup tickets
// counted for it, and the per-batch print record of the station send. The watchdogs and their
// alerts banner come later and read what is kept here; everything lives in memory only.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/time.h"
#include "features/settings/settings.h"

namespace brimvex::printing {

// The last failure of one station ("bar", "kitchen", "receipt", "label").
struct StationFailure {
  std::string station;
  std::string label;                  // printerRoleLabel of the station
  std::vector<std::string> printers;  // names of the printers that failed
  std::vector<std::string> addresses;
  std::string message;
  base::Time at{};
  int64_t order_id = 0;
  std::string code;
};

class PrinterWatch {
 public:
  // publish(type) sends a live event without a bill ("printer_alert", "alerts"); the clock (which
  // must outlive the watch) dates the failures.
  PrinterWatch(std::function<void(const std::string&)> publish, const base::Clock& clock);

  // Keeps the station's failure in place of its last one; publishes "printer_alert".
  void printerFailed(const std::string& station, const std::vector<settings::Printer>& printers, int64_t orderID,
                     const std::string& code, const std::string& message);
  // The station prints again: its failure and backup count go; publishes "alerts" when a failure
  // was cleared.
  void printerOK(const std::string& station);
  // One more ticket of the station printed on a backup printer; publishes "printer_alert".
  void noteBackup(const std::string& station);

  // The per-batch print record (printedOK): the printer identities that printed a batch.
  bool printed(const std::string& batch, const std::string& identity);
  void addPrinted(const std::string& batch, const std::string& identity);
  void dropPrinted(const std::string& batch);

  // What the watchdogs read.
  std::map<std::string, StationFailure> failures();
  std::map<std::string, int> backups();

 private:
  std::function<void(const std::string&)> publish_;
  const base::Clock& clock_;
  std::mutex mu_;  // the watchdog-state lock: inside the station-send lock, never held while publishing
  std::map<std::string, StationFailure> failures_;
  std::map<std::string, int> backups_;
  std::map<std::string, std::set<std::string>> printedOK_;
};

}  // namespace brimvex::printing
